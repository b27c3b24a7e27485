/*
 * Gives call windows their way to the main window: host() returns the host registered through
 * setHost, or else a fallback that finds the main window through the main form hook, reads its
 * controls by object name and calls its members by late binding. A contact database connection
 * handed to setContactConnection is used in place of one the fallback would open itself. The
 * fallback reports COM errors from its late-bound calls through RaiseError instead of letting them
 * escape, and treats a failed read of Active as inactive.
 */
#include "callwindows/CallWindowsHost.h"

#include "common/ErrInfo.h"
#include "common/ErrorReport.h"
#include "common/MainFormHook.h"
#include "common/OutlookHelpers.h"
#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"
#include "platform/db/Connection.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/OutlookItem.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

namespace {

// Null when no hook is installed, so every getter below has to cope with a missing window.
QWidget* mainWindow()
{
    MainFormHook* hook = mainform::hook();
    return hook ? hook->hostWindow() : nullptr;
}

// Null when there is no window or no child of that name and type, so each getter then falls back
// to 0 or empty text.
template <class T> T* control(const char* name)
{
    QWidget* window = mainWindow();
    return window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Function-local static that starts empty until setContactConnection fills it; it is returned by
// reference so that function can assign to it.
std::shared_ptr<db::Connection>& sharedContactConnection()
{
    static std::shared_ptr<db::Connection> connection;
    return connection;
}

ErrInfo toErrInfo(const ComError& error)
{
    return ErrInfo{error.description(), int(error.number()), error.source(), 0};
}

// Reads the main window's controls and calls its members by name, as every window did before the main
// window offered an interface of its own.
class ByNameHost final : public CallWindowsHost
{
public:
    int transparencyPercent() const override
    {
        const auto* slider = control<QAbstractSlider>("slTransparency");
        return slider ? slider->value() : 0;
    }
    int contactSource() const override
    {
        const auto* combo = control<QComboBox>("cmbDataConnection");
        return combo ? combo->currentIndex() : 0;
    }
    QString editContactsTag() const override
    {
        const auto* button = control<QWidget>("btnEditContacts");
        return button ? button->property("Tag").toString() : QString();
    }
    int autoHideValue() const override
    {
        const auto* box = control<QCheckBox>("cbAutoHide");
        // A missing box reads as 0, the same as an unchecked one.
        if (!box)
            return 0;
        switch (box->checkState()) {
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
        default:
            return 0;
        }
    }
    QString autoHideSecondsText() const override
    {
        const auto* box = control<QLineEdit>("txtAutoHideSeconds");
        return box ? box->text() : QString();
    }
    void RaiseNotificationAction(QString& strAction, QWidget* popup) override
    {
        // The popup goes along, so that Reject acts on the call this popup shows.
        QVariantList args{strAction, QVariant::fromValue<QObject*>(popup)};
        // The argument list is passed as an lvalue and its first entry is read back afterwards, so
        // the main window can rewrite the action; after a COM error strAction keeps its old value.
        try {
            latebind::call(mainWindow(), QStringLiteral("RaiseNotificationAction"), args);
        } catch (const ComError& error) {
            basFuncs::RaiseError(QString(), toErrInfo(error), true);
            return;
        }
        if (!args.isEmpty())
            strAction = args.first().toString();
    }
    void StartCall(const QString& number) override
    {
        try {
            latebind::call(mainWindow(), QStringLiteral("StartCall"), QVariantList{number});
        } catch (const ComError& error) {
            basFuncs::RaiseError(QString(), toErrInfo(error), true);
        }
    }
    void LogStr(const QString& text) override { mainform::DoLogStr(text); }
    QWidget* hostWindow() const override { return mainWindow(); }
    // A connection shared through setContactConnection wins; otherwise this host creates one on
    // first use and keeps returning it.
    std::shared_ptr<db::Connection> contactConnection() override
    {
        if (sharedContactConnection())
            return sharedContactConnection();
        if (!m_contactConn)
            m_contactConn = db::Connection::create();
        return m_contactConn;
    }
    // The calls database, the call records and the lookup belong to the main window's own host.
    std::shared_ptr<db::Connection> callsConnection() override { return nullptr; }
    QObject* newCallRecord(QObject*) override { return nullptr; }
    // No lookup happens here: done is called at once, before returning, with only the number
    // filled in.
    void LookupNumberLater(const QString& number, std::function<void(const PartyLookup&)> done) override
    {
        PartyLookup nobody;
        nobody.number = number;
        done(nobody);
    }
    bool Active() override
    {
        QWidget* window = mainWindow();
        // A missing window and a late-bound read that throws both count as inactive.
        try {
            return window && latebind::get(window, QStringLiteral("Active")).toBool();
        } catch (const ComError&) {
            return false;
        }
    }
    QObject* OutlookItemById(const QString&) override { return nullptr; }
    void OutlookItemLater(const QString&, std::function<void(QObject*)> done) override { done(nullptr); }
    QString OutlookContactPhoto(const QString&) override { return QString(); }
    // Without the address book both fail with error 429.
    void DisplayOutlookItem(const QString& entryId) override
    {
        // A contact just made for a caller and not saved yet opens as itself, to be completed.
        if (outlook::OutlookItem* live = outlook::OutlookItem::unsavedItem(entryId)) {
            live->Display();
            return;
        }
        std::unique_ptr<outlook::OutlookItem> item =
            basCalindo::GetOutlook()->GetNamespace(QStringLiteral("MAPI")).GetItemFromID(entryId);
        QWidget* window = item->displayWindow();
        // The item's display window becomes its parent, so the item goes away with that window.
        item.release()->setParent(window);
    }
    QObject* NewOutlookContact() override
    {
        std::unique_ptr<outlook::OutlookItem> item =
            basCalindo::OutlookContactsFolder().Items().Add(QStringLiteral("IPM.Contact"));
        // It lives as long as the program: the popup that asked may go before the contact is saved.
        item->setParent(mainWindow() ? static_cast<QObject*>(mainWindow()) : qApp);
        return item.release();
    }

private:
    std::shared_ptr<db::Connection> m_contactConn;
};

CallWindowsHost*& registeredHost()
{
    static CallWindowsHost* host = nullptr;
    return host;
}

} // namespace

namespace callwindows {

// The registered host takes precedence; with none registered, the by-name fallback answers.
CallWindowsHost& host()
{
    CallWindowsHost* registered = registeredHost();
    return registered ? *registered : byNameHost();
}

// Only the pointer is stored and it is never deleted here, so the caller keeps it alive; passing
// null sends host() back to the fallback.
void setHost(CallWindowsHost* host)
{
    registeredHost() = host;
}

void setContactConnection(std::shared_ptr<db::Connection> connection)
{
    sharedContactConnection() = std::move(connection);
}

// One instance, created on the first call and kept until the program ends, whether or not another
// host is registered.
CallWindowsHost& byNameHost()
{
    static ByNameHost byName;
    return byName;
}

} // namespace callwindows
