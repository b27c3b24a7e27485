#include "lookup/OutlookBuffer.h"

#include "common/OutlookHelpers.h"
#include "common/Settings.h"
#include "lookup/NumberLookup.h"
#include "lookup/tests/LookupFixture.h"
#include "platform/com/ComError.h"
#include "platform/db/Connection.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/OutlookItem.h"
#include "platform/outlook/Store.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

// How long a copy may take before the test gives up on it: a copy of the few hundred cards here takes a fraction of
// a second alone, and many times that under a sanitizer or on a loaded machine; only a copy that never ends reaches
// this.
constexpr int kCopyLimitMs = 60000;

class OutlookBufferTest : public LookupFixture
{
protected:
    OutlookBufferTest()
    {
        timer.setInterval(100);
        buffer.setClock([this] { return now; });
    }
    // The rows of ContactBuffer as "number|id", in table order.
    QStringList rows()
    {
        auto conn = db::Connection::create();
        conn->open(jet(home.dataDir() + "cdsystem.mdb"));
        QStringList out;
        for (db::Recordset rs = conn->execute("SELECT phonenumber, contactid FROM ContactBuffer ORDER BY rowid");
             !rs.eof(); rs.moveNext())
            out << rs.value(0).toString() + "|" + rs.value(1).toString();
        return out;
    }
    // One tick, and the rebuild it started run to its end.
    void tick()
    {
        QSignalSpy done(&buffer, &OutlookBuffer::finished);
        buffer.tmrBufferOutlookContacts_Timer();
        if (buffer.running()) {
            ASSERT_TRUE(done.wait(kCopyLimitMs));
        }
    }
    QStringList bufferedLines() const { return host.log.filter("buffered from the address book"); }

    QTimer timer;
    OutlookBuffer buffer{host, timer};
    QDateTime now{QDate(2026, 3, 5), QTime(10, 59)};
};

struct FolderCase
{
    const char* name;
    // "path|uid|types:number,..."; a path ending in .ics writes a journal entry; "path|>target" links to a file
    QStringList cards;
    QStringList expectRows;
    bool logLine;
};

class BufferContents : public OutlookBufferTest, public ::testing::WithParamInterface<FolderCase>
{
};

