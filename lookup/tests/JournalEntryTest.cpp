/*
 * Tests how lookup::AddJournalEntry writes a call record into the address book's journal, using
 * the file-based address book that LookupFixture builds under the home folder. record builds each
 * call as a bare QObject whose dynamic properties hold the members the journal reads, and the
 * fixture turns the journal setting on before every test. Each write passes the record with id 0.
 * The entry is then read back through the record's OutlookJournalEntry property, the files in the
 * journal folder, or its entry id. Windows opened for entries are counted while shown and deleted
 * when the fixture ends.
 */
#include "lookup/JournalEntry.h"

#include "common/OutlookHelpers.h"
#include "common/Settings.h"
#include "lookup/tests/LookupFixture.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/JournalItem.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

// A call record with the members the journal reads, by name.
std::unique_ptr<QObject> record(bool outgoing, const QString& name, const QString& number, const QString& extra)
{
    // Outgoing picks which set of names is filled: Called* for an outgoing call, Caller* for an
    // incoming one.
    auto call = std::make_unique<QObject>();
    call->setProperty("Outgoing", outgoing);
    call->setProperty(outgoing ? "CalledName" : "CallerName", name);
    call->setProperty(outgoing ? "CalledID" : "CallerID", number);
    call->setProperty(outgoing ? "CalledExtra" : "CallerExtra", extra);
    call->setProperty("CallStart", QDateTime(QDate(2026, 3, 5), QTime(7, 3, 9)));
    // The end starts invalid and Answered false; tests set both later and write the same record
    // again as an ended call.
    call->setProperty("CallEnd", QDateTime());
    call->setProperty("Answered", false);
    // This id shows up as the "[7]" prefix of the log line checked in
    // OneEntryPerCallUpdatedAtTheEndWithOneLogLine.
    call->setProperty("CallID", "7");
    // Both links start null; AddJournalEntry stores the entry it makes in OutlookJournalEntry,
    // which entryOf reads back.
    call->setProperty("OutlookJournalEntry", QVariant::fromValue<QObject*>(nullptr));
    call->setProperty("OutlookContact", QVariant::fromValue<QObject*>(nullptr));
    return call;
}

class JournalEntryTest : public LookupFixture
{
protected:
    JournalEntryTest() { SaveRegSetting("Outlook", "AddToJournal", "1"); }
    ~JournalEntryTest() override
    {
        // OpenJournalEntry leaves top-level windows named frmOutlookItem; deleting them keeps the
        // next test's window count starting at zero.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmOutlookItem")
                delete w;
    }
    void write(QObject* call)
    {
        // AddJournalEntry takes the record by reference and may replace it with one it loads, so a
        // copy of the pointer is passed.
        QObject* r = call;
        lookup::AddJournalEntry(host, 0, r);
    }
    outlook::JournalItem* entryOf(QObject* call)
    {
        return qobject_cast<outlook::JournalItem*>(call->property("OutlookJournalEntry").value<QObject*>());
    }
    QStringList journalFiles() const { return QDir(pim + "/journal").entryList(QDir::Files); }
    int openWindows() const
    {
        int n = 0;
        // Hidden windows are not counted, so only a window still shown for an entry adds one.
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->objectName() == "frmOutlookItem" && !w->isHidden();
        return n;
    }
};

struct SubjectCase
{
    const char* name;
    bool outgoing;
    QString partyName, number, extra;
    QString subject;
    QString body;
};

class JournalSubjects : public JournalEntryTest, public ::testing::WithParamInterface<SubjectCase>
{
};

TEST_P(JournalSubjects, NameThePartyOrItsNumber)
{
    const SubjectCase& c = GetParam();
    auto call = record(c.outgoing, c.partyName, c.number, c.extra);
    write(call.get());
    ASSERT_TRUE(entryOf(call.get()));
    EXPECT_EQ(entryOf(call.get())->Subject(), c.subject);
    EXPECT_EQ(entryOf(call.get())->Body(), c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Parties, JournalSubjects,
    ::testing::Values(
        SubjectCase{"IncomingWithoutNumberAndName", false, "", "", "", "Incoming call", "Name: \nNumber: \n"},
        SubjectCase{"IncomingNameAndExtra", false, "Ann", "030", "ACME", "Incoming call from Ann (ACME)",
                    "Name: Ann\nNumber: 030\nACME"},
        SubjectCase{"IncomingNumberOnly", false, "", "0301234567", "", "Incoming call from 0301234567",
                    "Name: \nNumber: 0301234567\n"},
        SubjectCase{"OutgoingName", true, "Bob", "040", "", "Outgoing call to Bob", "Name: Bob\nNumber: 040\n"},
        SubjectCase{"OutgoingNothing", true, "", "", "x", "Outgoing call (x)", "Name: \nNumber: \nx"}),
    [](const ::testing::TestParamInfo<SubjectCase>& info) { return std::string(info.param.name); });

TEST_F(JournalEntryTest, OneEntryPerCallUpdatedAtTheEndWithOneLogLine)
{
    auto call = record(false, "Ann", "030", "");
    write(call.get());
    ASSERT_EQ(journalFiles().size(), 1);
    EXPECT_FALSE(entryOf(call.get())->End().isValid());

    // Answered and ended: the same entry gets its end.
    const QDateTime end = call->property("CallStart").toDateTime().addSecs(90);
    // Only a record that is both answered and ended gets an end; this second write must update the
    // one existing file rather than add another.
    call->setProperty("Answered", true);
    call->setProperty("CallEnd", end);
    write(call.get());
    EXPECT_EQ(journalFiles().size(), 1);
    EXPECT_EQ(host.log.filter("Address book journal entry added"), QStringList{"[7] Address book journal entry added"});
    const auto back = basCalindo::GetOutlook()->GetNamespace("MAPI").GetItemFromID(entryOf(call.get())->EntryID());
    auto* reread = qobject_cast<outlook::JournalItem*>(back.get());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->End(), end);
    EXPECT_EQ(reread->Subject(), QStringLiteral("Incoming call from Ann"));

    // The entry lives as long as the record.
    QPointer<QObject> entry = entryOf(call.get());
    // Destroying the record also destroys its entry, which the QPointer turning null shows.
    call.reset();
    EXPECT_TRUE(entry.isNull());
}

