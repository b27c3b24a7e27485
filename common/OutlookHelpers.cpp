#include "common/OutlookHelpers.h"

#include "common/ErrorReport.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "platform/com/ComError.h"
#include "platform/outlook/ItemWindow.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"

#include <QDebug>
#include <QFileInfo>

namespace basCalindo {

namespace {

std::shared_ptr<outlook::Application>& programWide()
{
    static std::shared_ptr<outlook::Application> application;
    return application;
}

} // namespace

std::shared_ptr<outlook::Application> GetOutlook()
{
    return CreateOutlook();
}

std::shared_ptr<outlook::Application> CreateOutlook()
{
    std::shared_ptr<outlook::Application>& kept = programWide();
    // The kept application answers while its store is still the configured one and still there; it
    // keeps what it has read, so later lookups do not read the store again.
    if (kept) {
        const QString configured = QFileInfo(outlook::Store::configuredRoot()).canonicalFilePath();
        if (!configured.isEmpty() && configured == kept->store()->root() && QFileInfo(configured).isDir())
            return kept;
    }
    kept.reset();
    // The address book's windows speak the program's language, as every other window of it does.
    outlook::ItemWindow::setTranslation([](const QString& text) { return ProgramLocGuru().getTranslation(text); });
    kept = outlook::Application::create();
    return kept;
}

outlook::Folder OutlookContactsFolder()
{
    const outlook::NameSpace ns = GetOutlook()->GetNamespace(QStringLiteral("MAPI"));
    QString id = GetRegSetting(QStringLiteral("Outlook"), QStringLiteral("ContactsStoreID"), QString()).toString();
    if (id.isEmpty())
        id = ns.GetDefaultFolder(outlook::NameSpace::olFolderContacts).EntryID();
    return ns.GetFolderFromID(id);
}

std::optional<outlook::Folder> GetOutlookContactsFolder()
{
    try {
        return OutlookContactsFolder();
    } catch (const ComError& error) {
        basFuncs::RaiseError(QString(), ErrInfo{error.description(), int(error.number()), error.source(), 0}, true);
        return std::nullopt;
    }
}

bool BufferingContacts()
{
    return GetRegSetting(QStringLiteral("Outlook"), QStringLiteral("BufferContacts"), 1).toString().trimmed() !=
           QLatin1String("0");
}

void LogAddressBookNotes()
{
    outlook::Store::setLogSink([](const QString& text) {
        basFuncs::LogToFile(text);
        qWarning().noquote() << text;
    });
}

} // namespace basCalindo