TEST_P(BufferContents, HoldEveryNumberOfEveryContactInPropertyOrder)
{
    for (const QString& card : GetParam().cards) {
        const QStringList p = card.split('|');
        if (p[1].startsWith('>')) {
            ASSERT_TRUE(QFile::link(pim + "/" + p[1].mid(1), pim + "/" + p[0]));
        } else if (p[0].endsWith(".ics")) {
            QFile f(pim + "/" + p[0]);
            f.open(QIODevice::WriteOnly);
            f.write("BEGIN:VCALENDAR\r\nBEGIN:VJOURNAL\r\nUID:" + p[1].toUtf8() +
                    "\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n");
        } else {
            writeCard(p[0], p[1], p[1], "", p[2].split(',', Qt::SkipEmptyParts));
        }
    }
    tick();
    EXPECT_EQ(rows(), GetParam().expectRows);
    const qsizetype count = GetParam().expectRows.size();
    if (GetParam().logLine)
        EXPECT_EQ(bufferedLines(), QStringList{QString::number(count) + (count == 1 ? " number" : " numbers") +
                                               " buffered from the address book"});
    else
        EXPECT_TRUE(bufferedLines().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, BufferContents,
    ::testing::Values(
        FolderCase{"ThreeNumbers", {"contacts/a.vcf|a|cell:3,home:2,work:1"}, {"1|a", "2|a", "3|a"}, true},
        FolderCase{"NoNumbers", {"contacts/a.vcf|a|"}, {}, true},
        FolderCase{"OtherClass", {"contacts/a.ics|j|", "contacts/b.vcf|b|home:1"}, {"1|b"}, true},
        FolderCase{"EmptyTopFolder", {"contacts/sub/a.vcf|a|home:1"}, {}, false},
        FolderCase{"TwoLevels",
                   {"contacts/top.vcf|t|home:0", "contacts/x/a.vcf|a|home:1", "contacts/x/y/b.vcf|b|home:2"},
                   {"0|t", "1|a", "2|b"},
                   true},
        FolderCase{"SameCardLinkedTwice", {"contacts/a.vcf|a|home:1", "contacts/b.vcf|>contacts/a.vcf"}, {"1|a"}, true},
        // A card copied and edited keeps its UID: each copy is a contact of its own.
        FolderCase{"TwoCardsWithOneUid",
                   {"contacts/a.vcf|same|home:1,work:2", "contacts/b.vcf|same|home:3"},
                   {"2|same", "1|same", "3|same"},
                   true}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST_F(OutlookBufferTest, RebuildsAtTheFirstTickThenOnlyAfterTwentyFourHourBoundaries)
{
    writeCard("contacts/a.vcf", "a", "A", "", {"home:1"});
    tick();
    EXPECT_EQ(timer.interval(), 30000);
    EXPECT_EQ(bufferedLines().size(), 1);

    writeCard("contacts/b.vcf", "b", "B", "", {"home:2"});
    now = QDateTime(QDate(2026, 3, 6), QTime(10, 0)); // 23 hour boundaries
    tick();
    EXPECT_EQ(bufferedLines().size(), 1);
    EXPECT_EQ(rows(), QStringList{"1|a"});
    now = QDateTime(QDate(2026, 3, 6), QTime(11, 0)); // 24
    tick();
    EXPECT_EQ(bufferedLines().size(), 2);
    EXPECT_EQ(rows(), (QStringList{"1|a", "2|b"}));

    // The timer started again without its first interval: nothing is due yet.
    timer.start();
    now = now.addSecs(3600);
    tick();
    EXPECT_EQ(bufferedLines().size(), 2);
    // The settings dialog restarts it with 100 ms: at once.
    timer.setInterval(100);
    tick();
    EXPECT_EQ(bufferedLines().size(), 3);
}

TEST_F(OutlookBufferTest, BufferingOffOrNoAddressBookStopsTheTimerAndKeepsTheTable)
{
    writeCard("contacts/a.vcf", "a", "A", "", {"home:1"});
    tick();
    writeCard("contacts/b.vcf", "b", "B", "", {"home:2"});
    for (int off = 0; off < 2; ++off) {
        timer.start(100);
        SaveRegSetting("Outlook", "BufferContacts", off == 0 ? "0" : "1");
        host.outlookReady = off != 0 ? false : true;
        tick();
        EXPECT_FALSE(timer.isActive());
        EXPECT_EQ(rows(), QStringList{"1|a"});
    }
}

TEST_F(OutlookBufferTest, AFailedRebuildKeepsTheNumbersIsReportedOnceAndRetriedAtTheNextTick)
{
    writeCard("contacts/a.vcf", "a", "A", "", {"home:1"});
    tick();
    ASSERT_EQ(rows(), QStringList{"1|a"});
    writeCard("contacts/b.vcf", "b", "B", "", {"home:2"});

    // The address book goes away: two ticks, one report, the old numbers stay.
    QDir(home.path()).rename("pim", "moved");
    timer.setInterval(100);
    tick();
    now = now.addSecs(30);
    tick();
    EXPECT_EQ(boxes().size(), 1);
    EXPECT_EQ(rows(), QStringList{"1|a"});

    // Back again: the next tick rebuilds without waiting a day.
    QDir(home.path()).rename("moved", "pim");
    now = now.addSecs(30);
    tick();
    EXPECT_EQ(rows(), (QStringList{"1|a", "2|b"}));
    EXPECT_EQ(boxes().size(), 1);
}

TEST_F(OutlookBufferTest, LookupsDuringARebuildSeeTheOldNumbersAndAStoppedRebuildChangesNothing)
{
    for (int i = 0; i < 300; ++i)
        writeCard(QStringLiteral("contacts/%1.vcf").arg(i, 4, 10, QChar('0')), QString::number(i), "N", "",
                  {"home:040 " + QString::number(100000 + i)});
    tick();
    ASSERT_EQ(rows().size(), 300);
    writeCard("contacts/9999.vcf", "late", "Late", "", {"home:040 999999"});

    // The next rebuild holds after its first contact until it is told to stop.
    auto second = std::make_unique<OutlookBuffer>(host, timer);
    std::atomic<int> written{0};
    second->setAfterContact([&written](const std::atomic<bool>& stopping) {
        ++written;
        stopping.wait(false);
    });
    timer.setInterval(100);
    second->tmrBufferOutlookContacts_Timer();
    ASSERT_TRUE(second->running());
    // The tick has returned and the window's loop turns while the rebuild runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return written > 0; }, kCopyLimitMs));
    EXPECT_EQ(rows().size(), 300); // the old numbers while it runs
    second->tmrBufferOutlookContacts_Timer();
    EXPECT_TRUE(second->running()); // never two at once
    EXPECT_EQ(written, 1);
    second.reset();
    EXPECT_EQ(rows().size(), 300);
    EXPECT_FALSE(rows().contains("040 999999|late"));
}

TEST_F(OutlookBufferTest, ACardWithManyNumbersGivesItsTenFieldsAndOneLogLine)
{
    QStringList notes;
    outlook::Store::setLogSink([&notes](const QString& line) { notes << line; });
    const auto unset = qScopeGuard([] { outlook::Store::setLogSink({}); });
    // The names after the numbers, as some programs write them.
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:many\r\n";
    for (int i = 0; i < 20000; ++i)
        card += "TEL;TYPE=cell:0170 " + QByteArray::number(1000000 + i) + "\r\n";
    card += "N:Numbers;Many;;;\r\nFN:Many Numbers\r\nEND:VCARD\r\n";
    QFile f(pim + "/contacts/many.vcf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(card);
    f.close();

    tick();
    const QStringList stored = rows();
    ASSERT_EQ(stored.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(stored.contains("0170 " + QString::number(1000000 + i) + "|many")) << i;
    EXPECT_EQ(notes, QStringList{"Address book: Many Numbers has more than ten telephone numbers; 0170 1000010 and "
                                 "19989 more are not kept"});
}

// A text longer than any telephone number is no number: the buffer keeps the card's other numbers only.
TEST_F(OutlookBufferTest, ATextLongerThanAnyNumberIsNotKept)
{
    writeCard("contacts/long.vcf", "long", "Long", "", {"home:" + QString(10000, '4'), "work:040 7654321"});
    writeCard("contacts/edge.vcf", "edge", "Edge", "", {"home:" + QString(250, '5'), "cell:" + QString(251, '6')});
    tick();
    EXPECT_EQ(rows(), (QStringList{QString(250, '5') + "|edge", "040 7654321|long"}));
}

// Asked for a new copy, the buffer makes one at the next tick, whatever the once-a-day rule says; asked while one
// is made, it makes another after it.
TEST_F(OutlookBufferTest, ARefillAskedForComesAtTheNextTickAndAfterARunningOne)
{
    writeCard("contacts/a.vcf", "a", "Anna", "", {"home:1"});
    tick();
    ASSERT_EQ(rows(), QStringList{"1|a"});
    writeCard("contacts/b.vcf", "b", "Bert", "", {"home:2"});
    now = now.addSecs(60);
    tick();
    ASSERT_EQ(rows(), QStringList{"1|a"}); // not before a day has passed
    buffer.refillSoon();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 100);
    tick();
    EXPECT_EQ(rows(), (QStringList{"1|a", "2|b"}));

    // A change made while a copy is made, which may have read the card before.
    std::atomic<bool> hold{true};
    buffer.setAfterContact([&hold](const std::atomic<bool>&) { hold.wait(true); });
    buffer.refillSoon();
    QSignalSpy done(&buffer, &OutlookBuffer::finished);
    buffer.tmrBufferOutlookContacts_Timer();
    ASSERT_TRUE(buffer.running());
    writeCard("contacts/c.vcf", "c", "Cora", "", {"home:3"});
    buffer.refillSoon();
    hold = false;
    hold.notify_all();
    ASSERT_TRUE(done.wait(kCopyLimitMs));
    buffer.setAfterContact({});
    EXPECT_EQ(timer.interval(), 100);
    tick();
    EXPECT_EQ(rows(), (QStringList{"1|a", "2|b", "3|c"}));
}

// The lookup opens a buffered contact by its entry id: after a rebuild that reads the contact's file alone, not
// every file of the address book (a broken one elsewhere would be read, and noted, again); one it does not know it
// does not look for.
TEST_F(OutlookBufferTest, AfterARebuildAContactIsOpenedWithoutReadingTheWholeAddressBook)
{
    writeCard("contacts/a.vcf", "a", "Anna", "", {"home:1"});
    QDir().mkpath(pim + "/elsewhere");
    QFile broken(pim + "/elsewhere/broken.vcf");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("BEGIN:VCARD\r\nFN:broken\r\n");
    broken.close();
    QStringList notes;
    outlook::Store::setLogSink([&notes](const QString& line) { notes << line; });
    const auto unset = qScopeGuard([] { outlook::Store::setLogSink({}); });

    tick();
    ASSERT_EQ(rows(), QStringList{"1|a"});
    const auto item = basCalindo::GetOutlook()->GetNamespace("MAPI").GetItemFromID("a");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->EntryID(), "a");
    EXPECT_TRUE(notes.filter("broken.vcf").isEmpty()) << notes.join('\n').toStdString();
    // One the rebuild did not see is not found here: the window's thread never looks through the tree.
    EXPECT_THROW(basCalindo::GetOutlook()->GetNamespace("MAPI").GetItemFromID("nobody"), ComError);
    EXPECT_TRUE(notes.filter("broken.vcf").isEmpty()) << notes.join('\n').toStdString();
}

TEST(HourBoundaries, CountWholeHoursOnTheWallClock)
{
    const QDateTime from(QDate(2026, 3, 5), QTime(10, 59));
    EXPECT_EQ(OutlookBuffer::hourBoundaries(from, QDateTime(QDate(2026, 3, 6), QTime(10, 0))), 23);
    EXPECT_EQ(OutlookBuffer::hourBoundaries(from, QDateTime(QDate(2026, 3, 6), QTime(11, 0))), 24);
    EXPECT_EQ(OutlookBuffer::hourBoundaries(from, QDateTime(QDate(2026, 3, 5), QTime(12, 0))), 1);
}

} // namespace
