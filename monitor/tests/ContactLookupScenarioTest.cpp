// The contact lookup on the real main window over the simulated lines: a caller named from the contact
// database and from the address book (through the number buffer and by the direct search), a contact made
// for an unknown caller and the call's journal entry, and the call details window looking a party up in
// both sources.

#include "callwindows/CallWindowsHost.h"
#include "callwindows/frmCallDetails.h"
#include "callwindows/frmCallHistory.h"
#include "callwindows/frmNotification.h"
#include "common/CallerDisplayText.h"
#include "common/ErrorReport.h"
#include "common/FileSystem.h"
#include "common/OutlookHelpers.h"
#include "common/Settings.h"
#include "lookup/OutlookBuffer.h"
#include "lookup/ReversePluginQuery.h"
#include "monitor/calls/CCall.h"
#include "monitor/calls/CallClock.h"
#include "monitor/callwindows/MainFormCallWindows.h"
#include "monitor/callwindows/MainMenuWindows.h"
#include "monitor/contacts/ContactConnections.h"
#include "monitor/contacts/MainFormContacts.h"
#include "monitor/mainform/MainFormPages.h"
#include "monitor/mainform/MainFormPlugins.h"
#include "monitor/roads/MainFormCallRoads.h"
#include "monitor/tests/CallRoadsScenarioSupport.h"
#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"
#include "platform/db/SchemaScript.h"
#include "platform/grid/GroupingGrid.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "platform/paths/Paths.h"
#include "pluginhost/PluginHost.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using basCalindo::SaveRegSetting;

namespace {

class ContactLookupScenarioTest : public CallRoadsScenarioTest
{
protected:
    void SetUp() override
    {
        CallRoadsScenarioTest::SetUp();
        links.contacts = contacts;
        for (const char* name : {"contacts", "cdsystem"}) {
            QFile schema(paths::shareDir() + "/schema/" + name + ".sql");
            ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
            QString error;
            ASSERT_TRUE(db::createDatabaseFromScript(home.dataDir() + name + ".mdb",
                                                     QString::fromUtf8(schema.readAll()), &error))
                << error.toStdString();
        }
        const QPair<const char*, QString> data[] = {
            {"ConnectString", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.dataDir() + "contacts.mdb"},
            {"DBTable", "Contacts"},
            {"PrimKey", "ContactGUID"},
            {"FirstName", "FirstName"},
            {"LastName", "LastName"},
            {"ExtraField", "Company"},
            {"Number1", "TelPrivate"},
            {"Number2", "Mobile"}};
        for (const auto& [name, value] : data)
            SaveRegSetting("Data", name, value);
        // A German user, called from German lines.
        SaveRegSetting("Options", "CountryCode", "49");
        pim = home.path() + "/pim";
        QDir().mkpath(pim + "/contacts");
    }
    void TearDown() override
    {
        if (frmCallHistory* history = frmCallHistory::existing())
            delete history;
        callwindows::setHost(nullptr);
        windows.reset();
        CallRoadsScenarioTest::TearDown();
        contacts.reset();
        // A window that was not unloaded leaves the program-wide connections behind.
        gContactConn.reset();
        objSystemConn.reset();
        callwindows::setContactConnection(nullptr);
    }

    void writeCard(const QString& file, const QString& uid, const QString& last, const QString& tel,
                   const QByteArray& photo = {})
    {
        QFile f(pim + "/contacts/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // An empty uid leaves the UID line out, as many exports do.
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\n" + (uid.isEmpty() ? QByteArray() : "UID:" + uid.toUtf8() + "\r\n") +
                "N:" + last.toUtf8() + ";;;;\r\nFN:" + last.toUtf8() + "\r\nTEL;TYPE=cell:" + tel.toUtf8() + "\r\n");
        if (!photo.isEmpty())
            f.write("PHOTO;ENCODING=b;TYPE=PNG:" + photo.toBase64() + "\r\n");
        f.write("END:VCARD\r\n");
    }
    static QByteArray png()
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // The window with the call windows' host and the history's menu entry, monitoring.
    MainForm& monitoringWithCallWindows()
    {
        links.pages = std::make_shared<MainFormPages>(std::make_shared<MainMenuWindows>());
        MainForm& f = makeForm();
        windows = std::make_unique<MainFormCallWindows>(f);
        callwindows::setHost(windows.get());
        f.Form_Load();
        monitor->btnStartStop_Click(f);
        EXPECT_TRUE(f.Active());
        return f;
    }
    // The details of the newest call (or of one `back` calls before it), opened from "Latest calls" as the user
    // does.
    frmCallDetails* detailsOfNewestCall(MainForm& f, int back = 0)
    {
        f.mnuCallHist->trigger();
        pump();
        frmCallHistory* history = frmCallHistory::existing();
        if (!history)
            return nullptr;
        history->grdCalls->setCurrentRow(back);
        history->btnCallDetails_Click();
        return history->detailsWindow();
    }
    // The title of the address book's item window shown now, closed; empty when none is shown.
    static QString visibleItem()
    {
        QString title;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmOutlookItem" && w->isVisible()) {
                title = w->windowTitle();
                w->close();
            }
        return title;
    }
    // The same once one is shown (an item found off the window's thread comes from the event loop).
    static QString shownItem()
    {
        QString title;
        pumpUntil([&] {
            if (title.isEmpty())
                title = visibleItem();
            return !title.isEmpty();
        });
        return title;
    }
    // The program's store made anew, as at the program's next start: it knows no place of any card.
    void restartAddressBook()
    {
        QDir().mkpath(home.path() + "/other");
        SaveRegSetting("Outlook", "StoreRoot", home.path() + "/other");
        basCalindo::GetOutlook();
        SaveRegSetting("Outlook", "StoreRoot", pim);
    }
    QStringList files(const QString& folder) const { return QDir(pim + "/" + folder).entryList(QDir::Files); }
    QByteArray fileText(const QString& path) const
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // An offered call from the number on the first line; the stored row once the lookup has named it.
    // Unless its id is wanted, the call ends at once, so the next one from the same number is no repeat.
    QVariantMap call(const QString& from, tapi::DWORD* id = nullptr, const QString& name = QString())
    {
        const qsizetype before = rows().size();
        const tapi::DWORD call = offer(0, from, name, "5551");
        EXPECT_TRUE(pumpUntil([&] { return rows().size() == before + 1; }));
        // The direct search of the address book answers from its thread.
        EXPECT_TRUE(pumpUntil([&] { return contacts->numberLookup().directSearches() == 0; }));
        pump();
        const QVariantMap row = rows().value(int(before));
        if (id) {
            *id = call;
        } else {
            EXPECT_TRUE(SimTapi::instance().idleCall(call));
            pump();
        }
        return row;
    }

