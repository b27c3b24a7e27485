#include "common/Settings.h"
#include "contactmanager/import/AddressBookSource.h"
#include "contactmanager/import/OutlookFolderSource.h"
#include "contactmanager/import/SkypeFriendsSource.h"
#include "contactmanager/tests/import/ImportFixture.h"
#include "platform/outlook/Application.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/skype/Skype.h"
#include "platform/wab/Wab.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QUuid>
#include <gtest/gtest.h>

using namespace contactimport;

namespace {

QString dataFile(const QString& name)
{
    return QStringLiteral(CALINDO_IMPORT_TEST_DATA "/") + name;
}

QString newGuid()
{
    return QUuid::createUuid().toString().toUpper();
}

ImportOptions options(bool update, bool deleteFirst, MatchRule rule)
{
    ImportOptions o;
    o.updateExisting = update;
    o.deleteFirst = deleteFirst;
    o.rule = rule;
    return o;
}

// ---- Skype friends ----

class SkypeImport : public ImportFixture
{
protected:
    SkypeImport()
    {
        friends = home.file("friends.json");
        QFile::copy(dataFile("friends.json"), friends);
        registry::setValue(registry::HKEY_CURRENT_USER, "SOFTWARE\\skype\\phone", "SkypePath", registry::REG_SZ,
                           friends.toUtf8() + '\0');
        client.Attach(5, true);
    }

    ImportResult import(bool update, bool deleteFirst = false)
    {
        SkypeFriendsSource source(client);
        return runImport(source, options(update, deleteFirst, MatchRule::Key));
    }

    QString friends;
    skype::Skype client;
};

TEST_F(SkypeImport, FriendsBecomeRowsKeyedByTheirNameAndAFriendWithoutOneFailsAlone)
{
    const ImportResult result = import(true);
    EXPECT_EQ(result.saved, 3);
    EXPECT_EQ(result.errors, 1);
    EXPECT_EQ(rows({"ContactGUID", "FirstName", "LastName", "Company", "TelPrivate", "TelCompany", "Mobile", "Fax"}),
              QStringList({"ann.ng||Ann Ng|Singapore|+65 6123 4567|+65 6765 4321|+65 9123 4567|ann.ng",
                           "carla||Carla O'Hara|||||carla", "bo_li||bo_li|China|||+86 139 0000|bo_li"}));
    EXPECT_TRUE(logLines().contains("Error occurred importing:  20 The friend has no Skype name."));
}

TEST_F(SkypeImport, ASecondRunUpdatesTheSameRowsOnlyWhenAskedTo)
{
    import(true);
    addRow({{"ContactGUID", QUuid::createUuid().toString()}, {"LastName", "bo_li"}});
    conn->executeCommand("UPDATE Contacts SET Company = 'changed', VoIP = 'kept'");
    EXPECT_EQ(import(false).saved, 0);
    EXPECT_EQ(rowCount(), 4);
    EXPECT_EQ(import(true).saved, 3);
    EXPECT_EQ(rowCount(), 4);
    EXPECT_EQ(rows({"ContactGUID", "Company", "VoIP"}).filter("ann.ng"), QStringList({"ann.ng|Singapore|kept"}));
}

TEST_F(SkypeImport, AnEmptyFriendListSavesNothing)
{
    QFile f(friends);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[]");
    f.close();
    const ImportResult result = import(true);
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.saved, 0);
}

TEST_F(SkypeImport, AFriendListGoneBeforeTheRunLeavesEveryRow)
{
    addRow({{"ContactGUID", "{1}"}, {"LastName", "Kept"}});
    QFile::remove(friends);
    const ImportResult result = import(true, true);
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.error.description.contains(friends));
    EXPECT_EQ(rows({"LastName"}), QStringList({"Kept"}));
}

// ---- Address book ----

class AddressBookImport : public ImportFixture
{
protected:
    ~AddressBookImport() override
    {
        if (handle)
            wab::kWabClose(handle);
    }

