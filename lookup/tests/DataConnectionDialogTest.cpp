// The contact database's settings dialog on a real contacts.mdb: what it lists and selects, the defaults,
// the Test and Build buttons and the checks before OK stores the section Data.

#include "common/Settings.h"
#include "lookup/frmDataConnection.h"
#include "lookup/tests/LookupFixture.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <utility>
#include <vector>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

class DataConnectionDialogTest : public LookupFixture
{
protected:
    DataConnectionDialogTest() { host.source = 1; }

    std::unique_ptr<frmDataConnection> open(frmDataConnection::Prompt prompt = {})
    {
        return std::make_unique<frmDataConnection>(host, &owner, std::move(prompt));
    }
    void addTable(const QString& sql)
    {
        auto conn = db::Connection::create();
        conn->open(jet(home.dataDir() + "contacts.mdb"));
        conn->executeCommand(sql);
        conn->close();
    }
    static QStringList entries(const QComboBox* combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    QWidget owner;
};

TEST_F(DataConnectionDialogTest, FirstOpeningReportsTheEmptyStringAndShowsTheDesignCaptions)
{
    SaveRegSetting("Data", "ConnectString", "");
    SaveRegSetting("Data", "DBTable", "");
    auto dialog = open();
    EXPECT_EQ(boxes().size(), 1);
    EXPECT_FALSE(dialog->cmbDBTable->isEnabled());
    for (QComboBox* combo : dialog->columnLists())
        EXPECT_FALSE(combo->isEnabled()) << combo->objectName().toStdString();
    EXPECT_EQ(dialog->txtCaptionFirstName->text(), "First Name");
    EXPECT_EQ(dialog->txtCaptionLastName->text(), "Last Name");
    EXPECT_EQ(dialog->txtCaptionExtrainfo->text(), "Extra info");
    EXPECT_EQ(dialog->txtCaptionNumber[4]->text(), "Number 5");
}

TEST_F(DataConnectionDialogTest, StoredSettingsAreListedAndSelected)
{
    SaveRegSetting("Data", "CaptionNumber2", "Handy");
    auto dialog = open();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    EXPECT_TRUE(dialog->cmbDBTable->isEnabled());
    EXPECT_EQ(dialog->cmbDBTable->currentText(), "Contacts");
    EXPECT_EQ(dialog->cmbPrimKey->currentText(), "ContactGUID");
    EXPECT_EQ(dialog->cmbExtraField->currentText(), "Company");
    EXPECT_EQ(dialog->cmbNumber[1]->currentText(), "Mobile");
    EXPECT_EQ(dialog->cmbNumber[2]->currentIndex(), 0);
    EXPECT_EQ(dialog->cmbNumber[2]->itemText(0), "(none)");
    EXPECT_EQ(entries(dialog->cmbPicture).mid(1),
              QStringList({"ContactGUID", "FirstName", "LastName", "Company", "Picture", "TelPrivate", "TelCompany",
                           "Mobile", "Fax", "VoIP"}));
    EXPECT_EQ(dialog->txtCaptionNumber[1]->text(), "Handy");
}

TEST_F(DataConnectionDialogTest, AStoredTableThatIsGoneSelectsTheFirstWithItsColumns)
{
    addTable("CREATE TABLE People (PersonID TEXT, LastName TEXT, Phone TEXT)");
    SaveRegSetting("Data", "DBTable", "Vanished");
    auto dialog = open();
    ASSERT_GT(dialog->cmbDBTable->count(), 1);
    EXPECT_EQ(dialog->cmbDBTable->currentIndex(), 0);
    const bool people = dialog->cmbDBTable->currentText() == "People";
    // Only a stored column the first table has is selected.
    EXPECT_EQ(dialog->cmbLastName->currentText(), "LastName");
    EXPECT_EQ(dialog->cmbExtraField->currentText(), people ? "(none)" : "Company");
    EXPECT_TRUE(dialog->cmbPrimKey->isEnabled());
    EXPECT_EQ(GetRegSetting("Data", "DBTable", "").toString(), "Vanished");
}

TEST_F(DataConnectionDialogTest, DefaultsSelectOnlyTheColumnsTheTableHasAndStoreNothing)
{
    addTable("CREATE TABLE People (ContactGUID TEXT, FirstName TEXT, LastName TEXT, TelPrivate TEXT, Fax TEXT)");
    SaveRegSetting("Data", "DBTable", "People");
    auto dialog = open();
    ASSERT_EQ(dialog->cmbDBTable->currentText(), "People");
    dialog->cmbNumber[4]->setCurrentIndex(dialog->cmbNumber[4]->findText("Fax"));
    dialog->txtCaptionFirstName->setText("Vorname");
    seam.answer(msgbox::vbYes);
    dialog->btnDefaultCaptions->click();
    EXPECT_EQ(dialog->txtCaptionFirstName->text(), "First Name");
    EXPECT_EQ(dialog->cmbNumber[0]->currentText(), "TelPrivate");
    EXPECT_EQ(dialog->cmbNumber[3]->currentText(), "Fax");
    // No VoIP column: the fifth number keeps its entry.
    EXPECT_EQ(dialog->cmbNumber[4]->currentText(), "Fax");
    EXPECT_EQ(dialog->cmbPrimKey->currentText(), "ContactGUID");
    EXPECT_EQ(GetRegSetting("Data", "CaptionFirstName", "x").toString(), "x");
    EXPECT_EQ(GetRegSetting("Data", "Number5", "x").toString(), "x");
}

TEST_F(DataConnectionDialogTest, DefaultsAnsweredNoChangeNothing)
{
    auto dialog = open();
    dialog->txtCaptionFirstName->setText("Vorname");
    seam.answer(msgbox::vbNo);
    dialog->btnDefaultCaptions->click();
    EXPECT_EQ(dialog->txtCaptionFirstName->text(), "Vorname");
}

// The choice of table and columns: Test and OK refuse what cannot name contacts in the same words, under the
// warning sign, with no SQL text and no advice to restart; what passes is counted by Test and stored by OK.
struct SaveCase
{
    const char* name;
    std::function<void(frmDataConnection&)> choose;
    const char* refusal;  // empty: Test counts and OK stores
    const char* database; // not empty: Build chooses a copy of the contact database changed by these statements
    // What OK stores of section Data, written out as the choice meant it.
    std::vector<std::pair<const char*, const char*>> stored = {};
};

class DataConnectionSave : public DataConnectionDialogTest, public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P(DataConnectionSave, TestAndOkSayTheSame)
{
    const SaveCase& c = GetParam();
    const QString other = home.dataDir() + "other.mdb";
    // A second table, listed before the stored one: a dialog that takes the first table, or keeps the stored one
    // over the user's choice, stores the wrong table.
    addTable("CREATE TABLE Addresses (AddressID TEXT, Surname TEXT, Phone TEXT)");
    auto dialog = open([&](const QString&) { return jet(other); });
    ASSERT_TRUE(boxes().isEmpty());
    if (*c.database) {
        ASSERT_TRUE(QFile::copy(home.dataDir() + "contacts.mdb", other));
        auto conn = db::Connection::create();
        conn->open(jet(other));
        for (const QString& statement : QString(c.database).split(';'))
            conn->executeCommand(statement);
        conn->close();
        dialog->btnConnectStringWizard->click();
        ASSERT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    }
    c.choose(*dialog);
    dialog->txtCaptionExtrainfo->setText("Firma");

