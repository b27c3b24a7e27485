/*
 * Tests how a contact item is built from a vCard file and written back. Each test writes a card
 * into the fixture's contacts folder, opens the application on that root and takes the contact
 * from the default folder 10. Parameterized suites map TEL types onto the ten telephone fields and
 * inline photos onto the contact picture. They also compare a card read whole by parseComponents
 * with the same card read through parseEachComponent with lookupLines. Other tests cover logging
 * of numbers beyond the fields (Store::setLogSink is set before the reads and cleared after them),
 * saving, new contacts and the removal of control characters.
 */
#include "platform/outlook/ContactItem.h"

#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/TelephoneFields.h"
#include "platform/outlook/tests/OutlookFixture.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <utility>

using namespace outlook;

namespace {

// Base of every test here; root, write and card come from OutlookFixture.
class ContactItemTest : public OutlookFixture
{
protected:
    // Writes the text as contacts/one.vcf and returns item 1 of default folder 10 as a
    // ContactItem. The result is null when that item is of another class, because qobject_cast
    // then gives null, so callers ASSERT_TRUE on it before use.
    std::unique_ptr<ContactItem> contactFrom(const QByteArray& text)
    {
        const QString file = write(QStringLiteral("contacts/one.vcf"), text);
        const auto app = Application::open(root);
        auto item = app->GetNamespace(QStringLiteral("MAPI")).GetDefaultFolder(10).Items().Item(1);
        return std::unique_ptr<ContactItem>(qobject_cast<ContactItem*>(item.release()));
    }
};

// One card's TEL lines and the fields they must fill. The test sorts both lists, so the order of
// the fields does not matter, but any field absent from expectFields must stay empty.
struct TelCase
{
    const char* name;
    // The part before the first colon may carry further parameters, as "cell;VALUE=uri" does in
    // the version 4 case. An empty part, as in ":7", gives a TEL with no type.
    QStringList tels;         // "types:number" as in the file
    QStringList expectFields; // "Property=number" for every field that must be filled
};

class TelephoneMapping : public ContactItemTest, public ::testing::WithParamInterface<TelCase>
{
};

// The card has uid u1, last name Smith and no first name. Only its TEL lines differ from case to
// case.
TEST_P(TelephoneMapping, FillsTheFieldsOfTheirTypesAndLosesNoNumber)
{
    const auto contact = contactFrom(card(QStringLiteral("u1"), QStringLiteral("Smith"), QString(), GetParam().tels));
    ASSERT_TRUE(contact);
    QStringList filled;
    // Gathers "Property=number" for each non-empty field, naming it by
    // telephone::fields()[i].property, so a number put in the wrong field shows by name in the
    // failure.
    for (int i = 0; i < telephone::kFieldCount; ++i)
        if (!contact->telephone(i).isEmpty())
            filled << QString::fromLatin1(telephone::fields()[i].property) + "=" + contact->telephone(i);
    QStringList expected = GetParam().expectFields;
    filled.sort();
    expected.sort();
    EXPECT_EQ(filled, expected);
}

// In OtherTypesTakeSpareFields the pager comes first and still takes Home2, while home 4, cell 2
// and work 6 keep the home, mobile and business fields. A second cell goes to Business2 and other
// to Car. In TelUriOfVersionFour the tel: scheme and the ;ext=102 part are dropped, leaving
// "+1-418-656-9254".
INSTANTIATE_TEST_SUITE_P(
    Types, TelephoneMapping,
    ::testing::Values(TelCase{"WorkHomeCell",
                              {"work,voice:1", "home:2", "cell:3"},
                              {"BusinessTelephoneNumber=1", "HomeTelephoneNumber=2", "MobileTelephoneNumber=3"}},
                      TelCase{"SecondWorkAndHomeTakeTheSecondFields",
                              {"work:1", "work:2", "home:3", "home:4"},
                              {"BusinessTelephoneNumber=1", "Business2TelephoneNumber=2", "HomeTelephoneNumber=3",
                               "Home2TelephoneNumber=4"}},
                      TelCase{"Faxes",
                              {"work,fax:1", "home,fax:2", "fax:3"},
                              {"BusinessFaxNumber=1", "HomeFaxNumber=2", "Home2TelephoneNumber=3"}},
                      TelCase{"PrefAndUntypedArePrimary", {"pref:1"}, {"PrimaryTelephoneNumber=1"}},
                      TelCase{"OwnMarksRoundTrip",
                              {"work,x-company-main:1", "car:2", "home,x-home2:3", "work,x-business2:4"},
                              {"CompanyMainTelephoneNumber=1", "CarTelephoneNumber=2", "Home2TelephoneNumber=3",
                               "Business2TelephoneNumber=4"}},
                      // Pager, a second cell, other and untyped numbers never take the home, work or mobile
                      // field, wherever they stand on the card (iPhone, Mac, Thunderbird exports).
                      TelCase{"OtherTypesTakeSpareFields",
                              {"pager:1", "cell:2", "cell:3", "home:4", "other:5", "work:6", ":7"},
                              {"Home2TelephoneNumber=1", "MobileTelephoneNumber=2", "Business2TelephoneNumber=3",
                               "HomeTelephoneNumber=4", "CarTelephoneNumber=5", "BusinessTelephoneNumber=6",
                               "CompanyMainTelephoneNumber=7"}},
                      TelCase{"MainCarAndPrefAlone",
                              {"main:1", "car,voice:2", "pref,voice:3", "work,pref:4"},
                              {"CompanyMainTelephoneNumber=1", "CarTelephoneNumber=2", "PrimaryTelephoneNumber=3",
                               "BusinessTelephoneNumber=4"}},
                      TelCase{"TenNumbersFillTheTenFields",
                              {"home:1", "home:2", "work:3", "work:4", "cell:5", "pager:6", ":7", ":8", ":9", ":10"},
                              {"HomeTelephoneNumber=1", "Home2TelephoneNumber=2", "BusinessTelephoneNumber=3",
                               "Business2TelephoneNumber=4", "MobileTelephoneNumber=5", "CarTelephoneNumber=6",
                               "CompanyMainTelephoneNumber=7", "HomeFaxNumber=8", "BusinessFaxNumber=9",
                               "PrimaryTelephoneNumber=10"}},
                      TelCase{"TelUriOfVersionFour",
                              {"cell;VALUE=uri:tel:+49-30-1234567", "work;VALUE=uri:tel:+1-418-656-9254;ext=102"},
                              {"MobileTelephoneNumber=+49-30-1234567", "BusinessTelephoneNumber=+1-418-656-9254"}}),
    [](const ::testing::TestParamInfo<TelCase>& info) { return std::string(info.param.name); });

// Eleven cell numbers, "0170 1" to "0170 11". Ten of them fill the ten fields, and exactly one log
// line names the card as "Ann Many" and the eleventh number as not kept.
TEST_F(ContactItemTest, ANumberBeyondTheTenFieldsIsLoggedAsNotKept)
{
    QStringList logged;
    Store::setLogSink([&](const QString& line) { logged << line; });
    QStringList tels;
    for (int i = 1; i <= 11; ++i)
        tels << QStringLiteral("cell:0170 %1").arg(i);
    const auto contact = contactFrom(card(QStringLiteral("u11"), QStringLiteral("Many"), QStringLiteral("Ann"), tels));
    Store::setLogSink({});
    ASSERT_TRUE(contact);
    int filled = 0;
    for (int i = 0; i < telephone::kFieldCount; ++i)
        filled += contact->telephone(i).isEmpty() ? 0 : 1;
    EXPECT_EQ(filled, 10);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains("Ann Many")) << logged[0].toStdString();
    EXPECT_TRUE(logged[0].contains("0170 11 is not kept")) << logged[0].toStdString();