    std::shared_ptr<MainFormContacts> contacts = std::make_shared<MainFormContacts>();
    std::unique_ptr<MainFormCallWindows> windows;
    QString pim;
};

TEST_F(ContactLookupScenarioTest, ACallerIsNamedFromTheContactDatabase)
{
    SaveRegSetting("Options", "DataSource", "1");
    {
        auto conn = db::Connection::create();
        conn->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.dataDir() + "contacts.mdb");
        conn->executeCommand("INSERT INTO Contacts (ContactGUID, FirstName, LastName, Company, TelPrivate) "
                             "VALUES ('c1', 'Erika', 'Mustermann', 'ACME', '+49 30 1234567')");
    }
    MainForm& f = monitoring();
    EXPECT_EQ(f.cmbDataConnection->currentIndex(), 1);
    const QVariantMap row = call("0301234567");
    EXPECT_EQ(row.value("CallerName").toString(), QStringLiteral("Erika Mustermann"));
    EXPECT_EQ(row.value("CallerID").toString(), QStringLiteral("+49 30 1234567"));
    EXPECT_EQ(row.value("CallerGUID").toString(), QStringLiteral("c1"));
    EXPECT_EQ(logWith("Found contact in Database for +49 30 1234567: Erika Mustermann").size(), 1);

    // The same lookup by name, as the call details window makes it.
    QVariantList args{
        QString("0301234567"), QString(), QString(), QString(), QString(), QVariant::fromValue<QObject*>(nullptr)};
    EXPECT_TRUE(latebind::call(&f, "LookupNumber", args).toBool());
    EXPECT_EQ(args.at(2).toString(), QStringLiteral("Erika Mustermann"));
}

// Another program rebuilds the contact table without a column chosen for a number while Calindo listens: every call
// after it is named from the columns still there, with no box, and the log names the column once.
TEST_F(ContactLookupScenarioTest, ACallerIsStillNamedAfterAChosenColumnWasDropped)
{
    SaveRegSetting("Options", "DataSource", "1");
    SaveRegSetting("Data", "Number3", "Fax");
    const QString connect = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.dataDir() + "contacts.mdb";
    {
        auto conn = db::Connection::create();
        conn->open(connect);
        conn->executeCommand("INSERT INTO Contacts (ContactGUID, FirstName, LastName, TelPrivate, Fax) "
                             "VALUES ('c1', 'Erika', 'Mustermann', '+49 30 1234567', '+49 30 1234599')");
    }
    MainForm& f = monitoring();
    ASSERT_EQ(f.cmbDataConnection->currentIndex(), 1);
    {
        auto conn = db::Connection::create();
        conn->open(connect);
        conn->executeCommand("ALTER TABLE Contacts DROP COLUMN Fax");
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QVariantMap row = call("0301234567");
        EXPECT_EQ(row.value("CallerName").toString(), QStringLiteral("Erika Mustermann"));
        EXPECT_EQ(row.value("CallerGUID").toString(), QStringLiteral("c1"));
    }
    EXPECT_TRUE(boxPrompts().isEmpty()) << boxPrompts().join('|').toStdString();
    const QStringList said = logWith("has no column \"Fax\" any more");
    ASSERT_EQ(said.size(), 1) << logEntries().join('\n').toStdString();
    EXPECT_TRUE(said[0].contains("choose the column again in the contact database's settings"))
        << said[0].toStdString();
}

// Another program rebuilds the contact table without its key column while Calindo listens with popups: both calls are
// named from the columns still there but keep no key (none names her), their popups show no box, the log says once
// that the key column is gone (the lookup and the popup meet it alike), and a click on the caller in the popup makes a
// new contact, as for a caller not found. Once the key column is back, the next call keeps her key and a click on her
// name opens her card.
TEST_F(ContactLookupScenarioTest, AfterTheKeyColumnWasDroppedACallKeepsNoKeyAndOnceItIsBackTheNextCallFindsHer)
{
    SaveRegSetting("Options", "DataSource", "1");
    const QString connect = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.dataDir() + "contacts.mdb";
    const QString insert = "INSERT INTO Contacts (ContactGUID, FirstName, LastName, Company, TelPrivate) "
                           "VALUES ('c1', 'Erika', 'Mustermann', 'ACME', '+49 30 1234567')";
    QString layout;
    {
        auto conn = db::Connection::create();
        conn->open(connect);
        conn->executeCommand(insert);
        layout =
            conn->execute("SELECT sql FROM sqlite_master WHERE type='table' AND name='Contacts'").value(0).toString();
    }
    MainForm& f = monitoringWithCallWindows();
    f.cbPopup->setCheckState(Qt::Checked);
    {
        auto conn = db::Connection::create();
        conn->open(connect);
        for (const char* statement :
             {"CREATE TABLE Rebuilt (FirstName TEXT, LastName TEXT, Company TEXT, TelPrivate TEXT, Mobile TEXT)",
              "INSERT INTO Rebuilt SELECT FirstName, LastName, Company, TelPrivate, Mobile FROM Contacts",
              "DROP TABLE Contacts", "ALTER TABLE Rebuilt RENAME TO Contacts"})
            conn->executeCommand(statement);
    }
    const QVariantMap first = call("0301234567");
    EXPECT_EQ(first.value("CallerName").toString(), QStringLiteral("Erika Mustermann"));
    EXPECT_EQ(first.value("CallerGUID").toString(), QString());
    tapi::DWORD id = 0;
    const QVariantMap second = call("0301234567", &id);
    EXPECT_EQ(second.value("CallerName").toString(), QStringLiteral("Erika Mustermann"));
    EXPECT_EQ(second.value("CallerGUID").toString(), QString());
    EXPECT_TRUE(boxPrompts().isEmpty()) << boxPrompts().join('|').toStdString();
    const QStringList said = logWith("has no column \"ContactGUID\" any more");
    EXPECT_EQ(said.size(), 1) << logEntries().join('\n').toStdString();

    const QString manager = home.path() + "/calindo-contactmanager";
    QFile(manager).open(QIODevice::WriteOnly);
    // A click on the caller's name in the popup of the latest call: what the contact manager was started with.
    const auto clickCaller = [&]() -> QStringList {
        std::shared_ptr<CCall> shown;
        for (const auto& queued : f.callRoads().calls())
            shown = queued;
        if (!shown || !shown->frmNotification)
            return {"no popup"};
        QPointer<frmNotification> popup = qobject_cast<frmNotification*>(shown->frmNotification.data());
        QList<QStringList> started;
        popup->setProgramRunner(
            [&started](const QString&, const QStringList& arguments, QObject*, std::function<void()>) {
                started << arguments;
                return true;
            });
        popup->setContactManagerPath(manager);
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, popup->lblCallerName->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, popup->lblCallerName->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(popup->lblCallerName, &press);
        QApplication::sendEvent(popup->lblCallerName, &release);
        return started.size() == 1 ? started[0] : QStringList{"started " + QString::number(started.size())};
    };
    const QStringList asNew = clickCaller();
    ASSERT_EQ(asNew.size(), 3) << asNew.join(' ').toStdString();
    EXPECT_EQ(asNew[0], "/command=new");
    EXPECT_EQ(asNew[2], "/name=\"Erika Mustermann\"");
    pump();
    EXPECT_TRUE(boxPrompts().isEmpty()) << boxPrompts().join('|').toStdString();
    EXPECT_EQ(logWith("has no column \"ContactGUID\" any more").size(), 1);
    EXPECT_TRUE(SimTapi::instance().idleCall(id));
    pump();

    // The key column is back, as the table was.
    {
        auto conn = db::Connection::create();
        conn->open(connect);
        conn->executeCommand("DROP TABLE Contacts");
        conn->executeCommand(layout);
        conn->executeCommand(insert);
    }
    const QVariantMap third = call("0301234567", &id);
    EXPECT_EQ(third.value("CallerName").toString(), QStringLiteral("Erika Mustermann"));
    EXPECT_EQ(third.value("CallerGUID").toString(), QStringLiteral("c1"));
    EXPECT_EQ(clickCaller(), QStringList({"/command=open", "/guid=c1"}));
    pump();
    EXPECT_TRUE(boxPrompts().isEmpty()) << boxPrompts().join('|').toStdString();
    EXPECT_TRUE(SimTapi::instance().idleCall(id));
    pump();
}