    dialog->btnTest->click();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes()[0].trimmed(), QString::fromUtf8(*c.refusal ? c.refusal : "Found 0 contacts"))
        << boxes()[0].toStdString();
    EXPECT_EQ(lastIcon(), *c.refusal ? msgbox::vbExclamation : msgbox::vbInformation);

    dialog->btnSave->click();
    if (*c.refusal) {
        ASSERT_EQ(boxes().size(), 2);
        EXPECT_EQ(boxes()[1].trimmed(), QString::fromUtf8(c.refusal)) << boxes()[1].toStdString();
        EXPECT_EQ(lastIcon(), msgbox::vbExclamation);
        EXPECT_EQ(GetRegSetting("Data", "CaptionExtraInfo", "x").toString(), "x");
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    } else {
        EXPECT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
        EXPECT_EQ(GetRegSetting("Data", "CaptionExtraInfo", "x").toString(), "Firma");
        ASSERT_FALSE(c.stored.empty());
        for (const auto& [value, expected] : c.stored)
            EXPECT_EQ(GetRegSetting("Data", value, "x").toString(), expected) << value;
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
    for (const QString& box : boxes()) {
        EXPECT_FALSE(box.contains("FROM") || box.contains('#') || box.contains("Restarting")) << box.toStdString();
    }
}

void pick(QComboBox* combo, const QString& text)
{
    combo->setCurrentIndex(text.isEmpty() ? 0 : combo->findText(text));
}

void noNumbers(frmDataConnection& d)
{
    for (QComboBox* combo : d.cmbNumber)
        pick(combo, "");
}

void nothingChosen(frmDataConnection&) {}

// As the user picks a table: its columns are listed anew.
void chooseTable(frmDataConnection& d, const QString& table)
{
    const int at = d.cmbDBTable->findText(table);
    ASSERT_GE(at, 0) << table.toStdString();
    d.cmbDBTable->setCurrentIndex(at);
    emit d.cmbDBTable->activated(at);
}

const SaveCase kSaveCases[] = {
    {"StoredSettingsPass",
     nothingChosen,
     "",
     "",
     {{"DBTable", "Contacts"},
      {"PrimKey", "ContactGUID"},
      {"FirstName", "FirstName"},
      {"Number1", "TelPrivate"},
      {"Number2", "Mobile"},
      {"Number3", ""}}},
    {"AnotherTableChosen",
     [](frmDataConnection& d) {
         chooseTable(d, "Addresses");
         pick(d.cmbPrimKey, "AddressID");
         pick(d.cmbLastName, "Surname");
         pick(d.cmbNumber[0], "Phone");
     },
     "",
     "",
     {{"DBTable", "Addresses"},
      {"PrimKey", "AddressID"},
      {"FirstName", ""},
      {"LastName", "Surname"},
      {"ExtraField", ""},
      {"Number1", "Phone"},
      {"Number2", ""}}},
    {"NoPrimaryKey", [](frmDataConnection& d) { pick(d.cmbPrimKey, ""); }, "Please select the primary key of the table",
     ""},
    {"NoNameColumn",
     [](frmDataConnection& d) {
         pick(d.cmbFirstName, "");
         pick(d.cmbLastName, "");
     },
     "Please select at least a firstname or lastname", ""},
    {"ALastNameWithoutFirstNamePasses",
     [](frmDataConnection& d) { pick(d.cmbFirstName, ""); },
     "",
     "",
     {{"DBTable", "Contacts"}, {"FirstName", ""}, {"LastName", "LastName"}}},
    {"NoNumberColumn", noNumbers, "Please select at least one field for a number", ""},
    {"OnlyTheFifthNumberPasses",
     [](frmDataConnection& d) {
         noNumbers(d);
         pick(d.cmbNumber[4], "VoIP");
     },
     "",
     "",
     {{"DBTable", "Contacts"}, {"Number1", ""}, {"Number2", ""}, {"Number5", "VoIP"}}},
    // The call history's own database chosen by mistake: its table is listed, every column on "(none)".
    {"TheCallHistoryChosenByMistake", nothingChosen, "Please select the primary key of the table",
     "DROP TABLE Contacts;DROP TABLE Addresses;CREATE TABLE Calls (CallID INTEGER, CallerID TEXT, CallStart TEXT)"},
    {"ADatabaseWithoutTables", nothingChosen,
     "The contact database holds no table: choose the contact database's file with Build.",
     "DROP TABLE Contacts;DROP TABLE Addresses"},
};

INSTANTIATE_TEST_SUITE_P(Ok, DataConnectionSave, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataConnectionDialogTest, TestCountsTheContacts)
{
    addContact("c1", "Erika", "Muster", "ACME", "030 1");
    addContact("c2", "Max", "Muster", "", "030 2");
    auto dialog = open();
    dialog->btnTest->click();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes()[0].trimmed(), "Found 2 contacts") << boxes()[0].toStdString();
}