    void book(const QByteArray& text)
    {
        QFile f(wab::bookPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        ASSERT_EQ(wab::kWabOpen(handle), -1);
    }

    ImportResult import(MatchRule rule, bool update = true, bool deleteFirst = false)
    {
        AddressBookSource source(handle, newGuid);
        return runImport(source, options(update, deleteFirst, rule));
    }

    wab::Handle handle = 0;
};

const QByteArray kBook = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mary O'Brien\r\nN:O'Brien;Mary;;;\r\n"
                         "ADR;TYPE=HOME:;;1 Quay St;Galway;;;IE\r\nTEL;TYPE=PREF:+353 91 1\r\n"
                         "TEL;TYPE=HOME:+353 91 2\r\nTEL;TYPE=WORK:+353 91 3\r\nTEL;TYPE=CELL:+353 87 4\r\n"
                         "TEL;TYPE=FAX,WORK:+353 91 5\r\nEND:VCARD\r\n"
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Reception\r\nTEL;TYPE=PREF:+353 1 9\r\nEND:VCARD\r\n"
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Joe Kelly\r\nN:Kelly;Joe;;;\r\nEND:VCARD\r\n";

TEST_F(AddressBookImport, EntriesFillTheirColumnsWithANewKeyEach)
{
    book(kBook);
    const ImportResult result = import(MatchRule::FirstAndLastName);
    EXPECT_EQ(result.saved, 3);
    // The numbers by meaning, as the folder import places them; the home number, second to the preferred
    // one, takes the column left free.
    EXPECT_EQ(rows({"FirstName", "LastName", "Company", "TelPrivate", "TelCompany", "Mobile", "Fax", "VoIP"}),
              QStringList({"Joe|Kelly||||||", "Mary|O'Brien|Galway|+353 91 1|+353 91 3|+353 87 4|+353 91 5|+353 91 2",
                           "|Reception||+353 1 9||||"}));
    for (const QString& key : rows({"ContactGUID"}))
        EXPECT_FALSE(QUuid::fromString(key).isNull()) << key.toStdString();
}

struct BookRuleCase
{
    const char* name;
    MatchRule rule;
    QVariantMap stored;
    QStringList rowsAfter; // FirstName|LastName|TelPrivate
};

class BookRules : public AddressBookImport, public ::testing::WithParamInterface<BookRuleCase>
{
};

TEST_P(BookRules, MatchTheStoredRowOfTheirValues)
{
    addRow(GetParam().stored);
    book(kBook);
    EXPECT_EQ(import(GetParam().rule, false).errors, 0);
    EXPECT_EQ(rows({"FirstName", "LastName", "TelPrivate"}), GetParam().rowsAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BookRules,
    ::testing::Values(
        // Both boxes unticked: a matched entry is left alone, so the stored row stays as it was.
        // A card without N is named from FN, so it no longer matches a row of empty names.
        BookRuleCase{"ACardWithoutNIsNamedFromFN",
                     MatchRule::FirstAndLastName,
                     {{"ContactGUID", "{s}"}, {"FirstName", ""}, {"LastName", ""}, {"TelPrivate", "stored"}},
                     {"||stored", "Joe|Kelly|", "Mary|O'Brien|+353 91 1", "|Reception|+353 1 9"}},
        BookRuleCase{"ApostropheMatchesTheStoredName",
                     MatchRule::LastName,
                     {{"ContactGUID", "{s}"}, {"FirstName", "M."}, {"LastName", "O'Brien"}},
                     {"Joe|Kelly|", "M.|O'Brien|<null>", "|Reception|+353 1 9"}},
        BookRuleCase{"EmptyNumberMatchesNoRowWithANumber",
                     MatchRule::Number,
                     {{"ContactGUID", "{s}"}, {"FirstName", "Any"}, {"LastName", "One"}, {"TelPrivate", "+353 1 9"}},
                     {"Joe|Kelly|", "Mary|O'Brien|+353 91 1", "Any|One|+353 1 9"}}),
    [](const ::testing::TestParamInfo<BookRuleCase>& info) { return std::string(info.param.name); });

// RFC 2426's examples have FN and no N: both imports take the names from FN, so the two cards do not
// merge into one nameless row.
TEST_F(AddressBookImport, CardsWithoutNAreNamedFromFNAsTheFolderImportNamesThem)
{
    QFile examples(dataFile("exports/rfc2426.vcf"));
    ASSERT_TRUE(examples.open(QIODevice::ReadOnly));
    book(examples.readAll());
    const ImportResult result = import(MatchRule::FirstAndLastName);
    EXPECT_EQ(result.saved, 2);
    EXPECT_EQ(rows({"FirstName", "LastName"}), QStringList({"Frank|Dawson", "Tim|Howes"}));
}

TEST_F(AddressBookImport, AnEmptyExtraFieldSettingLeavesOnlyTheCityOut)
{
    basCalindo::SaveRegSetting("Data", "ExtraField", "");
    book(kBook);
    EXPECT_EQ(import(MatchRule::FirstAndLastName).saved, 3);
    EXPECT_EQ(rows({"LastName", "Company", "TelPrivate"}).filter("O'Brien"), QStringList({"O'Brien|<null>|+353 91 1"}));
}

TEST_F(AddressBookImport, BadCardsFailAloneAndTheRestIsReadable)
{
    QFile bad(dataFile("addressbook-bad.vcf"));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    book(bad.readAll() + "\r\n");
    const ImportResult result = import(MatchRule::FirstAndLastName);
    EXPECT_EQ(result.saved, 3);
    EXPECT_EQ(result.errors, 2);
    const QStringList names = rows({"FirstName", "LastName"});
    EXPECT_TRUE(names.contains(QString::fromUtf8("Jürgen|Müller")));
    EXPECT_TRUE(names.contains(QString::fromUtf8("Bo|Åse")));
    EXPECT_EQ(names.filter("Ben|Bad").size(), 1);
    EXPECT_TRUE(rows({"Picture"}).filter("<null>").size() == 3);
}

// A name longer than its column is cut to it, and a second import finds the row it wrote by that name.
TEST_F(AddressBookImport, AHugeNameIsCutToItsColumnAndTheNextImportUpdatesItsRow)
{
    book("BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + QByteArray(1024 * 1024, 'x') +
         ";Ann;;;\r\nTEL;TYPE=PREF:1\r\n"
         "END:VCARD\r\n");
    EXPECT_EQ(import(MatchRule::FirstAndLastName).added, 1);
    const ImportResult again = import(MatchRule::FirstAndLastName);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.updated, 1);
    EXPECT_EQ(rows({"FirstName", "LastName", "TelPrivate"}), QStringList({"Ann|" + QString(100, 'x') + "|1"}));
}

TEST_F(AddressBookImport, ABookRemovedAfterOpeningLeavesEveryRow)
{
    addRow({{"ContactGUID", "{1}"}, {"LastName", "Kept"}});
    book(kBook);
    QFile::remove(wab::bookPath());
    const ImportResult result = import(MatchRule::FirstAndLastName, true, true);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(rows({"LastName"}), QStringList({"Kept"}));
}

// ---- Outlook folders ----

class OutlookImport : public ImportFixture
{
protected:
    OutlookImport()
    {
        root = home.path() + "/pim";
        QDirIterator it(dataFile("vdir"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = root + from.mid(dataFile("vdir").size());
            QDir().mkpath(QFileInfo(to).absolutePath());
            QFile::copy(from, to);
        }
    }

    ImportResult import(const QString& folder, bool photos, MatchRule rule = MatchRule::FirstAndLastName,
                        bool deleteFirst = false)
    {
        OutlookFolderSource source(outlook::Application::open(root), folder, photos, newGuid);
        return runImport(source, options(true, deleteFirst, rule));
    }

    void writeCard(const QString& relative, const QByteArray& text)
    {
        QFile f(root + "/" + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QString root;
};

TEST_F(OutlookImport, TheFolderAndItsDirectSubfoldersAreImportedAndBadItemsFailAlone)
{
    const ImportResult result = import("contacts", true);
    // alpha, bare-path, file-uri; friends/latin1, friends/qp; work/bad-utf8; bomb and not-image without
    // their photos. Failed: garbage, truncated. Passed over: the group and the journal. Not read:
    // friends/deeper.
    EXPECT_EQ(result.saved, 8);
    EXPECT_EQ(result.errors, 2);
    const QStringList names = rows({"LastName"});
    EXPECT_FALSE(names.contains("Deep"));
    EXPECT_FALSE(names.contains("Choir"));
    EXPECT_TRUE(names.contains(QString::fromUtf8("Müller")));
    EXPECT_TRUE(names.contains(QString::fromUtf8("Åse")));
    // A photo given by address is never followed: those rows have no picture.
    EXPECT_TRUE(value("Uri", "Picture").isNull());
    EXPECT_TRUE(value("Path", "Picture").isNull());
    // A photo no reader takes (not a picture, or one too large to decode) leaves its contact without one.
    EXPECT_TRUE(value("Bomb", "Picture").isNull());
    EXPECT_TRUE(value("Noimage", "Picture").isNull());
    EXPECT_EQ(value("Noimage", "FirstName").toString(), "Nina");
    EXPECT_EQ(logLines().filter("The contact photo of Nina Noimage  cannot be read").size(), 1);
    EXPECT_EQ(logLines().filter("Error occurred importing: ").size(), 2);

    // A card is named by its formatted name, in the order its owner writes it.
    writeCard("contacts/work/wang.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:w\r\nN:王;小明;;;\r\nFN:王小明\r\n"
                                        "ORG:Acme\r\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\nEND:VCARD\r\n");
    import("contacts/work", true);
    EXPECT_EQ(logLines().filter(QString::fromUtf8("The contact photo of 王小明 Acme cannot be read")).size(), 1);
}

TEST_F(OutlookImport, FieldsMapWithNumber1FromThePrimaryOrElseTheHomeNumber)
{
    writeCard("contacts/homeonly.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:h\r\nN:Home;Hal;;;\r\n"
                                       "TEL;TYPE=HOME:+49 40 7\r\nEND:VCARD\r\n");
    import("contacts", false);
    EXPECT_EQ(rows({"FirstName", "LastName", "Company", "TelPrivate", "TelCompany", "Mobile", "Fax"})
                  .filter(QRegularExpression("^(Ann|Hal)\\|")),
              QStringList({"Ann|Alpha|Acme|+49 30 100|+49 30 300|+49 170 400|+49 30 500", "Hal|Home||+49 40 7|||"}));
}

// Ann Alpha writes her preferred number +49 30 100 into Number1; her home number is +49 30 200.
TEST_F(OutlookImport, TheNumberRuleComparesTheNumberACardWritesIntoNumber1WithNumber1)
{
    basCalindo::SaveRegSetting("Options", "CountryCode", "49");
    // A longer number that holds the card's number (+49 30 100) is another number, however it comes first.
    addRow({{"ContactGUID", "{3}"}, {"LastName", "Stored3"}, {"TelPrivate", "+49 30 1001"}});
    // The card's home number in Number1 of a row is not the number the card writes there.
    addRow({{"ContactGUID", "{4}"}, {"LastName", "Stored4"}, {"TelPrivate", "+49 30 200"}});
    addRow({{"ContactGUID", "{1}"}, {"LastName", "Stored1"}, {"TelPrivate", "030 / 100"}});
    // A number that stands only in another column of a row: Bo Åse's home number +46 8 1.
    addRow({{"ContactGUID", "{2}"}, {"LastName", "Stored2"}, {"TelCompany", "+46 8 1"}});
    import("contacts", false, MatchRule::Number);
    EXPECT_EQ(value("Alpha", "ContactGUID").toString(), "{1}");
    EXPECT_TRUE(value("Stored1", "ContactGUID").isNull());
    EXPECT_EQ(value("Stored3", "ContactGUID").toString(), "{3}");
    EXPECT_EQ(value("Stored4", "ContactGUID").toString(), "{4}");
    EXPECT_EQ(value("Stored2", "ContactGUID").toString(), "{2}");
    EXPECT_NE(value(QString::fromUtf8("Åse"), "ContactGUID").toString(), "{2}");
}

// An empty file holds no card: nothing is read from it and nothing fails; the log says so.
TEST_F(OutlookImport, AnEmptyFileIsNoCard)
{
    writeCard("contacts/work/empty.vcf", "");
    writeCard("contacts/work/blank.vcf", "\xEF\xBB\xBF\r\n\r\n");
    const ImportResult result = import("contacts/work", false);
    EXPECT_EQ(result.read(), 1); // bad-utf8.vcf
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(result.errors, 0);
    EXPECT_EQ(logLines().filter("is empty; it holds no card"),
              QStringList({root + "/contacts/work/blank.vcf is empty; it holds no card",
                           root + "/contacts/work/empty.vcf is empty; it holds no card"}));
}

// An export is read a card at a time, so its size is no bound (a phone's export with photos passes 8 MiB); only a
// card too large to keep fails, alone, and a fault in the file fails the rest of it, never the cards before it.
TEST_F(OutlookImport, AnExportLargerThanAnyCardIsReadCardByCard)
{
    const auto card = [](const QString& last, qsizetype noteBytes) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + last.toUtf8() + ";Pia;;;\r\nTEL;TYPE=HOME:+49 30 " +
               QByteArray::number(qHash(last) % 100000) + "\r\nNOTE:" + QByteArray(noteBytes, 'n') +
               "\r\nEND:VCARD\r\n";
    };
    const qsizetype third = outlook::kMaxComponentSize / 3;
    const struct
    {
        const char* name;
        QByteArray text;
        QStringList saved;
        int errors;
        const char* logged;
    } cases[] = {
        {"four cards of a third of the bound each",
         card("One", third) + card("Two", third) + card("Three", third) + card("Four", third),
         {"Four", "One", "Three", "Two"},
         0,
         nullptr},
        {"a card beyond the bound between two",
         card("Before", third) + card("Huge", outlook::kMaxComponentSize) + card("After", third),
         {"After", "Before"},
         1,
         "The card \"Pia Huge\" on line 7 of "},
        {"a line that is no content line after three cards",
         card("First", third) + card("Second", third) + card("Third", third) +
             "BEGIN:VCARD\r\nno content line\r\nEND:VCARD\r\n" + card("Lost", 10),
         {"First", "Second", "Third"},
         1,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root + "/contacts/big").removeRecursively();
        QDir().mkpath(root + "/contacts/big");
        conn->executeCommand("DELETE FROM Contacts", {});
        writeCard("contacts/big/export.vcf", c.text);
        ASSERT_GT(QFileInfo(root + "/contacts/big/export.vcf").size(), 8 * 1024 * 1024);
        const ImportResult result = import("contacts/big", false);
        EXPECT_EQ(rows({"LastName"}), c.saved);
        EXPECT_EQ(result.errors, c.errors);
        if (c.logged) {
            EXPECT_EQ(logLines().filter(c.logged).size(), 1);
        }
    }
}

TEST_F(OutlookImport, PhotosAreStoredAsBitmapsOfTheCanvasOnlyWithPhotosOn)
{
    QImage photo(120, 150, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG");
    writeCard("contacts/work/photo.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:p\r\nN:Photo;Pia;;;\r\n"
                                         "PHOTO;ENCODING=b;TYPE=JPEG:" +
                                             jpeg.toBase64() + "\r\nEND:VCARD\r\n");
    import("contacts/work", false);
    EXPECT_TRUE(value("Photo", "Picture").isNull());
    import("contacts/work", true);
    const QByteArray stored = value("Photo", "Picture").toByteArray();
    ASSERT_TRUE(stored.startsWith("BM"));
    const QImage image = QImage::fromData(stored, "BMP");
    EXPECT_EQ(image.size(), QSize(204, 252));
    EXPECT_EQ(rowCount(), 2);
    // No file of the photo step is left behind.
    EXPECT_TRUE(QDir(paths::privateTempDir()).entryList(QDir::Files).isEmpty());
}

// Files as Android, iPhone, the Mac Address Book, Outlook, Google, Windows tools and the RFC examples write them:
// several cards a file, most without UID, a pager before the home number, MAIN, a bare BASE64 photo, no N, tel: URIs, a
// byte order mark, UTF-16 in either byte order. Every number of every card is kept: by meaning where its type
// has a column, else in the first column still free.
TEST_F(OutlookImport, CardsAsRealProgramsExportThemAreEachAContactWithEveryNumber)
{
    QDir().mkpath(root + "/exports");
    for (const QString& name : QDir(dataFile("exports")).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(dataFile("exports/") + name, root + "/exports/" + name));
    const ImportResult result = import("exports", true);
    EXPECT_EQ(result.errors, 0);
    EXPECT_EQ(result.added, 15);
    EXPECT_EQ(
        rows({"FirstName", "LastName", "Company", "TelPrivate", "TelCompany", "Mobile", "Fax", "VoIP"}),
        QStringList(
            {"Anna|Berg|Berg AB|+46 8 555 0201|+46 8 555 0200|||",
             "Frank|Dawson|Lotus Development Corporation||+1-919-676-9515||+1-919-676-9564|",
             QString::fromUtf8("Jan|Dvořák|||+420 2 5555 3434|||"),
             "Greta|Gruber|Contoso|+43 1 555 0199|+43 1 555 0100|+43 664 555 0111|+43 1 555 0101|+43 676 555 0122",
             "Leila|Haddad|Haddad Trading|+961 1 555 010|+961 1 555 020|+961 3 555 030|+961 1 555 040|"
             "+961 3 555 050",
             "Tim|Howes|Netscape Communications Corp.||+1-415-937-3419||+1-415-528-4164|",
             QString::fromUtf8("Zofia|Kowalska|Łódź Tram Works|+48 22 555 0147||+48 601 555 123||"),
             "Erik|Lindqvist||+46 8 555 0123|+46 70 555 0190|+46 70 555 0177|+46 73 555 0166|+46 8 555 0100",
             QString::fromUtf8("Thảo|Nguyễn||||+84 90 555 0134||"),
             "Petra|Novak||+420 2 5555 1212|+420 2 5555 9999|+420 601 555 111||",
             "Ngozi|Okafor|Okafor & Sons|+234 1 555 0142|||+234 1 555 0143|",
             "Simon|Perreault|Viagenie||+1-418-656-9254|+1-418-262-6501||",
             "Gail|Sample|Sample Works|(312) 555-0103|(312) 555-0104|(312) 555-0101|(312) 555-0106|(312) 555-0102",
             QString::fromUtf8("Ingrid|Ødegård||+47 22 55 01 23||+47 912 55 012||"),
             QString::fromUtf8("Emre|Şahin|||+90 212 555 0190|||")}));
    // The Mac Address Book's "PHOTO;BASE64:" is a photo.
    EXPECT_TRUE(value("Okafor", "Picture").toByteArray().startsWith("BM"));
    EXPECT_TRUE(value("Haddad", "Picture").toByteArray().startsWith("BM"));
}

TEST_F(OutlookImport, AFolderRemovedBeforeTheRunLeavesEveryRow)
{
    addRow({{"ContactGUID", "{1}"}, {"LastName", "Kept"}});
    QDir(root + "/contacts/work").removeRecursively();
    const ImportResult result = import("contacts/work", true, MatchRule::FirstAndLastName, true);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(rows({"LastName"}), QStringList({"Kept"}));
}

// ---- Both vCard imports ----

// Imports through the folder import or the vCard file's, as folder() says.
class CardImportFixture : public ImportFixture
{
protected:
    CardImportFixture() { QDir().mkpath(home.path() + "/pim/contacts"); }
    ~CardImportFixture() override
    {
        if (handle)
            wab::kWabClose(handle);
    }

    // Imports the file alone, by default into an emptied table.
    ImportResult importFile(const QByteArray& text,
                            ImportOptions how = options(true, true, MatchRule::FirstAndLastName))
    {
        QFile f(fileName());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        if (folder()) {
            OutlookFolderSource source(outlook::Application::open(home.path() + "/pim"), "contacts", true, newGuid);
            return runImport(source, how);
        }
        wab::kWabClose(handle);
        EXPECT_EQ(wab::kWabOpen(handle), -1);
        AddressBookSource source(handle, newGuid);
        return runImport(source, how);
    }

    // Where the file is read from.
    QString fileName() const { return folder() ? home.path() + "/pim/contacts/card.vcf" : wab::bookPath(); }
    // The folder import, else the vCard file's.
    virtual bool folder() const = 0;

    QByteArray exported(const QString& name)
    {
        QFile f(dataFile("exports/" + name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return f.readAll();
    }

    wab::Handle handle = 0;
};

// The folder import (true) and the address-book import (false) take the same from a card.
class CardImports : public CardImportFixture, public ::testing::WithParamInterface<bool>
{
protected:
    bool folder() const override { return GetParam(); }
};

TEST_P(CardImports, FiveTypedNumbersAndThePhotoAreAllKept)
{
    const ImportResult result = importFile(exported("five-numbers.vcf"));
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(rows({"LastName", "TelPrivate", "TelCompany", "Mobile", "Fax", "VoIP"}),
              QStringList({"Haddad|+961 1 555 010|+961 1 555 020|+961 3 555 030|+961 1 555 040|+961 3 555 050"}));
    const QImage picture = QImage::fromData(value("Haddad", "Picture").toByteArray(), "BMP");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(204, 252));
    EXPECT_TRUE(logLines().filter("telephone numbers").isEmpty());
}

TEST_P(CardImports, ASixthNumberIsLoggedWithTheCardsName)
{
    importFile("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Max Many\r\nN:Many;Max;;;\r\nTEL;TYPE=HOME:1\r\n"
               "TEL;TYPE=WORK:2\r\nTEL;TYPE=CELL:3\r\nTEL;TYPE=FAX:4\r\nTEL;TYPE=PAGER:5\r\nTEL:6\r\n"
               "END:VCARD\r\n");
    EXPECT_EQ(rows({"LastName", "TelPrivate", "TelCompany", "Mobile", "Fax", "VoIP"}), QStringList({"Many|1|2|3|4|5"}));
    EXPECT_EQ(logLines().filter("telephone numbers"),
              QStringList({"Max Many has more than five telephone numbers; 6 is not imported"}));
}

// A Google Contacts export of one card with eleven numbers, the home number neither first nor marked
// preferred: Number1 takes the home number, the columns their meanings, Number5 the first of the rest in the
// card's order, and each number left over has its line.
TEST_P(CardImports, AGoogleCardWithElevenNumbersKeepsItsHomeNumberInNumber1)
{
    const ImportResult result = importFile(exported("gmail-eleven-numbers.vcf"));
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(rows({"LastName", "TelPrivate", "TelCompany", "Mobile", "Fax", "VoIP"}),
              QStringList({"Sample|(312) 555-0103|(312) 555-0104|(312) 555-0101|(312) 555-0106|(312) 555-0102"}));
    QStringList notImported;
    for (const char* number : {"0105", "0107", "0108", "0109", "0110", "0111"})
        notImported << QStringLiteral("Gail Sample has more than five telephone numbers; (312) 555-%1 is not imported")
                           .arg(QLatin1String(number));
    EXPECT_EQ(logLines().filter("telephone numbers"), notImported);
}

struct ReimportCase
{
    const char* name;
    const char* first;  // the card's TEL lines at the first import
    const char* second; // and at the second
    QVariantMap stored; // a row there before the first import, if any
    QStringList rows;   // LastName|TelPrivate|TelCompany|Mobile after both
};

// "Match by number" finds the row a card wrote when the card is imported again, whichever of its numbers is
// its Number1; a number that stands only in another column of another row is no match.
class ReimportByNumber : public ImportFixture, public ::testing::WithParamInterface<std::tuple<bool, ReimportCase>>
{
protected:
    ReimportByNumber() { QDir().mkpath(home.path() + "/pim/contacts"); }
    ~ReimportByNumber() override
    {
        if (handle)
            wab::kWabClose(handle);
    }

    ImportResult importCard(const char* numbers)
    {
        const bool folder = std::get<0>(GetParam());
        QFile f(folder ? home.path() + "/pim/contacts/card.vcf" : wab::bookPath());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Example\r\nN:Example;Ann;;;\r\n") + numbers +
                "END:VCARD\r\n");
        f.close();
        const ImportOptions how = options(true, false, MatchRule::Number);
        if (folder) {
            OutlookFolderSource source(outlook::Application::open(home.path() + "/pim"), "contacts", false, newGuid);
            return runImport(source, how);
        }
        wab::kWabClose(handle);
        EXPECT_EQ(wab::kWabOpen(handle), -1);
        AddressBookSource source(handle, newGuid);
        return runImport(source, how);
    }

    wab::Handle handle = 0;
};

TEST_P(ReimportByNumber, TheSecondImportUpdatesTheRowTheFirstAdded)
{
    const ReimportCase& c = std::get<1>(GetParam());
    basCalindo::SaveRegSetting("Options", "CountryCode", "49");
    if (!c.stored.isEmpty())
        addRow(c.stored);
    EXPECT_EQ(importCard(c.first).added, 1);
    const ImportResult again = importCard(c.second);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.updated, 1);
    EXPECT_EQ(rows({"LastName", "TelPrivate", "TelCompany", "Mobile"}), c.rows);
}

const ReimportCase kReimports[] = {
    {"PreferredIsNotHome",
     "TEL;TYPE=PREF:+49 30 1111111\r\nTEL;TYPE=HOME:+49 30 2222222\r\n",
     "TEL;TYPE=PREF:+49 30 1111111\r\nTEL;TYPE=HOME:+49 30 2222222\r\n",
     {},
     {"Example|+49 30 1111111|+49 30 2222222|"}},
    {"NoHome",
     "TEL;TYPE=WORK:+49 40 3333333\r\nTEL;TYPE=PREF:+49 30 1111111\r\n",
     "TEL;TYPE=WORK:+49 40 3333333\r\nTEL;TYPE=PREF:+49 30 1111111\r\n",
     {},
     {"Example|+49 30 1111111|+49 40 3333333|"}},
    {"NoPreferred",
     "TEL;TYPE=WORK:+49 40 3333333\r\nTEL;TYPE=HOME:+49 30 2222222\r\n",
     "TEL;TYPE=WORK:+49 40 3333333\r\nTEL;TYPE=HOME:+49 30 2222222\r\n",
     {},
     {"Example|+49 30 2222222|+49 40 3333333|"}},
    {"OnlyMobileWrittenAnotherWay",
     "TEL;TYPE=CELL:0171 1234567\r\n",
     "TEL;TYPE=CELL:+49 171 1234567\r\n",
     {},
     {"Example|||+49 171 1234567"}},
    {"HomeWrittenAnotherWay",
     "TEL;TYPE=HOME:0171 1234567\r\n",
     "TEL;TYPE=HOME:+49 171 1234567\r\n",
     {},
     {"Example|+49 171 1234567||"}},
    {"NumberOnlyInAnotherColumnOfAnotherRow",
     "TEL;TYPE=HOME:+49 30 2222222\r\n",
     "TEL;TYPE=HOME:030 2222222\r\n",
     {{"ContactGUID", "{other}"}, {"LastName", "Other"}, {"TelCompany", "+49 30 2222222"}},
     {"Example|030 2222222||", "Other|<null>|+49 30 2222222|<null>"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReimportByNumber,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kReimports)), [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Folder" : "AddressBook") +
                                    std::get<1>(info.param).name;
                         });

// A card's inline photo of one colour, as PNG.
QByteArray photoLine(Qt::GlobalColor colour)
{
    QImage photo(40, 50, QImage::Format_RGB32);
    photo.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    return "PHOTO;ENCODING=b;TYPE=PNG:" + png.toBase64() + "\r\n";
}

QByteArray card(const char* last, const QByteArray& lines)
{
    return QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Al ") + last + "\r\nN:" + last + ";Al;;;\r\n" + lines +
           "END:VCARD\r\n";
}

const QByteArray kFiveNumbers = "TEL;TYPE=HOME:030 1000001\r\nTEL;TYPE=WORK:030 1000002\r\nTEL;TYPE=CELL:0171 "
                                "1000003\r\nTEL;TYPE=FAX:030 1000004\r\nTEL;TYPE=PAGER:030 1000005\r\n";

struct StaleCase
{
    const char* name;
    QList<QByteArray> runs; // the file at each import, one after the other
    QStringList rows;       // LastName|Number1|...|Number5|the picture's colour ("none" without one)
};

// Imported again, a card leaves no number it no longer holds in its row, Number5 included, and its contact keeps
// the picture it has unless the card brings another; several cards of one name in one import keep the photo
// the last one brought.
class ReimportLeavesNothingStale : public CardImportFixture,
                                   public ::testing::WithParamInterface<std::tuple<bool, StaleCase>>
{
protected:
    bool folder() const override { return std::get<0>(GetParam()); }

    // The colour at the middle of the stored picture.
    QString pictureOf(const QString& lastName)
    {
        const QVariant stored = value(lastName, "Picture");
        if (stored.isNull())
            return "none";
        const QImage image = QImage::fromData(stored.toByteArray(), "BMP");
        if (image.isNull())
            return "no picture";
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
        for (const auto& [colour, name] : {std::pair{Qt::red, "red"}, std::pair{Qt::blue, "blue"}})
            if (middle == QColor(colour))
                return name;
        return middle.name();
    }
};

TEST_P(ReimportLeavesNothingStale, AfterEveryImport)
{
    const StaleCase& c = std::get<1>(GetParam());
    for (const QByteArray& run : c.runs)
        EXPECT_EQ(importFile(run, options(true, false, MatchRule::FirstAndLastName)).errors, 0);
    QStringList got;
    for (const QString& row : rows({"LastName", "TelPrivate", "TelCompany", "Mobile", "Fax", "VoIP"}))
        got << row + "|" + pictureOf(row.section('|', 0, 0));
    EXPECT_EQ(got, c.rows);
}

const StaleCase kStale[] = {
    {"FewerNumbersClearEveryColumnTheCardNoLongerFills",
     {card("Five", kFiveNumbers), card("Five", "TEL;TYPE=HOME:030 1000001\r\n")},
     {"Five|030 1000001|||||none"}},
    {"APagerNumberDroppedIsGoneFromNumber5",
     {card("Five", "TEL;TYPE=HOME:030 1000001\r\nTEL;TYPE=PAGER:030 1000005\r\n"),
      card("Five", "TEL;TYPE=HOME:030 1000001\r\n") + card("New", "TEL;TYPE=HOME:030 1000005\r\n")},
     {"Five|030 1000001|||||none", "New|030 1000005|||||none"}},
    {"NoNumberLeftClearsThemAll", {card("Five", kFiveNumbers), card("Five", "")}, {"Five||||||none"}},
    {"ANumberMovedToAnotherMeaningLeavesItsOldColumn",
     {card("Five", kFiveNumbers), card("Five", "TEL;TYPE=PAGER:030 1000002\r\n")},
     {"Five|030 1000002|||||none"}},
    {"APhotoStaysWhenTheCardBringsNone",
     {card("Pic", photoLine(Qt::red)), card("Pic", "TEL;TYPE=HOME:030 1000001\r\n")},
     {"Pic|030 1000001|||||red"}},
    {"APhotoNoReaderTakesLeavesTheStoredOne",
     {card("Pic", photoLine(Qt::red)), card("Pic", "PHOTO;ENCODING=b;TYPE=PNG:bm90IGEgcGljdHVyZQ==\r\n")},
     {"Pic||||||red"}},
    {"ACardsOwnPhotoReplacesTheStoredOne",
     {card("Pic", photoLine(Qt::red)), card("Pic", photoLine(Qt::blue))},
     {"Pic||||||blue"}},
    {"CardsOfOneNameInOneImportKeepTheFirstPhoto",
     {card("Pic", photoLine(Qt::red)) + card("Pic", "TEL;TYPE=HOME:030 1000001\r\n")},
     {"Pic|030 1000001|||||red"}},
    {"CardsOfOneNameInOneImportKeepTheLastPhotoBrought",
     {card("Pic", photoLine(Qt::red)) + card("Pic", photoLine(Qt::blue)) + card("Pic", "")},
     {"Pic||||||blue"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReimportLeavesNothingStale,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kStale)), [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Folder" : "AddressBook") +
                                    std::get<1>(info.param).name;
                         });

// Nine cards, the fourth without END: it is read, fails alone with a line that names it, and the cards after it
// are imported.
TEST_P(CardImports, ACardWithoutEndIsSkippedByNameAndTheCardsAfterItAreImported)
{
    QByteArray book;
    for (int i = 1; i <= 9; ++i) {
        book += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Card " + QByteArray::number(i) + "\r\nN:" + QByteArray::number(i) +
                ";Card;;;\r\nTEL;TYPE=HOME:+49 30 10" + QByteArray::number(i) + "\r\n";
        if (i != 4)
            book += "END:VCARD\r\n";
    }
    const ImportResult result = importFile(book);
    EXPECT_EQ(result.read(), 9);
    EXPECT_EQ(result.added, 8);
    EXPECT_EQ(result.errors, 1);
    EXPECT_EQ(rows({"LastName"}), QStringList({"1", "2", "3", "5", "6", "7", "8", "9"}));
    const QStringList failed = logLines().filter("Error occurred importing: ");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().endsWith("The card \"Card 4\" on line 19 of " + fileName() +
                                        " does not end: no END:VCARD before the next card or the end of the file"))
        << failed.first().toStdString();
}

struct EncodedFile
{
    const char* file;
    QStringList rows; // FirstName|LastName|TelPrivate|Mobile
};

TEST_P(CardImports, FilesWithAByteOrderMarkOrInUtf16AreImported)
{
    for (const EncodedFile& c : {EncodedFile{"bom-utf8.vcf",
                                             {QString::fromUtf8("Zofia|Kowalska|+48 22 555 0147|+48 "
                                                                "601 555 123")}},
                                 EncodedFile{"utf16le.vcf",
                                             {QString::fromUtf8("Ingrid|Ødegård|+47 22 55 01 23|+47 912 55 012"),
                                              QString::fromUtf8("Emre|Şahin||")}},
                                 EncodedFile{"utf16be.vcf", {QString::fromUtf8("Thảo|Nguyễn||+84 90 555 0134")}}}) {
        SCOPED_TRACE(c.file);
        const ImportResult result = importFile(exported(c.file));
        EXPECT_EQ(result.errors, 0);
        EXPECT_EQ(rows({"FirstName", "LastName", "TelPrivate", "Mobile"}), c.rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Imports, CardImports, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Folder" : "AddressBook");
                         });

} // namespace
