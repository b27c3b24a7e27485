#include "callwindows/frmNotification.h"
#include "common/PictureReadLater.h"
#include "common/Settings.h"
#include "contactmanager/MainForm.h"
#include "contactmanager/basContactManager.h"
#include "contactmanager/frmEditContact.h"
#include "contactmanager/tests/ContactManagerWindows.h"
#include "lookup/LookupHost.h"
#include "lookup/NumberLookup.h"
#include "lookup/ReverseLookup.h"
#include "monitor/links/UpdateLink.h"
#include "platform/com/ClassRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"
#include "platform/grid/GroupingGrid.h"
#include "platform/registry/Registry.h"
#include "platform/skype/Skype.h"
#include "testsupport/ContactsTable.h"
#include "testsupport/DefaultLocale.h"
#include "testsupport/FakeCallWindowsHost.h"
#include "testsupport/LargePictures.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace contactmanager;

namespace {

// A home set up by the real installer, with the contact database it ships open.
class ContactManagerTest : public contactmanagertest::InstalledHomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(InstalledHomeTest::SetUp());
        contacts = db::Connection::create();
        contacts->open(
            basCalindo::GetRegSetting(QStringLiteral("Data"), QStringLiteral("ConnectString"), QString()).toString());
    }

    void TearDown() override
    {
        InstalledHomeTest::TearDown();
        contacts.reset();
    }

    void addContact(const QString& key, const QString& first, const QString& last, const QString& number,
                    const QVariant& picture = QVariant())
    {
        contacts->executeCommand(QStringLiteral("INSERT INTO Contacts (ContactGUID, FirstName, LastName, TelPrivate, "
                                                "Picture) VALUES (?, ?, ?, ?, ?)"),
                                 {key, first, last, number, picture});
    }

    QVariantList row(const QString& key)
    {
        const db::Recordset rs = contacts->execute(
            QStringLiteral("SELECT FirstName, LastName, TelPrivate, Picture FROM Contacts WHERE ContactGUID=?"), {key});
        if (rs.eof())
            return {};
        return {rs.value(0), rs.value(1), rs.value(2), rs.value(3)};
    }

    qint64 contactCount()
    {
        return contacts->execute(QStringLiteral("SELECT COUNT(*) FROM Contacts")).value(0).toLongLong();
    }

    std::shared_ptr<db::Connection> contacts;
};

TEST_F(ContactManagerTest, PopupsNewContactOpensTheEditorAloneAndSaveWritesALookupRow)
{
    // The vector the popup hands its runner for an unknown caller.
    ASSERT_TRUE(basContactManager::Main({"/command=new", "/number=\"0301234567\"", "/name=\"Ann Smith\""}));
    frmEditContact* e = editor();
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(list()->isVisible());
    EXPECT_EQ(e->boxes[3]->text(), "0301234567");
    EXPECT_EQ(e->txtLastName->text(), "Ann Smith");
    EXPECT_TRUE(e->txtExtra->text().isEmpty());
    // Filled in from the call, it can be saved as it comes.
    EXPECT_TRUE(e->btnSave->isEnabled());
    EXPECT_FALSE(e->btnDelete->isVisible());
    EXPECT_TRUE(e->isWindow());
    EXPECT_EQ(e->parentWidget(), nullptr);

    QTest::keyClicks(e->txtFirstName, "Bo");
    ASSERT_TRUE(e->btnSave->isEnabled());
    QTest::mouseClick(e->btnSave, Qt::LeftButton);
    const db::Recordset rs = contacts->execute(QStringLiteral("SELECT ContactGUID, FirstName, LastName FROM Contacts "
                                                              "WHERE TelPrivate LIKE ?"),
                                               {"0301234567"});
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value(0).toString().size(), 38);
    EXPECT_EQ(rs.value(1).toString(), "Bo");
    EXPECT_EQ(rs.value(2).toString(), "Ann Smith");
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// A contact filled in from a call is saved as it comes with one click, and closed untouched it asks nothing and
// writes nothing; an editor with nothing filled in has nothing to save yet.
TEST_F(ContactManagerTest, ContactFilledInFromACallSavesAsItComesAndClosesUntouchedWithoutAsking)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
        bool savable;
        QString lastName, number;
    };
    const std::vector<Case> cases = {
        {"NameAndNumber",
         {"/command=new", "/number=\"0301234567\"", "/name=\"Ann Smith\"", "/extra=\"\""},
         true,
         "Ann Smith",
         "0301234567"},
        {"ArabicName",
         {"/command=new", "/number=\"0301234568\"", "/name=\"سمير\"", "/extra=\"\""},
         true,
         "سمير",
         "0301234568"},
        {"NothingKnown", {"/command=new", "/number=\"\"", "/name=\"\"", "/extra=\"\""}, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = contactCount();
        ASSERT_TRUE(basContactManager::Main(c.arguments));
        QPointer<frmEditContact> e = editor();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->btnSave->isEnabled(), c.savable);
        EXPECT_FALSE(e->Changed());
        e->close();
        EXPECT_TRUE(boxes.shown().isEmpty());
        EXPECT_EQ(contactCount(), before);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(QTest::qWaitFor([] { return list() == nullptr; }, 5000));
        if (!c.savable)
            continue;

        ASSERT_TRUE(basContactManager::Main(c.arguments));
        e = editor();
        ASSERT_NE(e, nullptr);
        QTest::mouseClick(e->btnSave, Qt::LeftButton);
        EXPECT_TRUE(boxes.shown().isEmpty());
        const db::Recordset rs =
            contacts->execute(QStringLiteral("SELECT LastName FROM Contacts WHERE TelPrivate=?"), {c.number});
        ASSERT_FALSE(rs.eof());
        EXPECT_EQ(rs.value(0).toString(), c.lastName);
        e->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(QTest::qWaitFor([] { return list() == nullptr; }, 5000));
    }
}

TEST_F(ContactManagerTest, PopupsOpenWithAKeyHoldingAnApostropheEditsThatRow)
{
    addContact("{O'BRIEN}", "Pat", "O'Brien", "0401");
    ASSERT_TRUE(basContactManager::Main({"/command=open", "/guid={O'BRIEN}"}));
    frmEditContact* e = editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->txtFirstName->text(), "Pat");
    EXPECT_EQ(e->txtLastName->text(), "O'Brien");
    EXPECT_EQ(e->boxes[3]->text(), "0401");
    EXPECT_FALSE(e->btnDelete->isVisible());       // the popup's editor never deletes the contact it was opened on
    QTest::keyClick(e->txtFirstName, Qt::Key_End); // the box opens showing its beginning
    QTest::keyClicks(e->txtFirstName, "sy");
    QTest::mouseClick(e->btnSave, Qt::LeftButton);
    EXPECT_EQ(row("{O'BRIEN}").value(0).toString(), "Patsy");
}