TEST_F(ContactLookupScenarioTest, ACallerIsNamedFromTheAddressBookThroughTheBufferAndByTheDirectSearch)
{
    SaveRegSetting("Options", "DataSource", "2");
    writeCard("anna.vcf", "anna", "Anna Buffered", "+49 30 1234567");
    MainForm& f = monitoring();
    ASSERT_EQ(f.cmbDataConnection->currentIndex(), 2);
    ASSERT_TRUE(f.tmrBufferOutlookContacts->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logWith("buffered from the address book").isEmpty(); }, kAnswerMs));
    EXPECT_EQ(logWith("1 number buffered from the address book").size(), 1);

    const QVariantMap buffered = call("0301234567");
    EXPECT_EQ(buffered.value("CallerName").toString(), QStringLiteral("Anna Buffered"));
    EXPECT_EQ(buffered.value("CallerID").toString(), QStringLiteral("+49 30 1234567"));
    EXPECT_EQ(buffered.value("CallerGUID").toString(), QStringLiteral("anna?card=contacts/anna.vcf"));

    // Not in the buffer: found only once buffering is off.
    writeCard("bob.vcf", "bob", "Bob Direct", "040 7654321");
    EXPECT_TRUE(call("0407654321").value("CallerName").toString().isEmpty());
    SaveRegSetting("Outlook", "BufferContacts", "0");
    EXPECT_EQ(call("0407654321").value("CallerName").toString(), QStringLiteral("Bob Direct"));
}

// A card added while monitoring runs is in the buffer after Stop and Start.
TEST_F(ContactLookupScenarioTest, ACardAddedWhileMonitoringIsFoundAfterStopAndStart)
{
    SaveRegSetting("Options", "DataSource", "2");
    writeCard("anna.vcf", "anna", "Anna Buffered", "+49 30 1234567");
    MainForm& f = monitoring();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !logWith("1 number buffered from the address book").isEmpty(); }, kAnswerMs));
    writeCard("bob.vcf", "bob", "Bob Later", "040 7654321");
    EXPECT_TRUE(call("0407654321").value("CallerName").toString().isEmpty());

    monitor->btnStartStop_Click(f);
    ASSERT_FALSE(f.Active());
    monitor->btnStartStop_Click(f);
    ASSERT_TRUE(f.Active());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !logWith("2 numbers buffered from the address book").isEmpty(); }, kAnswerMs));
    EXPECT_EQ(call("0407654321").value("CallerName").toString(), QStringLiteral("Bob Later"));
}

// A card without UID: found through the buffer and by the direct search alike, the call linked to it by
// its path below the address book's root, and that key opens it again.
TEST_F(ContactLookupScenarioTest, ACardWithoutUidIsFoundBufferedAndDirectAndOpensByTheCallsKey)
{
    SaveRegSetting("Options", "DataSource", "2");
    writeCard("nora.vcf", "", "Nora NoUid", "+49 30 1234567");
    MainForm& f = monitoringWithCallWindows();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !logWith("1 number buffered from the address book").isEmpty(); }, kAnswerMs));

    const QVariantMap buffered = call("0301234567");
    EXPECT_EQ(buffered.value("CallerName").toString(), QStringLiteral("Nora NoUid"));
    EXPECT_EQ(buffered.value("CallerGUID").toString(), QStringLiteral("contacts/nora.vcf"));
    // Not in the buffer: found by the direct search.
    writeCard("olaf.vcf", "", "Olaf Direct", "040 7654321");
    SaveRegSetting("Outlook", "BufferContacts", "0");
    const QVariantMap direct = call("0407654321");
    EXPECT_EQ(direct.value("CallerName").toString(), QStringLiteral("Olaf Direct"));
    EXPECT_EQ(direct.value("CallerGUID").toString(), QStringLiteral("contacts/olaf.vcf"));

    frmCallDetails* details = detailsOfNewestCall(f);
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->callerHasContact());
    details->close();
    EXPECT_NO_THROW(windows->DisplayOutlookItem(buffered.value("CallerGUID").toString()));
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmOutlookItem" && w->isVisible())
            shown = w;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Nora NoUid"));
    EXPECT_TRUE(boxPrompts().isEmpty()) << boxPrompts().join('|').toStdString();
    shown->close();
}

