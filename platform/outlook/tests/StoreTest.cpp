#include "platform/outlook/Store.h"

#include "platform/ansi/Ansi.h"
#include "platform/com/ComError.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/ItemWindow.h"
#include "platform/outlook/JournalItem.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/registry/Registry.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace outlook;

namespace {

class StoreTest : public OutlookFixture
{
protected:
    StoreTest()
    {
        Store::setLogSink([this](const QString& line) { logged << line; });
    }
    ~StoreTest() override { Store::setLogSink({}); }

    NameSpace mapi() { return app->GetNamespace(QStringLiteral("MAPI")); }
    // The item as a look through the whole tree finds it, as it runs off the window's thread; null when none has
    // that key.
    std::unique_ptr<OutlookItem> lookedUp(const QString& key)
    {
        std::optional<Store::Found> found = app->store()->lookThrough(key);
        return found ? mapi().itemOf(std::move(*found)) : nullptr;
    }
    static QString lastName(const std::unique_ptr<OutlookItem>& item)
    {
        const auto* contact = qobject_cast<const ContactItem*>(item.get());
        return contact ? contact->LastName() : QString();
    }
    std::shared_ptr<Application> app = Application::open(root);
    QStringList logged;
};

TEST_F(StoreTest, TheApplicationExistsOnlyWithItsRootAndFollowsTheSetting)
{
    EXPECT_NO_THROW(Application::create()); // the default $CALINDO_HOME/pim/
    try {
        Application::open(root + "/missing");
        FAIL() << "no error";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), 429);
    }
    registry::setValue(registry::HKEY_CURRENT_USER, "Software\\Veloran\\Calindo\\Outlook", "StoreRoot",
                       registry::REG_SZ, ansi::fromUnicode(root + "/elsewhere") + '\0');
    EXPECT_THROW(Application::create(), ComError);
    QDir().mkpath(root + "/elsewhere");
    EXPECT_EQ(Application::create()->store()->root(), QFileInfo(root + "/elsewhere").canonicalFilePath());
}

TEST_F(StoreTest, DefaultFoldersAreMadeWhenMissing)
{
    EXPECT_EQ(mapi().GetDefaultFolder(10).EntryID(), QStringLiteral("contacts"));
    EXPECT_FALSE(QFileInfo::exists(root + "/journal"));
    EXPECT_EQ(mapi().GetDefaultFolder(11).EntryID(), QStringLiteral("journal"));
    EXPECT_TRUE(QFileInfo(root + "/journal").isDir());
    EXPECT_THROW(mapi().GetDefaultFolder(6), ComError);
}

struct FolderIdCase
{
    const char* name;
    QString id;
    bool found;
};

class FolderIds : public StoreTest, public ::testing::WithParamInterface<FolderIdCase>
{
};

TEST_P(FolderIds, OnlyFoldersInsideTheRootAreFound)
{
    QDir().mkpath(root + "/contacts/work");
    QDir().mkpath(home.path() + "/outside");
    QFile::link(home.path() + "/outside", root + "/contacts/escape");
    QFile::link(root + "/contacts/work", root + "/contacts/inner");
    if (GetParam().found)
        EXPECT_NO_THROW(mapi().GetFolderFromID(GetParam().id));
    else
        EXPECT_THROW(mapi().GetFolderFromID(GetParam().id), ComError);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, FolderIds,
    ::testing::Values(FolderIdCase{"Contacts", "contacts", true}, FolderIdCase{"Subfolder", "contacts/work", true},
                      FolderIdCase{"LinkInside", "contacts/inner", true}, FolderIdCase{"Root", "", true},
                      FolderIdCase{"DotDot", "contacts/../../outside", false}, FolderIdCase{"Absolute", "/tmp", false},
                      FolderIdCase{"LinkOutside", "contacts/escape", false},
                      FolderIdCase{"Missing", "contacts/none", false}),
    [](const ::testing::TestParamInfo<FolderIdCase>& info) { return std::string(info.param.name); });

