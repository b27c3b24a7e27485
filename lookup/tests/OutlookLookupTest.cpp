#include "common/FileSystem.h"
#include "common/NumberRule.h"
#include "common/OutlookHelpers.h"
#include "common/Settings.h"
#include "lookup/NumberLookup.h"
#include "lookup/OutlookBuffer.h"
#include "lookup/OutlookContactSearch.h"
#include "lookup/tests/LookupFixture.h"
#include "platform/ansi/PlainText.h"
#include "platform/com/ComError.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"
#include "testsupport/BidiOrder.h"
#include "testsupport/NumberCases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

class OutlookLookupTest : public LookupFixture
{
protected:
    OutlookLookupTest() { host.source = 2; }
    ~OutlookLookupTest() override { outlook::Application::setReportedVersion("16.0"); }

    struct Result
    {
        bool found = false;
        QString number, key, name, picture, extra;
        std::unique_ptr<QObject> contact;
    };
    // As a call's road looks up; the direct search answers from its thread.
    Result lookUp(const QString& number)
    {
        Result r;
        bool answered = false;
        lookup.LookupNumberLater(number, [&](const LookupAnswer& a) {
            answered = true;
            r.found = a.found;
            r.number = a.number;
            r.key = a.key;
            r.name = a.name;
            r.picture = a.picture;
            r.extra = a.extra;
            r.contact.reset(a.contact);
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
        return r;
    }
    // A copy of the address book into the buffer, as the program makes it: the timer's first tick with buffering
    // on, on the buffer's thread. The rows stored; -1 when it failed.
    int rebuild()
    {
        SaveRegSetting("Outlook", "BufferContacts", "1");
        QTimer timer;
        timer.setInterval(100);
        OutlookBuffer buffer(host, timer);
        QSignalSpy done(&buffer, &OutlookBuffer::finished);
        buffer.tmrBufferOutlookContacts_Timer();
        if (done.isEmpty() && (!buffer.running() || !done.wait(30000)))
            return -1;
        return done.first().at(1).toBool() ? done.first().at(0).toInt() : -1;
    }
    std::optional<lookup::AddressBookHit> find(const QString& number)
    {
        const NumberRule rule = NumberRule::fromSettings();
        return lookup::findInAddressBook(basCalindo::GetOutlook()->store()->root(),
                                         basCalindo::OutlookContactsFolder().path(), rule, number, rule.form(number));
    }

    // The index is read at once where the program reads it on a worker, so that these lookups use it.
    NumberLookup lookup{host, kIndexAtOnce};
};

TEST_F(OutlookLookupTest, ABufferedContactIsFoundWithItsStoredNumber)
{
    writeCard("contacts/anna.vcf", "anna", "Smith", "Anna", {"cell:+49 30 1234567"}, "ACME");
    ASSERT_EQ(rebuild(), 1);
    const Result r = lookUp("0301234567");
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.number, QStringLiteral("+49 30 1234567"));
    EXPECT_EQ(r.name, QStringLiteral("Anna Smith"));
    EXPECT_EQ(r.extra, QStringLiteral("ACME"));
    EXPECT_EQ(r.key, QStringLiteral("anna?card=contacts/anna.vcf"));
    ASSERT_TRUE(qobject_cast<outlook::ContactItem*>(r.contact.get()));
    EXPECT_TRUE(host.log.contains("Found address book contact (buffered): id: anna number: +49 30 1234567"));
    EXPECT_TRUE(host.log.contains("Found address book contact for 0301234567: Anna Smith (id: anna)"));
    EXPECT_FALSE(host.systemConn->isOpen());
}

// Until the first copy is complete (a first start, or one ended during its first fill) there is no copy to read:
// the card is searched directly. Once there is one, a contact missing from it is not found while buffering is on.
TEST_F(OutlookLookupTest, WithBufferingOnAContactMissingFromTheCopyIsNotFoundAndWithoutACopyItIsSearched)
{
    writeCard("contacts/anna.vcf", "anna", "Smith", "Anna", {"cell:+49 30 1234567"});
    const Result first = lookUp("0301234567");
    EXPECT_TRUE(first.found);
    EXPECT_EQ(first.key, "anna?card=contacts/anna.vcf");
    EXPECT_TRUE(host.log.filter("(buffered)").isEmpty());
    QFile::remove(pim + "/contacts/anna.vcf");
    writeCard("contacts/bert.vcf", "bert", "Bert", "", {"home:040 1234567"});
    ASSERT_EQ(rebuild(), 1);
    writeCard("contacts/anna.vcf", "anna", "Smith", "Anna", {"cell:+49 30 1234567"});
    EXPECT_FALSE(lookUp("0301234567").found);
    EXPECT_TRUE(host.systemConn->isOpen()); // stays open after a miss
    SaveRegSetting("Outlook", "BufferContacts", "0");
    EXPECT_TRUE(lookUp("0301234567").found);
}

// The buffer names a card as it was at its last copy. A card deleted since, or one that no longer holds the
// number, is passed over as if the buffer had not named it: the folders are searched directly, and a new copy is
// asked for. With buffering off the buffer is not read at all.
TEST_F(OutlookLookupTest, ACardChangedOrDeletedSinceTheCopyIsNeverNamed)
{
    host.reverseOn = true;
    writeCard("contacts/bert.vcf", "bert", "Bert", "", {"home:040 7654321"});
    const QString gone = writeCard("contacts/gone.vcf", "gone", "Gone", "", {"home:0301234567"});
    ASSERT_EQ(rebuild(), 2);
    writeCard("contacts/bert.vcf", "bert", "Bert", "", {"home:040 1111111"});
    writeCard("contacts/dora.vcf", "dora", "Dora", "", {"work:040 7654321"});
    QFile::remove(gone);

    for (const char* buffering : {"1", "0"}) {
        SCOPED_TRACE(buffering);
        SaveRegSetting("Outlook", "BufferContacts", buffering);
        host.log.clear();
        host.refills = 0;
        host.reverseAsked = 0;
        const Result moved = lookUp("0407654321");
        ASSERT_TRUE(moved.found);
        EXPECT_EQ(moved.key, "dora?card=contacts/dora.vcf");
        EXPECT_EQ(moved.number, "040 7654321");
        EXPECT_FALSE(lookUp("0301234567").found);
        EXPECT_EQ(host.reverseAsked, 1);
        EXPECT_EQ(host.refills, buffering == std::string("1") ? 2 : 0);
        EXPECT_TRUE(host.log.filter("Bert").isEmpty()) << host.log.join('\n').toStdString();
        EXPECT_TRUE(host.log.filter("Error while looking up").isEmpty()) << host.log.join('\n').toStdString();
        EXPECT_TRUE(boxes().isEmpty());
    }
    // Buffering off: the buffer was never read for these lookups.
    EXPECT_EQ(lookup.bufferIndex().loads(), 1);

    // The new copy names the card that holds the number now, from the buffer.
    SaveRegSetting("Outlook", "BufferContacts", "1");
    ASSERT_EQ(rebuild(), 2);
    host.log.clear();
    host.refills = 0;
    EXPECT_EQ(lookUp("0407654321").key, "dora?card=contacts/dora.vcf");
    EXPECT_TRUE(host.log.contains("Found address book contact (buffered): id: dora number: 040 7654321"));
    EXPECT_EQ(host.refills, 0);
}

// Most address books export one file of many cards without UID: each card is found by its own numbers,
// buffered and directly, and is known by the file's path and its place in it.
TEST_F(OutlookLookupTest, EveryCardOfAnExportedFileIsFoundBufferedAndDirect)
{
    QFile f(pim + "/contacts/export.vcf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BEGIN:VCARD\r\nVERSION:2.1\r\nN:First;Al;;;\r\nFN:Al First\r\nTEL;CELL:030 1111111\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Second;Bea;;;\r\nFN:Bea Second\r\nTEL;HOME:040 2222222\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Third;Cy;;;\r\nFN:Cy Third\r\nTEL;WORK:089 3333333\r\nEND:VCARD\r\n");
    f.close();
    ASSERT_EQ(rebuild(), 3);
    for (const bool buffered : {true, false}) {
        SCOPED_TRACE(buffered ? "buffered" : "direct");
        SaveRegSetting("Outlook", "BufferContacts", buffered ? "1" : "0");
        const Result second = lookUp("0402222222");
        ASSERT_TRUE(second.found);
        EXPECT_EQ(second.name, QStringLiteral("Bea Second"));
        EXPECT_EQ(second.key, QStringLiteral("contacts/export.vcf#2"));
        const Result third = lookUp("0893333333");
        ASSERT_TRUE(third.found);
        EXPECT_EQ(third.name, QStringLiteral("Cy Third"));
        EXPECT_EQ(third.key, QStringLiteral("contacts/export.vcf#3"));
        const Result first = lookUp("0301111111");
        ASSERT_TRUE(first.found);
        EXPECT_EQ(first.key, QStringLiteral("contacts/export.vcf"));
    }
}

// A phone's export of many cards with photos passes 8 MiB: the file is read a card at a time, and the caller on its
// last card is named, buffered and directly, and opened by the call's key from where the lookup found it.
TEST_F(OutlookLookupTest, TheLastCardOfAnExportLargerThanAnyCardIsFound)
{
    QFile f(pim + "/contacts/export.vcf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 9; ++i)
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Card " + QByteArray::number(i) + "\r\nTEL;TYPE=home:040 100000" +
                QByteArray::number(i) + "\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + QByteArray(1024 * 1024, 'A') +
                "\r\nEND:VCARD\r\n");
    f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:last\r\nFN:Last Card\r\nTEL;TYPE=home:030 1234567\r\nEND:VCARD\r\n");
    f.close();
    ASSERT_GT(f.size(), outlook::kMaxComponentSize);
    ASSERT_EQ(rebuild(), 10);
    for (const bool buffered : {true, false}) {
        SCOPED_TRACE(buffered ? "buffered" : "direct");
        SaveRegSetting("Outlook", "BufferContacts", buffered ? "1" : "0");
        const Result r = lookUp("0301234567");
        EXPECT_EQ(r.name, "Last Card");
        EXPECT_EQ(r.key, "last?card=contacts/export.vcf#10");
        const auto item = basCalindo::GetOutlook()->GetNamespace("MAPI").GetItemFromID(r.key);
        EXPECT_EQ(qobject_cast<outlook::ContactItem*>(item.get())->FullName(), "Last Card");
        EXPECT_EQ(lookUp("0401000003").name, "Card 3");
    }
}

// A card with a note longer than what is kept of a card, on one line or folded, between ordinary cards: a lookup keeps
// no note, and reads no more of one line than that bound, so the card is named like any other, buffered and directly,
// with no line in the log. Read whole, as its window and the Test count read it, it is more than is kept: it is not
// opened, and the count passes over it with a line in the log that names it.
struct LongNoteCase
{
    const char* name;
    bool folded;
};

class OutlookLookupLongNote : public OutlookLookupTest, public ::testing::WithParamInterface<LongNoteCase>
{
};

TEST_P(OutlookLookupLongNote, ACardWithANoteLongerThanACardIsNamedButNotOpened)
{
    const qsizetype length = outlook::kMaxComponentSize + 1024 * 1024;
    QByteArray note = "NOTE:";
    if (GetParam().folded) {
        for (qsizetype written = 0; written < length; written += 74)
            note += (written ? "\r\n " : "") + QByteArray(74, 'n');
    } else {
        note += QByteArray(length, 'n');
    }
    QFile f(pim + "/contacts/export.vcf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:first\r\nFN:First Card\r\nTEL;TYPE=home:030 1111111\r\n"
            "END:VCARD\r\n");
    f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:noted\r\nFN:Noted Card\r\nTEL;TYPE=home:040 2222222\r\n" + note +
            "\r\nEND:VCARD\r\n");
    f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:last\r\nFN:Last Card\r\nTEL;TYPE=home:089 3333333\r\n"
            "END:VCARD\r\n");
    f.close();
    QStringList notes;
    outlook::Store::setLogSink([&notes](const QString& line) { notes << line; });
    const auto unset = qScopeGuard([] { outlook::Store::setLogSink({}); });
    ASSERT_EQ(rebuild(), 3);
    for (const bool buffered : {true, false}) {
        SCOPED_TRACE(buffered ? "buffered" : "direct");
        SaveRegSetting("Outlook", "BufferContacts", buffered ? "1" : "0");
        const Result noted = lookUp("0402222222");
        EXPECT_EQ(noted.name, "Noted Card");
        EXPECT_EQ(noted.key, "noted?card=contacts/export.vcf#2");
        EXPECT_EQ(lookUp("0893333333").key, "last?card=contacts/export.vcf#3");
    }
    EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();

    const outlook::NameSpace mapi = basCalindo::GetOutlook()->GetNamespace("MAPI");
    EXPECT_THROW(mapi.GetItemFromID("noted?card=contacts/export.vcf#2"), ComError);
    EXPECT_NO_THROW(mapi.GetItemFromID("last?card=contacts/export.vcf#3"));
    // Counted whole, as the address book settings' Test counts: passed over, and named in the log.
    EXPECT_EQ(basCalindo::GetOutlook()->store()->countItems(basCalindo::OutlookContactsFolder().path()), 2);
    EXPECT_EQ(notes, QStringList{"Address book: The card \"Noted Card\" on line 7 of " + f.fileName() +
                                 " holds more than 8388608 bytes; it is skipped"});
}