    // A huge number, or one with controls, is logged cleaned and cut.
    logged.clear();
    // The eleventh number is replaced by an ESC sequence and 100000 nines. The line must stay
    // under 400 characters without the ESC, so the check looks only for the card's name and "has
    // more than ten", since the number itself is cut.
    tels.last() = QStringLiteral("cell:0170 \x1b[2J") + QString(100000, QLatin1Char('9'));
    Store::setLogSink([&](const QString& line) { logged << line; });
    const auto huge = contactFrom(card(QStringLiteral("u12"), QStringLiteral("Many"), QStringLiteral("Bo"), tels));
    Store::setLogSink({});
    ASSERT_EQ(logged.size(), 1);
    EXPECT_LT(logged[0].size(), 400);
    EXPECT_FALSE(logged[0].contains(QChar(0x1b)));
    EXPECT_TRUE(logged[0].contains("Bo Many has more than ten")) << logged[0].left(200).toStdString();

    // Thousands of numbers, the names after them: one line for the card.
    logged.clear();
    // The 5000 TEL lines come before N and FN, so the name is only known after every number is
    // read, yet the card still gives one log line. Of the 5000 numbers, 10 are kept and 4990 are
    // not: "0170 11" is named and the other 4989 are counted.
    QByteArray many = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u13\r\n";
    for (int i = 1; i <= 5000; ++i)
        many += "TEL;TYPE=cell:0170 " + QByteArray::number(i) + "\r\n";
    many += "N:Many;Cy;;;\r\nFN:Cy Many\r\nEND:VCARD\r\n";
    Store::setLogSink([&](const QString& line) { logged << line; });
    const auto thousands = contactFrom(many);
    Store::setLogSink({});
    ASSERT_TRUE(thousands);
    // The first cell number takes the mobile field, and the tenth ends up in HomeTelephoneNumber,
    // since further cells take spare fields.
    EXPECT_EQ(thousands->MobileTelephoneNumber(), QStringLiteral("0170 1"));
    EXPECT_EQ(thousands->HomeTelephoneNumber(), QStringLiteral("0170 10"));
    EXPECT_EQ(logged, QStringList{"Address book: Cy Many has more than ten telephone numbers; 0170 11 and 4989 more "
                                  "are not kept"});
}

