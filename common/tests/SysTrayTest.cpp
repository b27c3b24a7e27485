/*
 * Tests the tray window frmSysTray against a backend that only records: every notify request the
 * window sends is appended to a vector the fixture owns. Each test can then check both the
 * window's stored state and the exact add, modify and delete requests it produced. The fixture
 * builds a fresh window in SetUp, so the add request is already logged before a test body runs.
 * Tests that must emit the backend's activated signal build their own window, so they keep a raw
 * pointer to its backend. Menu tests drive the item array through AddMenuItem, RemoveMenuItem and
 * EnableMenuItem and read captions and Tag keys back, and the mouse tests map raw messages and Qt
 * activation reasons to tray events.
 */
#include "common/QtSysTrayBackend.h"
#include "common/SysTrayMouse.h"
#include "common/frmSysTray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One logged backend call: the message kind and the record exactly as it was passed at that
// moment, stored by value.
struct Request
{
    quint32 message;
    NotifyIconRecord record;
};

// Backend that does no tray work and only appends each notifyIcon call to a vector owned by the
// caller, so that vector must outlive the backend and the window holding it.
class FakeSysTrayBackend : public SysTrayBackend
{
public:
    explicit FakeSysTrayBackend(std::vector<Request>* log) : m_log(log) {}
    void notifyIcon(quint32 message, const NotifyIconRecord& record) override { m_log->push_back({message, record}); }

private:
    std::vector<Request>* m_log;
};

// Gives a 16x16 icon filled with one colour; each call makes a new icon with its own cache key,
// which the icon tests compare against.
QIcon colouredIcon(Qt::GlobalColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

class SysTrayTest : public ::testing::Test
{
protected:
    // Every test starts with a new window whose construction has already logged exactly one add
    // request.
    void SetUp() override { tray = std::make_unique<frmSysTray>(std::make_unique<FakeSysTrayBackend>(&requests)); }

    // Captions of the item array in index order, including elements whose caption has been cleared
    // to an empty string.
    std::vector<QString> captions() const
    {
        std::vector<QString> out;
        for (QAction* item : tray->mnuSysTray())
            out.push_back(item->text());
        return out;
    }
    // Key of each item, read from its dynamic Tag property rather than from its text.
    std::vector<QString> keys() const
    {
        std::vector<QString> out;
        for (QAction* item : tray->mnuSysTray())
            out.push_back(item->property("Tag").toString());
        return out;
    }

    // Declared before tray so it is destroyed after it: destroying the window sends a delete
    // request, which is pushed into this vector.
    std::vector<Request> requests;
    std::unique_ptr<frmSysTray> tray;
};

} // namespace

// After close has sent the delete, the window's destructor must not send a second one, so the
// count stays at two after reset.
TEST_F(SysTrayTest, LoadingAddsTheIconAndClosingRemovesItOnce)
{
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].message, NotifyIconRecord::NIM_ADD);
    EXPECT_EQ(requests[0].record.uFlags, 7u);
    EXPECT_EQ(requests[0].record.uCallbackMessage, 512u);
    EXPECT_EQ(requests[0].record.szTip, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(tray->windowTitle(), "Sys Tray Interface");
    EXPECT_FALSE(tray->isVisible());

    tray->close();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].message, NotifyIconRecord::NIM_DELETE);
    tray.reset();
    EXPECT_EQ(requests.size(), 2u) << "an icon already removed is not removed again";
}

// Destruction alone, without a prior close, also removes the icon.
TEST_F(SysTrayTest, DestroyingTheWindowRemovesTheIcon)
{
    tray.reset();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests.back().message, NotifyIconRecord::NIM_DELETE);
}

// A status or a latest-call line is kept whole; only a runaway text is cut at the tip's room.
TEST_F(SysTrayTest, TipIsKeptWholeUpToItsRoom)
{
    const int room = NotifyIconRecord::MaxTipLength;
    const QString full(room, QChar('a'));
    const QString status = "Calindo - no calls are watched until the link is back; link lost: Calindo "
                           "Server-Connection, Another Link";
    struct Case
    {
        QString given;
        QString stored;
    };
    const Case cases[] = {
        {"Calindo - not listening", "Calindo - not listening"},
        {status, status},
        {full, full},
        {full + "b", full},
        {QString(room + 200, QChar('x')), QString(room, QChar('x'))},
        {QString("Calindo\r\nLatest call on 01.02.2024 10:00 from ") + QString(40, QChar('9')),
         QString("Calindo\r\nLatest call on 01.02.2024 10:00 from ") + QString(40, QChar('9'))},
        {QString("before") + QChar(0) + "after", "before"},
        // A character outside the basic plane is never cut in half.
        {QString(room - 1, QChar('y')) + QString::fromUtf8("\U0001F4DE"), QString(room - 1, QChar('y'))},
    };
    // Setting "-" first makes every given text differ from the stored one, so each case sends
    // exactly one modify request carrying only the tip flag. Example: room-1 'y' characters plus a
    // two-unit surrogate pair come to room+1 units, so the whole pair is dropped and room-1 units
    // remain. A NUL ends the stored text at it.
    for (const auto& c : cases) {
        tray->setToolTip("-");
        requests.clear();
        tray->setToolTip(c.given);
        EXPECT_EQ(tray->ToolTip(), c.stored) << c.given.toStdString();
        ASSERT_EQ(requests.size(), 1u) << c.given.toStdString();
        EXPECT_EQ(requests[0].message, NotifyIconRecord::NIM_MODIFY);
        EXPECT_EQ(requests[0].record.uFlags, NotifyIconRecord::NIF_TIP);
        EXPECT_EQ(requests[0].record.szTip, c.stored);
    }
}