TEST_F(StoreTest, ItemsComeInFileNameOrderAndBrokenOrOversizedFilesAreSkippedWithALogLine)
{
    write("contacts/b.vcf", card("2", "Bravo"));
    write("contacts/a.vcf", card("1", "Alpha"));
    write("contacts/c.vcf", "BEGIN:VCARD\r\nFN:broken\r\n");
    write("contacts/d.vcf", "BEGIN:VCARD\r\nNOTE:" + QByteArray(Store::kMaxFileSize, 'x') + "\r\nEND:VCARD\r\n");
    write("contacts/notes.txt", card("3", "Ignored"));
    const Items items = mapi().GetDefaultFolder(10).Items();
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Item(1)->EntryID(), QStringLiteral("1"));
    EXPECT_EQ(items.Item(2)->EntryID(), QStringLiteral("2"));
    EXPECT_THROW(items.Item(3), ComError);
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].contains("c.vcf"));
    EXPECT_TRUE(logged[1].contains("d.vcf"));
}

TEST_F(StoreTest, ALookThroughTheTreeFindsTheFirstFileOfAUidAndSeesLaterWrites)
{
    write("contacts/a.vcf", card("dup", "First"));
    write("contacts/b.vcf", card("dup", "Second"));
    const QString longUid = "urn:uuid:" + QString("9").repeated(300);
    write("contacts/work/c.vcf", card(longUid, "Long"));
    EXPECT_EQ(lastName(lookedUp("dup")), QStringLiteral("First"));
    EXPECT_EQ(lookedUp(longUid)->EntryID(), longUid);
    EXPECT_EQ(lookedUp("nobody"), nullptr);

    // Another program adds and changes files meanwhile.
    write("contacts/new.vcf", card("new", "Newcomer"));
    EXPECT_EQ(lastName(lookedUp("new")), QStringLiteral("Newcomer"));
    QFile::remove(root + "/contacts/a.vcf");
    EXPECT_EQ(lastName(lookedUp("dup")), QStringLiteral("Second"));
}

// What the window's thread asks never goes through the folders: an item is found where the store knows it to be
// (noted by a lookup or the number buffer, or where its key says), and an unknown one is not found at once.
TEST_F(StoreTest, TheItemOfAnEntryIdIsFoundOnlyWhereTheStoreKnowsItToBe)
{
    write("contacts/a.vcf", card("anna", "Able"));
    write("contacts/z/broken.vcf", "BEGIN:VCARD\r\nFN:broken\r\n");
    EXPECT_THROW(mapi().GetItemFromID("anna"), ComError);
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString(); // nothing was read
    // Its key says where it is.
    const QString key = "anna?card=contacts/a.vcf";
    EXPECT_EQ(lookedUp("anna")->CardKey(), key);
    EXPECT_EQ(lastName(mapi().GetItemFromID(key)), "Able");
    // Noted where a look found it.
    app->store()->noteFound("anna", {root + "/contacts/a.vcf", 0});
    EXPECT_EQ(lastName(mapi().GetItemFromID("anna")), "Able");
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
}

TEST_F(StoreTest, LinkLoopsAreWalkedOnce)
{
    write("contacts/sub/x.vcf", card("x", "Loop"));
    QFile::link(root + "/contacts", root + "/contacts/sub/back");
    QFile::link(root + "/contacts/sub", root + "/contacts/sub/self");
    const Folder top = mapi().GetDefaultFolder(10);
    ASSERT_EQ(top.Folders().size(), 1);
    EXPECT_TRUE(top.Folders().first().Folders().isEmpty());
    EXPECT_EQ(lookedUp("x")->EntryID(), QStringLiteral("x"));
}