// The install folder as the settings name it: a folder written without its last '/' is a folder; a data folder of
// the user's own on a disk that is away is named, and the start ends as one that failed, while an end after the
// box of a gone contact is no failed start.
TEST_F(ContactManagerTest, AStartReadsTheInstallFolderAsAFolderAndEndsAsFailedWhereItIsAway)
{
    QString withoutSlash = home.dataDir();
    withoutSlash.chop(1);
    struct Case
    {
        const char* name;
        QString installDir;
        QStringList arguments;
        bool windowOpen;
        bool failed;
        QString said; // the opening of the one box; empty: none
    };
    const Case cases[] = {
        {"written without its last '/'", withoutSlash, {"/command=new", "/number=\"0301234567\""}, true, false, ""},
        {"a data folder of the user's own, away",
         home.file("stick/data/"),
         {},
         false,
         true,
         "Calindo cannot start: its install folder \"" + home.file("stick/data/") + "\" does not exist."},
        {"an empty mount point",
         home.file("media/stick/"),
         {},
         false,
         true,
         "Calindo cannot start: its install folder \"" + home.file("media/stick/") +
             "\" holds none of Calindo's files (is the disk connected?)."},
        {"a contact gone",
         home.dataDir(),
         {"/command=open", "/guid={GONE}"},
         false,
         false,
         "This contact was deleted: it is no longer in the contact database."},
    };
    ASSERT_TRUE(QDir().mkpath(home.file("media/stick")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        basCalindo::SaveRegSetting(QString(), QStringLiteral("InstallDir"), c.installDir);
        const qsizetype before = boxes.shown().size();
        EXPECT_EQ(basContactManager::Main(c.arguments), c.windowOpen);
        EXPECT_EQ(basContactManager::StartFailed(), c.failed);
        if (c.said.isEmpty()) {
            EXPECT_EQ(boxes.shown().size(), before);
        } else {
            ASSERT_EQ(boxes.shown().size(), before + 1);
            EXPECT_TRUE(boxes.shown().last().request.prompt.startsWith(c.said))
                << boxes.shown().last().request.prompt.toStdString();
        }
        contactmanagertest::closeAllWindows();
    }
    // Nothing was read from, or written in, this home's data folder in the away folder's stead, nor in the empty one.
    EXPECT_FALSE(QFileInfo::exists(home.file("stick")));
    EXPECT_TRUE(QDir(home.file("media/stick")).isEmpty());
}

// A default language that cannot be set up ends the start as a failed one, said in a box as the main program and the
// wizard say it: a setting that is no number (or empty) had the program end with status 1 and no word.
TEST_F(ContactManagerTest, AStartWhoseDefaultLanguageCannotBeSetUpSaysSoAndEndsAsFailed)
{
    for (const char* value : {"abc", ""}) {
        SCOPED_TRACE(value);
        basCalindo::SaveRegSetting(QStringLiteral("LangOptions"), QStringLiteral("DefaultLanguage"),
                                   QString::fromLatin1(value));
        const qsizetype before = boxes.shown().size();
        EXPECT_FALSE(basContactManager::Main({}));
        EXPECT_TRUE(basContactManager::StartFailed());
        ASSERT_EQ(boxes.shown().size(), before + 1);
        EXPECT_EQ(boxes.shown().last().request.prompt.trimmed(), QStringLiteral("Unable to init default language"));
        contactmanagertest::closeAllWindows();
    }
}

// The call windows open a contact deleted since the call: the contact manager says that it is gone, in the words the
// call windows use, and shows no empty editor; it ends as after the editor.
TEST_F(ContactManagerTest, PopupsOpenOfAKeyWithoutRowSaysTheContactIsGone)
{
    addContact("{THERE}", "Pat", "There", "0401");
    // Nothing is left open once the box is answered: the program ends.
    EXPECT_FALSE(basContactManager::Main({"/command=open", "/guid={GONE}"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor(), nullptr);
    ASSERT_EQ(boxes.shown().size(), 1);
    // Whole: a deleted contact is no fault of the program, so no error number and no advice to restart follow.
    EXPECT_EQ(boxes.shown().first().request.prompt.trimmed().toStdString(),
              "This contact was deleted: it is no longer in the contact database.\r"
              "To keep the caller as a contact, add them again as a new contact.");
    EXPECT_TRUE(QTest::qWaitFor([] { return list() == nullptr; }, 5000));
    EXPECT_EQ(contactCount(), 1);
}

// The main program's lookup of a number in the contact database, with nothing but that source.
class DatabaseOnlyLookupHost : public LookupHost, public ReverseLookup
{
public:
    int contactSource() override { return 1; }
    bool reverseLookupOn() override { return false; }
    bool outlookAvailable() override { return false; }
    bool debugOrLog() override { return false; }
    bool listening() override { return false; }
    void LogStr(const QString&) override {}
    QString getTranslation(const QString& text, const QStringList&) override { return text; }
    std::shared_ptr<db::Connection> contactConnection() override { return contacts; }
    std::shared_ptr<db::Connection> systemConnection() override { return system; }
    ReverseLookup& reverseLookup() override { return *this; }
    QObject* loadCall(qint32) override { return nullptr; }
    // The reverse lookup is off.
    void QueryReversePluginLater(const LaterReverseLookup::Values& values, Done done) override { done(false, values); }

    std::shared_ptr<db::Connection> contacts = db::Connection::create();
    std::shared_ptr<db::Connection> system = db::Connection::create();
};

class PopupAgreementTest : public ContactManagerTest
{
protected:
    // Shows a call in the real popup with the contact source "database", clicks the caller's name and
    // returns the vector the popup hands its runner to start the contact manager with.
    QStringList clickPopup(const QString& guid)
    {
        FakeCallWindowsHost host;
        host.source = 1;
        QPointer<frmNotification> popup = new frmNotification(&host);
        const QString manager = testpaths::program(QStringLiteral("calindo-contactmanager"));
        popup->setContactManagerPath(manager);
        QStringList handed;
        popup->setProgramRunner(
            [&](const QString& program, const QStringList& arguments, QObject*, const std::function<void()>&) {
                EXPECT_EQ(program, manager);
                handed = arguments;
                return true;
            });
        NotificationCall call;
        call.CallerID = QStringLiteral("0301234567");
        call.CalledID = QStringLiteral("555");
        call.firstName = QStringLiteral("Ann");
        call.lastName = QStringLiteral("Smith");
        call.sGuid = guid;
        popup->ShowCall(call);
        QTest::mouseClick(popup->lblCallerName, Qt::LeftButton);
        delete popup.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return handed;
    }

    // Saves and closes the editor, and lets the program's windows go as the end of the program would.
    void saveAndClose(frmEditContact* e)
    {
        QTest::mouseClick(e->btnSave, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(PopupAgreementTest, UnknownCallerSavedFromThePopupIsFoundAndOpenedByItsKey)
{
    const QStringList unknown = clickPopup(QString());
    ASSERT_FALSE(unknown.isEmpty());
    ASSERT_TRUE(basContactManager::Main(unknown));
    frmEditContact* e = editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->boxes[3]->text(), "0301234567");
    EXPECT_EQ(e->txtLastName->text(), "Ann Smith");
    QTest::keyClicks(e->txtExtra, "Office");
    saveAndClose(e);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(list(), nullptr); // the program ends with its editor

    // The main program's lookup now knows the caller.
    DatabaseOnlyLookupHost lookupHost;
    NumberLookup lookup(lookupHost);
    QString number = QStringLiteral("0301234567");
    QString key, name, picture, extra;
    QObject* contact = nullptr;
    ASSERT_TRUE(lookup.LookupNumber(number, key, name, picture, extra, contact));
    EXPECT_EQ(name.trimmed(), "Ann Smith");
    EXPECT_EQ(extra, "Office");
    EXPECT_EQ(key.size(), 38);

    // A call from the contact now opens it.
    const QStringList known = clickPopup(key);
    EXPECT_EQ(known, QStringList({"/command=open", "/guid=" + key}));
    ASSERT_TRUE(basContactManager::Main(known));
    e = editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->txtLastName->text(), "Ann Smith");
    EXPECT_EQ(e->boxes[3]->text(), "0301234567");
    EXPECT_EQ(e->txtExtra->text(), "Office");
    EXPECT_FALSE(e->btnDelete->isVisible());
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(ContactManagerTest, CommandValuesOtherThanOpenAndNewLeaveTheListOpen)
{
    for (const QStringList& arguments :
         {QStringList{"/command=Open", "/guid=1"}, QStringList{"/command=OPEN"}, QStringList{}}) {
        ASSERT_TRUE(basContactManager::Main(arguments));
        ASSERT_NE(list(), nullptr);
        EXPECT_TRUE(list()->isVisible());
        EXPECT_EQ(editor(), nullptr);
        delete list();
    }
}

// The contact manager's window keeps a place of its own: it neither opens where the main program's window (section
// MainForm, which an older version shared with it) was left nor moves that window's place when it closes.
TEST_F(ContactManagerTest, TheWindowKeepsItsOwnPlaceApartFromTheMainWindows)
{
    const std::pair<const char*, const char*> mainPlace[] = {
        {"Left", "7500"}, {"Top", "6000"}, {"Width", "9000"}, {"Height", "7000"}};
    for (const auto& [name, value] : mainPlace)
        basCalindo::SaveRegSetting(QStringLiteral("MainForm"), QLatin1String(name), QLatin1String(value));

    ASSERT_TRUE(basContactManager::Main({}));
    ASSERT_NE(list(), nullptr);
    // Never placed before: where the desktop puts new windows.
    EXPECT_FALSE(list()->testAttribute(Qt::WA_Moved));
    list()->move(130, 140);
    const QPoint left = list()->pos();
    list()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& [name, value] : mainPlace)
        EXPECT_EQ(basCalindo::GetRegSetting(QStringLiteral("MainForm"), QLatin1String(name), QString()).toString(),
                  QLatin1String(value))
            << name;

    ASSERT_TRUE(basContactManager::Main({}));
    ASSERT_NE(list(), nullptr);
    // Where it was left, kept on the (small, offscreen) screen.
    EXPECT_TRUE(list()->testAttribute(Qt::WA_Moved));
    EXPECT_EQ(list()->pos().y(), left.y());
    delete list();
}

// The install folder the settings name has gone (a folder of the user's own, not a home's data folder, which would
// be read as this home's): the start says which folder and which setting, in a box titled as the program's window
// is, and opens no window.
TEST_F(ContactManagerTest, MissingInstallFolderIsNamedInABoxTitledAsTheProgram)
{
    const QString gone = home.path() + "/moved-away/";
    basCalindo::SaveRegSetting(QString(), "InstallDir", gone);
    EXPECT_FALSE(basContactManager::Main({}));
    EXPECT_EQ(list(), nullptr);
    ASSERT_EQ(boxes.shown().size(), 1);
    const MsgBoxRequest box = boxes.shown().first().request;
    EXPECT_EQ(box.title, "Calindo - ContactManager");
    EXPECT_TRUE(box.prompt.contains(gone)) << box.prompt.toStdString();
    EXPECT_TRUE(box.prompt.contains("InstallDir")) << box.prompt.toStdString();
}

// The Import menu offers the friend list exactly when the friend-list import finds a path to read there.
TEST_F(ContactManagerTest, SkypeImportIsOfferedWhenTheFriendListImportFindsAPath)
{
    const struct
    {
        const char* name;
        std::uint32_t type; // 0: no value
        QByteArray data;
        bool offered;
    } cases[] = {
        {"no value", 0, {}, false},
        {"a path", registry::REG_SZ, QByteArray("/home/ann/friends.json") + '\0', true},
        {"a path to expand", registry::REG_EXPAND_SZ, QByteArray("/home/ann/friends.json") + '\0', true},
        {"blanks", registry::REG_SZ, QByteArray("   ") + '\0', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registry::deleteValue(registry::HKEY_CURRENT_USER, skype::kSettingsKey, skype::kPathValue);
        if (c.type != 0) {
            ASSERT_TRUE(registry::setValue(registry::HKEY_CURRENT_USER, skype::kSettingsKey, skype::kPathValue, c.type,
                                           c.data));
        }
        ASSERT_TRUE(basContactManager::Main({}));
        ASSERT_NE(list(), nullptr);
        EXPECT_EQ(list()->mnuImportSkype->isVisible(), c.offered);
        delete list();
    }
}

TEST_F(ContactManagerTest, HostileNameReachesOnlyItsFieldAndStartsNoImport)
{
    ASSERT_TRUE(basContactManager::Main(
        {"/command=new", "/name=\"x\" /autoimport=all /command=open /guid=1\"", "/number=\"1\""}));
    EXPECT_FALSE(basContactManager::bAutoImport);
    frmEditContact* e = editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->txtLastName->text(), "x\" /autoimport=all /command=open /guid=1");
}

TEST_F(ContactManagerTest, AutoImportSwitchCountsAsAWholeArgumentWhateverItsCase)
{
    // With the Outlook item hidden its handler does nothing; the list window unloads and the program ends.
    basCalindo::SaveRegSetting("Options", "DisableOutlook", "1");
    basCalindo::SaveRegSetting("Options", "DataSource", "2");
    EXPECT_FALSE(basContactManager::Main({"/AutoImport=Outlook"}));
    EXPECT_TRUE(basContactManager::bAutoImport);
    EXPECT_TRUE(boxes.shown().isEmpty()); // no contact-source warning in auto-import mode
}

TEST_F(ContactManagerTest, ListOrdersByLastThenFirstNameAndHidesEmptyColumns)
{
    basCalindo::SaveRegSetting("Data", "Number3", "");
    basCalindo::SaveRegSetting("Data", "CaptionExtraInfo", "Firm");
    basCalindo::SaveRegSetting("Data", "CaptionFirstName", ""); // stored empty: an empty header, not the default
    addContact("{1}", "Zoe", "Brown", "1");
    addContact("{2}", "Adam", "Brown", "2");
    addContact("{3}", "Eve", "Adams", "3");
    ASSERT_TRUE(basContactManager::Main({}));
    grid::GroupingGrid* g = list()->grdContacts;
    ASSERT_EQ(g->rowCount(), 3);
    EXPECT_EQ(g->cellValue(0, 0).toString(), "{3}");
    EXPECT_EQ(g->cellValue(1, 0).toString(), "{2}");
    EXPECT_EQ(g->cellValue(2, 0).toString(), "{1}");
    EXPECT_TRUE(g->isColumnHidden(g->columnIndex("GUID")));
    EXPECT_TRUE(g->isColumnHidden(g->columnIndex("Number3")));
    EXPECT_FALSE(g->isColumnHidden(g->columnIndex("Extra")));
    EXPECT_EQ(g->column(g->columnIndex("Extra")).caption, "Firm");
    EXPECT_EQ(g->column(g->columnIndex("FirstName")).caption, "");
    EXPECT_FALSE(g->isColumnHidden(g->columnIndex("FirstName")));
    EXPECT_TRUE(list()->btnEdit->isEnabled());
}

// The keys of the list's rows as shown, top to bottom.
QStringList listedKeys(grid::GroupingGrid* g)
{
    QStringList keys;
    for (qint64 row = 0; row < g->rowCount(); ++row)
        keys << g->cellValue(row, 0).toString();
    return keys;
}

// Names are listed as the user's language orders them, not by character code: small and capital letters and
// letters with marks among the others, and the letters a language puts after "z" after it.
TEST_F(ContactManagerTest, ListSortsNamesAsTheUsersLanguageDoes)
{
    addContact("{ZOE}", "Zoë", "Zoë", "1");
    addContact("{NONAME}", "noname", "noname", "2");
    addContact("{ASA}", "Åsa", "Åsa", "3");
    addContact("{ANDERS}", "anders", "anders", "4");
    addContact("{BOB}", "Bob", "Bob", "5");
    struct Case
    {
        QLocale locale;
        QStringList keys;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), {"{ANDERS}", "{ASA}", "{BOB}", "{NONAME}", "{ZOE}"}},
        {QLocale(QLocale::German, QLocale::Germany), {"{ANDERS}", "{ASA}", "{BOB}", "{NONAME}", "{ZOE}"}},
        {QLocale(QLocale::Swedish, QLocale::Sweden), {"{ANDERS}", "{BOB}", "{NONAME}", "{ZOE}", "{ASA}"}},
        // A desktop without a language: Unicode's order, not the character codes.
        {QLocale::c(), {"{ANDERS}", "{ASA}", "{BOB}", "{NONAME}", "{ZOE}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        DefaultLocale locale(c.locale);
        ASSERT_TRUE(basContactManager::Main({}));
        EXPECT_EQ(listedKeys(list()->grdContacts), c.keys);
        contactmanagertest::closeAllWindows();
    }
}

// A save, a delete or an import reloads the list: the order the user chose by a header stays.
TEST_F(ContactManagerTest, ListKeepsTheOrderTheUserChoseWhenItReloads)
{
    DefaultLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    addContact("{1}", "Carl", "Adams", "1");
    addContact("{2}", "Anna", "Brown", "2");
    addContact("{3}", "Bert", "Clark", "3");
    ASSERT_TRUE(basContactManager::Main({}));
    grid::GroupingGrid* g = list()->grdContacts;
    ASSERT_EQ(listedKeys(g), QStringList({"{1}", "{2}", "{3}"}));
    // First name, then the same header again: descending.
    const int firstName = g->columnIndex("FirstName");
    emit g->view()->header()->sectionClicked(firstName);
    emit g->view()->header()->sectionClicked(firstName);
    const QStringList chosen{"{1}", "{3}", "{2}"};
    ASSERT_EQ(listedKeys(g), chosen);

    g->setCurrentRow(1);
    list()->btnEdit_Click();
    frmEditContact* e = editor();
    ASSERT_NE(e, nullptr);
    QTest::keyClick(e->txtLastName, Qt::Key_End);
    QTest::keyClicks(e->txtLastName, "son");
    ASSERT_TRUE(e->btnSave_Click());
    EXPECT_EQ(row("{3}").value(1).toString(), "Clarkson");
    EXPECT_EQ(g->column(firstName).sortOrder, 2);
    EXPECT_EQ(g->column(g->columnIndex("LastName")).sortOrder, 0);
    EXPECT_EQ(listedKeys(g), chosen);

    list()->RefreshGrid();
    EXPECT_EQ(listedKeys(g), chosen);
}

// A sort by a header keeps the list's own order, last name then first name, for the rows of one value: the rows of
// one last name in first-name order after any earlier sort, those of one first name in last-name order.
TEST_F(ContactManagerTest, HeaderSortKeepsLastThenFirstNameWithinEachValue)
{
    DefaultLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Keys in no name's order.
    addContact("{A}", "Zoe", "Brown", "1");
    addContact("{B}", "Adam", "Brown", "2");
    addContact("{C}", "Eve", "Adams", "3");
    addContact("{D}", "Bob", "Adams", "4");
    addContact("{E}", "Adam", "Adams", "5");
    const struct
    {
        const char* name;
        QStringList clicks;
        QStringList keys;
    } cases[] = {
        {"as it opens", {}, {"{E}", "{D}", "{C}", "{B}", "{A}"}},
        {"first name, then last name", {"FirstName", "LastName"}, {"{E}", "{D}", "{C}", "{B}", "{A}"}},
        {"first name", {"FirstName"}, {"{E}", "{B}", "{D}", "{C}", "{A}"}},
        // A click on the list's first key turns it.
        {"last name going down", {"LastName"}, {"{B}", "{A}", "{E}", "{D}", "{C}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(basContactManager::Main({}));
        grid::GroupingGrid* g = list()->grdContacts;
        for (const QString& key : c.clicks)
            emit g->view()->header()->sectionClicked(g->columnIndex(key));
        EXPECT_EQ(listedKeys(g), c.keys);
        contactmanagertest::closeAllWindows();
    }
}

TEST_F(ContactManagerTest, EditWithNoCurrentRowOrAnEmptyKeyOpensNothing)
{
    ASSERT_TRUE(basContactManager::Main({}));
    ASSERT_TRUE(list()->btnEdit->isEnabled()); // enabled after the first reload, even of an empty list
    list()->btnEdit_Click();
    EXPECT_EQ(editor(), nullptr);

    addContact("", "No", "Key", "5");
    addContact("{R}", "Rita", "Row", "6");
    list()->RefreshGrid();
    ASSERT_EQ(list()->grdContacts->rowCount(), 2);
    list()->grdContacts->setCurrentRow(-1);
    list()->btnEdit_Click();
    EXPECT_EQ(editor(), nullptr);
    list()->grdContacts->setCurrentRow(0); // "Key" sorts before "Row": the row without a key
    ASSERT_TRUE(list()->grdContacts->cellValue(0, 0).toString().isEmpty());
    list()->btnEdit_Click();
    EXPECT_EQ(editor(), nullptr);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(ContactManagerTest, NumericKeyColumnListsEditsAndDeletesByNumber)
{
    contacts->executeCommand(
        "CREATE TABLE Numbered (Id INTEGER PRIMARY KEY, FirstName TEXT, LastName TEXT, TelPrivate TEXT)");
    contacts->executeCommand("INSERT INTO Numbered VALUES (7, 'Sam', 'Seven', '77'), (12, 'Tia', 'Twelve', '12')");
    basCalindo::SaveRegSetting("Data", "DBTable", "Numbered");
    basCalindo::SaveRegSetting("Data", "PrimKey", "Id");
    for (const char* unused : {"Picture", "ExtraField", "Number2", "Number3", "Number4", "Number5"})
        basCalindo::SaveRegSetting("Data", unused, "");
    ASSERT_TRUE(basContactManager::Main({}));
    ASSERT_TRUE(boxes.shown().isEmpty());
    grid::GroupingGrid* g = list()->grdContacts;
    ASSERT_EQ(g->rowCount(), 2);
    ASSERT_EQ(g->cellValue(0, 0).toString(), "7");

    g->setCurrentRow(0);
    list()->btnEdit_Click();
    frmEditContact* e = editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->txtFirstName->text(), "Sam");
    EXPECT_TRUE(e->btnDelete->isEnabled());
    QTest::keyClick(e->txtFirstName, Qt::Key_End); // the box opens showing its beginning
    QTest::keyClicks(e->txtFirstName, "my");
    ASSERT_TRUE(e->btnSave_Click());
    EXPECT_EQ(contacts->execute("SELECT FirstName FROM Numbered WHERE Id=7").value(0).toString(), "Sammy");

    g->clearSelection();
    g->addSelectionRange(1, 1);
    boxes.answer(msgbox::vbYes);
    list()->btnDelete_Click();
    EXPECT_EQ(contacts->execute("SELECT COUNT(*) FROM Numbered WHERE Id=12").value(0).toLongLong(), 0);
    EXPECT_EQ(contacts->execute("SELECT COUNT(*) FROM Numbered").value(0).toLongLong(), 1);
    EXPECT_EQ(boxes.shown().size(), 1); // only the question
}

// The question names what it deletes: one contact by name and number, several by their count and the first
// of them; Yes deletes exactly those, No none.
TEST_F(ContactManagerTest, DeleteQuestionNamesTheContactsItDeletes)
{
    DefaultLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case
    {
        const char* name;
        QList<QPair<qint64, qint64>> ranges;
        int answer;
        QString prompt;
        qint64 left;
    };
    // Twelve contacts, listed as A00 ... A11; the first (A00) has no first name, the last (A11) no number.
    const QString ten = "\rAnn A01 (0301)\rAnn A02 (0302)\rAnn A03 (0303)\rAnn A04 (0304)\rAnn A05 (0305)"
                        "\rAnn A06 (0306)\rAnn A07 (0307)\rAnn A08 (0308)\rAnn A09 (0309)\rAnn A10 (0310)";
    const Case cases[] = {
        {"one", {{3, 3}}, msgbox::vbYes, "Are you sure to DELETE the contact Ann A03 (0303)?", 11},
        {"one, refused", {{3, 3}}, msgbox::vbNo, "Are you sure to DELETE the contact Ann A03 (0303)?", 12},
        {"no first name", {{0, 0}}, msgbox::vbYes, "Are you sure to DELETE the contact A00 (0300)?", 11},
        {"no number", {{11, 11}}, msgbox::vbYes, "Are you sure to DELETE the contact Ann A11?", 11},
        {"two blocks",
         {{1, 2}, {5, 5}},
         msgbox::vbYes,
         "Are you sure to DELETE these 3 contacts?\rAnn A01 (0301)\rAnn A02 (0302)\rAnn A05 (0305)",
         9},
        {"more than are named",
         {{1, 11}},
         msgbox::vbYes,
         "Are you sure to DELETE these 11 contacts?" + ten + "\rand 1 more",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        contacts->executeCommand("DELETE FROM Contacts");
        for (int i = 0; i < 12; ++i) {
            const QString n = QString("%1").arg(i, 2, 10, QLatin1Char('0'));
            addContact("{" + n + "}", i == 0 ? "" : "Ann", "A" + n, i == 11 ? "" : "03" + n);
        }
        ASSERT_TRUE(basContactManager::Main({}));
        grid::GroupingGrid* g = list()->grdContacts;
        ASSERT_EQ(g->rowCount(), 12);
        g->clearSelection();
        QStringList selectedKeys;
        for (const auto& [first, last] : c.ranges) {
            g->addSelectionRange(first, last);
            for (qint64 r = first; r <= last; ++r)
                selectedKeys << g->cellValue(r, 0).toString();
        }
        const qsizetype before = boxes.shown().size();
        boxes.answer(c.answer);
        list()->btnDelete_Click();
        ASSERT_EQ(boxes.shown().size(), before + 1);
        // Each name and number is isolated, so that one written right to left cannot turn the others round.
        QString prompt = boxes.shown().last().request.prompt;
        EXPECT_GT(prompt.count(QChar(0x2068)), 0) << prompt.toStdString();
        EXPECT_EQ(prompt.count(QChar(0x2068)), prompt.count(QChar(0x2069))) << prompt.toStdString();
        prompt.remove(QChar(0x2068)).remove(QChar(0x2069));
        EXPECT_EQ(prompt.toStdString(), c.prompt.toStdString());
        EXPECT_EQ(contactCount(), c.left);
        for (const QString& key : selectedKeys)
            EXPECT_EQ(row(key).isEmpty(), c.answer == msgbox::vbYes) << key.toStdString();
        contactmanagertest::closeAllWindows();
    }
}

TEST_F(ContactManagerTest, DeleteRemovesTheSelectedRowsByBoundKey)
{
    addContact("{A'1}", "Ann", "A", "1");
    addContact("{B}", "Bob", "B", "2");
    ASSERT_TRUE(basContactManager::Main({}));
    MainForm* form = list();
    boxes.answer(msgbox::vbYes);
    form->grdContacts->clearSelection();
    form->btnDelete_Click(); // nothing selected: asks, then only reloads
    EXPECT_EQ(contactCount(), 2);
    form->grdContacts->addSelectionRange(0, 0);
    form->btnDelete_Click();
    EXPECT_TRUE(row("{A'1}").isEmpty());
    EXPECT_FALSE(row("{B}").isEmpty());
    EXPECT_EQ(form->grdContacts->rowCount(), 1);
}

// The last box shown, which must carry the warning sign.
QString lastWarning(const MsgBoxSeam& boxes)
{
    if (boxes.shown().isEmpty()) {
        ADD_FAILURE() << "no box was shown";
        return QString();
    }
    const MsgBoxRequest& box = boxes.shown().last().request;
    EXPECT_EQ(box.style & 0x70, msgbox::vbExclamation) << box.prompt.toStdString();
    return box.prompt.trimmed();
}

// Another program dropped the contact table, or rebuilt it without its key column, while the contact manager was
// open: every road over the table says what happened and what to do under the warning sign, never the engine's text
// or advice to restart; the list keeps what it showed, an editor keeps what the user typed, nothing is deleted.
TEST_F(ContactManagerTest, ATableOrKeyColumnGoneIsSaidInWordsOnEveryRoadAndNothingIsLost)
{
    const QString layout =
        contacts->execute("SELECT sql FROM sqlite_master WHERE type='table' AND name='Contacts'").value(0).toString();
    const QString file = db::ConnectionString::parse(contacts->connectionString())->dataSource();
    const QString settings = "In the contact database's settings (\"...\" on the Contacts page of the main window), ";
    const struct
    {
        const char* name;
        std::function<void()> change;
        QString said;
    } changes[] = {
        {"table dropped", [&] { contacts->executeCommand("DROP TABLE Contacts"); },
         "The contact database \"" + file + "\" has no table \"Contacts\" any more. " + settings +
             "choose the table again."},
        {"key column dropped", [&] { rebuildTableWithout(*contacts, "Contacts", "ContactGUID"); },
         "The contact table \"Contacts\" has no column \"ContactGUID\" any more. " + settings +
             "choose the column again."},
    };
    enum class Road
    {
        ListOpens,
        ListReloads,
        EditorOpens,
        EditorSaves,
        EditorDeletes,
        ListDeletes,
        PopupOpens, // "/command=open" with the contact's key: the editor alone
    };
    const struct
    {
        const char* name;
        Road road;
        QString outcome;
    } roads[] = {
        {"the list opens", Road::ListOpens, "The contacts cannot be listed."},
        {"the list reloads", Road::ListReloads, "The contacts cannot be listed."},
        {"an editor opens", Road::EditorOpens, "The contact cannot be opened."},
        {"an editor saves", Road::EditorSaves, "Nothing was saved: your changes stay in the editor."},
        {"an editor deletes", Road::EditorDeletes, "Nothing was deleted."},
        {"the list deletes", Road::ListDeletes, "Nothing was deleted."},
        {"the popup opens the contact", Road::PopupOpens, "The contact cannot be opened."},
    };
    for (const auto& change : changes) {
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(change.name) + ", " + road.name);
            contacts->executeCommand("DROP TABLE IF EXISTS Contacts");
            contacts->executeCommand(layout);
            addContact("{K}", "Kim", "Keep", "1");
            const qsizetype before = boxes.shown().size();
            if (road.road == Road::ListOpens || road.road == Road::PopupOpens)
                change.change();
            if (road.road == Road::PopupOpens) {
                // Nothing is left open: the program ends.
                EXPECT_FALSE(basContactManager::Main({"/command=open", "/guid={K}"}));
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_EQ(editor(), nullptr);
                EXPECT_EQ(boxes.shown().size(), before + 1);
                EXPECT_EQ(lastWarning(boxes).toStdString(), (change.said + " " + road.outcome).toStdString());
                contactmanagertest::closeAllWindows();
                continue;
            }
            ASSERT_TRUE(basContactManager::Main({}));
            MainForm* form = list();
            ASSERT_NE(form, nullptr);
            QPointer<frmEditContact> e;
            if (road.road == Road::EditorSaves || road.road == Road::EditorDeletes) {
                e = new frmEditContact(form);
                e->ShowWithContact("{K}", false);
                QTest::keyClick(e->txtFirstName, Qt::Key_End);
                QTest::keyClicks(e->txtFirstName, "berly");
            }
            if (road.road == Road::ListDeletes)
                form->grdContacts->addSelectionRange(0, 0);
            if (road.road != Road::ListOpens)
                change.change();
            boxes.answer(msgbox::vbYes);
            switch (road.road) {
            case Road::ListOpens:
                EXPECT_EQ(form->grdContacts->rowCount(), 0);
                break;
            case Road::ListReloads:
                form->RefreshGrid();
                EXPECT_EQ(form->grdContacts->rowCount(), 1);
                break;
            case Road::EditorOpens:
                e = new frmEditContact(form);
                e->ShowWithContact("{K}", false);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_TRUE(e.isNull());
                break;
            case Road::EditorSaves:
                EXPECT_FALSE(e->btnSave_Click());
                EXPECT_TRUE(e->Changed());
                EXPECT_EQ(e->txtFirstName->text(), "Kimberly");
                break;
            case Road::EditorDeletes:
                e->btnDelete_Click();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                ASSERT_FALSE(e.isNull());
                EXPECT_TRUE(e->isVisible());
                break;
            case Road::ListDeletes:
                form->btnDelete_Click();
                break;
            case Road::PopupOpens:
                break;
            }
            // One box says it, after the editor's delete question: the list asks nothing it cannot delete. The rows
            // another program left stay.
            const qsizetype questions = road.road == Road::EditorDeletes ? 1 : 0;
            EXPECT_EQ(boxes.shown().size(), before + questions + 1);
            EXPECT_EQ(lastWarning(boxes).toStdString(), (change.said + " " + road.outcome).toStdString());
            if (contacts->tables().contains("Contacts")) {
                EXPECT_EQ(contactCount(), 1);
            }
            if (road.road == Road::ListOpens || road.road == Road::ListReloads) {
                // Once the box has gone the window says why it shows no contacts and what to do, and offers nothing
                // that needs the table.
                EXPECT_FALSE(form->lblTableProblem->isHidden());
                EXPECT_EQ(form->lblTableProblem->text().toStdString(),
                          (change.said + " " + road.outcome).toStdString());
                EXPECT_FALSE(form->btnNew->isEnabled());
                EXPECT_FALSE(form->btnEdit->isEnabled());
                EXPECT_FALSE(form->btnDelete->isEnabled());
                for (QAction* import : {form->mnuImportOutlook, form->mnuImportSkype, form->mnuImportWAB})
                    EXPECT_FALSE(import->isEnabled()) << import->objectName().toStdString();
                // The table back as it was: the list reads it, and the note goes.
                contacts->executeCommand("DROP TABLE IF EXISTS Contacts");
                contacts->executeCommand(layout);
                form->RefreshGrid();
                EXPECT_TRUE(form->lblTableProblem->isHidden());
                EXPECT_TRUE(form->btnNew->isEnabled());
            }
            contactmanagertest::closeAllWindows();
        }
    }
}

// The disk that holds the contact database is full (here: the database may grow no more on the contact manager's
// connection, which the engine reports alike): the editor's Save says so in words, with what to do, and keeps the
// edits; no engine text, no advice to restart.
TEST_F(ContactManagerTest, SaveOnAFullDiskSaysSoInWordsAndKeepsTheEdits)
{
    ASSERT_TRUE(basContactManager::Main({"/command=new", "/number=\"0301234567\"", "/name=\"Ann Smith\""}));
    frmEditContact* e = editor();
    ASSERT_NE(e, nullptr);
    QTest::keyClicks(e->txtFirstName, "Bo");
    db::Connection& conn = *basContactManager::gContactConn;
    conn.execute("PRAGMA max_page_count=" + conn.execute("PRAGMA page_count").value(0).toString());
    // Rows smaller than any contact's fill what room is left.
    bool full = false;
    for (int i = 0; i < 100000 && !full; ++i) {
        try {
            conn.executeCommand("INSERT INTO Contacts (ContactGUID) VALUES (?)", {QString::number(i)});
        } catch (const db::DbError& error) {
            full = error.diskFull();
        }
    }
    ASSERT_TRUE(full);
    const qsizetype before = boxes.shown().size();

    EXPECT_FALSE(e->btnSave_Click());
    EXPECT_TRUE(e->Changed());
    EXPECT_EQ(e->txtFirstName->text(), "Bo");
    ASSERT_EQ(boxes.shown().size(), before + 1);
    const QString file = db::ConnectionString::parse(conn.connectionString())->dataSource();
    EXPECT_EQ(lastWarning(boxes), "The disk that holds the contact database \"" + file +
                                      "\" is full. Free some space on that disk. Nothing was saved: your changes stay "
                                      "in the editor.");
    conn.execute("PRAGMA max_page_count=1073741823");
    EXPECT_TRUE(e->btnSave_Click());
    contactmanagertest::closeAllWindows();
}

// Another program rebuilt the contact table without a chosen column (Fax, the column of Number 4): the list shows
// the contacts without it and says so once; a save that would lose what was typed for it is refused, keeps the edits
// and says where; with nothing for it the rest is saved.
TEST_F(ContactManagerTest, AChosenColumnGoneIsLeftOutOfTheListAndASaveThatWouldLoseItIsRefused)
{
    addContact("{K}", "Kim", "Keep", "1");
    addContact("{L}", "Lou", "Last", "2");
    rebuildTableWithout(*contacts, "Contacts", "Fax");
    ASSERT_TRUE(basContactManager::Main({}));
    MainForm* form = list();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->grdContacts->rowCount(), 2);
    EXPECT_TRUE(form->grdContacts->isColumnHidden(form->grdContacts->columnIndex("Number4")));
    const QString chooseAgain =
        "In the contact database's settings (\"...\" on the Contacts page of the main window), choose the column "
        "again.";
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(
        lastWarning(boxes).toStdString(),
        ("The contact table \"Contacts\" has no column \"Fax\" any more. The list shows the contacts without it. " +
         chooseAgain)
            .toStdString());
    // Said once: a reload after every save does not say it again.
    form->RefreshGrid();
    EXPECT_EQ(boxes.shown().size(), 1);

    auto* e = new frmEditContact(form);
    e->ShowWithContact("{K}", false);
    QTest::keyClick(e->txtFirstName, Qt::Key_End);
    QTest::keyClicks(e->txtFirstName, "berly");
    QTest::keyClicks(e->boxes[6], "0301");
    EXPECT_FALSE(e->btnSave_Click());
    ASSERT_EQ(boxes.shown().size(), 2);
    EXPECT_EQ(lastWarning(boxes).toStdString(),
              ("The contact table \"Contacts\" has no column \"Fax\" any more. Nothing was saved: your changes stay in "
               "the editor. " +
               chooseAgain + " Or empty \"Number 4\" to save the rest.")
                  .toStdString());
    EXPECT_TRUE(e->Changed());
    EXPECT_EQ(e->boxes[6]->text(), "0301");
    EXPECT_EQ(row("{K}").value(0).toString(), "Kim");

    e->boxes[6]->clear();
    EXPECT_TRUE(e->btnSave_Click());
    EXPECT_EQ(row("{K}").value(0).toString(), "Kimberly");
    EXPECT_EQ(boxes.shown().size(), 2);

    // The popup's editor alone is no list: it opens without a word about the list.
    contactmanagertest::closeAllWindows();
    ASSERT_TRUE(basContactManager::Main({"/command=open", "/guid={K}"}));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->txtFirstName->text(), "Kimberly");
    EXPECT_EQ(boxes.shown().size(), 2);
}

struct BrokenSetting
{
    const char* name;
    const char* setting;
    const char* value;
    int reports = 1; // boxes shown by the load
    int rows = 0;    // contacts listed: a column the table lacks is left out of the list
};

class BrokenDataSettingsTest : public ContactManagerTest, public ::testing::WithParamInterface<BrokenSetting>
{
};

TEST_P(BrokenDataSettingsTest, AreReportedWithoutBuildingSqlFromThem)
{
    addContact("{K}", "Kim", "Keep", "1");
    basCalindo::SaveRegSetting("Data", GetParam().setting, GetParam().value);
    ASSERT_TRUE(basContactManager::Main({}));
    EXPECT_EQ(boxes.shown().size(), GetParam().reports);
    EXPECT_EQ(list()->grdContacts->rowCount(), GetParam().rows);
    EXPECT_EQ(contactCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BrokenDataSettingsTest,
    ::testing::Values(BrokenSetting{"EmptyTable", "DBTable", ""},
                      BrokenSetting{"TableWithStatement", "DBTable", "Contacts; DROP TABLE Contacts"},
                      BrokenSetting{"UnknownColumn", "LastName", "NoSuchColumn", 1, 1},
                      BrokenSetting{"EmptyKey", "PrimKey", ""},
                      // The failed connection and then the list's own reload.
                      BrokenSetting{"ConnectionToAMissingFile", "ConnectString",
                                    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/nonexistent/x.mdb", 2},
                      BrokenSetting{"ConnectionStringOfNoPairs", "ConnectString", "garbage", 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct EditorFromList
{
    const char* name;
    bool existingContact; // Edit on the first row, else New
};

class EditorOutlivesListTest : public ContactManagerTest, public ::testing::WithParamInterface<EditorFromList>
{
};

TEST_P(EditorOutlivesListTest, StaysOpenAndSavesAfterTheListCloses)
{
    addContact("{E}", "Eve", "Early", "11");
    ASSERT_TRUE(basContactManager::Main({}));
    MainForm* form = list();
    ASSERT_NE(form, nullptr);
    if (GetParam().existingContact) {
        form->grdContacts->setCurrentRow(0);
        form->btnEdit_Click();
    } else {
        form->btnNew_Click();
    }
    QPointer<frmEditContact> e = editor();
    ASSERT_FALSE(e.isNull());
    EXPECT_EQ(e->parentWidget(), nullptr);
    // The list's window all the same: kept over it by the window system.
    ASSERT_NE(e->windowHandle(), nullptr);
    EXPECT_EQ(e->windowHandle()->transientParent(), form->windowHandle());

    QPointer<MainForm> closed = form;
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(closed.isNull());
    ASSERT_FALSE(e.isNull());
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->windowHandle()->transientParent(), nullptr);

    QTest::keyClick(e->txtFirstName, Qt::Key_End); // the box opens showing its beginning
    QTest::keyClicks(e->txtFirstName, "Later");
    if (!GetParam().existingContact)
        QTest::keyClicks(e->boxes[3], "22");
    ASSERT_TRUE(e->btnSave_Click());
    const db::Recordset rs = contacts->execute(QStringLiteral("SELECT COUNT(*) FROM Contacts WHERE FirstName=?"),
                                               {GetParam().existingContact ? "EveLater" : "Later"});
    EXPECT_EQ(rs.value(0).toLongLong(), 1);
    EXPECT_EQ(contactCount(), GetParam().existingContact ? 1 : 2);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Editors, EditorOutlivesListTest,
                         ::testing::Values(EditorFromList{"EditedContact", true}, EditorFromList{"NewContact", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContactManagerTest, EditorKeepsItsEditsWhenTheSaveOnCloseIsRefused)
{
    ASSERT_TRUE(basContactManager::Main({}));
    list()->btnNew_Click();
    frmEditContact* e = editor();
    ASSERT_NE(e, nullptr);
    QTest::keyClicks(e->boxes[7], "555"); // only Number 5, but no name
    boxes.answer(msgbox::vbYes);
    e->close();
    ASSERT_EQ(editor(), e);
    EXPECT_EQ(e->boxes[7]->text(), "555");
    ASSERT_EQ(boxes.shown().size(), 2); // "Save changes?" and the validation message
    QTest::keyClicks(e->txtExtra, "Acme");
    QTest::mouseClick(e->btnSave, Qt::LeftButton);
    EXPECT_EQ(contactCount(), 1);
}

TEST_F(ContactManagerTest, SaveOfARowDeletedMeanwhileFailsAndStaysOpen)
{
    addContact("{GONE}", "Gil", "Gone", "9");
    ASSERT_TRUE(basContactManager::Main({}));
    auto* e = new frmEditContact(list());
    e->ShowWithContact("{GONE}", false);
    contacts->executeCommand("DELETE FROM Contacts");
    QTest::keyClicks(e->txtFirstName, "x");
    EXPECT_FALSE(e->btnSave_Click());
    EXPECT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(e->Changed());
    EXPECT_EQ(contactCount(), 0);
}

TEST_F(ContactManagerTest, MissingKeyOpensAnEmptyEditorWhoseSaveAddsAGuidRow)
{
    ASSERT_TRUE(basContactManager::Main({}));
    auto* e = new frmEditContact(list());
    e->ShowWithContact("12345", false);
    EXPECT_FALSE(e->btnDelete->isEnabled());
    EXPECT_TRUE(e->btnDelete->isVisible());
    QTest::keyClicks(e->txtFirstName, "New");
    QTest::keyClicks(e->boxes[3], "   ");
    QTest::keyClicks(e->boxes[4], "77");
    ASSERT_TRUE(e->btnSave_Click());
    const db::Recordset rs = contacts->execute("SELECT ContactGUID, TelPrivate FROM Contacts");
    ASSERT_FALSE(rs.eof());
    EXPECT_NE(rs.value(0).toString(), "12345");
    EXPECT_EQ(rs.value(0).toString().size(), 38);
    EXPECT_EQ(rs.value(1).toString(), "   "); // blanks are saved as typed
}

TEST_F(ContactManagerTest, LongStoredValueIsShownAndSavedWhole)
{
    const QString longName(150, QLatin1Char('n'));
    addContact("{L}", longName, "Long", "1");
    ASSERT_TRUE(basContactManager::Main({}));
    auto* e = new frmEditContact(list());
    e->ShowWithContact("{L}", false);
    EXPECT_EQ(e->txtFirstName->text(), longName);
    QTest::keyClicks(e->txtFirstName, "zz"); // typing cannot lengthen it further
    EXPECT_EQ(e->txtFirstName->text(), longName);
    QTest::keyClicks(e->txtExtra, "x");
    ASSERT_TRUE(e->btnSave_Click());
    EXPECT_EQ(row("{L}").value(0).toString(), longName);
}

// A last name or extra text longer than its box shows its beginning, whether the editor opens a stored contact or
// a new one from the popup's command line.
TEST_F(ContactManagerTest, LongTextsShowTheirBeginning)
{
    const QString last = QStringLiteral("Beginning") + QString(80, QLatin1Char('m')) + QStringLiteral("End");
    const QString extra = QStringLiteral("Start") + QString(80, QLatin1Char('w')) + QStringLiteral("Finish");
    addContact("{B}", "Bea", last, "1");
    contacts->executeCommand(QStringLiteral("UPDATE Contacts SET Company=? WHERE ContactGUID='{B}'"), {extra});
    const auto showsItsBeginning = [](QLineEdit* box) {
        return box->cursorPosition() == 0 &&
               box->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < box->width() / 4;
    };
    ASSERT_TRUE(basContactManager::Main({}));
    auto* stored = new frmEditContact(list());
    stored->ShowWithContact("{B}", false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stored));
    ASSERT_EQ(stored->txtLastName->text(), last);
    ASSERT_GT(stored->txtLastName->fontMetrics().horizontalAdvance(last), stored->txtLastName->width());
    EXPECT_TRUE(showsItsBeginning(stored->txtLastName));
    EXPECT_TRUE(showsItsBeginning(stored->txtExtra));
    stored->close();

    auto* fresh = new frmEditContact(list());
    fresh->ShowWithNewContact("0301234567", last, extra);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh));
    EXPECT_TRUE(showsItsBeginning(fresh->txtLastName));
    EXPECT_TRUE(showsItsBeginning(fresh->txtExtra));
}

// Chooses the picture file in the editor and waits until it is read: whether the editor took it.
bool choose(frmEditContact* editor, const QString& file)
{
    QSignalSpy chosen(editor, &frmEditContact::pictureChosen);
    editor->choosePicture(file);
    if (!chosen.wait(60000)) {
        ADD_FAILURE() << "the chosen picture was never read";
        return false;
    }
    return chosen.first().first().toBool();
}

QByteArray bitmapBytes(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

TEST_F(ContactManagerTest, PictureChosenStoresACanvasBitmapAndRemovingStoresNull)
{
    addContact("{P}", "Pia", "Pic", "1", bitmapBytes(QSize(30, 40), Qt::red));
    ASSERT_TRUE(basContactManager::Main({}));
    auto* e = new frmEditContact(list());
    e->ShowWithContact("{P}", false);
    EXPECT_TRUE(e->hasPicture());

    const QString text = home.file("notes.txt");
    QFile f(text);
    f.open(QIODevice::WriteOnly);
    f.write("no picture here");
    f.close();
    EXPECT_FALSE(choose(e, text));
    EXPECT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(e->canvasPicture().pixelColor(0, 0), QColor(Qt::red));

    const QString file = home.file("wide.bmp");
    QFile bmp(file);
    bmp.open(QIODevice::WriteOnly);
    bmp.write(bitmapBytes(QSize(900, 100), Qt::blue));
    bmp.close();
    ASSERT_TRUE(choose(e, file));
    ASSERT_TRUE(e->btnSave_Click());
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(row("{P}").value(3).toByteArray(), "BMP"));
    EXPECT_EQ(stored.size(), QSize(204, 252));

    e->removePicture();
    ASSERT_TRUE(e->btnSave_Click());
    EXPECT_TRUE(row("{P}").value(3).isNull());
}

// A file that gives no picture is named in the box with what is wrong with it; the editor keeps its picture, and the
// box sends nobody to restart or reinstall: the user chose the file.
TEST_F(ContactManagerTest, ChosenFileThatIsNoPictureIsNamedWithWhatIsWrongWithIt)
{
    addContact("{P}", "Pia", "Pic", "1", bitmapBytes(QSize(30, 40), Qt::red));
    ASSERT_TRUE(basContactManager::Main({}));
    auto* e = new frmEditContact(list());
    e->ShowWithContact("{P}", false);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(QSize(64, 64), QImage::Format_RGB32).save(&buffer, "PNG");
    }
    struct Case
    {
        const char* file;
        QByteArray content; // not written for a file that is not there
        bool write;
        QString problem;
    };
    const Case cases[] = {
        {"notes#1.txt", "no picture here", true,
         "The file is no picture, or of a kind the program cannot read (it reads BMP, PNG, JPEG and GIF pictures, "
         "among others)."},
        {"empty.png", "", true, "The file is empty."},
        {"cut.png", png.left(60), true, "The picture in the file is damaged: it cannot be read."},
        {"gone.png", "", false, "The file is not there (any more)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = home.file(c.file);
        if (c.write) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        const qsizetype before = boxes.shown().size();
        EXPECT_FALSE(choose(e, file));
        ASSERT_EQ(boxes.shown().size(), before + 1);
        EXPECT_EQ(boxes.shown().last().request.prompt.toStdString(),
                  ("The picture \"" + QDir::toNativeSeparators(file) + "\" cannot be used.\r" + c.problem +
                   "\rChoose another picture file.")
                      .toStdString());
        // The box is about the editor: it is held over it.
        EXPECT_EQ(boxes.shown().last().request.owner.data(), e);
        EXPECT_EQ(e->canvasPicture().pixelColor(0, 0), QColor(Qt::red));
        EXPECT_FALSE(e->Changed());
    }
}

// A camera's photo, however large, is taken as the contact's picture. It is read off the window's thread: the editor's
// timers run meanwhile.
TEST_F(ContactManagerTest, ALargePhotoIsTakenAsThePicture)
{
    ASSERT_TRUE(basContactManager::Main({}));
    auto* e = new frmEditContact(list());
    e->ShowWithNewContact(QString(), QString(), QString());
    const struct
    {
        const char* file;
        QByteArray content;
    } photos[] = {{"photo.png", largepictures::RgbPng(QSize(10000, 10000))},
                  {"photo.jpg", largepictures::GreyJpeg(QSize(10000, 10000))}};
    for (const auto& photo : photos) {
        SCOPED_TRACE(photo.file);
        const QString file = home.file(photo.file);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(photo.content);
        f.close();
        e->removePicture();
        QSignalSpy chosen(e, &frmEditContact::pictureChosen);
        e->choosePicture(file);
        ASSERT_TRUE(e->readingPicture());
        int ticksWhileRead = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (e->readingPicture())
                ++ticksWhileRead;
        });
        tick.start(0);
        ASSERT_TRUE(chosen.wait(60000));
        tick.stop();
        EXPECT_GT(ticksWhileRead, 0);
        EXPECT_TRUE(chosen.first().first().toBool());
        EXPECT_TRUE(e->hasPicture());
        EXPECT_EQ(e->canvasPicture().size(), QSize(204, 252));
    }
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// A contact's picture in the list is read off the window's thread: a camera's photo in the picture column (another
// program may have put it there) lets the list answer meanwhile, and its thumbnail shows once read.
TEST_F(ContactManagerTest, TheListAnswersWhileAContactsPhotoIsReadAndThenShowsIt)
{
    addContact("{P}", "Pia", "Pic", "1", largepictures::RgbPng(QSize(10000, 10000)));
    ASSERT_TRUE(basContactManager::Main({}));
    QAbstractItemModel* model = list()->grdContacts->view()->model();
    int pictureColumn = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == "Picture")
            pictureColumn = c;
    ASSERT_GE(pictureColumn, 0);
    const QModelIndex cell = model->index(0, pictureColumn);
    const auto thumbnail = [&] { return model->data(cell, Qt::DecorationRole).value<QImage>(); };
    EXPECT_TRUE(thumbnail().isNull());
    int ticksWhileRead = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (thumbnail().isNull())
            ++ticksWhileRead;
    });
    tick.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !thumbnail().isNull(); }, 60000));
    tick.stop();
    EXPECT_GT(ticksWhileRead, 0);
    EXPECT_EQ(thumbnail().size(), QSize(16, 16));
}