// A change is sent only when the stored value would really change.
TEST_F(SysTrayTest, UnchangedTipOrIconSendsNothing)
{
    requests.clear();
    tray->setToolTip("Calindo - Waiting for calls");
    tray->setToolTip("Calindo - Waiting for calls");
    EXPECT_EQ(requests.size(), 1u);

    // The same long text again would store the same characters.
    requests.clear();
    const int room = NotifyIconRecord::MaxTipLength;
    // room+20 'z' characters are stored as the first room of them. Sending that text again, or its
    // first room characters, matches the stored tip and sends no request.
    const QString longTip = QString(room + 20, QChar('z'));
    tray->setToolTip(longTip);
    tray->setToolTip(longTip);
    tray->setToolTip(longTip.left(room));
    EXPECT_EQ(requests.size(), 1u);

    requests.clear();
    const QIcon on = colouredIcon(Qt::green);
    tray->setIconHandle(on);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].message, NotifyIconRecord::NIM_MODIFY);
    EXPECT_EQ(requests[0].record.uFlags, NotifyIconRecord::NIF_ICON);
    EXPECT_EQ(requests[0].record.hIcon.cacheKey(), on.cacheKey());
    EXPECT_EQ(tray->IconHandle(), on.cacheKey());
    // The icon request also carries the previously stored tip, because the whole record is sent
    // each time.
    EXPECT_EQ(requests[0].record.szTip, longTip.left(room)) << "the record is sent whole";

    // A copy of a QIcon shares its cache key, so the window sees the same icon; a fresh red icon
    // has a new key and is sent.
    const QIcon sameIcon = on;
    tray->setIconHandle(sameIcon);
    EXPECT_EQ(requests.size(), 1u);
    tray->setIconHandle(colouredIcon(Qt::red));
    EXPECT_EQ(requests.size(), 2u);
}

// The window starts with one element. The first AddMenuItem fills that element and returns 0
// instead of appending, and later calls append. Passing true as the third argument makes the new
// item the default index.
TEST_F(SysTrayTest, FirstItemTakesOverElementZero)
{
    ASSERT_EQ(tray->mnuSysTray().size(), 1u);
    EXPECT_EQ(tray->AddMenuItem("empty", "", false), 0);
    EXPECT_EQ(tray->mnuSysTray().size(), 1u);
    EXPECT_EQ(tray->AddMenuItem("Second", "k2", false), 1);
    EXPECT_EQ(tray->AddMenuItem("Third", "k3", true), 2);
    EXPECT_EQ(captions(), (std::vector<QString>{"empty", "Second", "Third"}));
    EXPECT_EQ(keys(), (std::vector<QString>{"", "k2", "k3"}));
    EXPECT_EQ(tray->DefaultMenuIndex(), 2);
    for (QAction* item : tray->mnuSysTray())
        EXPECT_TRUE(item->isVisible());
}

// With three items only 0 to 2 are kept; -1, 3 and 100 are all replaced by 0.
TEST_F(SysTrayTest, DefaultIndexOutsideTheMenuBecomesZero)
{
    tray->AddMenuItem("A", "a", false);
    tray->AddMenuItem("B", "b", false);
    tray->AddMenuItem("C", "c", false);
    struct Case
    {
        qint32 given;
        qint32 stored;
    };
    const Case cases[] = {{2, 2}, {-1, 0}, {3, 0}, {1, 1}, {100, 0}, {0, 0}};
    for (const auto& c : cases) {
        tray->setDefaultMenuIndex(c.given);
        EXPECT_EQ(tray->DefaultMenuIndex(), c.stored) << c.given;
    }
}