TEST_F(ContactItemTest, NamesComeFromNAndFNAndCompanyFromORG)
{
    // The escapes are undone in the parts of N and ORG: "Smith\, Jr" becomes "Smith, Jr" and
    // "ACME\; Ltd" becomes "ACME; Ltd". Only ORG's first part, not Sales, becomes the company. UID
    // becomes the entry id.
    auto contact = contactFrom("BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:42\r\nN:Smith\\, Jr;Anna;;;\r\nFN:Anna "
                               "Smith\r\nORG:ACME\\; Ltd;Sales\r\nEND:VCARD\r\n");
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->FirstName(), QStringLiteral("Anna"));
    EXPECT_EQ(contact->LastName(), QStringLiteral("Smith, Jr"));
    EXPECT_EQ(contact->CompanyName(), QStringLiteral("ACME; Ltd"));
    EXPECT_EQ(contact->EntryID(), QStringLiteral("urn:uuid:42"));
    EXPECT_EQ(contact->MessageClass(), QStringLiteral("IPM.Contact"));

    // Without N (RFC 2426's examples) the names come from FN: the last word is the last name.
    auto onlyFn = contactFrom("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mary Ann  Roma\r\nEND:VCARD\r\n");
    // FN "Mary Ann  Roma" splits at its last word. The double blank before Roma leaves no trailing
    // blank on the first name.
    EXPECT_EQ(onlyFn->FirstName(), QStringLiteral("Mary Ann"));
    EXPECT_EQ(onlyFn->LastName(), QStringLiteral("Roma"));
    // Setting the company and the first name afterwards leaves the last name taken from FN
    // unchanged.
    onlyFn->setCompanyName("kept");
    onlyFn->setFirstName("Maria");
    EXPECT_EQ(onlyFn->LastName(), QStringLiteral("Roma"));
    auto oneWord = contactFrom("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Pizzeria\r\nEND:VCARD\r\n");
    // A one-word FN gives only a last name.
    EXPECT_EQ(oneWord->FirstName(), QString());
    EXPECT_EQ(oneWord->LastName(), QStringLiteral("Pizzeria"));

    // A card goes by its formatted name, in its owner's order; first and last name only without one.
    auto wang = contactFrom("BEGIN:VCARD\r\nVERSION:3.0\r\nN:王;小明;;;\r\nFN:王小明\r\nEND:VCARD\r\n");
    // cardName prefers the formatted name as written, so 王小明 keeps its own order rather than being
    // joined from first and last name. Without one, the two names are joined by a blank, or one is
    // used alone.
    EXPECT_EQ(cardName(wang->FullName(), wang->FirstName(), wang->LastName()), QString::fromUtf8("王小明"));
    EXPECT_EQ(cardName(QString(), "Anna", "Smith"), QStringLiteral("Anna Smith"));
    EXPECT_EQ(cardName(QString(), QString(), "Smith"), QStringLiteral("Smith"));
    EXPECT_EQ(cardName(QString(), "Anna", QString()), QStringLiteral("Anna"));

    auto group = contactFrom("BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:Team\r\nEND:VCARD\r\n");
    // KIND:group makes the item a distribution list.
    EXPECT_EQ(group->MessageClass(), QStringLiteral("IPM.DistList"));
}