// A tree deeper than the bound, with a card at the last level read and one below it.
TEST_F(StoreTest, AWalkEndsAtTheDepthBoundCountedFromTheRootWithOneLogLine)
{
    QString deepest = "contacts";
    for (int level = 2; level <= Store::kMaxFolderDepth + 5; ++level) {
        deepest += "/d";
        if (level == Store::kMaxFolderDepth)
            write(deepest + "/edge.vcf", card("edge", "Edge"));
        if (level == Store::kMaxFolderDepth + 1)
            write(deepest + "/beyond.vcf", card("beyond", "Beyond"));
    }
    const auto visits = [&](const QString& top) {
        QStringList dirs;
        app->store()->walk(top, [&](const QString& dir, const QStringList&) {
            dirs << app->store()->folderId(dir);
            return true;
        });
        return dirs;
    };
    const QStringList fromRoot = visits(root);
    // The root, contacts and its d's down to the bound.
    ASSERT_EQ(fromRoot.size(), Store::kMaxFolderDepth + 1);
    EXPECT_EQ(fromRoot.last().count('/'), Store::kMaxFolderDepth - 1);
    // From the contacts folder down to the same folder.
    EXPECT_EQ(visits(root + "/contacts"), fromRoot.mid(1));
    ASSERT_EQ(logged.filter("levels deep").size(), 2);
    EXPECT_TRUE(logged[0].contains("are more than 64 levels deep and are not read")) << logged[0].toStdString();

    logged.clear();
    EXPECT_EQ(lookedUp("edge")->EntryID(), QStringLiteral("edge"));
    EXPECT_EQ(lookedUp("beyond"), nullptr);
    // The look for one that is nowhere goes through the whole tree; the other ends where it finds its item.
    EXPECT_EQ(logged.filter("levels deep").size(), 1);
}

TEST_F(StoreTest, AWalkVisitsEachFolderOnceThroughLinksThatLeadRound)
{
    write("contacts/a/x.vcf", card("x", "Ex"));
    write("contacts/b/y.vcf", card("y", "Why"));
    // Each links to the other: a walk down the links would never end.
    QFile::link(root + "/contacts/b", root + "/contacts/a/to-b");
    QFile::link(root + "/contacts/a", root + "/contacts/b/to-a");
    QStringList files;
    app->store()->walk(root + "/contacts", [&](const QString&, const QStringList& found) {
        for (const QString& file : found)
            files << QFileInfo(file).canonicalFilePath();
        return true;
    });
    files.sort();
    EXPECT_EQ(files, (QStringList{QFileInfo(root + "/contacts/a/x.vcf").canonicalFilePath(),
                                  QFileInfo(root + "/contacts/b/y.vcf").canonicalFilePath()}));
}

TEST_F(StoreTest, TheNamespaceListsTheTopFoldersOfTheStoreInNameOrder)
{
    QDir().mkpath(root + "/archive/2020");
    QDir().mkpath(root + "/.hidden");
    QStringList names;
    for (const Folder& folder : mapi().Folders())
        names << folder.Name();
    EXPECT_EQ(names, QStringList({"archive", "contacts"}));
}