// ShowMenu marks the item at the default index as the popup's default action; with no
// setDefaultMenuIndex call that is item 0.
TEST_F(SysTrayTest, ShowMenuMakesTheDefaultItemBold)
{
    tray->AddMenuItem("A", "a", false);
    tray->AddMenuItem("B", "b", false);
    tray->ShowMenu();
    EXPECT_EQ(tray->mnuPopup()->defaultAction(), tray->mnuSysTray()[0]) << "item 0 without any call";
    tray->mnuPopup()->hide();

    tray->setDefaultMenuIndex(1);
    tray->ShowMenu();
    EXPECT_EQ(tray->mnuPopup()->defaultAction(), tray->mnuSysTray()[1]);
    tray->mnuPopup()->hide();

    // The default is not moved when items go; one that is gone marks nothing.
    tray->RemoveMenuItem(1);
    // Unlike setDefaultMenuIndex, removing an item does not clamp the default: it stays 1 while
    // only element 0 is left, so no action is marked.
    EXPECT_EQ(tray->DefaultMenuIndex(), 1);
    tray->ShowMenu();
    EXPECT_EQ(tray->mnuPopup()->defaultAction(), nullptr);
    tray->mnuPopup()->hide();
}

// Element 0 is never taken out: removing it only blanks its caption, keeps its key "a" and keeps
// it visible. The next item is then appended at index 2 rather than filling element 0.
TEST_F(SysTrayTest, RemovingItemZeroOnlyClearsItsCaption)
{
    tray->AddMenuItem("A", "a", false);
    tray->AddMenuItem("B", "b", false);
    tray->RemoveMenuItem(0);
    EXPECT_EQ(captions(), (std::vector<QString>{"", "B"}));
    EXPECT_EQ(keys(), (std::vector<QString>{"a", "b"}));
    EXPECT_TRUE(tray->mnuSysTray()[0]->isVisible());

    EXPECT_EQ(tray->AddMenuItem("C", "c", false), 2);
    EXPECT_EQ(captions(), (std::vector<QString>{"", "B", "C"}));
}

// Removal shifts captions and keys down one element, but each element keeps its enabled state. B's
// element 1 was disabled, so C, now in element 1, shows as disabled. The popup really loses one
// action.
TEST_F(SysTrayTest, RemovingAnItemMovesTextsButNotStates)
{
    tray->AddMenuItem("A", "a", false);
    tray->AddMenuItem("B", "b", false);
    tray->AddMenuItem("C", "c", false);
    tray->EnableMenuItem(1, false);
    tray->RemoveMenuItem(1);
    EXPECT_EQ(captions(), (std::vector<QString>{"A", "C"}));
    EXPECT_EQ(keys(), (std::vector<QString>{"a", "c"}));
    EXPECT_FALSE(tray->mnuSysTray()[1]->isEnabled()) << "the disabled state stays with the element";
    EXPECT_EQ(tray->mnuPopup()->actions().size(), 2);

    // Indexes outside the array change nothing.
    for (qint32 index : {-1, 2, 50}) {
        tray->RemoveMenuItem(index);
        tray->EnableMenuItem(index, false);
    }
    EXPECT_EQ(captions(), (std::vector<QString>{"A", "C"}));
    EXPECT_TRUE(tray->mnuSysTray()[0]->isEnabled());
}

// A click reports the element's current index and the key now stored there: after B is removed,
// element 1 holds C, so it reports 1 and "c".
TEST_F(SysTrayTest, MenuClickReportsIndexAndKey)
{
    tray->AddMenuItem("A", "a", false);
    tray->AddMenuItem("B", "b", false);
    tray->AddMenuItem("C", "c", false);
    tray->RemoveMenuItem(1);
    std::vector<std::pair<int, QString>> clicks;
    QObject::connect(tray.get(), &frmSysTray::MenuClick,
                     [&](int index, const QString& key) { clicks.emplace_back(index, key); });
    tray->mnuSysTray()[1]->trigger();
    tray->mnuSysTray()[0]->trigger();
    EXPECT_EQ(clicks, (std::vector<std::pair<int, QString>>{{1, "c"}, {0, "a"}}));
}