struct PhotoCase
{
    const char* name;
    // Inserted into the card as it stands, so a case can hold folded continuation lines ("\r\n "
    // followed by more data).
    QByteArray photoLine;
    bool hasPicture;
};

class ContactPhoto : public ContactItemTest, public ::testing::WithParamInterface<PhotoCase>
{
};

// Only base64 data held in the card becomes the picture. It becomes one attachment,
// ContactPicture.jpg, with no path. An http or file address and a value with no encoding give no
// picture and no attachment.
TEST_P(ContactPhoto, InlinePhotosBecomeTheContactPictureAndAddressesAreNeverFollowed)
{
    const QByteArray text =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:p\r\nFN:P\r\n" + GetParam().photoLine + "\r\nEND:VCARD\r\n";
    const auto contact = contactFrom(text);
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->HasPicture(), GetParam().hasPicture);
    EXPECT_EQ(contact->Attachments().Count(), GetParam().hasPicture ? 1 : 0);
    if (GetParam().hasPicture) {
        EXPECT_EQ(contact->pictureData(), QByteArray("JPEGDATA"));
        EXPECT_EQ(contact->Attachments().Item(QStringLiteral("ContactPicture.jpg")).data(), QByteArray("JPEGDATA"));
        EXPECT_TRUE(contact->Attachments().Item(1).PathName().isEmpty());
    }
    // In every case, asking for an attachment named ContactPhoto throws ComError.
    EXPECT_THROW(contact->Attachments().Item(QStringLiteral("ContactPhoto")), ComError);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ContactPhoto,
    ::testing::Values(PhotoCase{"Version21Base64", "PHOTO;ENCODING=BASE64;TYPE=JPEG:SlBF\r\n R0RBVEE=", true},
                      PhotoCase{"Version30B", "PHOTO;ENCODING=b;TYPE=JPEG:SlBFR0RBVEE=", true},
                      // The Mac Address Book writes the encoding as a bare parameter.
                      PhotoCase{"BareBase64", "PHOTO;BASE64:\r\n  SlBFR0RB\r\n  VEE=", true},
                      PhotoCase{"BareB", "PHOTO;JPEG;B:SlBFR0RBVEE=", true},
                      PhotoCase{"Version40DataUri", "PHOTO:data:image/jpeg;base64,SlBFR0RBVEE=", true},
                      PhotoCase{"HttpAddress", "PHOTO;VALUE=uri:http://example.invalid/a.jpg", false},
                      PhotoCase{"FileAddress", "PHOTO:file:///etc/passwd", false},
                      PhotoCase{"NoEncoding", "PHOTO:SlBFR0RBVEE=", false}),
    [](const ::testing::TestParamInfo<PhotoCase>& info) { return std::string(info.param.name); });