// A name gone from the database since the lists were filled (another program rebuilt the table) is named in words
// when Test meets it, and OK refuses it in the same words: the dialog stays open and nothing is stored.
TEST_F(DataConnectionDialogTest, TestAndOkNameATableOrColumnGoneSinceTheListsWereFilled)
{
    struct Case
    {
        const char* statement;
        const char* said;
    };
    const Case cases[] = {
        {"ALTER TABLE Contacts DROP COLUMN Fax",
         "The table \"Contacts\" has no column \"Fax\" any more: choose the column again."},
        {"DROP TABLE Contacts", "The contact database has no table \"Contacts\" any more: choose the table again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        auto dialog = open();
        dialog->show();
        pick(dialog->cmbNumber[3], "Fax");
        dialog->txtCaptionExtrainfo->setText("Firma");
        addTable(c.statement);
        const qsizetype before = boxes().size();
        dialog->btnTest->click();
        ASSERT_EQ(boxes().size(), before + 1);
        EXPECT_EQ(boxes().last().trimmed(), c.said);
        EXPECT_EQ(lastIcon(), msgbox::vbExclamation);

        dialog->btnSave->click();
        ASSERT_EQ(boxes().size(), before + 2);
        EXPECT_EQ(boxes().last().trimmed(), c.said);
        EXPECT_EQ(lastIcon(), msgbox::vbExclamation);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(GetRegSetting("Data", "Number4", "x").toString(), "x");
        EXPECT_EQ(GetRegSetting("Data", "CaptionExtraInfo", "x").toString(), "x");
    }
}

// A column chosen for the table that has gone from it before the dialog opens is shown by its name, marked as gone,
// not as "(none)"; OK refuses it in words until another is chosen, and stores nothing meanwhile.
TEST_F(DataConnectionDialogTest, AChosenColumnGoneFromTheTableIsShownAsGoneAndOkRefusesIt)
{
    struct Case
    {
        const char* setting;
        const char* column;
    };
    const Case cases[] = {{"Number4", "Fax"}, {"Picture", "Picture"}, {"ExtraField", "Company"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        SaveRegSetting("Data", c.setting, c.column);
        addTable(QStringLiteral("ALTER TABLE Contacts DROP COLUMN %1").arg(c.column));
        auto dialog = open();
        dialog->show();
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("cmb") + c.setting);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->currentText(), QStringLiteral("%1 (no longer in the table)").arg(c.column));
        // Only the column that went is marked: the others are listed as they are.
        EXPECT_EQ(dialog->cmbPrimKey->currentText(), "ContactGUID");
        EXPECT_EQ(combo->findText(c.column), -1);
        const qsizetype before = boxes().size();
        dialog->btnSave->click();
        ASSERT_EQ(boxes().size(), before + 1);
        EXPECT_EQ(boxes().last().trimmed(),
                  QStringLiteral("The table \"Contacts\" has no column \"%1\" any more: choose the column again.")
                      .arg(c.column));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(GetRegSetting("Data", c.setting, "").toString(), c.column);
        // Another choice, "(none)" here, is taken.
        combo->setCurrentIndex(0);
        dialog->btnSave->click();
        EXPECT_EQ(boxes().size(), before + 1) << boxes().last().toStdString();
        EXPECT_EQ(GetRegSetting("Data", c.setting, "x").toString(), "");
    }
}