INSTANTIATE_TEST_SUITE_P(Notes, OutlookLookupLongNote,
                         ::testing::Values(LongNoteCase{"OnOneLine", false}, LongNoteCase{"Folded", true}),
                         [](const ::testing::TestParamInfo<LongNoteCase>& info) {
                             return std::string(info.param.name);
                         });

// Windows tools save cards with a byte order mark, in UTF-8 or UTF-16: each card of such a file is found by its
// number and named in full, buffered and directly.
TEST_F(OutlookLookupTest, CardsSavedWithAByteOrderMarkAreFoundBufferedAndDirect)
{
    const QString cards = QString::fromUtf8("BEGIN:VCARD\r\nVERSION:2.1\r\nN:\u00d8deg\u00e5rd;Ingrid\r\n"
                                            "TEL;HOME:022 5501234\r\nEND:VCARD\r\n"
                                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nguy\u1ec5n Th\u1ea3o\r\n"
                                            "TEL;TYPE=CELL:090 5550134\r\nEND:VCARD\r\n");
    const struct
    {
        const char* name;
        QByteArray mark;
        const char* codec;
    } files[] = {
        {"utf8", "\xEF\xBB\xBF", "UTF-8"}, {"utf16le", "\xFF\xFE", "UTF-16LE"}, {"utf16be", "\xFE\xFF", "UTF-16BE"}};
    QString previous;
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        QFile::remove(previous);
        QStringEncoder encoder(file.codec);
        const QString name = QStringLiteral("contacts/%1.vcf").arg(QLatin1String(file.name));
        QFile f(pim + "/" + name);
        previous = f.fileName();
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.mark + QByteArray(encoder.encode(cards)));
        f.close();
        ASSERT_EQ(rebuild(), 2);
        for (const bool buffered : {true, false}) {
            SCOPED_TRACE(buffered ? "buffered" : "direct");
            SaveRegSetting("Outlook", "BufferContacts", buffered ? "1" : "0");
            const Result first = lookUp("0225501234");
            ASSERT_TRUE(first.found);
            EXPECT_EQ(first.name, QString::fromUtf8("Ingrid \u00d8deg\u00e5rd"));
            const Result second = lookUp("0905550134");
            ASSERT_TRUE(second.found);
            EXPECT_EQ(second.name, QString::fromUtf8("Nguy\u1ec5n Th\u1ea3o"));
            EXPECT_EQ(second.key, name + "#2");
        }
    }
}