// A card copied and edited keeps its UID. Each twin names its own calls, and a call opens the card that named it:
// from the call's details, from a click on its popup, and after the program's store was made anew (as at a
// restart), buffered or not, twins in two files or in one.
struct TwinsCase
{
    const char* name;
    bool buffering;
    bool oneFile;
};

class TwinsOpenTheirOwnCard : public ContactLookupScenarioTest, public ::testing::WithParamInterface<TwinsCase>
{
};

TEST_P(TwinsOpenTheirOwnCard, FromTheCallsDetailsAndAfterARestart)
{
    const TwinsCase& c = GetParam();
    SaveRegSetting("Options", "DataSource", "2");
    SaveRegSetting("Outlook", "BufferContacts", c.buffering ? "1" : "0");
    const QByteArray anna = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:same\r\nFN:Anna One\r\nTEL:030 1111111\r\nEND:VCARD\r\n";
    const QByteArray bert = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:same\r\nFN:Bert Two\r\nTEL:040 2222222\r\nEND:VCARD\r\n";
    const auto put = [this](const QString& name, const QByteArray& text) {
        QFile f(pim + "/contacts/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    if (c.oneFile) {
        put("both.vcf", anna + bert);
    } else {
        put("anna.vcf", anna);
        put("bert.vcf", bert);
    }
    MainForm& f = monitoringWithCallWindows();
    if (c.buffering) {
        ASSERT_TRUE(pumpUntil([&] { return !logWith("2 numbers buffered from the address book").isEmpty(); }));
    }
    EXPECT_EQ(call("0301111111").value("CallerName").toString(), "Anna One");
    EXPECT_EQ(call("0402222222").value("CallerName").toString(), "Bert Two");
    const QStringList keys{rows().value(0).value("CallerGUID").toString(),
                           rows().value(1).value("CallerGUID").toString()};
    EXPECT_EQ(keys.join('|').toStdString(), c.oneFile ? "same?card=contacts/both.vcf|same?card=contacts/both.vcf#2"
                                                      : "same?card=contacts/anna.vcf|same?card=contacts/bert.vcf");
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "as called");
        if (restarted)
            restartAddressBook();
        // Bert's call is the newest, Anna's the one before it.
        for (const auto& [back, name] : {std::pair{0, "Bert Two"}, std::pair{1, "Anna One"}}) {
            frmCallDetails* details = detailsOfNewestCall(f, back);
            ASSERT_NE(details, nullptr);
            ASSERT_TRUE(pumpUntil([&] { return details->callerHasContact(); })) << name;
            details->OpenContact(0);
            EXPECT_EQ(shownItem().toStdString(), name);
            details->close();
        }
        if (restarted)
            restartAddressBook();
        // As the popup opens its contact, by the card's key.
        windows->DisplayOutlookItem(keys[1]);
        EXPECT_EQ(shownItem().toStdString(), "Bert Two");
    }
    EXPECT_TRUE(boxPrompts().isEmpty()) << boxPrompts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cards, TwinsOpenTheirOwnCard,
                         ::testing::Values(TwinsCase{"TwoFilesBuffered", true, false},
                                           TwinsCase{"TwoFilesDirect", false, false},
                                           TwinsCase{"OneFileBuffered", true, true},
                                           TwinsCase{"OneFileDirect", false, true}),
                         [](const ::testing::TestParamInfo<TwinsCase>& info) { return std::string(info.param.name); });

// A call whose card was deleted since: its details come at once, the card is looked for off the window's thread,
// and a click on the party meanwhile says, once the look has ended, that it is not there; the popup's click on such a
// contact says the same. A call kept with the UID alone (before keys named the card) still opens its card.
TEST_F(ContactLookupScenarioTest, ADeletedCardIsNotFoundWithoutHoldingTheWindowAndAnOldKeyStillOpens)
{
    SaveRegSetting("Options", "DataSource", "2");
    writeCard("anna.vcf", "anna", "Anna Card", "+49 30 1234567");
    writeCard("gone.vcf", "gone", "Gone Card", "040 7654321");
    MainForm& f = monitoringWithCallWindows();
    ASSERT_TRUE(pumpUntil([&] { return !logWith("2 numbers buffered from the address book").isEmpty(); }));
    EXPECT_EQ(call("0301234567").value("CallerName").toString(), "Anna Card");
    EXPECT_EQ(call("0407654321").value("CallerName").toString(), "Gone Card");
    ASSERT_TRUE(QFile::remove(pim + "/contacts/gone.vcf"));
    restartAddressBook();

    frmCallDetails* details = detailsOfNewestCall(f);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->lblCallerName->text(), "Gone Card");
    details->OpenContact(0);
    ASSERT_TRUE(pumpUntil([&] { return !boxPrompts().isEmpty(); }));
    ASSERT_EQ(boxPrompts().size(), 1);
    EXPECT_EQ(boxPrompts().first().trimmed().toStdString(),
              "This contact is no longer in the address book: it was deleted, or its card can no longer be read.\r"
              "To keep the caller as a contact, add them again as a new contact.");
    EXPECT_FALSE(details->callerHasContact());
    EXPECT_TRUE(details->btnAddNewCallerContact->isEnabled());
    EXPECT_EQ(visibleItem(), "");
    details->close();

    windows->DisplayOutlookItem(rows().value(1).value("CallerGUID").toString());
    ASSERT_TRUE(pumpUntil([&] { return boxPrompts().size() == 2; }));

    // A row kept with the UID alone opens the card of that UID.
    gCallsConn->executeCommand("UPDATE Calls SET CallerGUID='anna' WHERE CallerName='Anna Card'");
    for (const char* buffering : {"1", "0"}) {
        SaveRegSetting("Outlook", "BufferContacts", buffering);
        restartAddressBook();
        details = detailsOfNewestCall(f, 1);
        ASSERT_NE(details, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return details->callerHasContact(); })) << buffering;
        details->OpenContact(0);
        EXPECT_EQ(shownItem().toStdString(), "Anna Card") << buffering;
        details->close();
    }
    EXPECT_EQ(boxPrompts().size(), 2);
}

// A click on the caller in the popup or in the call's details, for both contact sources: a contact still there opens
// (the contact database's in the contact manager's editor, the address book's card in its window); a contact deleted
// since the call is said to be gone by both windows alike, and no editor opens empty.
struct OpenedContactCase
{
    const char* name;
    int source; // 1 the contact database, 2 the address book
    bool gone;  // the contact is deleted after the call came
};