// A picture chosen, or removed, while a chosen photo is still read replaces it: the photo never comes.
TEST_F(ContactManagerTest, APictureChosenOrRemovedWhileAPhotoIsReadReplacesIt)
{
    ASSERT_TRUE(basContactManager::Main({}));
    const QString photo = home.file("photo.png");
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(largepictures::RgbPng(QSize(10000, 10000)));
    }
    const QString red = home.file("red.bmp");
    {
        QFile f(red);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bitmapBytes(QSize(30, 40), Qt::red));
    }
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "chosen again");
        auto* e = new frmEditContact(list());
        e->ShowWithNewContact(QString(), QString(), QString());
        QSignalSpy chosen(e, &frmEditContact::pictureChosen);
        e->choosePicture(photo);
        if (removed)
            e->removePicture();
        else
            EXPECT_TRUE(choose(e, red));
        // The picture thread reads in the order asked: a read asked now is answered once the photo's is over.
        QObject asker;
        bool answered = false;
        picturereader::ReadPictureFileLater(red, QSize(8, 8), &asker,
                                            [&answered](const picturereader::PictureRead&) { answered = true; });
        ASSERT_TRUE(QTest::qWaitFor([&answered] { return answered; }, 60000));
        QCoreApplication::processEvents();
        EXPECT_FALSE(e->readingPicture());
        EXPECT_EQ(chosen.size(), removed ? 0 : 1);
        EXPECT_EQ(e->hasPicture(), !removed);
        if (!removed) {
            EXPECT_EQ(e->canvasPicture().pixelColor(e->canvasPicture().rect().center()), QColor(Qt::red));
        }
        e->setChanged(false);
        e->close();
    }
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// Keys that read as the same number are different contacts' in a text key column (Anna's "1234", Bert's "01234"); a
// table another program made may keep its keys as numbers (a column of numbers, or one without a type). The contact
// manager opened on a call's key (as a popup or the call's details open it) shows the row that holds the key as
// written, and only when none does the row that keeps it as a number; its Save and Delete, and the list's Delete, reach
// that row and leave every other as it was.
struct KeyRow
{
    QVariant key; // as the row keeps it
    const char* firstName;
};
struct ContactKeyCase
{
    const char* name;
    const char* keyType; // the key column's declared type
    std::vector<KeyRow> rows;
    QString opened; // the key the contact manager is opened on
    const char* found;
};
void PrintTo(const ContactKeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ContactKeyTest : public ContactManagerTest, public ::testing::WithParamInterface<ContactKeyCase>
{
protected:
    void makeTable()
    {
        contacts->executeCommand("DROP TABLE Contacts");
        contacts->executeCommand(QStringLiteral("CREATE TABLE Contacts (ContactGUID %1, FirstName, LastName, Company, "
                                                "Picture, TelPrivate, TelCompany, Mobile, Fax, VoIP)")
                                     .arg(QLatin1String(GetParam().keyType)));
        for (const KeyRow& row : GetParam().rows)
            contacts->executeCommand(
                "INSERT INTO Contacts (ContactGUID, FirstName, LastName, TelPrivate) VALUES (?, ?, "
                "'Keep', '1')",
                {row.key, row.firstName});
    }
    // The first names in the order the rows were made.
    QStringList firstNames()
    {
        QStringList names;
        for (db::Recordset rs = contacts->execute("SELECT FirstName FROM Contacts ORDER BY rowid"); !rs.eof();
             rs.moveNext())
            names << rs.value(0).toString();
        return names;
    }
    QStringList namesWith(const QString& found, const QString& instead)
    {
        QStringList names;
        for (const KeyRow& row : GetParam().rows)
            if (row.firstName != found)
                names << row.firstName;
            else if (!instead.isEmpty())
                names << instead;
        return names;
    }
};

TEST_P(ContactKeyTest, AKeyOpensSavesAndDeletesTheRowThatHoldsItAsWritten)
{
    const ContactKeyCase& c = GetParam();
    makeTable();
    ASSERT_TRUE(basContactManager::Main({"/command=open", "/guid=" + c.opened}));
    QPointer<frmEditContact> e = editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->txtFirstName->text(), c.found);
    e->txtFirstName->setText("Changed");
    e->setChanged(true);
    ASSERT_TRUE(e->btnSave_Click());
    EXPECT_EQ(firstNames(), namesWith(c.found, "Changed"));
    boxes.answer(msgbox::vbYes);
    e->btnDelete_Click();
    EXPECT_EQ(firstNames(), namesWith(c.found, QString()));
    EXPECT_EQ(boxes.shown().size(), 1); // the question alone

    // The list's Delete of the key's contact, as it deletes each selected one.
    makeTable();
    EXPECT_TRUE(basContactManager::DeleteContact(c.opened).isEmpty());
    EXPECT_EQ(firstNames(), namesWith(c.found, QString()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ContactKeyTest,
    ::testing::Values(
        ContactKeyCase{"TextColumnLeadingZero", "VARCHAR(255)", {{"1234", "Anna"}, {"01234", "Bert"}}, "01234", "Bert"},
        ContactKeyCase{
            "TextColumnNoLeadingZero", "VARCHAR(255)", {{"01234", "Bert"}, {"1234", "Anna"}}, "1234", "Anna"},
        ContactKeyCase{"NumberColumn", "INTEGER", {{qlonglong(77), "Sam"}, {qlonglong(1234), "Anna"}}, "1234", "Anna"},
        ContactKeyCase{"NumberInAColumnWithoutAType", "", {{qlonglong(42), "Kim"}}, "42", "Kim"},
        ContactKeyCase{"TextBesideANumberInAColumnWithoutAType",
                       "",
                       {{qlonglong(1234), "Anna"}, {"01234", "Bert"}},
                       "01234",
                       "Bert"},
        ContactKeyCase{"NumberBesideATextInAColumnWithoutAType",
                       "",
                       {{"01234", "Bert"}, {qlonglong(1234), "Anna"}},
                       "1234",
                       "Anna"}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture chosen is never lost without a word: a Save, or a Yes to closing, that comes while the picture is still
// read is made once it is read, with the picture, and the editor closes then; closing asks as for any change; a file
// that gives no picture is said with the save it held back, and the editor keeps the edits. A save that waits says so
// in the editor, and one waiting for a picture that never comes (a mount gone away; here a named pipe that gives
// nothing) is left by closing: saved without the picture, left unsaved, or waited for on.
TEST_F(ContactManagerTest, APictureChosenAndSavedOrClosedAtOnceIsStoredOrAskedAbout)
{
    const QString blue = home.file("blue.bmp");
    {
        QFile f(blue);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bitmapBytes(QSize(30, 40), Qt::blue));
    }
    const QString text = home.file("notes.txt");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no picture here");
    }
    // Opened here for writing too, so that the read gets past opening it and waits for bytes that never come.
    const QString never = home.file("never.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(never).constData(), 0600), 0);
    const int neverWriter = ::open(QFile::encodeName(never).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(neverWriter, 0);
    const auto letTheReadGo = qScopeGuard([neverWriter] {
        // The read, no longer wanted, ends at the pipe's end.
        ::close(neverWriter);
    });
    enum class Leave
    {
        Save,
        CloseYes,
        CloseNo,
    };
    const struct
    {
        const char* name;
        QString file;
        Leave leave;
        // The answer to leaving the save that waits, by closing: none when the picture comes first.
        int leaving;
        QColor stored; // the picture's colour in the row afterwards
        bool saved;    // the edited name too
        bool editorStays;
    } cases[] = {
        {"saved at once", blue, Leave::Save, 0, Qt::blue, true, false},
        {"closed at once, Yes", blue, Leave::CloseYes, 0, Qt::blue, true, false},
        {"closed at once, No", blue, Leave::CloseNo, 0, Qt::red, false, false},
        {"saved at once, no picture", text, Leave::Save, 0, Qt::red, false, true},
        {"saved, the picture never comes, closed: saved without it", never, Leave::Save, msgbox::vbYes, Qt::red, true,
         false},
        {"closed, Yes, the picture never comes, closed: left unsaved", never, Leave::CloseYes, msgbox::vbNo, Qt::red,
         false, false},
        {"saved, the picture never comes, closed: waited for on", never, Leave::Save, msgbox::vbCancel, Qt::red, false,
         true},
    };
    ASSERT_TRUE(basContactManager::Main({}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        contacts->executeCommand("DELETE FROM Contacts");
        addContact("{P}", "Pia", "Pic", "1", bitmapBytes(QSize(30, 40), Qt::red));
        QPointer<frmEditContact> e = new frmEditContact(list());
        e->ShowWithContact("{P}", false);
        ASSERT_FALSE(e->Changed());
        QSignalSpy chosen(e.data(), &frmEditContact::pictureChosen);
        const qsizetype before = boxes.shown().size();
        // The read is answered from the event loop: it is still under way when the user acts.
        e->choosePicture(c.file);
        ASSERT_TRUE(e->readingPicture());
        EXPECT_TRUE(e->btnSave->isEnabled());
        e->txtFirstName->setText("Pina");
        EXPECT_FALSE(e->lblSaveWaits->isVisible());
        boxes.answer(c.leave == Leave::CloseNo ? msgbox::vbNo : msgbox::vbYes);
        if (c.leave == Leave::Save)
            e->btnSave->click();
        else
            e->close();
        if (c.leave != Leave::Save) {
            ASSERT_EQ(boxes.shown().size(), before + 1);
            EXPECT_EQ(boxes.shown().last().request.prompt, "Save changes?");
        }
        if (c.leave != Leave::CloseNo) {
            // Nothing is written before the picture is read, and the editor says that the save waits for it.
            ASSERT_TRUE(e);
            EXPECT_TRUE(e->isVisible());
            EXPECT_TRUE(e->lblSaveWaits->isVisible());
            EXPECT_TRUE(e->lblSaveWaits->text().startsWith("Saving as soon as the picture \"" +
                                                           QDir::toNativeSeparators(c.file) + "\" is read."))
                << e->lblSaveWaits->text().toStdString();
            EXPECT_EQ(row("{P}").value(0).toString(), "Pia");
        }
        if (c.leaving != 0) {
            // The picture does not come; closing asks what becomes of the save.
            const qsizetype asked = boxes.shown().size();
            boxes.answer(c.leaving);
            e->close();
            ASSERT_EQ(boxes.shown().size(), asked + 1);
            const MsgBoxRequest& box = boxes.shown().last().request;
            EXPECT_TRUE(box.prompt.startsWith("The picture \"" + QDir::toNativeSeparators(never) +
                                              "\" is still being read: the contact is saved once it is."))
                << box.prompt.toStdString();
            EXPECT_TRUE(box.prompt.contains("Save it now without that picture?")) << box.prompt.toStdString();
            EXPECT_EQ(box.style & 0xf, msgbox::vbYesNoCancel);
            EXPECT_EQ(chosen.size(), 0);
            if (c.leaving == msgbox::vbCancel) {
                ASSERT_TRUE(e);
                EXPECT_TRUE(e->readingPicture());
                EXPECT_TRUE(e->lblSaveWaits->isVisible());
            }
        } else if (c.leave != Leave::CloseNo) {
            ASSERT_TRUE(chosen.wait(60000));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(!e.isNull() && e->isVisible(), c.editorStays);
        QImage stored;
        ASSERT_TRUE(stored.loadFromData(row("{P}").value(3).toByteArray(), "BMP"));
        EXPECT_EQ(stored.pixelColor(stored.rect().center()), c.stored);
        EXPECT_EQ(row("{P}").value(0).toString(), c.saved ? "Pina" : "Pia");
        if (c.editorStays) {
            if (c.leaving == 0) {
                const QString said = boxes.shown().last().request.prompt;
                EXPECT_TRUE(said.contains("cannot be used")) << said.toStdString();
                EXPECT_TRUE(said.endsWith("Nothing was saved: your changes stay in the editor.")) << said.toStdString();
                EXPECT_FALSE(e->readingPicture());
            }
            e->setChanged(false);
            boxes.answer(msgbox::vbNo);
            e->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(e.isNull() || !e->isVisible());
        }
    }
}

// The picture chooser opens in the data folder, then where the last chosen picture came from, with its own title
// and every kind of picture the reader takes.
TEST_F(ContactManagerTest, PictureChooserOpensWhereTheLastPictureCameFromWithItsOwnTitleAndFilter)
{
    ASSERT_TRUE(basContactManager::Main({}));
    auto* e = new frmEditContact(list());
    e->ShowWithNewContact(QString(), QString(), QString());
    const auto opened = [e] {
        struct Seen
        {
            QString folder, title;
            QStringList filters;
        } seen;
        QTimer::singleShot(0, e, [e, &seen] {
            seen.folder = QFileInfo(e->dlgImage->directory().absolutePath()).canonicalFilePath();
            seen.title = e->dlgImage->windowTitle();
            seen.filters = e->dlgImage->nameFilters();
            e->dlgImage->reject();
        });
        QTest::mouseClick(e->btnPicture, Qt::LeftButton);
        return seen;
    };
    const auto first = opened();
    EXPECT_EQ(first.folder, QFileInfo(home.dataDir()).canonicalFilePath());
    EXPECT_EQ(first.title, "Choose image");
    ASSERT_FALSE(first.filters.isEmpty());
    for (const char* pattern : {"*.bmp", "*.gif", "*.jpg", "*.jpeg", "*.png"})
        EXPECT_TRUE(first.filters.first().contains(QLatin1String(pattern))) << pattern;

    QDir(home.path()).mkpath("pictures");
    const QString png = home.file("pictures/face.png");
    QImage face(QSize(40, 50), QImage::Format_RGB32);
    face.fill(Qt::green);
    ASSERT_TRUE(face.save(png, "PNG"));
    ASSERT_TRUE(choose(e, png));
    EXPECT_EQ(opened().folder, QFileInfo(home.file("pictures")).canonicalFilePath());
}

struct PluginCase
{
    const char* name;
    QStringList keys;
    QStringList messages;
    bool closes;
};

class NotificationPluginCheckTest : public ContactManagerTest, public ::testing::WithParamInterface<PluginCase>
{
protected:
    void SetUp() override
    {
        ContactManagerTest::SetUp();
        ClassRegistry::instance().setPluginFolder(QStringLiteral(CALINDO_TEST_PLUGIN_DIR));
    }
    void TearDown() override
    {
        ContactManagerTest::TearDown();
        ClassRegistry::instance().setPluginFolder(QString());
    }
};

TEST_P(NotificationPluginCheckTest, ReportsAndClosesAsThePluginsAnswer)
{
    for (const QString& key : GetParam().keys)
        basCalindo::SaveRegSetting("NotificationPlugins\\" + key, "Enabled", "1");
    ASSERT_TRUE(basContactManager::Main({"/command=new", "/name=\"Ann\""}));
    QStringList shown;
    for (const auto& record : boxes.shown())
        shown.append(record.request.prompt.trimmed());
    EXPECT_EQ(shown, GetParam().messages);
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(list()->isClosing(), GetParam().closes);
    // A plug-in that forbids editing forbids the command line's editor too.
    EXPECT_EQ(editor() == nullptr, GetParam().closes);
}

const QString kForbidden =
    QStringLiteral("One of the installed Notification-Plugins permits the contacts to be edited");

INSTANTIATE_TEST_SUITE_P(Plugins, NotificationPluginCheckTest,
                         ::testing::Values(PluginCase{"None", {}, {}, false},
                                           PluginCase{"UnderscoreIsSkipped", {"_CalindoTest.Notification"}, {}, false},
                                           PluginCase{"UnknownIsSkipped", {"Nobody.Plugin"}, {}, false},
                                           PluginCase{"Declining",
                                                      {"CalindoTest.DecliningNotification"},
                                                      {"Unable to init plugin CalindoTest.DecliningNotification"},
                                                      false},
                                           PluginCase{"Forbidding", {"CalindoTest.Notification"}, {kForbidden}, true},
                                           PluginCase{
                                               "TwoForbiddingGiveOneMessage",
                                               {"CalindoTest.Notification", "{5D0C7A11-0B6E-4C1A-9E52-7A0F3B1C2D11}"},
                                               {kForbidden},
                                               true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stands in for the main program behind the Help menu: records the update checks, and makes about boxes
// that note how they were shown and close themselves at once.
class FakeUpdateLink : public UpdateLink
{
public:
    class AboutBox : public QDialog
    {
    public:
        explicit AboutBox(FakeUpdateLink& link) : m_link(link)
        {
            setWindowTitle(QStringLiteral("About the stand-in program"));
        }

    protected:
        void showEvent(QShowEvent* event) override
        {
            QDialog::showEvent(event);
            m_link.shownModal.append(isModal());
            m_link.keptOver.append(windowHandle() ? windowHandle()->transientParent() : nullptr);
            QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
        }

    private:
        FakeUpdateLink& m_link;
    };

    void CheckForUpdate(bool force) override { checks.append(force); }
    std::unique_ptr<QDialog> NewAboutBox() override
    {
        auto box = std::make_unique<AboutBox>(*this);
        boxes.append(box.get());
        return box;
    }

    QList<bool> checks;
    QList<QPointer<QDialog>> boxes;
    QList<bool> shownModal;
    QList<QWindow*> keptOver; // the window each box was shown over
};

TEST_F(ContactManagerTest, HelpMenuChecksForUpdatesAndShowsTheAboutBoxThroughTheLink)
{
    auto link = std::make_shared<FakeUpdateLink>();
    ASSERT_TRUE(basContactManager::Main({}, link));
    MainForm* form = list();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(link->checks.isEmpty()); // the load itself checks nothing

    form->mnuLook4Update->trigger();
    EXPECT_EQ(link->checks, QList<bool>{true}); // forced, whatever the interval says

    form->mnuAbout->trigger();
    ASSERT_EQ(link->boxes.size(), 1);
    EXPECT_EQ(link->shownModal, QList<bool>{true});
    ASSERT_NE(form->windowHandle(), nullptr);
    EXPECT_EQ(link->keptOver, QList<QWindow*>{form->windowHandle()});
    // Closed and gone once the menu item returns; never a child of the list, which deletes itself.
    EXPECT_TRUE(link->boxes[0].isNull());
    EXPECT_TRUE(boxes.shown().isEmpty());
}

struct ExportCase
{
    const char* name;
    const char* languageColumn;
    bool chooseFile;      // the file dialog is answered with the target, else cancelled
    bool dialogShown;     // the file dialog opened
    QStringList messages; // the boxes shown, by the start of their texts
    bool exported;        // the four windows' captions are marked used in the target
};

class ExportTextsTest : public ContactManagerTest, public ::testing::WithParamInterface<ExportCase>
{
};

TEST_P(ExportTextsTest, ExportsEveryWindowOnlyInTheNativeLanguage)
{
    const ExportCase& c = GetParam();
    basCalindo::SaveRegSetting(QString(), "Debug", "1");
    const QString target = home.file("export.mdb");
    ASSERT_TRUE(
        QFile::copy(basCalindo::GetRegSetting(QString(), "InstallDir", QString()).toString() + "langdata.mdb", target));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "export-reset");
        db.setDatabaseName(target);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec("UPDATE resstrings SET bIsUsed=0"));
        db.close();
    }
    QSqlDatabase::removeDatabase("export-reset");
    auto link = std::make_shared<FakeUpdateLink>();
    ASSERT_TRUE(basContactManager::Main({}, link));
    MainForm* form = list();
    ASSERT_TRUE(form->mnuExportTexts->isVisible());
    basCalindo::SaveRegSetting(QString(), "LanguageColumn", c.languageColumn);

    bool dialogShown = false;
    QFileDialog* dialog = form->dlgExportStrings;
    struct Answer : QObject
    {
        std::function<void()> onShow;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                QMetaObject::invokeMethod(this, onShow, Qt::QueuedConnection);
            return false;
        }
    } answer;
    answer.onShow = [&] {
        dialogShown = true;
        if (c.chooseFile) {
            dialog->selectFile(target);
            static_cast<QDialog*>(dialog)->accept(); // the file dialog's own check of the choice runs
        } else {
            dialog->reject();
        }
    };
    dialog->installEventFilter(&answer);
    boxes.answer(msgbox::vbYes);
    form->mnuExportTexts->trigger();
    dialog->removeEventFilter(&answer);

    EXPECT_EQ(dialogShown, c.dialogShown);
    // A finished export says how many texts it wrote, once its turn in the box queue comes.
    const qsizetype expected = c.messages.size() + (c.exported ? 1 : 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.shown().size() >= expected; }, 5000));
    ASSERT_EQ(boxes.shown().size(), expected);
    for (qsizetype i = 0; i < c.messages.size(); ++i)
        EXPECT_TRUE(boxes.shown()[i].request.prompt.trimmed().startsWith(c.messages[i]))
            << boxes.shown()[i].request.prompt.toStdString();
    if (c.exported) {
        // No window, menu or dialog title names a program that is not there for what is read here.
        for (const QString& text : sqlColumn(target, "SELECT Native FROM resstrings WHERE bIsUsed <> 0"))
            EXPECT_FALSE(text.contains("Outlook") || text.contains("Microsoft") || text.contains("Windows Address"))
                << text.toStdString();
        const QStringList used = sqlColumn(target, "SELECT COUNT(*) FROM resstrings WHERE bIsUsed <> 0");
        EXPECT_EQ(boxes.shown().last().request.prompt,
                  QStringLiteral("%1 texts exported to %2").arg(used.value(0), target));
    }
    // Every window loaded for the export is gone again; the list stays.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list(), form);
    EXPECT_TRUE(link->boxes.isEmpty() || link->boxes[0].isNull());
    EXPECT_EQ(editor(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<frmEditContact*>(w), nullptr);
        EXPECT_NE(w->objectName(), "frmImportOutlook");
    }
    EXPECT_EQ(form->findChildren<QDialog*>(Qt::FindDirectChildrenOnly), QList<QDialog*>{dialog});

    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "export-target");
    {
        db.setDatabaseName(target);
        ASSERT_TRUE(db.open());
        for (const char* caption : {"Calindo - ContactManager", "Edit contact", "About the stand-in program",
                                    "Import contacts from the address book"}) {
            QSqlQuery q(db);
            q.prepare("SELECT COUNT(*) FROM resstrings WHERE Native=? AND bIsUsed=1");
            q.addBindValue(QString::fromUtf8(caption));
            ASSERT_TRUE(q.exec() && q.next());
            EXPECT_EQ(q.value(0).toInt() > 0, c.exported) << caption;
        }
        db.close();
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("export-target");
}

const QString kNoOutlook = QStringLiteral("Unable to find the address book");

INSTANTIATE_TEST_SUITE_P(
    Languages, ExportTextsTest,
    ::testing::Values(
        // The Outlook dialog is loaded for its export, its connection included: without Outlook it says so.
        ExportCase{
            "NativeExportsTheListEditorAboutAndOutlookDialog", "Native", true, true, {"Export to ", kNoOutlook}, true},
        ExportCase{"CancelledDialogExportsNothing", "Native", false, true, {}, false},
        ExportCase{"OtherLanguageOnlyAsksToSwitch", "German", true, false, {"Please switch to English first"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