TEST_F(OutlookLookupTest, TheDirectSearchLooksOneFolderDeep)
{
    SaveRegSetting("Outlook", "BufferContacts", "0");
    writeCard("contacts/sub/one.vcf", "one", "One", "", {"home:040 111111"});
    writeCard("contacts/sub/deeper/two.vcf", "two", "Two", "", {"home:040 222222"});
    writeCard("contacts/top.vcf", "top", "Top", "", {"work:0000"});
    EXPECT_TRUE(lookUp("040111111").found);
    EXPECT_FALSE(lookUp("040222222").found);
    ASSERT_EQ(rebuild(), 3); // the buffer reaches every depth
    SaveRegSetting("Outlook", "BufferContacts", "1");
    EXPECT_TRUE(lookUp("040222222").found);
}

// A card of version 3.0; one without END when `ended` is false.
QByteArray vcard(const QByteArray& uid, const QByteArray& name, const QByteArray& tel, bool ended = true)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + (uid.isEmpty() ? QByteArray() : "UID:" + uid + "\r\n") + "FN:" + name +
           "\r\nTEL;TYPE=home:" + tel + "\r\n" + (ended ? "END:VCARD\r\n" : "");
}

// Cards as people and programs leave them, copied into the buffer and changed or not before the call: the caller
// is named by the card that holds the number now, with buffering on and off.
struct BookCase
{
    const char* name;
    QList<QPair<QString, QByteArray>> before; // the files at the copy, below the contacts folder
    QList<QPair<QString, QByteArray>> after;  // written after it; an empty text removes the file
    QString caller;
    QString buffered; // the name the call gets with buffering on; empty for none
    QString direct;   // and with it off
    QString key;      // the call's key of the contact, where one is named
    int refills;      // new copies asked for with buffering on
    QString logged;   // a line of the address book's log, when one is due
};