TEST_F(StoreTest, ReadingAFileKeepsNothingAndSaysWhyItFailed)
{
    const QString good = write("contacts/a.vcf", card("a", "Alpha"));
    const QString broken = write("contacts/b.vcf", "BEGIN:VCARD\r\nFN:broken\r\n");
    QString error;
    const auto components = Store::read(good, &error);
    ASSERT_EQ(components.size(), 1);
    EXPECT_EQ(Store::uidOf(components.first()), QStringLiteral("a"));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(Store::read(broken, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(Store::read(root + "/contacts/none.vcf", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// A folder's items counted a card at a time, as a store of its own counts them off the window's thread: the very
// number its Items count, of its own files only, without cards passed over (one that does not end, one too large
// to keep, the rest of a file after a line that is no content line).
TEST_F(StoreTest, AFoldersItemsAreCountedAsItsItemsCountThem)
{
    write("contacts/a.vcf", card("1", "Alpha"));
    const QByteArray half(kMaxComponentSize / 2, 'x');
    write("contacts/export.vcf", card("2", "Bravo") + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Broken\r\n" +
                                     card("3", "Charlie") + "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:" + half +
                                     "\r\nNOTE:" + half + "\r\nEND:VCARD\r\n" + card("4", "Delta"));
    write("contacts/journal.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VJOURNAL\r\nUID:j\r\nEND:VJOURNAL\r\n"
                                  "END:VCALENDAR\r\n");
    write("contacts/rest.vcf", card("5", "Echo") + "no content line\r\n" + card("6", "Foxtrot"));
    write("contacts/notes.txt", card("7", "Ignored"));
    write("contacts/family/below.vcf", card("8", "Below"));
    const Folder contacts = mapi().GetDefaultFolder(10);
    EXPECT_EQ(Store(root).countItems(contacts.path()), std::optional<int>(6));
    EXPECT_EQ(contacts.Items().Count(), 6);
    EXPECT_EQ(Store(root).countItems(root + "/none"), std::optional<int>(0));
    EXPECT_EQ(Store(root).countItems(contacts.path(), [] { return true; }), std::nullopt);
}

// A file of cards where one does not end, as the contact imports read it: that card is skipped with a line that
// says where it begins, and every card after it is an item in its own place. The file cannot be written back
// whole, so no item of it is saved over it.
TEST_F(StoreTest, ACardThatDoesNotEndIsSkippedAndTheCardsAfterItKeepTheirPlaces)
{
    const QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:first\r\nFN:Ann Able\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Broken Card\r\nTEL;TYPE=home:030 1\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:good\r\nFN:Bob Baker\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cy Cole\r\nEND:VCARD\r\n";
    const QString file = write("contacts/mixed.vcf", text);
    const Items items = mapi().GetDefaultFolder(10).Items();
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Item(1)->EntryID(), QStringLiteral("first"));
    EXPECT_EQ(items.Item(2)->EntryID(), QStringLiteral("good"));
    EXPECT_EQ(items.Item(3)->EntryID(), QStringLiteral("contacts/mixed.vcf#4"));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.first(), "Address book: The card \"Broken Card\" on line 6 of " + file +
                                  " does not end: no END:VCARD before the next card or the end of the file; it is "
                                  "skipped");

    app = Application::open(root);
    auto good = lookedUp("good");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->place(), 2);
    EXPECT_EQ(lastName(lookedUp("contacts/mixed.vcf#4")), "Cole");
    for (const QString& id : {QStringLiteral("first"), QStringLiteral("good")}) {
        auto item = lookedUp(id);
        qobject_cast<ContactItem*>(item.get())->setCompanyName("ACME");
        EXPECT_THROW(item->Save(), ComError) << id.toStdString();
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);
}

// Where a lookup found an item, the next look for its entry id reads that file alone; of two cards with one UID,
// it is the one found.
TEST_F(StoreTest, AnItemIsLookedForWhereALookupFoundIt)
{
    write("contacts/a.vcf", card("dup", "First"));
    write("contacts/b.vcf", card("dup", "Second"));
    write("broken.vcf", "BEGIN:VCARD\r\nFN:broken\r\n"); // read first by a look through the tree
    app->store()->noteFound("dup", {root + "/contacts/b.vcf", 0});
    EXPECT_EQ(lastName(mapi().GetItemFromID("dup")), "Second");
    EXPECT_EQ(lastName(lookedUp("dup")), "Second");
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString(); // nothing else was read
    // Gone from there: not found at once, and a look through the tree finds the first in it.
    QFile::remove(root + "/contacts/b.vcf");
    EXPECT_THROW(mapi().GetItemFromID("dup"), ComError);
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
    EXPECT_EQ(lastName(lookedUp("dup")), "First");
    EXPECT_EQ(logged.filter("broken.vcf").size(), 1);
}

// The file a path below the root names, as the number buffer keeps it: only an item file inside the root.
TEST_F(StoreTest, AnItemFileIsFoundByItsPathBelowTheRootOnlyInsideIt)
{
    const QString a = write("contacts/a.vcf", card("a", "A"));
    write("contacts/notes.txt", "text");
    QTemporaryDir outside;
    QFile out(outside.filePath("o.vcf"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(card("o", "Out"));
    out.close();
    QFile::link(outside.filePath("o.vcf"), root + "/contacts/out.vcf");
    QFile::link(a, root + "/contacts/link.vcf");
    const auto store = app->store();
    EXPECT_EQ(store->itemFile("contacts/a.vcf"), std::optional<QString>(a));
    EXPECT_EQ(store->itemFile("contacts/./sub/../a.vcf"), std::nullopt);
    for (const char* path : {"../pim/contacts/a.vcf", "/etc/passwd.vcf", "contacts/notes.txt", "contacts/none.vcf",
                             "contacts/out.vcf", "contacts", ""})
        EXPECT_EQ(store->itemFile(QString::fromUtf8(path)), std::nullopt) << path;
    EXPECT_EQ(store->pathBelowRoot(a), "contacts/a.vcf");
    // A link inside the root is one file with its target.
    EXPECT_EQ(store->pathBelowRoot(root + "/contacts/link.vcf"), "contacts/a.vcf");
}

TEST_F(StoreTest, RestrictKeepsItemsWithAnExactPropertyAndRefusesOtherFilters)
{
    write("contacts/a.vcf", card("a", "A", "", {"cell:+49301234567"}));
    write("contacts/b.vcf", card("b", "B", "", {"work:+49 30 1234567"}));
    write("contacts/c.vcf", card("c", "O'Neil", "", {"home:1"}));
    const Items all = mapi().GetDefaultFolder(10).Items();
    const Items hit = all.Restrict("[PrimaryTelephoneNumber] = '+49301234567' OR [MobileTelephoneNumber] = "
                                   "'+49301234567'");
    ASSERT_EQ(hit.Count(), 1);
    EXPECT_EQ(hit.Item(1)->EntryID(), QStringLiteral("a"));
    EXPECT_EQ(all.Restrict("[LastName] = 'O''Neil'").Count(), 1);
    EXPECT_EQ(all.Restrict("[HomeTelephoneNumber] = '2'").Count(), 0);
    for (const char* bad :
         {"LastName = 'A'", "[LastName] = A", "[LastName] = 'A' AND [FirstName] = ''", "[LastName] = 'A"})
        EXPECT_THROW(all.Restrict(bad), ComError) << bad;
}

TEST_F(StoreTest, AJournalEntryIsSavedUpdatedAndLinkedToSavedContactsOnly)
{
    write("contacts/a.vcf", card("anna", "Smith", "Anna"));
    auto contactItem = lookedUp("anna");
    auto* contact = qobject_cast<ContactItem*>(contactItem.get());
    auto item = mapi().GetDefaultFolder(11).Items().Add("IPM.Activity");
    auto* entry = qobject_cast<JournalItem*>(item.get());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->MessageClass(), QStringLiteral("IPM.Activity"));
    const QDateTime start(QDate(2026, 3, 5), QTime(7, 3, 9));
    entry->setStart(start);
    entry->setSubject("Incoming call from Ann (ACME)");
    entry->setBody("Name: Ann\nNumber: 030\nACME");
    entry->addLink(*contact);
    entry->addLink(*contact);
    entry->Save();
    const QString file = entry->filePath();
    EXPECT_TRUE(file.endsWith(".ics"));

    entry->setEnd(start.addSecs(65));
    entry->Save();
    EXPECT_EQ(entry->filePath(), file);
    EXPECT_EQ(QDir(root + "/journal").entryList(QDir::Files).size(), 1);

    const auto back = mapi().GetItemFromID(entry->EntryID());
    auto* reread = qobject_cast<JournalItem*>(back.get());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->Start(), start);
    EXPECT_EQ(reread->End(), start.addSecs(65));
    EXPECT_EQ(reread->Subject(), QStringLiteral("Incoming call from Ann (ACME)"));
    EXPECT_EQ(reread->Body(), QStringLiteral("Name: Ann\nNumber: 030\nACME"));
    EXPECT_EQ(reread->links(), QStringList{"anna"});

    QFile::remove(root + "/contacts/a.vcf");
    auto other = mapi().GetDefaultFolder(11).Items().Add("IPM.Activity");
    EXPECT_THROW(qobject_cast<JournalItem*>(other.get())->addLink(*contact), ComError);
}

// A call's journal entry is added to a folder of many thousand: adding one reads none of the others.
TEST_F(StoreTest, AddingAnItemReadsNothingOfItsFolder)
{
    write("journal/old.ics", "BEGIN:VCALENDAR\r\nBEGIN:VJOURNAL\r\nUID:old\r\n");
    const Items journal = mapi().GetDefaultFolder(11).Items();
    auto entry = journal.Add("IPM.Activity");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
    EXPECT_EQ(journal.Count(), 0); // read now: the old entry does not end
    EXPECT_EQ(logged.filter("old.ics").size(), 1);
}

TEST_F(StoreTest, TheWindowShowsSavedItemsReadOnlyAndLetsANewContactBeCompleted)
{
    write("contacts/a.vcf", card("anna", "Smith", "Anna", {"home:030 1"}));
    auto saved = lookedUp("anna");
    auto* readOnly = new ItemWindow(saved.get());
    EXPECT_EQ(readOnly->field("HomeTelephoneNumber")->text(), QStringLiteral("030 1"));
    EXPECT_TRUE(readOnly->field("LastName")->isReadOnly());
    EXPECT_EQ(readOnly->saveButton(), nullptr);
    delete readOnly;

    // Titled with the card's name: without a formatted name, its first and last name.
    write("contacts/b.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bo\r\nN:Berg;Bo;;;\r\nEND:VCARD\r\n");
    auto unformatted = lookedUp("bo");
    ASSERT_TRUE(unformatted);
    ItemWindow titled(unformatted.get());
    EXPECT_EQ(titled.windowTitle(), QStringLiteral("Bo Berg"));

    auto fresh = mapi().GetDefaultFolder(10).Items().Add("IPM.Contact");
    auto* window = new ItemWindow(fresh.get());
    ASSERT_NE(window->saveButton(), nullptr);
    window->field("LastName")->setText("Caller");
    window->field("MobileTelephoneNumber")->setText("0171 5");
    EXPECT_TRUE(window->saveItem());
    EXPECT_TRUE(fresh->Saved());
    auto back = mapi().GetItemFromID(fresh->EntryID());
    EXPECT_EQ(qobject_cast<ContactItem*>(back.get())->MobileTelephoneNumber(), QStringLiteral("0171 5"));
    fresh.reset();
    EXPECT_FALSE(window->saveItem()); // the item went first
    delete window;
}

} // namespace

namespace {

// Many exports leave the UID out: such a card is known by its path below the root, which a new process
// (another Store over the same root) finds again, and which saving the card keeps.
TEST_F(StoreTest, ACardWithoutUidIsKnownByItsPathBelowTheRoot)
{
    const QByteArray noUid = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;Nora\r\nTEL;CELL:0171 1\r\nEND:VCARD\r\n";
    write("contacts/friends/nora.vcf", noUid);
    write("contacts/blank.vcf", card("", "Blank", "", {"home:030 9"})); // an empty UID line
    const Folder friends = mapi().GetFolderFromID("contacts/friends");
    const auto listed = friends.Items().Item(1);
    EXPECT_EQ(listed->EntryID(), QStringLiteral("contacts/friends/nora.vcf"));
    EXPECT_EQ(mapi().GetDefaultFolder(10).Items().Item(1)->EntryID(), QStringLiteral("contacts/blank.vcf"));

    const auto restarted = Application::open(root);
    const auto found = restarted->GetNamespace("MAPI").GetItemFromID("contacts/friends/nora.vcf");
    auto* contact = qobject_cast<ContactItem*>(found.get());
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->LastName(), QStringLiteral("Smith"));
    contact->setCompanyName("ACME");
    contact->Save();
    EXPECT_EQ(contact->EntryID(), QStringLiteral("contacts/friends/nora.vcf"));
    EXPECT_EQ(qobject_cast<ContactItem*>(mapi().GetItemFromID(contact->EntryID()).get())->CompanyName(), "ACME");
    EXPECT_THROW(mapi().GetItemFromID(""), ComError);
}

// What address books export: one file of many cards, most without UID.
TEST_F(StoreTest, EveryCardOfAFileIsAnItemWithItsOwnEntryId)
{
    write("contacts/export.vcf",
          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Able\r\nN:Able;Ann;;;\r\nTEL;TYPE=CELL:0171 1\r\n"
          "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nUID:b-uid\r\nFN:Bob Baker\r\n"
          "N:Baker;Bob;;;\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cy Cole\r\n"
          "N:Cole;Cy;;;\r\nTEL;TYPE=HOME:030 3\r\nEND:VCARD\r\n");
    const Items items = mapi().GetDefaultFolder(10).Items();
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Item(1)->EntryID(), QStringLiteral("contacts/export.vcf"));
    EXPECT_EQ(items.Item(2)->EntryID(), QStringLiteral("b-uid"));
    EXPECT_EQ(items.Item(3)->EntryID(), QStringLiteral("contacts/export.vcf#3"));
    EXPECT_EQ(items.Restrict("[HomeTelephoneNumber] = '030 3'").Count(), 1);

    app = Application::open(root);
    for (const auto& [id, last] : QList<QPair<QString, QString>>{
             {"contacts/export.vcf", "Able"}, {"b-uid", "Baker"}, {"contacts/export.vcf#3", "Cole"}}) {
        auto item = lookedUp(id);
        auto* contact = qobject_cast<ContactItem*>(item.get());
        ASSERT_TRUE(contact) << id.toStdString();
        EXPECT_EQ(contact->LastName(), last);
    }
    EXPECT_EQ(lookedUp("contacts/export.vcf#4"), nullptr);
    // The window's thread reads a file's first item alone; one after it where a look found it.
    EXPECT_EQ(lastName(mapi().GetItemFromID("contacts/export.vcf")), "Able");
    EXPECT_THROW(mapi().GetItemFromID("contacts/export.vcf#3"), ComError);
    app->store()->noteFound("contacts/export.vcf#3", app->store()->lookThrough("contacts/export.vcf#3")->where);
    EXPECT_EQ(lastName(mapi().GetItemFromID("contacts/export.vcf#3")), "Cole");

    // A card saved back leaves the other cards of its file as they were.
    auto item = lookedUp("contacts/export.vcf#3");
    auto* cole = qobject_cast<ContactItem*>(item.get());
    cole->setCompanyName("ACME");
    cole->Save();
    const Items again = mapi().GetDefaultFolder(10).Items();
    ASSERT_EQ(again.Count(), 3);
    EXPECT_EQ(qobject_cast<ContactItem*>(again.Item(1).get())->MobileTelephoneNumber(), QStringLiteral("0171 1"));
    EXPECT_EQ(qobject_cast<ContactItem*>(again.Item(3).get())->CompanyName(), QStringLiteral("ACME"));
}