// The lookups read a card keeping only what a contact item reads of it: read so, a card gives the names, company,
// picture, kind, entry id and ten fields it gives read whole, and the same one line for the numbers beyond the
// fields, while what is held of it stays small however many lines it has. Such a card is never saved.
struct LookupReadCase
{
    const char* name;
    QByteArray lines; // inside the card, after its UID
};

// Concatenates the line the given number of times. For example, 50000 copies of "TEL:\r\n" (6
// bytes each) make 300000 bytes of card.
QByteArray repeated(const QByteArray& line, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += line;
    return out;
}

// Gives distinct numbers: head + "040 100000", then "040 100001" and so on, each ending in CR LF.
QByteArray numbered(const QByteArray& head, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += head + "040 " + QByteArray::number(100000 + i) + "\r\n";
    return out;
}

class LookupRead : public ContactItemTest, public ::testing::WithParamInterface<LookupReadCase>
{
};

// The same text is read twice, once whole with parseComponents and once lean with
// parseEachComponent and lookupLines. Items are built from both under the names whole.vcf and
// lean.vcf, and every field is compared.
TEST_P(LookupRead, KeepsWhatAContactGivesAndLittleElse)
{
    const QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card\r\n" + GetParam().lines + "END:VCARD\r\n";
    const QString file = write(QStringLiteral("contacts/one.vcf"), text);
    const auto store = Application::open(root)->store();
    QStringList logged;
    Store::setLogSink([&](const QString& line) { logged << line; });
    QString error;
    const QList<VComponent> whole = parseComponents(text, &error);
    ASSERT_EQ(whole.size(), 1) << error.toStdString();
    // The log says a card's numbers beyond the fields once per file and card: each read is named apart.
    const ContactItem all(store, root + "/contacts", root + "/contacts/whole.vcf", whole.first());
    // Takes the whole read's log and empties logged, so the lean read's lines are gathered on
    // their own.
    const QStringList wholeLog = std::exchange(logged, {});
    const QList<ReadComponent> lean = parseEachComponent(text, &error, lookupLines());
    ASSERT_EQ(lean.size(), 1) << error.toStdString();
    const ContactItem kept(store, root + "/contacts", root + "/contacts/lean.vcf", lean.first().component);
    Store::setLogSink({});

    EXPECT_EQ(kept.FullName(), all.FullName());
    EXPECT_EQ(kept.FirstName(), all.FirstName());
    EXPECT_EQ(kept.LastName(), all.LastName());
    EXPECT_EQ(kept.CompanyName(), all.CompanyName());
    EXPECT_EQ(kept.pictureData(), all.pictureData());
    EXPECT_EQ(kept.MessageClass(), all.MessageClass());
    EXPECT_EQ(kept.EntryID(), all.EntryID());
    for (int i = 0; i < telephone::kFieldCount; ++i)
        EXPECT_EQ(kept.telephone(i), all.telephone(i)) << telephone::fields()[i].property;
    // Renaming lean.vcf to whole.vcf leaves only the content to compare, so both reads must log
    // the same lines.
    EXPECT_EQ(logged.join('\n').replace("lean.vcf", "whole.vcf"), wholeLog.join('\n'));
    // The names, company, photo and kind once each, and at most twenty-one numbers.
    EXPECT_LE(lean.first().component.properties.size(), 7 + 21);

    // Only a card that had lines passed over is tried. Saving it must throw, and one.vcf must
    // still hold the text as first written, byte for byte.
    if (!lean.first().component.passedOver.isEmpty()) {
        ContactItem partial(store, root + "/contacts", file, lean.first().component);
        partial.setCompanyName(QStringLiteral("Changed"));
        EXPECT_THROW(partial.Save(), ComError);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), text);
    }
}