class AddressBookCards : public OutlookLookupTest, public ::testing::WithParamInterface<BookCase>
{
};

TEST_P(AddressBookCards, NameTheCardThatHoldsTheNumberNow)
{
    const BookCase& c = GetParam();
    const auto put = [this](const QList<QPair<QString, QByteArray>>& files) {
        for (const auto& [path, text] : files) {
            const QString file = pim + "/contacts/" + path;
            if (text.isEmpty()) {
                ASSERT_TRUE(QFile::remove(file));
                continue;
            }
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
    };
    put(c.before);
    ASSERT_GE(rebuild(), 0);
    put(c.after);
    QStringList notes;
    outlook::Store::setLogSink([&notes](const QString& line) { notes << line; });
    const auto unset = qScopeGuard([] { outlook::Store::setLogSink({}); });
    for (const bool buffered : {true, false}) {
        SCOPED_TRACE(buffered ? "buffered" : "direct");
        SaveRegSetting("Outlook", "BufferContacts", buffered ? "1" : "0");
        host.refills = 0;
        notes.clear();
        const Result r = lookUp(c.caller);
        const QString name = buffered ? c.buffered : c.direct;
        EXPECT_EQ(r.found, !name.isEmpty());
        EXPECT_EQ(r.name, name);
        if (!name.isEmpty()) {
            EXPECT_EQ(r.key, c.key);
            const auto* card = qobject_cast<outlook::ContactItem*>(r.contact.get());
            ASSERT_TRUE(card);
            EXPECT_EQ(card->FullName(), name);
        }
        EXPECT_EQ(host.refills, buffered ? c.refills : 0);
        if (!c.logged.isEmpty() && (!buffered || c.refills > 0)) {
            EXPECT_EQ(notes.filter(c.logged).size(), 1) << notes.join('\n').toStdString();
        }
        EXPECT_TRUE(host.log.filter("Error while looking up").isEmpty()) << host.log.join('\n').toStdString();
    }
}

const QByteArray kAnna = vcard("same", "Anna One", "+49 30 1111111");
const QByteArray kBert = vcard("same", "Bert Two", "+49 40 2222222");
const QByteArray kBroken = vcard("broken", "Broken Card", "030 3333333", false);
const QByteArray kGina = vcard("gina", "Gina Good", "040 4444444");

INSTANTIATE_TEST_SUITE_P(
    Cards, AddressBookCards,
    ::testing::Values(
        // A card copied and edited keeps its UID: each copy is found by its own numbers.
        BookCase{"TwoCardsWithOneUidTheFirst",
                 {{"anna.vcf", kAnna}, {"bert.vcf", kBert}},
                 {},
                 "0301111111",
                 "Anna One",
                 "Anna One",
                 "same?card=contacts/anna.vcf",
                 0,
                 ""},
        BookCase{"TwoCardsWithOneUidTheSecond",
                 {{"anna.vcf", kAnna}, {"bert.vcf", kBert}},
                 {},
                 "0402222222",
                 "Bert Two",
                 "Bert Two",
                 "same?card=contacts/bert.vcf",
                 0,
                 ""},
        BookCase{"TwoCardsWithOneUidInOneFile",
                 {{"both.vcf", kAnna + kBert}},
                 {},
                 "0402222222",
                 "Bert Two",
                 "Bert Two",
                 "same?card=contacts/both.vcf#2",
                 0,
                 ""},
        // A card without END: skipped with a line that says where it begins; the cards after it are read.
        BookCase{"AGoodCardAfterABrokenOne",
                 {{"export.vcf", kBroken + kGina}},
                 {},
                 "0404444444",
                 "Gina Good",
                 "Gina Good",
                 "gina?card=contacts/export.vcf#2",
                 0,
                 "The card \"Broken Card\" on line 1 of "},
        BookCase{"TheBrokenCardsOwnNumber", {{"export.vcf", kBroken + kGina}}, {}, "0303333333", "", "", "", 0, ""},
        BookCase{"AGoodCardBeforeABrokenOne",
                 {{"export.vcf", kGina + kBroken}},
                 {},
                 "0404444444",
                 "Gina Good",
                 "Gina Good",
                 "gina?card=contacts/export.vcf",
                 0,
                 ""},
        // The buffer names a deleted card first: its next card with the number is named, even one deeper than
        // the direct search looks.
        BookCase{"ADeletedCardsNumberOnADeeperCard",
                 {{"anna.vcf", kAnna},
                  {"family/fay.vcf", vcard("fay", "Fay", "089 1111111")},
                  {"family/old/cleo.vcf", vcard("cleo", "Cleo Deep", "030 1111111")}},
                 {{"anna.vcf", {}}},
                 "0301111111",
                 "Cleo Deep",
                 "",
                 "cleo?card=contacts/family/old/cleo.vcf",
                 1,
                 ""},
        // The cards of a file change places: the one at the place the buffer names holds the number no more.
        BookCase{"CardsThatChangedPlacesInTheirFile",
                 {{"export.vcf", vcard("a", "Anna One", "030 1111111") + vcard("b", "Bert Two", "040 2222222")}},
                 {{"export.vcf", vcard("b", "Bert Two", "040 2222222") + vcard("a", "Anna One", "030 1111111")}},
                 "0301111111",
                 "Anna One",
                 "Anna One",
                 "a?card=contacts/export.vcf#2",
                 1,
                 ""},
        BookCase{"ADeletedCard", {{"anna.vcf", kAnna}}, {{"anna.vcf", {}}}, "0301111111", "", "", "", 1, ""}),
    [](const ::testing::TestParamInfo<BookCase>& info) { return std::string(info.param.name); });

// Two cards share a UID: the contact opened by the call's key is the card named for the call, also after a restart,
// when the program's store knows no place of it and it is looked for off the window's thread; a call that kept the
// shared UID (before keys named the card) opens the first of them.
TEST_F(OutlookLookupTest, OfTwoCardsWithOneUidTheOneNamedIsTheOneOpened)
{
    QFile f(pim + "/contacts/both.vcf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kAnna + kBert);
    f.close();
    ASSERT_EQ(rebuild(), 2);
    const auto opened = [this](const QString& key) {
        std::optional<outlook::Store::Found> found;
        bool answered = false;
        lookup.findContactLater(key, [&](std::optional<outlook::Store::Found> card) {
            found = std::move(card);
            answered = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
        return found ? found->component.text("FN") : QString();
    };
    const QList<std::pair<const char*, const char*>> calls{{"0402222222", "Bert Two"}, {"0301111111", "Anna One"}};
    QStringList keys;
    for (const auto& [caller, name] : calls) {
        const Result r = lookUp(caller);
        keys << r.key;
        const auto item = basCalindo::GetOutlook()->GetNamespace("MAPI").GetItemFromID(r.key);
        EXPECT_EQ(qobject_cast<outlook::ContactItem*>(item.get())->FullName(), name);
    }
    EXPECT_EQ(keys, (QStringList{"same?card=contacts/both.vcf#2", "same?card=contacts/both.vcf"}));
    // Another address book for a moment, then this one again: the program's store is new, as at a restart.
    QDir().mkpath(home.path() + "/other");
    SaveRegSetting("Outlook", "StoreRoot", home.path() + "/other");
    basCalindo::GetOutlook();
    SaveRegSetting("Outlook", "StoreRoot", pim);
    EXPECT_THROW(basCalindo::GetOutlook()->GetNamespace("MAPI").GetItemFromID(keys[0]), ComError);
    for (const char* buffering : {"1", "0"}) {
        SaveRegSetting("Outlook", "BufferContacts", buffering);
        EXPECT_EQ(opened(keys[0]), "Bert Two") << buffering;
        EXPECT_EQ(opened(keys[1]), "Anna One") << buffering;
        EXPECT_EQ(opened("same"), "Anna One") << buffering;
        EXPECT_EQ(opened("nobody"), "") << buffering;
    }
    // Found, the card is then read where it is on the window's thread.
    const auto item = basCalindo::GetOutlook()->GetNamespace("MAPI").GetItemFromID(keys[0]);
    EXPECT_EQ(qobject_cast<outlook::ContactItem*>(item.get())->FullName(), "Bert Two");
}

// A look for a card that is answered after its lookup went (the program ends, say) is answered to nobody.
TEST_F(OutlookLookupTest, ALookForACardAnsweredAfterItsLookupWentIsDropped)
{
    bool answered = false;
    auto gone = std::make_unique<NumberLookup>(host, kIndexAtOnce);
    gone->findContactLater("nobody", [&answered](std::optional<outlook::Store::Found>) { answered = true; });
    // Its thread has ended with it: whatever it sent is delivered now.
    gone.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(answered);
}

// As after a start, when the program's address book knows no card yet: the card a buffered number names is read
// from its one file, and nothing else of the address book is read for the call, found or gone.
TEST_F(OutlookLookupTest, ABufferedCardIsReadFromItsOneFileAlone)
{
    writeCard("contacts/anna.vcf", "anna", "One", "Anna", {"home:030 1111111"});
    writeCard("contacts/gone.vcf", "gone", "Gone", "", {"home:040 2222222"});
    QDir().mkpath(pim + "/elsewhere");
    QFile broken(pim + "/elsewhere/broken.vcf");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("BEGIN:VCARD\r\nFN:broken\r\n");
    broken.close();
    ASSERT_EQ(rebuild(), 2);
    QFile::remove(pim + "/contacts/gone.vcf");
    // Another address book for a moment, then this one again: the program's is new, as at a start.
    QDir().mkpath(home.path() + "/other");
    SaveRegSetting("Outlook", "StoreRoot", home.path() + "/other");
    basCalindo::GetOutlook();
    SaveRegSetting("Outlook", "StoreRoot", pim);
    QStringList notes;
    outlook::Store::setLogSink([&notes](const QString& line) { notes << line; });
    const auto unset = qScopeGuard([] { outlook::Store::setLogSink({}); });

    EXPECT_EQ(lookUp("0301111111").name, "Anna One");
    EXPECT_TRUE(host.log.contains("Found address book contact (buffered): id: anna number: 030 1111111"));
    EXPECT_FALSE(lookUp("0402222222").found);
    EXPECT_EQ(host.refills, 1);
    EXPECT_TRUE(notes.filter("broken.vcf").isEmpty()) << notes.join('\n').toStdString();
}

// A system database made before the buffer said where each card is: its rows name no file, so they are passed
// over (the folders are searched and a new copy asked for), and the next fill gives the table its new columns.
TEST_F(OutlookLookupTest, AnOlderBufferTableIsReadAndLearnsWhereCardsAreAtItsNextFill)
{
    writeCard("contacts/anna.vcf", "anna", "One", "Anna", {"home:+49 30 1111111"});
    {
        auto conn = db::Connection::create();
        conn->open(jet(home.dataDir() + "cdsystem.mdb"));
        conn->executeCommand("DROP TABLE ContactBuffer");
        conn->executeCommand("CREATE TABLE ContactBuffer (phonenumber VARCHAR(255), contactid VARCHAR(255))");
        conn->executeCommand("INSERT INTO ContactBuffer (phonenumber, contactid) VALUES ('+49 30 1111111', 'anna')");
        conn->close();
    }
    SaveRegSetting("Outlook", "BufferContacts", "1");
    EXPECT_EQ(lookUp("0301111111").name, "Anna One");
    EXPECT_EQ(host.refills, 1);
    EXPECT_TRUE(host.log.filter("(buffered)").isEmpty());

    ASSERT_EQ(rebuild(), 1);
    {
        auto conn = db::Connection::create();
        conn->open(jet(home.dataDir() + "cdsystem.mdb"));
        const db::Recordset rs = conn->execute("SELECT contactfile, contactplace FROM ContactBuffer");
        ASSERT_EQ(rs.recordCount(), 1);
        EXPECT_EQ(rs.value(0).toString(), "contacts/anna.vcf");
        EXPECT_EQ(rs.value(1).toInt(), 0);
    }
    host.refills = 0;
    EXPECT_EQ(lookUp("0301111111").name, "Anna One");
    EXPECT_TRUE(host.log.contains("Found address book contact (buffered): id: anna number: +49 30 1111111"));
    EXPECT_EQ(host.refills, 0);
}

// A fill gives an older table its new columns while a lookup's connection holds a statement on the table (its last
// call named a card that is gone, so it stayed open): the next lookups read on.
TEST_F(OutlookLookupTest, ATableGivenNewColumnsMeanwhileIsReadOn)
{
    writeCard("contacts/gone.vcf", "gone", "Gone", "", {"home:030 1111111"});
    ASSERT_EQ(rebuild(), 1);
    QFile::remove(pim + "/contacts/gone.vcf");
    EXPECT_FALSE(lookUp("0301111111").found);
    ASSERT_TRUE(host.systemConn->isOpen());
    {
        auto conn = db::Connection::create();
        conn->open(jet(home.dataDir() + "cdsystem.mdb"));
        conn->executeCommand("ALTER TABLE ContactBuffer ADD COLUMN later TEXT");
        conn->close();
    }
    writeCard("contacts/back.vcf", "back", "Back", "", {"home:030 1111111"});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lookUp("0301111111").name, "Back") << i;
}

// Cards as address-book programs write their numbers, called from the numbers people call from: buffered (the
// default) and read directly give the same answer.
struct CallerCase
{
    const char* name;
    QStringList tels; // one card each, in this order
    QString caller;
    int card;       // the card found, -1 for none
    QString number; // the number as the card writes it
};

class CalledFrom : public OutlookLookupTest, public ::testing::WithParamInterface<CallerCase>
{
};

TEST_P(CalledFrom, NamesTheCardWithTheSameNumberBufferedAndDirect)
{
    const CallerCase& c = GetParam();
    for (int i = 0; i < c.tels.size(); ++i)
        writeCard(QStringLiteral("contacts/%1.vcf").arg(i), QStringLiteral("card%1").arg(i), QString::number(i), "",
                  {c.tels[i]});
    ASSERT_EQ(rebuild(), c.tels.size());
    for (const char* buffering : {"1", "0"}) {
        SaveRegSetting("Outlook", "BufferContacts", buffering);
        const Result r = lookUp(c.caller);
        EXPECT_EQ(r.found, c.card >= 0) << "BufferContacts " << buffering;
        EXPECT_EQ(r.key, c.card >= 0 ? QStringLiteral("card%1?card=contacts/%1.vcf").arg(c.card) : QString())
            << buffering;
        EXPECT_EQ(r.number, c.card >= 0 ? c.number : c.caller) << buffering;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, CalledFrom,
    ::testing::Values(
        CallerCase{"DoubleZeroOnTheLinePlusOnTheCard", {"cell:+49 1234 56789"}, "0049123456789", 0, "+49 1234 56789"},
        CallerCase{
            "PlusOnTheLineDoubleZeroOnTheCard", {"work:00-1-212-555-7777"}, "+12125557777", 0, "00-1-212-555-7777"},
        CallerCase{"SixDigitsFindTheSameSixNotALongerNumber", {"home:123456789", "home:123456"}, "123456", 1, "123456"},
        CallerCase{"OtherDigitsBetweenAreAnotherNumber", {"home:905-555-1234"}, "095551234", -1, ""},
        CallerCase{"FormattedTenDigits", {"home:905-555-1234"}, "9055551234", 0, "905-555-1234"},
        CallerCase{
            "NationalNumberOfAnInternationalCard", {"home:+49 (30) 123 45 67"}, "0301234567", 0, "+49 (30) 123 45 67"}),
    [](const ::testing::TestParamInfo<CallerCase>& info) { return std::string(info.param.name); });

class AddressBookNumbers : public OutlookLookupTest, public ::testing::WithParamInterface<NumberCase>
{
};

// A card's number and a caller's, under the user's country code: named or not, buffered and read directly.
TEST_P(AddressBookNumbers, NameTheCallerOnlyByTheSameNumberBufferedAndDirect)
{
    const NumberCase& c = GetParam();
    SaveRegSetting("Options", "CountryCode", c.home ? QString::number(c.home) : QString());
    writeCard("contacts/card.vcf", "card", "Smith", "Anna", {QStringLiteral("home:") + c.card});
    ASSERT_EQ(rebuild(), 1);
    for (const char* buffering : {"1", "0"}) {
        SaveRegSetting("Outlook", "BufferContacts", buffering);
        const Result r = lookUp(c.caller);
        EXPECT_EQ(r.found, c.named) << "BufferContacts " << buffering;
        // A card is outside text: its number comes cleaned of controls and invisible marks, as every card text does.
        const QString card = plaintext::outsideNumber(QString::fromUtf8(c.card), 0).trimmed();
        EXPECT_EQ(r.number, c.named ? card : QString::fromUtf8(c.caller)) << "BufferContacts " << buffering;
        EXPECT_FALSE(c.named && testsupport::holdsDirectionControl(r.number)) << "BufferContacts " << buffering;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressBookNumbers, ::testing::ValuesIn(numberCases()),
                         [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// The buffer keeps the numbers as the cards write them; the country code they are compared under is read
// with them into the index, which is read again when it changes.
TEST_F(OutlookLookupTest, AnotherCountryCodeReadsTheBufferedNumbersAgain)
{
    writeCard("contacts/paris.vcf", "paris", "Paris", "", {"work:+33 1 23 45 67 89"});
    writeCard("contacts/hamburg.vcf", "hamburg", "Hamburg", "", {"work:040 7654321"});
    ASSERT_EQ(rebuild(), 2);
    EXPECT_EQ(lookUp("+49407654321").name, QStringLiteral("Hamburg"));
    EXPECT_FALSE(lookUp("0123456789").found);
    EXPECT_EQ(lookup.bufferIndex().loads(), 1);
    SaveRegSetting("Options", "CountryCode", "33");
    EXPECT_EQ(lookUp("0123456789").name, QStringLiteral("Paris"));
    EXPECT_FALSE(lookUp("+49407654321").found);
    EXPECT_EQ(lookup.bufferIndex().loads(), 2);
}

// A card's formatted name is its name, in the order its owner writes it; first and last name stand in for it.
TEST_F(OutlookLookupTest, ACardIsNamedByItsFormattedName)
{
    const auto write = [&](const QString& file, const QByteArray& lines) {
        QDir().mkpath(pim + "/contacts");
        QFile f(pim + "/contacts/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n");
    };
    write("wang.vcf", "UID:wang\r\nN:\xe7\x8e\x8b;\xe5\xb0\x8f\xe6\x98\x8e;;;\r\n"
                      "FN:\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e\r\nTEL;TYPE=cell:0301111111\r\n");
    write("anna.vcf", "UID:anna\r\nN:Smith;Anna;;;\r\nTEL;TYPE=home:0302222222\r\n");
    ASSERT_EQ(rebuild(), 2);
    for (const char* buffering : {"1", "0"}) {
        SaveRegSetting("Outlook", "BufferContacts", buffering);
        EXPECT_EQ(lookUp("0301111111").name, QString::fromUtf8("\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e")) << buffering;
        EXPECT_EQ(lookUp("0302222222").name, QStringLiteral("Anna Smith")) << buffering;
    }
    EXPECT_TRUE(host.log.contains(QString::fromUtf8("Found address book contact for 0301111111: "
                                                    "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e (id: wang)")));
}

struct SearchCase
{
    const char* name;
    QStringList cards; // "uid|class|types:number,types:number"
    QString number;
    QString expectUid; // empty: nothing found
    QString expectNumber;
};

class FindContact : public OutlookLookupTest, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(FindContact, FindsTheFirstMatchingFieldOfTheFirstMatchingContact)
{
    int n = 0;
    for (const QString& card : GetParam().cards) {
        const QStringList parts = card.split('|');
        const QString file = QStringLiteral("contacts/%1.vcf").arg(++n);
        writeCard(file, parts[0], "Name" + parts[0], "", parts[2].split(',', Qt::SkipEmptyParts));
        if (parts[1] == "group") {
            QFile f(pim + "/" + file);
            f.open(QIODevice::ReadWrite);
            QByteArray text = f.readAll();
            text.replace("VERSION:3.0", "VERSION:4.0\r\nKIND:group");
            f.resize(0);
            f.write(text);
        }
    }
    const auto found = find(GetParam().number);
    EXPECT_EQ(found ? found->entryId : QString(), GetParam().expectUid);
    EXPECT_EQ(found ? found->number : QString(), GetParam().expectNumber);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindContact,
    ::testing::Values(
        SearchCase{"FormattedMobile", {"a|contact|cell:+49 30 1234567"}, "0301234567", "a", "+49 30 1234567"},
        SearchCase{"RestrictedMissSearchesTheOthers",
                   {"exact|contact|home:49301234567", "plus|contact|work:+49 30 1234567"},
                   "+49301234567",
                   "plus",
                   "+49 30 1234567"},
        SearchCase{"RestrictedHitFirst",
                   {"b|contact|home:+49 301234567", "a|contact|home:0301234567"},
                   "0301234567",
                   "a",
                   "0301234567"},
        SearchCase{"FirstPropertyInTableOrder",
                   {"a|contact|cell:0301234567,work:030 1234567"},
                   "0301234567",
                   "a",
                   "030 1234567"},
        SearchCase{"DigitsOfAnotherNumberNeverMatch",
                   {"long|contact|home:123456789,work:905-555-1234", "short|contact|home:12 34 56"},
                   "123456",
                   "short",
                   "12 34 56"},
        SearchCase{"OtherClassNeverTested", {"g|group|work:0301234567"}, "0301234567", "", ""},
        SearchCase{"EmptyFolder", {}, "0301", "", ""},
        SearchCase{"NoMatch", {"a|contact|home:0401234567"}, "0301234567", "", ""}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

struct PhotoCase
{
    const char* name;
    QByteArray photo;
    QString version;
    bool picture;
};

class ContactPhotoSteps : public OutlookLookupTest, public ::testing::WithParamInterface<PhotoCase>
{
};

TEST_P(ContactPhotoSteps, GiveAPrivatePictureFileOnlyWhenThereIsOne)
{
    outlook::Application::setReportedVersion(GetParam().version);
    SaveRegSetting("Outlook", "BufferContacts", "0");
    writeCard("contacts/a.vcf", "a", "Photo", "", {"home:0301234567"}, "", GetParam().photo);
    const Result r = lookUp("0301234567");
    ASSERT_TRUE(r.found);
    const QString saved = lookup::SaveOutlookContactPhoto(r.key);
    for (const QString& picture : {r.picture, saved}) {
        EXPECT_EQ(!picture.isEmpty(), GetParam().picture);
        if (!picture.isEmpty()) {
            EXPECT_TRUE(picture.startsWith(m_FileSystem::GetTempFolder()));
            QFile f(picture);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), GetParam().photo);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ContactPhotoSteps,
                         ::testing::Values(PhotoCase{"Photo", "JPEGBYTES", "16.0", true},
                                           PhotoCase{"NoPhoto", "", "16.0", false},
                                           PhotoCase{"VersionBelowEleven", "JPEGBYTES", "9.0.0", false},
                                           PhotoCase{"VersionEleven", "JPEGBYTES", "11.0", true}),
                         [](const ::testing::TestParamInfo<PhotoCase>& info) { return std::string(info.param.name); });

TEST_F(OutlookLookupTest, SaveOutlookContactPhotoOfAnUnknownOrEmptyIdIsEmpty)
{
    EXPECT_EQ(lookup::SaveOutlookContactPhoto(""), QString());
    EXPECT_EQ(lookup::SaveOutlookContactPhoto("nobody"), QString());
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(OutlookLookupTest, ASystemDatabaseThatCannotBeOpenedIsReported)
{
    host.reverseOn = true;
    SaveRegSetting(QString(), "InstallDir", home.path() + "/nowhere/");
    EXPECT_FALSE(lookUp("0301234567").found);
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().first().startsWith("Unable to open database: "));
    EXPECT_EQ(host.reverseAsked, 0);
}

} // namespace