// A contact just made for a caller is shown by its entry id before anything saves it.
TEST_F(StoreTest, ANewItemIsFoundByItsEntryIdUntilItIsSavedOrGone)
{
    auto fresh = mapi().GetDefaultFolder(10).Items().Add("IPM.Contact");
    const QString id = fresh->EntryID();
    EXPECT_EQ(OutlookItem::unsavedItem(id), fresh.get());
    fresh->Save();
    EXPECT_EQ(OutlookItem::unsavedItem(id), nullptr);
    auto other = mapi().GetDefaultFolder(11).Items().Add("IPM.Activity");
    const QString otherId = other->EntryID();
    EXPECT_EQ(OutlookItem::unsavedItem(otherId), other.get());
    other.reset();
    EXPECT_EQ(OutlookItem::unsavedItem(otherId), nullptr);
}

// The window names each field as an address book does, and a field that cannot be changed does not look
// like an edit box.
TEST_F(StoreTest, TheWindowLabelsItsFieldsAndShowsReadOnlyOnesAsText)
{
    const QPair<const char*, const char*> labels[] = {
        {"FirstName", "First name"},
        {"LastName", "Last name"},
        {"CompanyName", "Company"},
        {"PrimaryTelephoneNumber", "Primary phone"},
        {"BusinessTelephoneNumber", "Business phone"},
        {"Business2TelephoneNumber", "Business phone 2"},
        {"BusinessFaxNumber", "Business fax"},
        {"CarTelephoneNumber", "Car phone"},
        {"CompanyMainTelephoneNumber", "Company phone"},
        {"Home2TelephoneNumber", "Home phone 2"},
        {"HomeTelephoneNumber", "Home phone"},
        {"HomeFaxNumber", "Home fax"},
        {"MobileTelephoneNumber", "Mobile"},
    };
    const auto labelOf = [](ItemWindow& window, const QString& property) {
        const auto* form = window.findChild<QFormLayout*>();
        const auto* label = form ? qobject_cast<QLabel*>(form->labelForField(window.field(property))) : nullptr;
        return label ? label->text() : QString();
    };
    const auto looksEditable = [](const QLineEdit* edit) {
        return edit->hasFrame() && edit->palette().color(QPalette::Base) != edit->palette().color(QPalette::Window);
    };
    write("contacts/a.vcf", card("anna", "Smith", "Anna", {"work,x-company-main:030 1"}));
    auto saved = lookedUp("anna");
    ItemWindow shown(saved.get());
    auto fresh = mapi().GetDefaultFolder(10).Items().Add("IPM.Contact");
    ItemWindow completed(fresh.get());
    for (const auto& [property, label] : labels) {
        EXPECT_EQ(labelOf(shown, property), label) << property;
        EXPECT_FALSE(looksEditable(shown.field(property))) << property;
        EXPECT_TRUE(looksEditable(completed.field(property))) << property;
    }
    EXPECT_EQ(shown.field("CompanyMainTelephoneNumber")->text(), "030 1");
    completed.field("LastName")->setText("Caller");
    ASSERT_TRUE(completed.saveItem());
    EXPECT_FALSE(looksEditable(completed.field("LastName")));

    auto journal = mapi().GetDefaultFolder(11).Items().Add("IPM.Activity");
    ItemWindow entry(journal.get());
    EXPECT_EQ(labelOf(entry, "Start"), "Start");
    EXPECT_TRUE(looksEditable(entry.field("Subject")));
    EXPECT_FALSE(looksEditable(entry.field("Start")));
}

