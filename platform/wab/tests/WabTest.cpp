/*
 * Tests the vCard-based address book reader through its handle functions. Each test writes a book
 * file into the temporary home, opens it with kWabOpen, lists its entries and reads string
 * properties the way the import does. kWabOpen returns -1 when the book opens and 0 when it is
 * missing. A bad card still becomes an entry of its own and throws ComError only when one of its
 * properties is read. The fixture closes a handle that is still open; tests that close it
 * themselves rely on kWabClose setting the handle back to 0.
 */
#include "platform/wab/Wab.h"

#include "platform/com/ComError.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <QStringEncoder>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace wab;

namespace {

class WabTest : public TempHomeTest
{
protected:
    // A test may leave the handle open; a handle already closed is 0 and is not closed twice.
    ~WabTest() override
    {
        if (handle)
            kWabClose(handle);
    }

    void writeBook(const QByteArray& text)
    {
        QFile f(bookPath());
        // ASSERT ends only this helper on failure, so the calling test goes on with whatever the
        // book holds.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    std::vector<Entry> open()
    {
        // EXPECT, not ASSERT, because gtest's ASSERT macros need a void function and this one
        // returns the entries.
        EXPECT_EQ(kWabOpen(handle), -1);
        // At least one element, so entries[0] is a valid start address even for a book with no
        // entries.
        std::vector<Entry> entries(size_t(std::max(1, kWabGetNumEntries(handle))));
        // kWabGetEntries fills from entries[0] up to the given count and returns how many it
        // wrote; the vector shrinks to that number.
        entries.resize(size_t(kWabGetEntries(handle, entries[0], std::int32_t(entries.size()))));
        return entries;
    }

    // The text of a property as the import reads it: a 256-byte buffer.
    QString prop(Entry& entry, std::uint32_t tag, int* result = nullptr)
    {
        char buffer[256];
        // Pre-filling with 'x' makes a buffer the reader never wrote show up as x characters
        // instead of passing as an empty text. The empty-text cases therefore show that a
        // terminator is written even when nothing is found.
        std::memset(buffer, 'x', sizeof buffer);
        const int r = kWabGetProp_String(handle, entry, tag, buffer, 256, 0);
        if (result)
            *result = r;
        return QString::fromUtf8(buffer);
    }

    // 0 means no book is open.
    Handle handle = 0;
};

// One card with two addresses and five telephone lines, each line meant for a different property.
const QByteArray kFullCard =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dr. Mary O'Brien\r\nN:O'Brien;Mary;;Dr.;\r\n"
    "ADR;TYPE=WORK:;;1 Quay;Cork;;;IE\r\nADR;TYPE=HOME:;;2 Lane;Galway;;H91;IE\r\n"
    "TEL;TYPE=PREF,VOICE:+353 91 100\r\nTEL;TYPE=HOME:+353 91 200\r\n"
    "TEL;TYPE=WORK:+353 21 300\r\nTEL;TYPE=CELL:+353 87 400\r\nTEL;TYPE=WORK,FAX:+353 21 500\r\n"
    "END:VCARD\r\n";

TEST_F(WabTest, AMissingBookDoesNotOpen)
{
    // No book file was written into the temporary home.
    EXPECT_FALSE(isAvailable());
    EXPECT_EQ(kWabOpen(handle), 0);
    // A failed open leaves the handle at 0.
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(kWabGetNumEntries(handle), 0);
}

struct PropertyCase
{
    const char* name;
    std::uint32_t tag;
    QString text;
};

class Properties : public WabTest, public ::testing::WithParamInterface<PropertyCase>
{
};

TEST_P(Properties, ComeFromTheirCardLines)
{
    writeBook(kFullCard);
    std::vector<Entry> entries = open();
    ASSERT_EQ(entries.size(), 1u);
    int result = 0;
    EXPECT_EQ(prop(entries[0], GetParam().tag, &result), GetParam().text);
    // The reader's result is nonzero exactly when the property has text; the unmapped tag reads as
    // empty with result 0.
    EXPECT_EQ(result != 0, !GetParam().text.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tags, Properties,
                         ::testing::Values(PropertyCase{"DisplayName", PR_DISPLAY_NAME, "Dr. Mary O'Brien"},
                                           PropertyCase{"GivenName", PR_GIVEN_NAME, "Mary"},
                                           PropertyCase{"Surname", PR_SURNAME, "O'Brien"},
                                           PropertyCase{"HomeCity", PR_HOME_ADDRESS_CITY, "Galway"},
                                           PropertyCase{"Primary", PR_PRIMARY_TELEPHONE_NUMBER, "+353 91 100"},
                                           PropertyCase{"Home", PR_HOME_TELEPHONE_NUMBER, "+353 91 200"},
                                           PropertyCase{"Business", PR_BUSINESS_TELEPHONE_NUMBER, "+353 21 300"},
                                           PropertyCase{"Mobile", PR_MOBILE_TELEPHONE_NUMBER, "+353 87 400"},
                                           PropertyCase{"Fax", PR_PRIMARY_FAX_NUMBER, "+353 21 500"},
                                           PropertyCase{"UnknownTag", 0x3A00001E, ""}),
                         [](const ::testing::TestParamInfo<PropertyCase>& info) {
                             // gtest uses this as the test's name suffix, so each name must be a
                             // plain identifier.
                             return std::string(info.param.name);
                         });

// Names and numbers from another program's card lose their control characters; a line break or tab in a
// name becomes a blank.
TEST_F(WabTest, ControlCharactersInACardNeverReachTheImport)
{
    // "\\n" is a backslash and an n in the file, a vCard escaped line break, which is expected to
    // become a blank. The escape sequence after it disappears whole, not only its control byte,
    // since "Eve Evil" keeps none of its characters.
    writeBook("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Eve\\n\x1b[31mEvil\r\nN:Ev\x07il;Eve\tA;;;\r\n"
              "TEL;TYPE=HOME:030\t\x1b[0m"
              "1\r\nEND:VCARD\r\n");
    std::vector<Entry> entries = open();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(prop(entries[0], PR_DISPLAY_NAME), "Eve Evil");
    // The bell byte in "Ev\x07il" is dropped without leaving a blank.
    EXPECT_EQ(prop(entries[0], PR_SURNAME), "Evil");
    // The tab in the given name becomes a blank.
    EXPECT_EQ(prop(entries[0], PR_GIVEN_NAME), "Eve A");
    // In the number, the tab becomes a blank and the escape sequence is removed: "030\t…1" reads
    // "030 1".
    EXPECT_EQ(prop(entries[0], PR_HOME_TELEPHONE_NUMBER), "030 1");
}

TEST_F(WabTest, ACardWithoutNamesOrNumbersReadsEmptyTextsAndOneWithoutNIsNamedFromFN)
{
    writeBook("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:Front Desk\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Frank Dawson\r\nEND:VCARD\r\n");
    std::vector<Entry> entries = open();
    ASSERT_EQ(entries.size(), 2u);
    int result = -1;
    EXPECT_EQ(prop(entries[0], PR_GIVEN_NAME, &result), "");
    // A property that is present but empty reports result 0, like a missing one.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(prop(entries[0], PR_SURNAME), "");
    EXPECT_EQ(prop(entries[0], PR_PRIMARY_TELEPHONE_NUMBER), "");
    EXPECT_EQ(prop(entries[0], PR_DISPLAY_NAME), "Front Desk");
    // As the folder import names it: the last word of FN is the last name.
    EXPECT_EQ(prop(entries[1], PR_GIVEN_NAME), "Frank");
    EXPECT_EQ(prop(entries[1], PR_SURNAME), "Dawson");
}

TEST_F(WabTest, ALongNameIsCutBetweenCharactersToFitTheBuffer)
{
    // 200 characters give 400 bytes, far more than the 256-byte buffer.
    const QString name = QString(200, QChar(0x0416)); // two bytes each in UTF-8
    writeBook("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() + "\r\nEND:VCARD\r\n");
    std::vector<Entry> entries = open();
    ASSERT_EQ(entries.size(), 1u);
    // 255 bytes fit before the terminator, so 127 characters take 254 bytes. The 128th would need
    // bytes 255 and 256, so it is left out whole rather than split.
    EXPECT_EQ(prop(entries[0], PR_DISPLAY_NAME), QString(127, QChar(0x0416)));
}

TEST_F(WabTest, BadCardsFailAloneAndOtherComponentsArePassedOver)
{
    // Six components: a 2.1 card in ISO-8859-1, a group card, a calendar, a card with a malformed
    // line, a 2.1 card in quoted-printable UTF-8, and a card cut off before END.
    writeBook("BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1:M\xfcller;J\xfcrgen\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:Team\r\nEND:VCARD\r\n"
              "BEGIN:VCALENDAR\r\nBEGIN:VJOURNAL\r\nSUMMARY:x\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n"
              "BEGIN:VCARD\r\nthis is no content line\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=C3=85se;Bo\r\n"
              "FN:\xff\xfe bad bytes\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut off\r\n");
    std::vector<Entry> entries = open();
    // The group card and the calendar are passed over, so four entries remain. The two broken
    // cards count as entries.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(prop(entries[0], PR_SURNAME), QString::fromUtf8("Müller"));
    EXPECT_EQ(prop(entries[0], PR_GIVEN_NAME), QString::fromUtf8("Jürgen"));
    // The card with the malformed line fails only when a property is read.
    EXPECT_THROW(prop(entries[1], PR_DISPLAY_NAME), ComError);
    EXPECT_EQ(prop(entries[2], PR_SURNAME), QString::fromUtf8("Åse"));
    // The invalid bytes at the start of FN are not checked, only that the readable tail survives.
    EXPECT_TRUE(prop(entries[2], PR_DISPLAY_NAME).endsWith(" bad bytes"));
    // The cut-off card at the end of the file fails on reading as well.
    EXPECT_THROW(prop(entries[3], PR_DISPLAY_NAME), ComError);
}

// A book as Windows tools save it (a byte order mark, UTF-16 in either byte order) or with old Mac line
// ends: its cards are found where they start, a group card among them is passed over, and each card reads
// in the file's encoding.
struct EncodingCase
{
    // Test name suffix.
    const char* name;
    // Raw bytes put before the encoded text, empty for no mark.
    QByteArray mark;
    const char* codec; // the encoding of everything after the mark
    // Put between lines and after the last one.
    const char* lineEnd;
};

class Encodings : public WabTest, public ::testing::WithParamInterface<EncodingCase>
{
};

TEST_P(Encodings, EveryCardIsFoundAndReadInTheFilesEncoding)
{
    const EncodingCase& c = GetParam();
    const QStringList lines{"BEGIN:VCARD",
                            "VERSION:2.1",
                            "N:\u00d8deg\u00e5rd;Ingrid",
                            "TEL;HOME:+47 22 55 01 23",
                            "END:VCARD",
                            "BEGIN:VCARD",
                            "VERSION:4.0",
                            "KIND:group",
                            "FN:Team",
                            "END:VCARD",
                            "BEGIN:VCARD",
                            "VERSION:3.0",
                            "FN:Nguy\u1ec5n Th\u1ea3o",
                            "TEL;TYPE=CELL:+84 90 555 0134",
                            "END:VCARD"};
    QStringEncoder encoder(c.codec);
    ASSERT_TRUE(encoder.isValid());
    // The mark is prepended as raw bytes, outside the encoder, so it is not encoded a second time.
    writeBook(c.mark + QByteArray(encoder.encode(lines.join(QLatin1String(c.lineEnd)) + QLatin1String(c.lineEnd))));
    std::vector<Entry> entries = open();
    // The group card between the two people is not an entry.
    ASSERT_EQ(entries.size(), 2u);
    // The first card has no FN, so the display name is built from N as given name, then surname.
    EXPECT_EQ(prop(entries[0], PR_DISPLAY_NAME), QString::fromUtf8("Ingrid \u00d8deg\u00e5rd"));
    // The bare 2.1 type "TEL;HOME" maps like TYPE=HOME.
    EXPECT_EQ(prop(entries[0], PR_HOME_TELEPHONE_NUMBER), "+47 22 55 01 23");
    EXPECT_EQ(prop(entries[1], PR_DISPLAY_NAME), QString::fromUtf8("Nguy\u1ec5n Th\u1ea3o"));
    // TYPE=CELL maps to the mobile number.
    EXPECT_EQ(prop(entries[1], PR_MOBILE_TELEPHONE_NUMBER), "+84 90 555 0134");
}

INSTANTIATE_TEST_SUITE_P(Files, Encodings,
                         ::testing::Values(EncodingCase{"Utf8WithMark", "\xEF\xBB\xBF", "UTF-8", "\r\n"},
                                           EncodingCase{"Utf16LittleEndian", "\xFF\xFE", "UTF-16LE", "\r\n"},
                                           EncodingCase{"Utf16BigEndian", "\xFE\xFF", "UTF-16BE", "\n"},
                                           EncodingCase{"CarriageReturnsOnly", "", "UTF-8", "\r"}),
                         [](const ::testing::TestParamInfo<EncodingCase>& info) {
                             return std::string(info.param.name);
                         });

// A card without END does not take the cards after it: it is an entry of its own that fails with a text
// naming it and its line, and the next card is read. An agent's card (vCard 2.1) stays inside its card.
TEST_F(WabTest, ACardWithoutEndFailsAloneNamedAndTheNextCardIsItsOwnEntry)
{
    // Four entries are expected: Ann Whole; Dora Open, which lacks END; Boss Bell with a nested
    // AGENT card; and Cut Short at the end of the file with no END and no final line break.
    const QStringList lines{"BEGIN:VCARD",
                            "VERSION:3.0",
                            "FN:Ann Whole",
                            "END:VCARD",
                            "BEGIN:VCARD",
                            "VERSION:3.0",
                            "FN:Dora Open",
                            "TEL;TYPE=HOME:+353 91 7",
                            "",
                            "BEGIN:VCARD",
                            "VERSION:2.1",
                            "FN:Boss Bell",
                            "AGENT:",
                            "BEGIN:VCARD",
                            "FN:Aide",
                            "END:VCARD",
                            "END:VCARD",
                            "BEGIN:VCARD",
                            "FN:Cut Short"};
    for (const char* codec : {"UTF-8", "UTF-16LE"}) {
        SCOPED_TRACE(codec);
        QStringEncoder encoder(codec);
        // UTF-8 is written with CRLF and no mark; UTF-16LE is written with its FF FE mark and LF.
        const bool utf16 = QByteArray(codec) == "UTF-16LE";
        writeBook((utf16 ? QByteArray("\xFF\xFE") : QByteArray()) +
                  QByteArray(encoder.encode(lines.join(utf16 ? QLatin1String("\n") : QLatin1String("\r\n")))));
        std::vector<Entry> entries = open();
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(prop(entries[0], PR_DISPLAY_NAME), "Ann Whole");
        try {
            prop(entries[1], PR_DISPLAY_NAME);
            ADD_FAILURE() << "a card without END is read";
        } catch (const ComError& e) {
            EXPECT_EQ(e.description(), "The card \"Dora Open\" on line 5 of " + bookPath() +
                                           " does not end: no END:VCARD before the next card or the end of the file");
        }
        // The nested Aide card stays inside Boss Bell's card: it is neither an entry nor the end
        // of the outer card.
        EXPECT_EQ(prop(entries[2], PR_DISPLAY_NAME), "Boss Bell");
        EXPECT_THROW(prop(entries[3], PR_DISPLAY_NAME), ComError);
        // Closed each round, so the second encoding opens the rewritten file with a fresh handle.
        kWabClose(handle);
    }
}

TEST_F(WabTest, ABookRemovedAfterOpeningIsNoLongerReadable)
{
    writeBook(kFullCard);
    open();
    // A handle on an existing file checks as readable.
    EXPECT_TRUE(isStillReadable(handle));
    QFile::remove(bookPath());
    EXPECT_FALSE(isStillReadable(handle));
    kWabClose(handle);
    EXPECT_EQ(handle, 0);
    // A closed handle is not readable either.
    EXPECT_FALSE(isStillReadable(handle));
}

} // namespace