TEST_F(DataConnectionDialogTest, CancelAfterBuildingKeepsTheStoredStringAndClosesTheConnection)
{
    const QString other = home.dataDir() + "other.mdb";
    ASSERT_TRUE(QFile::copy(home.dataDir() + "contacts.mdb", other));
    const QString before = GetRegSetting("Data", "ConnectString", "").toString();
    QString offered;
    auto dialog = open([&](const QString& given) {
        offered = given;
        return jet(other);
    });
    dialog->btnConnectStringWizard->click();
    EXPECT_EQ(offered, before);
    // The field shows the file; the string in use names it.
    EXPECT_EQ(dialog->txtConnectString->text(), other);
    EXPECT_EQ(dialog->connectString(), jet(other));
    EXPECT_TRUE(host.contactConn->isOpen());
    EXPECT_EQ(host.contactConn->connectionString(), jet(other));
    EXPECT_TRUE(dialog->cmbDBTable->isEnabled());
    dialog->btnCancel->click();
    EXPECT_FALSE(host.contactConn->isOpen());
    EXPECT_EQ(GetRegSetting("Data", "ConnectString", "").toString(), before);
}

// A newcomer types the database file's path where the connection goes: it stands for that file, the lists show its
// tables, and OK stores a string naming it.
TEST_F(DataConnectionDialogTest, APathTypedInTheFieldIsTheFileItNames)
{
    const QString other = home.dataDir() + "other.mdb";
    ASSERT_TRUE(QFile::copy(home.dataDir() + "contacts.mdb", other));
    {
        auto conn = db::Connection::create();
        conn->open(jet(other));
        conn->executeCommand("ALTER TABLE Contacts RENAME TO People");
        conn->close();
    }
    auto dialog = open();
    EXPECT_EQ(dialog->txtConnectString->text(), home.dataDir() + "contacts.mdb");
    dialog->txtConnectString->selectAll();
    QTest::keyClicks(dialog->txtConnectString, other);
    QTest::keyClick(dialog->txtConnectString, Qt::Key_Return);
    EXPECT_EQ(dialog->connectString(), db::ConnectionString::forFile(other));
    EXPECT_EQ(entries(dialog->cmbDBTable), QStringList({"People"}));
    EXPECT_EQ(dialog->cmbPrimKey->currentText(), "ContactGUID");
    dialog->btnSave->click();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    EXPECT_EQ(GetRegSetting("Data", "ConnectString", "").toString(), db::ConnectionString::forFile(other));
    EXPECT_EQ(GetRegSetting("Data", "DBTable", "").toString(), "People");
}