class ContactOpenedFromTheCallWindows : public ContactLookupScenarioTest,
                                        public ::testing::WithParamInterface<OpenedContactCase>
{
};

TEST_P(ContactOpenedFromTheCallWindows, OpensOrIsSaidToBeGone)
{
    const OpenedContactCase& c = GetParam();
    SaveRegSetting("Options", "DataSource", QString::number(c.source));
    const QString dbFile = home.dataDir() + "contacts.mdb";
    if (c.source == 1) {
        auto conn = db::Connection::create();
        conn->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dbFile);
        conn->executeCommand("INSERT INTO Contacts (ContactGUID, FirstName, LastName, TelPrivate) "
                             "VALUES ('c1', 'Anna', 'Card', '+49 30 1234567')");
    } else {
        writeCard("anna.vcf", "anna", "Anna Card", "+49 30 1234567");
    }
    MainForm& f = monitoringWithCallWindows();
    f.cbPopup->setCheckState(Qt::Checked);
    if (c.source == 2) {
        ASSERT_TRUE(pumpUntil([&] { return !logWith("1 number buffered from the address book").isEmpty(); }));
    }
    // The call stays on the line, and its popup with it.
    tapi::DWORD id = 0;
    const QVariantMap row = call("0301234567", &id);
    EXPECT_EQ(row.value("CallerName").toString(), "Anna Card");
    const QString key = row.value("CallerGUID").toString();
    ASSERT_FALSE(key.isEmpty());
    std::shared_ptr<CCall> shown;
    for (const auto& queued : f.callRoads().calls())
        shown = queued;
    ASSERT_TRUE(shown && shown->frmNotification);
    QPointer<frmNotification> popup = qobject_cast<frmNotification*>(shown->frmNotification.data());
    ASSERT_NE(popup, nullptr);

    // The contact manager's starts, as the windows ask for them.
    const QString manager = home.path() + "/calindo-contactmanager";
    QFile(manager).open(QIODevice::WriteOnly);
    QList<QStringList> started;
    const auto runner = [&started](const QString&, const QStringList& arguments, QObject*, std::function<void()>) {
        started << arguments;
        return true;
    };
    popup->setProgramRunner(runner);
    popup->setContactManagerPath(manager);

    if (c.gone) {
        if (c.source == 1) {
            auto conn = db::Connection::create();
            conn->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dbFile);
            conn->executeCommand("DELETE FROM Contacts WHERE ContactGUID = 'c1'");
        } else {
            ASSERT_TRUE(QFile::remove(pim + "/contacts/anna.vcf"));
            restartAddressBook();
        }
    }
    // The whole box: what happened and what to do, with no error number and no advice to restart.
    const QString goneText =
        (c.source == 1 ? QString("This contact was deleted: it is no longer in the contact database.\r")
                       : QString("This contact is no longer in the address book: it was deleted, or its card can no "
                                 "longer be read.\r")) +
        "To keep the caller as a contact, add them again as a new contact.";
    const QStringList opened = c.gone || c.source != 1 ? QStringList{} : QStringList{"/command=open", "/guid=" + key};
    // Each window's click: what opened, and the boxes it showed.
    qsizetype boxes = 0;
    const auto clicked = [&](const char* window) {
        if (c.gone) {
            ASSERT_TRUE(pumpUntil([&] { return boxPrompts().size() > boxes; })) << window;
            ASSERT_EQ(boxPrompts().size(), ++boxes) << window;
            EXPECT_EQ(boxPrompts().last().trimmed().toStdString(), goneText.toStdString());
            EXPECT_EQ(visibleItem(), "") << window;
        } else {
            if (c.source == 2) {
                EXPECT_EQ(shownItem().toStdString(), "Anna Card") << window;
            }
            pump();
            EXPECT_TRUE(boxPrompts().isEmpty()) << window << boxPrompts().join('|').toStdString();
        }
        EXPECT_EQ(started, c.source == 1 && !c.gone ? QList<QStringList>{opened} : QList<QStringList>{}) << window;
        started.clear();
    };

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), popup->lblCallerName->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), popup->lblCallerName->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(popup->lblCallerName, &press);
    QApplication::sendEvent(popup->lblCallerName, &release);
    clicked("popup");

    EXPECT_TRUE(SimTapi::instance().idleCall(id));
    pump();
    frmCallDetails* details = detailsOfNewestCall(f);
    ASSERT_NE(details, nullptr);
    details->setProgramRunner(runner);
    details->setContactManagerPath(manager);
    EXPECT_EQ(details->lblCallerName->text(), "Anna Card");
    details->OpenContact(0);
    clicked("details");
    // The party without a contact may be added anew.
    EXPECT_EQ(details->btnAddNewCallerContact->isEnabled(), c.gone);
    details->close();
}

INSTANTIATE_TEST_SUITE_P(Sources, ContactOpenedFromTheCallWindows,
                         ::testing::Values(OpenedContactCase{"DatabaseContactThere", 1, false},
                                           OpenedContactCase{"DatabaseContactGone", 1, true},
                                           OpenedContactCase{"AddressBookCardThere", 2, false},
                                           OpenedContactCase{"AddressBookCardGone", 2, true}),
                         [](const ::testing::TestParamInfo<OpenedContactCase>& info) {
                             return std::string(info.param.name);
                         });

// Without the address book (its folder gone since the start), opening a call's contact fails at once with the address
// book's own error, as the popup and the call's details report it; nothing is looked for.
TEST_F(ContactLookupScenarioTest, WithoutTheAddressBookOpeningAContactFailsAtOnceWithItsError)
{
    SaveRegSetting("Options", "DataSource", "2");
    writeCard("anna.vcf", "anna", "Anna Card", "+49 30 1234567");
    monitoringWithCallWindows();
    // The buffer's first fill, started with the monitoring, ends before the store goes: one still reading it then
    // would report the store's loss in a box of its own.
    ASSERT_TRUE(pumpUntil([&] { return !logWith("1 number buffered from the address book").isEmpty(); }));
    const QString key = "anna?card=contacts/anna.vcf";
    windows->DisplayOutlookItem(key);
    EXPECT_EQ(visibleItem().toStdString(), "Anna Card");

    SaveRegSetting("Outlook", "StoreRoot", home.path() + "/none");
    try {
        windows->DisplayOutlookItem(key);
        ADD_FAILURE() << "no error";
    } catch (const ComError& error) {
        EXPECT_EQ(error.number(), 429) << error.description().toStdString();
    }
    pump();
    EXPECT_TRUE(boxPrompts().isEmpty()) << boxPrompts().join('|').toStdString();
    EXPECT_EQ(visibleItem(), "");
}