TEST_F(JournalEntryTest, AnUnansweredCallNeverGetsAnEnd)
{
    auto call = record(false, "Ann", "030", "");
    write(call.get());
    call->setProperty("CallEnd", call->property("CallStart").toDateTime().addSecs(30));
    write(call.get());
    EXPECT_FALSE(entryOf(call.get())->End().isValid());
}

TEST_F(JournalEntryTest, TheContactIsLinkedWhileItExists)
{
    const QString file = writeCard("contacts/a.vcf", "anna", "Smith", "Anna", {"home:030"});
    auto item = basCalindo::GetOutlook()->GetNamespace("MAPI").GetItemFromID("anna?card=contacts/a.vcf");
    auto call = record(false, "Anna Smith", "030", "");
    call->setProperty("OutlookContact", QVariant::fromValue<QObject*>(item.get()));
    write(call.get());
    EXPECT_EQ(entryOf(call.get())->links(), QStringList{"anna"});

    auto other = record(false, "Anna Smith", "030", "");
    other->setProperty("OutlookContact", QVariant::fromValue<QObject*>(item.get()));
    // With the card's file removed the contact no longer exists: the entry is still saved, without
    // a link, and no box is shown.
    QFile::remove(file);
    write(other.get());
    ASSERT_TRUE(entryOf(other.get()));
    EXPECT_TRUE(entryOf(other.get())->Saved());
    EXPECT_TRUE(entryOf(other.get())->links().isEmpty());
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(JournalEntryTest, NothingIsTouchedWhenSwitchedOffOrWithoutTheAddressBook)
{
    // Pass 0 has the journal switched off with the address book ready; pass 1 has it switched on
    // with the address book not ready. Neither may make an entry or the journal folder.
    for (int c = 0; c < 2; ++c) {
        SaveRegSetting("Outlook", "AddToJournal", c == 0 ? "0" : "1");
        host.outlookReady = c == 0;
        auto call = record(false, "Ann", "030", "");
        write(call.get());
        EXPECT_FALSE(entryOf(call.get()));
        EXPECT_FALSE(QDir(pim + "/journal").exists());
    }
}

TEST_F(JournalEntryTest, AMissingRecordIsLoadedAndHandedBack)
{
    auto loaded = record(true, "Bob", "040", "");
    // The loader answers only id 42; a null record makes AddJournalEntry load it and hand it back
    // through r, then write its entry.
    host.loader = [&](qint32 id) { return id == 42 ? loaded.get() : nullptr; };
    QObject* r = nullptr;
    lookup::AddJournalEntry(host, 42, r);
    EXPECT_EQ(r, loaded.get());
    EXPECT_EQ(entryOf(loaded.get())->Subject(), QStringLiteral("Outgoing call to Bob"));
}

TEST_F(JournalEntryTest, OpenJournalEntryShowsItAtTheFirstWriteAndAtTheEndOfAnUnansweredCall)
{
    SaveRegSetting("Outlook", "OpenJournalEntry", "1");
    auto answered = record(false, "Ann", "030", "");
    write(answered.get());
    EXPECT_EQ(openWindows(), 1);
    answered->setProperty("Answered", true);
    answered->setProperty("CallEnd", answered->property("CallStart").toDateTime().addSecs(60));
    write(answered.get());
    EXPECT_EQ(openWindows(), 1);

    // Each write of a record that is not yet answered opens another window, so these two writes
    // add two to the one left open above, making three.
    auto unanswered = record(false, "Ann", "030", "");
    write(unanswered.get());
    write(unanswered.get());
    EXPECT_EQ(openWindows(), 3);
}

} // namespace