// The cases put what a contact reads after bulk lines. They include 50000 empty TEL lines before
// the names, 40 home numbers before the only mobile, and, in RepeatedNames, 9000 lines (3000 times
// three) besides repeated FN, N, ORG and PHOTO lines.
INSTANTIATE_TEST_SUITE_P(
    Cards, LookupRead,
    ::testing::Values(
        LookupReadCase{"ManyEmptyTelLinesBeforeTheNamesAndTheHomeNumber",
                       repeated("TEL:\r\n", 50000) + "FN:Erika Muster\r\nN:Muster;Erika;;;\r\nTEL;TYPE=home:030 1\r\n"},
        LookupReadCase{"TypedNumbersBeyondTheFieldsThenAMobile",
                       "N:Many;Bo;;;\r\n" + numbered("TEL;TYPE=home:", 40) + "TEL;TYPE=cell:0170 1\r\n"},
        LookupReadCase{"UntypedAndPagersBeforeTypedOnes",
                       numbered("TEL:", 12) + numbered("TEL;TYPE=pager:", 3) + "TEL;TYPE=work:089 1\r\n" +
                           "TEL;TYPE=fax,home:089 2\r\nTEL;PREF=1:089 3\r\nFN:Cy\r\n"},
        LookupReadCase{"FewerNumbersThanFields", "FN:Dora\r\nTEL;TYPE=cell:0171 1\r\nTEL:0171 2\r\n"},
        LookupReadCase{"RepeatedNamesAndLinesNoContactReads",
                       "FN:First Name\r\nFN:Second Name\r\nN:One;A;;;\r\nN:Two;B;;;\r\nORG:ACME;Sales\r\n"
                       "ORG:Other\r\n" +
                           repeated("NOTE:a note\r\nEMAIL:x@example.invalid\r\nX-SOCIAL:y\r\n", 3000) +
                           "PHOTO;ENCODING=b;TYPE=JPEG:SlBFR0RBVEE=\r\nPHOTO;ENCODING=b;TYPE=JPEG:T1RIRVI=\r\n"
                           "TEL;TYPE=work:030 9\r\n"},
        LookupReadCase{"AGroupCard", "KIND:group\r\nFN:Team\r\nTEL;TYPE=work:030 5\r\n"},
        LookupReadCase{"AnAppleGroupCard", "X-ADDRESSBOOKSERVER-KIND:group\r\nFN:Team\r\n"}),
    [](const ::testing::TestParamInfo<LookupReadCase>& info) { return std::string(info.param.name); });