// Every caption of the window goes through the program's translation, so a language can name the fields; the
// captions are named controls, so the text export finds them.
TEST_F(StoreTest, TheWindowsCaptionsGoThroughTheProgramsTranslation)
{
    ItemWindow::setTranslation([](const QString& text) { return QStringLiteral("T:") + text; });
    const auto untranslated = qScopeGuard([] { ItemWindow::setTranslation({}); });
    auto fresh = mapi().GetDefaultFolder(10).Items().Add("IPM.Contact");
    auto journal = mapi().GetDefaultFolder(11).Items().Add("IPM.Activity");
    for (OutlookItem* item : {static_cast<OutlookItem*>(fresh.get()), static_cast<OutlookItem*>(journal.get()),
                              static_cast<OutlookItem*>(nullptr)}) {
        ItemWindow window(item);
        QStringList captions;
        for (QLabel* label : window.findChildren<QLabel*>())
            if (label->objectName() != QLatin1String("lblStatus")) {
                EXPECT_TRUE(label->objectName().startsWith(QLatin1String("lbl"))) << label->text().toStdString();
                captions << label->text();
            }
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
            captions << button->text();
        ASSERT_GE(captions.size(), 4);
        for (const QString& caption : captions)
            EXPECT_TRUE(caption.startsWith(QLatin1String("T:"))) << caption.toStdString();
        if (!item) {
            EXPECT_TRUE(captions.contains(QStringLiteral("T:Company phone")));
        }
    }
    ItemWindow orphan(fresh.get());
    fresh.reset();
    EXPECT_FALSE(orphan.saveItem());
    EXPECT_EQ(orphan.findChild<QLabel*>("lblStatus")->text(), QStringLiteral("T:The item is gone."));
}

} // namespace