TEST_F(ContactLookupScenarioTest, AnUnknownCallerGetsANewContactAndTheCallOneJournalEntryUpdatedAtItsEnd)
{
    SaveRegSetting("Options", "DataSource", "2");
    SaveRegSetting("Outlook", "BufferContacts", "0");
    SaveRegSetting("Outlook", "CreateNewContact", "1");
    SaveRegSetting("Outlook", "CreateIfName", "0");
    SaveRegSetting("Outlook", "AddToJournal", "1");
    QDateTime now = QDateTime::currentDateTime();
    callclock::Override clock([&] { return now; });
    monitoring();
    tapi::DWORD id = 0;
    const QVariantMap row = call("0409999999", &id);
    ASSERT_EQ(files("contacts").size(), 1);
    const QByteArray card = fileText(pim + "/contacts/" + files("contacts").first());
    EXPECT_TRUE(card.contains("TEL;TYPE=home,voice:0409999999")) << card.constData();
    EXPECT_EQ(row.value("CallerGUID").toString().toUtf8(), card.mid(card.indexOf("UID:") + 4, 36));

    ASSERT_EQ(files("journal").size(), 1);
    const QString journal = pim + "/journal/" + files("journal").first();
    EXPECT_TRUE(fileText(journal).contains("SUMMARY:Incoming call from 0409999999"));
    EXPECT_FALSE(fileText(journal).contains("X-CALINDO-END"));
    EXPECT_EQ(logWith("Address book journal entry added").size(), 1);

    ASSERT_TRUE(SimTapi::instance().connectCall(id));
    ASSERT_TRUE(pumpUntil([&] { return rows().value(0).value("Answered").toBool(); }));
    now = now.addSecs(90);
    ASSERT_TRUE(SimTapi::instance().idleCall(id));
    ASSERT_TRUE(pumpUntil([&] { return fileText(journal).contains("X-CALINDO-END"); }));
    EXPECT_EQ(files("journal").size(), 1);
    EXPECT_TRUE(fileText(journal).contains("RELATED-TO:"));
    EXPECT_EQ(logWith("Address book journal entry added").size(), 1);
}

// With "only if a name is available", an unknown caller whose line gives a name gets a contact of that name; one
// without a name gets none.
TEST_F(ContactLookupScenarioTest, ANewContactForAnUnknownCallerTakesTheNameTheLineGave)
{
    SaveRegSetting("Options", "DataSource", "2");
    SaveRegSetting("Outlook", "BufferContacts", "0");
    SaveRegSetting("Outlook", "CreateNewContact", "1");
    SaveRegSetting("Outlook", "CreateIfName", "1");
    monitoring();
    const QVariantMap row = call("0409999999", nullptr, "Lou Nameful");
    ASSERT_EQ(files("contacts").size(), 1);
    const QByteArray card = fileText(pim + "/contacts/" + files("contacts").first());
    EXPECT_TRUE(card.contains("FN:Lou Nameful")) << card.constData();
    EXPECT_FALSE(card.contains("Unknown caller")) << card.constData();
    EXPECT_TRUE(card.contains("TEL;TYPE=home,voice:0409999999")) << card.constData();
    EXPECT_EQ(row.value("CallerGUID").toString().toUtf8(), card.mid(card.indexOf("UID:") + 4, 36));
    EXPECT_EQ(
        logWith("Address book contact created for " + basSingle::CallerDisplayText("0409999999", "Lou Nameful")).size(),
        1);

    call("0408888888");
    EXPECT_EQ(files("contacts").size(), 1);
    EXPECT_EQ(logWith("Address book contact created for").size(), 1);
}

// Reverse lookup on, no local source: an unknown caller is named by the chosen country's plug-in, stored and
// shown so.
TEST_F(ContactLookupScenarioTest, AnUnknownCallerIsNamedByTheChosenReverseLookupPlugin)
{
    SaveRegSetting("Options", "DataSource", "0");
    SaveRegSetting("Options", "ReverseLookup", "1");
    SaveRegSetting("ReversePlugins\\Germany", "CalindoTest.LookupDE", "Das Telefonbuch");
    SaveRegSetting("ReversePlugins\\USA", "CalindoTest.LookupUS", "White pages");
    SaveRegSetting("Options", "ReverseCountry", "Germany");
    SaveRegSetting("Options", "ReversePlugin", "CalindoTest.LookupDE");
    MainForm& f = monitoring();
    f.cbPopup->setCheckState(Qt::Checked);
    ASSERT_EQ(f.cmbDataConnection->currentIndex(), 0);
    ASSERT_EQ(f.cmbReversePlugin->currentText(), "Das Telefonbuch");
    QObject* german = plugins->host()->reversePlugins().Item(QStringLiteral("CalindoTest.LookupDE"))->object();
    QObject* american = plugins->host()->reversePlugins().Item(QStringLiteral("CalindoTest.LookupUS"))->object();
    german->setProperty(
        "script", QVariantMap{{"found", true}, {"name", "Erika Mustermann"}, {"address", "Hauptstr. 1, 10115 Berlin"}});

    tapi::DWORD id = 0;
    const QVariantMap row = call("+49301234567", &id);
    EXPECT_EQ(row.value("CallerName").toString(), "Erika Mustermann");
    EXPECT_EQ(row.value("CallerExtra").toString(), "Hauptstr. 1, 10115 Berlin");
    EXPECT_EQ(german->property("asked").toStringList(), QStringList{"+49301234567"});
    EXPECT_TRUE(american->property("asked").toStringList().isEmpty());
    EXPECT_EQ(logWith("Reverse-Lookup: +49301234567 in CalindoTest.LookupDE (Country: 49)").size(), 1);
    EXPECT_EQ(logWith("Found contact by reverse lookup for +49301234567: Erika Mustermann Hauptstr. 1").size(), 1);
    std::shared_ptr<CCall> shown;
    for (const auto& c : f.callRoads().calls())
        shown = c;
    ASSERT_TRUE(shown && shown->frmNotification);
    auto* popup = qobject_cast<frmNotification*>(shown->frmNotification.data());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(frmNotification::callerText(popup->lblCallerName).trimmed(), "Erika Mustermann");
    EXPECT_EQ(frmNotification::callerText(popup->lblExtrainfo).trimmed(), "Hauptstr. 1, 10115 Berlin");
    EXPECT_TRUE(SimTapi::instance().idleCall(id));
    pump();
}