// Only the listed message numbers give events; 513, 519, 520 and 0 give none.
TEST(SysTrayMouse, MessagesMapToEvents)
{
    using namespace sysTrayMouse;
    struct Case
    {
        int message;
        std::optional<Event> event;
    };
    const Case cases[] = {
        {512, Event{Event::MouseMove, 0}},
        {513, std::nullopt},
        {514, Event{Event::MouseDown, 1}},
        {515, Event{Event::DoubleClick, 1}},
        {516, Event{Event::MouseDown, 2}},
        {517, Event{Event::MouseUp, 2}},
        {518, Event{Event::DoubleClick, 2}},
        {519, std::nullopt},
        {520, std::nullopt},
        {0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eventForMessage(c.message), c.event) << c.message;
}

// A context activation gives a down and an up; a double click gives the double click followed by a
// down; middle clicks and unknown reasons give nothing.
TEST(SysTrayMouse, ActivationsMapToEventSequences)
{
    using namespace sysTrayMouse;
    struct Case
    {
        QSystemTrayIcon::ActivationReason reason;
        QList<Event> events;
    };
    const Case cases[] = {
        {QSystemTrayIcon::Trigger, {{Event::MouseDown, 1}}},
        {QSystemTrayIcon::Context, {{Event::MouseDown, 2}, {Event::MouseUp, 2}}},
        {QSystemTrayIcon::DoubleClick, {{Event::DoubleClick, 1}, {Event::MouseDown, 1}}},
        {QSystemTrayIcon::MiddleClick, {}},
        {QSystemTrayIcon::Unknown, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eventsForActivation(c.reason), c.events) << int(c.reason);
}

// The window takes ownership of the backend through the unique_ptr, and the raw pointer is kept
// only to emit activated. Replacing the fixture's window destroys the old one, which logs its own
// delete request.
TEST_F(SysTrayTest, ClicksOnTheIconRaiseTheMouseEvents)
{
    auto* backend = new FakeSysTrayBackend(&requests);
    tray = std::make_unique<frmSysTray>(std::unique_ptr<SysTrayBackend>(backend));
    QStringList log;
    QObject::connect(tray.get(), &frmSysTray::SysTrayMouseDown, [&](int b) { log.append(QString("down %1").arg(b)); });
    QObject::connect(tray.get(), &frmSysTray::SysTrayMouseUp, [&](int b) { log.append(QString("up %1").arg(b)); });
    QObject::connect(tray.get(), &frmSysTray::SysTrayMouseMove, [&] { log.append("move"); });
    QObject::connect(tray.get(), &frmSysTray::SysTrayDoubleClick,
                     [&](int b) { log.append(QString("dblclick %1").arg(b)); });
    QObject::connect(tray.get(), &frmSysTray::SysTrayActivate, [&] { log.append("activate"); });

    emit backend->activated(QSystemTrayIcon::Trigger);
    // A left trigger also raises SysTrayActivate after its mouse down; a context activation does
    // not.
    EXPECT_EQ(log, (QStringList{"down 1", "activate"}));

    log.clear();
    emit backend->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(log, (QStringList{"down 2", "up 2"}));

    // A left double click: the first click, then the double click and its release.
    log.clear();
    emit backend->activated(QSystemTrayIcon::Trigger);
    emit backend->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(log, (QStringList{"down 1", "activate", "dblclick 1", "down 1"}));
}

// Deleting the window from a handler stops delivery of the remaining events of that activation, so
// no up is seen, while the destructor still logs the delete request.
TEST_F(SysTrayTest, OwnerMayReleaseTheWindowFromInsideAnEvent)
{
    auto* backend = new FakeSysTrayBackend(&requests);
    auto* owned = new frmSysTray(std::unique_ptr<SysTrayBackend>(backend));
    int ups = 0;
    QObject::connect(owned, &frmSysTray::SysTrayMouseDown, [&](int) { delete owned; });
    QObject::connect(owned, &frmSysTray::SysTrayMouseUp, [&](int) { ++ups; });
    emit backend->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(ups, 0);
    EXPECT_EQ(requests.back().message, NotifyIconRecord::NIM_DELETE);
}

namespace {
// Points to the test's list only while the handler is installed; when it is null, collectWarnings
// records nothing.
QStringList* g_warnings = nullptr;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Debug and info output are ignored, so only warnings and more serious messages fail the test.
    if (type != QtDebugMsg && type != QtInfoMsg && g_warnings)
        g_warnings->append(text);
}
} // namespace

// The inner block destroys the window before the old handler is restored, so messages from its
// destructor are collected too. The handler is restored before the check, so a failure prints
// normally.
TEST(SysTrayDesktop, WithoutATrayTheWindowKeepsItsStateQuietly)
{
    QStringList warnings;
    g_warnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    {
        frmSysTray tray;
        tray.AddMenuItem("empty", "", false);
        tray.setToolTip("Calindo - idle");
        const QIcon off = colouredIcon(Qt::gray);
        tray.setIconHandle(off);
        tray.setToolTip("Calindo - Waiting for calls");
        EXPECT_EQ(tray.ToolTip(), "Calindo - Waiting for calls");
        EXPECT_EQ(tray.IconHandle(), off.cacheKey());
        tray.close();
    }
    qInstallMessageHandler(previous);
    g_warnings = nullptr;
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}