// The test changes home, clears mobile, sets the company and saves. The saved file must have no
// read access for group or others and no write access for others. The unknown X-SOCIAL line must
// be kept as it was, the cleared number must be gone, and only one file may remain in the folder.
TEST_F(ContactItemTest, SaveWritesOwnerOnlyAtomicallyAndKeepsUnknownProperties)
{
    const QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:keep\r\nN:Smith;Anna;;;\r\nFN:Anna "
                            "Smith\r\nX-SOCIAL;TYPE=x:anna@example\r\nTEL;TYPE=cell:0171 1\r\nEND:VCARD\r\n";
    auto contact = contactFrom(text);
    contact->setHomeTelephoneNumber(QStringLiteral("030 2"));
    contact->setMobileTelephoneNumber(QString());
    contact->setCompanyName(QStringLiteral("ACME"));
    contact->Save();

    const QFileInfo info(contact->filePath());
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    QFile f(contact->filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    EXPECT_TRUE(saved.contains("X-SOCIAL;TYPE=x:anna@example"));
    EXPECT_FALSE(saved.contains("0171"));
    EXPECT_EQ(QDir(root + "/contacts").entryList(QDir::Files).size(), 1); // no temporary file left

    // Reading the saved bytes back through a fresh application must give the changed values.
    const auto reread = contactFrom(saved);
    EXPECT_EQ(reread->HomeTelephoneNumber(), QStringLiteral("030 2"));
    EXPECT_EQ(reread->MobileTelephoneNumber(), QString());
    EXPECT_EQ(reread->CompanyName(), QStringLiteral("ACME"));
}

TEST_F(ContactItemTest, ANewContactGetsAFileNamedAfterItsUidWithTheNameEscaped)
{
    const auto app = Application::open(root);
    const Folder folder = app->GetNamespace(QStringLiteral("MAPI")).GetDefaultFolder(10);
    // A contact added to the folder is unsaved but already has an entry id, and after Save its
    // file is named with that id followed by .vcf.
    auto item = folder.Items().Add(QStringLiteral("IPM.Contact"));
    auto* contact = qobject_cast<ContactItem*>(item.get());
    ASSERT_TRUE(contact);
    EXPECT_FALSE(contact->Saved());
    EXPECT_FALSE(contact->EntryID().isEmpty());
    // Sets lastName by property name through latebind rather than a typed setter. The CR LF in it
    // must not start a new card line.
    latebind::set(contact, QStringLiteral("lastName"), QStringLiteral("Evil\r\nTEL:1;2,3"));
    contact->setHomeTelephoneNumber(QStringLiteral("0301234567\r\nX-BAD:1"));
    contact->Save();
    EXPECT_TRUE(contact->filePath().endsWith(contact->EntryID() + ".vcf"));

    const auto back = app->GetNamespace(QStringLiteral("MAPI")).GetItemFromID(contact->EntryID());
    auto* reread = qobject_cast<ContactItem*>(back.get());
    ASSERT_TRUE(reread);
    // The line break in the name becomes a blank, while the one in the number is dropped. Neither
    // becomes a line of its own.
    EXPECT_EQ(reread->LastName(), QStringLiteral("Evil TEL:1;2,3")); // shown and stored on one line
    EXPECT_EQ(reread->HomeTelephoneNumber(), QStringLiteral("0301234567X-BAD:1"));
    // The "TEL:1;2,3" text inside the name added no number in the first telephone field.
    EXPECT_EQ(reread->telephone(0), QString()); // the name added no TEL
}

// A card another program wrote: its names, company and numbers lose their control characters before they
// are buffered, stored with a call, shown or logged; a tab or line break becomes a blank.
TEST_F(ContactItemTest, NamesCompanyAndNumbersLoseControlCharacters)
{
    // The card carries ESC sequences, BEL, tabs, \x01, an escaped \n in FN and a percent-encoded
    // ESC in a tel URI.
    const auto contact = contactFrom("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c\r\nFN:Eve\\n\x1b[2JEvil\r\n"
                                     "N:Ev\x07il;Eve\tA;;;\r\nORG:AC\x1b[0mME\r\nTEL;TYPE=cell:0171\t\x01"
                                     "5\r\n"
                                     "TEL;TYPE=home:tel:030%1B[0m1\r\nEND:VCARD\r\n");
    // "Eve\n\x1b[2JEvil" becomes "Eve Evil": the \n becomes a blank and the whole ESC sequence is
    // removed. "AC\x1b[0mME" becomes "ACME" and "030%1B[0m1" becomes "0301". A tab becomes a blank
    // and \x01 is dropped, so "0171\t\x015" becomes "0171 5".
    const QPair<const char*, QString> expected[] = {
        {"FullName", "Eve Evil"},
        {"LastName", "Evil"},
        {"FirstName", "Eve A"},
        {"CompanyName", "ACME"},
        {"MobileTelephoneNumber", "0171 5"},
        {"HomeTelephoneNumber", "0301"},
    };
    // Reads each value through its QObject property name, checking the same values a caller
    // reading the property by name would get.
    for (const auto& [property, text] : expected)
        EXPECT_EQ(contact->property(property).toString(), text) << property;
}

} // namespace