// A reverse-lookup plug-in that only offers the blocking call and does not return: it is asked away from the
// window's thread, for a live call and for a call handled by name as the server link hands over a replayed one.
// The handling by name returns at once, the window goes on, and the road's limit releases both calls, which are
// stored with no more than their country; the answer that comes at last is not taken.
TEST_F(ContactLookupScenarioTest, AReverseLookupPluginThatDoesNotReturnHoldsNeitherTheWindowNorTheCalls)
{
    SaveRegSetting("Options", "DataSource", "0");
    SaveRegSetting("Options", "ReverseLookup", "1");
    SaveRegSetting("ReversePlugins\\Germany", "CalindoTest.LookupHeld", "Held book");
    SaveRegSetting("Options", "ReverseCountry", "Germany");
    SaveRegSetting("Options", "ReversePlugin", "CalindoTest.LookupHeld");
    const int limitBefore = lookup::setLaterAnswerLimit(500);
    const auto restoreLimit = qScopeGuard([&] { lookup::setLaterAnswerLimit(limitBefore); });
    MainForm& f = monitoring();
    ASSERT_EQ(f.cmbReversePlugin->currentText(), "Held book");
    QObject* held = plugins->host()->reversePlugins().Item(QStringLiteral("CalindoTest.LookupHeld"))->object();
    QMetaObject::invokeMethod(
        held, "setScript",
        Q_ARG(QVariantMap, (QVariantMap{{"found", true}, {"name", "Late Answer"}, {"holdMs", 5000}})));
    const auto asked = [held] {
        int count = 0;
        QMetaObject::invokeMethod(held, "askedCount", Q_RETURN_ARG(int, count));
        return count;
    };
    const auto releaseAll = qScopeGuard([held] { QMetaObject::invokeMethod(held, "release", Q_ARG(int, 100)); });

    const tapi::DWORD live = offer(0, "+49301111111", "", "5551");
    ASSERT_TRUE(pumpUntil([&] { return asked() == 1; }));
    gCallsConn->executeCommand("INSERT INTO Calls (CallID, CallerID, CalledID, Incoming) VALUES (9000, ?, '5551', 1)",
                               {"+49302222222"});
    QVariantList args{QString("+49302222222"), qint32(9000)};
    EXPECT_NE(latebind::call(&f, "IncomingCallHandling", args).value<QObject*>(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return asked() == 2; }));

    ASSERT_TRUE(pumpUntil([&] {
        return logWith("Reverse-Lookup: CalindoTest.LookupHeld gave no answer in time").size() == 2;
    })) << logEntries().join('\n').toStdString();
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 2; }));
    // The plug-in returns at last; its answers come once no thread of the lookup's holds it any more.
    QMetaObject::invokeMethod(held, "release", Q_ARG(int, 2));
    const std::weak_ptr<QObject> owner =
        plugins->host()->reversePlugins().Item(QStringLiteral("CalindoTest.LookupHeld"))->owner();
    ASSERT_TRUE(pumpUntil([&] { return owner.use_count() == 1; }));
    pump();
    for (const QVariantMap& row : rows()) {
        EXPECT_EQ(row.value("CallerName").toString(), "") << row.value("CallerID").toString().toStdString();
        EXPECT_EQ(row.value("CallerExtra").toString(), "Germany") << row.value("CallerID").toString().toStdString();
    }
    EXPECT_TRUE(logWith("Late Answer").isEmpty()) << logEntries().join('\n').toStdString();
    EXPECT_TRUE(SimTapi::instance().idleCall(live));
    pump();
}

// OK in the address book's settings dialog with buffering kept on rebuilds the number buffer 0.1 s later.
TEST_F(ContactLookupScenarioTest, OkInTheAddressBookDialogRebuildsTheBufferAtOnce)
{
    SaveRegSetting("Options", "DataSource", "2");
    writeCard("anna.vcf", "anna", "Anna Buffered", "+49 30 1234567");
    MainForm& f = loadedForm();
    ASSERT_EQ(f.cmbDataConnection->currentIndex(), 2);
    f.tmrBufferOutlookContacts->stop();
    QTimer confirm;
    confirm.setInterval(10);
    QObject::connect(&confirm, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* ok = modal ? modal->findChild<QPushButton*>("btnSave") : nullptr) {
            confirm.stop();
            ok->click();
        }
    });
    confirm.start();
    f.btnDataConnection->click();
    EXPECT_TRUE(f.tmrBufferOutlookContacts->isActive());
    EXPECT_EQ(f.tmrBufferOutlookContacts->interval(), 100);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !logWith("1 number buffered from the address book").isEmpty(); }, kAnswerMs));
}

// A caller unknown when the call came, stored in the contact database later: the details window's lookup
// names the party with the contact's number, key and picture, OK stores it, and the next call is named too.
TEST_F(ContactLookupScenarioTest, CallDetailsLooksAPartyUpInTheContactDatabase)
{
    SaveRegSetting("Options", "DataSource", "1");
    SaveRegSetting("Data", "Picture", "Picture");
    const QStringList temporaryFiles = QDir(m_FileSystem::GetTempFolder()).entryList(QDir::Files);
    MainForm& f = monitoringWithCallWindows();
    ASSERT_EQ(f.cmbDataConnection->currentIndex(), 1);
    EXPECT_TRUE(call("0301234567").value("CallerName").toString().isEmpty());
    {
        auto conn = db::Connection::create();
        conn->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.dataDir() + "contacts.mdb");
        conn->executeCommand("INSERT INTO Contacts (ContactGUID, FirstName, LastName, Company, TelPrivate, Picture) "
                             "VALUES (?, ?, ?, ?, ?, ?)",
                             {"c1", "Erika", "Mustermann", "ACME", "+49 30 1234567", png()});
    }

    frmCallDetails* details = detailsOfNewestCall(f);
    ASSERT_NE(details, nullptr);
    EXPECT_FALSE(details->callerHasContact());
    details->LookupParty(0);
    EXPECT_EQ(details->lblCallerName->text(), "Erika Mustermann");
    EXPECT_EQ(details->lblCallerNumber->text(), "+49 30 1234567");
    EXPECT_EQ(details->lblCallerExtrainfo->text(), "ACME");
    EXPECT_TRUE(details->callerHasContact());
    // The picture is read off the window's thread.
    EXPECT_TRUE(pumpUntil([&] { return !details->imgCaller->pixmap().isNull(); }));
    EXPECT_FALSE(details->btnAddNewCallerContact->isEnabled());
    // The called party is a line of ours, in no contact source.
    details->LookupParty(1);
    EXPECT_FALSE(details->calledHasContact());
    details->btnOk->click();
    pump();
    const QVariantMap stored = rows().value(0);
    EXPECT_EQ(stored.value("CallerName").toString(), "Erika Mustermann");
    EXPECT_EQ(stored.value("CallerGUID").toString(), "c1");
    EXPECT_EQ(stored.value("CallerID").toString(), "+49 30 1234567");

    // The window's unload left the program's contact connection fit for the calls.
    const QVariantMap next = call("0301234567");
    EXPECT_EQ(next.value("CallerName").toString(), "Erika Mustermann");
    // Neither the window's lookup nor the ended call left the contact's picture behind.
    EXPECT_EQ(QDir(m_FileSystem::GetTempFolder()).entryList(QDir::Files), temporaryFiles);
}