TEST_F(DataConnectionDialogTest, ABuiltStringThatDoesNotOpenIsReportedWithoutItsPassword)
{
    auto dialog = open([&](const QString&) {
        return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.dataDir() + "missing.mdb;Password=hunter2";
    });
    dialog->btnConnectStringWizard->click();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_FALSE(boxes()[0].contains("hunter2")) << boxes()[0].toStdString();
    EXPECT_FALSE(dialog->cmbDBTable->isEnabled());
    EXPECT_FALSE(dialog->cmbPrimKey->isEnabled());
}

// A connection to a file the contact database cannot be: wherever the dialog opens it (its opening, Build, Test,
// OK), the box names the file and the setting, says what is wrong and what to do, without the engine's number or
// advice to reinstall; OK keeps nothing of it.
struct UnusableCase
{
    const char* name;
    const char* file;   // below the data folder
    const char* makeAs; // "": not made; "text": a text file; "folder": a folder
    const char* reason;
};

class UnusableDatabase : public DataConnectionDialogTest, public ::testing::WithParamInterface<UnusableCase>
{
protected:
    QString made()
    {
        const UnusableCase& c = GetParam();
        const QString path = home.dataDir() + c.file;
        if (QString(c.makeAs) == "text") {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < 200; ++i)
                f.write("Miller, Ann; 030 1234567\n");
        } else if (QString(c.makeAs) == "folder") {
            EXPECT_TRUE(QDir().mkpath(path));
        }
        return path;
    }
    // In the dialog the user is told to use Build there; after OK, also that nothing was stored.
    QString said(const QString& path, bool atOk = false) const
    {
        return "The contact database \"" + path + "\" cannot be used: " + GetParam().reason +
               (atOk ? " Nothing was stored: choose the contact database's file with Build, then OK."
                     : " Choose the contact database's file with Build.");
    }
};

TEST_P(UnusableDatabase, IsNamedWithItsSettingEverywhereTheDialogOpensIt)
{
    const QString path = made();
    const QString bad = jet(path);
    const QString good = GetRegSetting("Data", "ConnectString", "").toString();
    const auto lastBox = [&](qsizetype before) {
        EXPECT_EQ(boxes().size(), before + 1);
        EXPECT_EQ(lastIcon(), msgbox::vbExclamation);
        return boxes().isEmpty() ? QString() : boxes().last().trimmed();
    };

    SaveRegSetting("Data", "ConnectString", bad);
    {
        auto dialog = open();
        EXPECT_EQ(lastBox(0), said(path)) << "at the opening";
        EXPECT_FALSE(dialog->cmbDBTable->isEnabled());
    }
    SaveRegSetting("Data", "ConnectString", good);
    {
        auto dialog = open([&](const QString&) { return bad; });
        qsizetype before = boxes().size();
        dialog->btnConnectStringWizard->click();
        EXPECT_EQ(lastBox(before), said(path)) << "at Build";

        before = boxes().size();
        dialog->btnTest->click();
        EXPECT_EQ(lastBox(before), said(path)) << "at Test";

        before = boxes().size();
        dialog->btnSave->click();
        EXPECT_EQ(lastBox(before), said(path, true)) << "at OK";
        EXPECT_NE(dialog->result(), QDialog::Accepted);
    }
    EXPECT_EQ(GetRegSetting("Data", "ConnectString", "").toString(), good);
    for (const QString& box : boxes()) {
        EXPECT_FALSE(box.contains('#')) << box.toStdString();
        EXPECT_FALSE(box.contains("reinstalling")) << box.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableDatabase,
    ::testing::Values(UnusableCase{"Missing", "gone.mdb", "", "the file does not exist."},
                      UnusableCase{"NotADatabase", "phonelist.txt", "text", "the file is not a database."},
                      UnusableCase{"AFolder", "contacts", "folder", "this is a folder, not a database file."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