// The same from the address book: the contact found by the direct search and by the buffer, its item and
// photo reached by its id.
TEST_F(ContactLookupScenarioTest, CallDetailsLooksAPartyUpInTheAddressBook)
{
    SaveRegSetting("Options", "DataSource", "2");
    SaveRegSetting("Outlook", "BufferContacts", "0");
    MainForm& f = monitoringWithCallWindows();
    ASSERT_EQ(f.cmbDataConnection->currentIndex(), 2);
    EXPECT_TRUE(call("0301234567").value("CallerName").toString().isEmpty());
    writeCard("anna.vcf", "anna", "Anna Card", "+49 30 1234567", png());

    frmCallDetails* details = detailsOfNewestCall(f);
    ASSERT_NE(details, nullptr);
    EXPECT_FALSE(details->callerHasContact());
    details->LookupParty(0);
    // The direct search answers from its thread.
    ASSERT_TRUE(pumpUntil([&] { return details->lblCallerName->text() == "Anna Card"; }));
    EXPECT_EQ(details->lblCallerNumber->text(), "+49 30 1234567");
    EXPECT_TRUE(details->callerHasContact());
    // The picture is read off the window's thread.
    EXPECT_TRUE(pumpUntil([&] { return !details->imgCaller->pixmap().isNull(); }));
    EXPECT_FALSE(details->btnAddNewCallerContact->isEnabled());
    details->btnOk->click();
    pump();
    EXPECT_EQ(rows().value(0).value("CallerGUID").toString(), "anna?card=contacts/anna.vcf");

    // Shown again, the stored key finds the item and its photo without a lookup.
    details = detailsOfNewestCall(f);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->lblCallerName->text(), "Anna Card");
    EXPECT_TRUE(details->callerHasContact());
    // The picture is read off the window's thread.
    EXPECT_TRUE(pumpUntil([&] { return !details->imgCaller->pixmap().isNull(); }));
    details->close();

    // A contact removed from the address book is no contact any more: looked for off the window's thread, it is
    // not found, and a new one is offered.
    ASSERT_TRUE(QFile::remove(pim + "/contacts/anna.vcf"));
    details = detailsOfNewestCall(f);
    ASSERT_NE(details, nullptr);
    EXPECT_FALSE(details->callerHasContact());
    EXPECT_TRUE(pumpUntil([&] { return details->btnAddNewCallerContact->isEnabled(); }));
    EXPECT_FALSE(details->callerHasContact());
    details->close();
}

// A contact database whose file was overwritten fails every lookup: each failure is reported, but the reports
// wait their turn in the box queue, one box at a time, identical ones merged, while the calls go on and are
// stored; no call waits for a box.
TEST_F(ContactLookupScenarioTest, ABrokenContactDatabaseReportsOneBoxAtATimeWhileTheCallsGoOn)
{
    SaveRegSetting("Options", "DataSource", "1");
    {
        QFile file(home.dataDir() + "contacts.mdb");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(64 * 1024, 'x'));
    }
    const basFuncs::ErrorReportBox before = basFuncs::GetErrorReportBox();
    basFuncs::SetErrorReportBox(basFuncs::ErrorReportBox::SelfClosing);
    constexpr int kCalls = 30;
    int depth = 0;
    int deepest = 0;
    int offered = 0;
    qsizetype storedWhileABoxWasOpen = 0;
    MsgBoxSeam seam;
    seam.answerWith([&](const MsgBoxRequest&) {
        deepest = std::max(deepest, ++depth);
        // While the first box is open, the other calls come in and are stored.
        if (offered == 1) {
            for (; offered < kCalls; ++offered) {
                const qsizetype stored = rows().size();
                const tapi::DWORD id = offer(0, QStringLiteral("0301%1").arg(offered), "", "5551");
                EXPECT_TRUE(pumpUntil([&] { return rows().size() == stored + 1; })) << offered;
                EXPECT_TRUE(SimTapi::instance().idleCall(id));
            }
            pump();
            storedWhileABoxWasOpen = rows().size();
        }
        --depth;
        return MsgBoxAnswer{msgbox::vbOK, false};
    });
    MainForm& f = monitoring();
    ASSERT_EQ(f.cmbDataConnection->currentIndex(), 1);
    const tapi::DWORD first = offer(0, "03010", "", "5551");
    offered = 1;
    // The first call's report may come before its row is seen here: the other calls are then stored while its box is
    // open, before this looks.
    ASSERT_TRUE(pumpUntil([&] { return rows().size() >= 1; }));
    EXPECT_TRUE(SimTapi::instance().idleCall(first));
    ASSERT_TRUE(pumpUntil([&] { return offered == kCalls && depth == 0; }));
    pump();
    basFuncs::SetErrorReportBox(before);

    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(storedWhileABoxWasOpen, kCalls);
    EXPECT_EQ(rows().size(), kCalls);
    // The reports of the calls made while the first box was open waited as one box or a few.
    ASSERT_GE(seam.shown().size(), 2);
    EXPECT_LE(seam.shown().size(), 4);
    EXPECT_TRUE(seam.shown().last().request.prompt.contains(" times)"))
        << seam.shown().last().request.prompt.toStdString();
}

} // namespace
