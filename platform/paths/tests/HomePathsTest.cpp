// A home copied whole keeps the absolute paths its settings were written with. Those of its former place are read
// as this home's own, whether the original is still there or gone; a place the user chose elsewhere is kept, also
// a data folder of the user's own that is away.
#include "platform/paths/HomePaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct PathCase
{
    const char* name;
    const char* setUpHome;  // where the settings say the home was set up, below the test's folder; "" not recorded
    const char* installDir; // as stored, below the test's folder; "=..." as it is written
    const char* stored;     // a path a setting holds, the same way
    const char* read;       // what this home reads it as
};

class HomePathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // This home (the copy), the original it was copied from, a folder named "data" that the user chose, which
        // is no home's, and a place outside every home.
        for (const char* folder : {"copy/data", "original/data", "chosen/data", "music"})
            ASSERT_TRUE(QDir().mkpath(at(folder)));
        for (const char* file : {"copy/registry.db", "original/registry.db"}) {
            QFile f(at(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }

    QString at(const char* relative) const
    {
        const QString text = QString::fromUtf8(relative);
        if (text.startsWith('='))
            return text.mid(1);
        return text.isEmpty() ? text : root.path() + '/' + text;
    }
    QString home() const { return at("copy"); }

    QTemporaryDir root;
};

TEST_F(HomePathsTest, APathOfTheHomeItWasCopiedFromIsReadInThisOneAndWrittenBackAlike)
{
    const PathCase cases[] = {
        // The original still there: its data folder is beside its settings.
        {"install folder, original there", "original", "original/data/", "original/data/", "copy/data/"},
        {"database, original there", "original", "original/data/", "original/data/data.mdb", "copy/data/data.mdb"},
        {"store beside the data folder", "original", "original/data/", "original/pim/", "copy/pim/"},
        {"written without the last '/'", "original", "original/data", "original/data/ring.wav", "copy/data/ring.wav"},
        // The original gone: the copy is the only place its files are.
        {"install folder, original gone", "gone", "gone/data/", "gone/data/", "copy/data/"},
        {"database, original gone", "gone", "gone/data/", "gone/data/contacts.mdb", "copy/data/contacts.mdb"},
        // Set up before the home recorded where: the original is told while it is there.
        {"not recorded, original there", "", "original/data/", "original/data/data.mdb", "copy/data/data.mdb"},
        // Places the user chose outside the home stay as chosen.
        {"outside the home", "original", "original/data/", "music/ring.wav", "music/ring.wav"},
        {"a folder whose name only begins alike", "original", "original/data/", "original2/data/x.wav",
         "original2/data/x.wav"},
        {"an install folder of the user's own", "copy", "chosen/data/", "chosen/data/data.mdb", "chosen/data/data.mdb"},
        {"an install folder not named as a home's", "copy", "elsewhere/", "elsewhere/data.mdb", "elsewhere/data.mdb"},
        // A data folder of the user's own on a disk that is away is no original's: it is not read in this home.
        {"a data folder of the user's own, away", "copy", "stick/data/", "stick/data/data.mdb", "stick/data/data.mdb"},
        {"away, in a copy", "original", "stick/data/", "stick/data/data.mdb", "stick/data/data.mdb"},
        {"away, not recorded", "", "stick/data/", "stick/data/contacts.mdb", "stick/data/contacts.mdb"},
        // An older home read where it was set up: its absolute values are its own.
        {"this home's own install folder", "copy", "copy/data/", "copy/data/", "copy/data/"},
        {"this home's own database", "", "copy/data/", "copy/data/data.mdb", "copy/data/data.mdb"},
        {"no install folder yet", "", "", "original/data/data.mdb", "original/data/data.mdb"},
        {"a relative install folder", "", "=data/", "=/data/data.mdb", "=/data/data.mdb"},
        {"the root's data folder", "", "=/data/", "=/data/data.mdb", "=/data/data.mdb"},
        {"a relative path", "original", "original/data/", "=ring.wav", "=ring.wav"},
        // A record that is none is taken as no record: the original is told as for an older home.
        {"a relative record", "=original", "original/data/", "original/data/data.mdb", "copy/data/data.mdb"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const paths::StoredHome stored{at(c.setUpHome), at(c.installDir)};
        const QString path = at(c.stored);
        EXPECT_EQ(paths::fromStored(path, stored, home()), at(c.read));
        // What is read is written back as it was stored: the settings keep their form.
        EXPECT_EQ(paths::toStored(at(c.read), stored, home()), path);
    }
}

// A place in the copy chosen after the copy was made is written as its other places are, so that a further copy of
// this home reads it in that copy, and this home reads it where it was chosen.
TEST_F(HomePathsTest, APlaceChosenInACopyIsWrittenAsItsOtherPlacesAre)
{
    const paths::StoredHome stored{at("original"), at("original/data/")};
    const QString chosen = at("copy/data/mine.wav");
    const QString written = paths::toStored(chosen, stored, home());
    EXPECT_EQ(written, at("original/data/mine.wav"));
    EXPECT_EQ(paths::fromStored(written, stored, home()), chosen);
    ASSERT_TRUE(QDir().mkpath(at("copy2/data")));
    EXPECT_EQ(paths::fromStored(written, stored, at("copy2")), at("copy2/data/mine.wav"));
}

// One home inside the other: a place already written in the inner home's own form is its own, never moved a second
// time; each home reads the other's places in itself.
TEST_F(HomePathsTest, AHomeInsideTheOtherReadsItsOwnPlacesAsTheyAre)
{
    struct Case
    {
        const char* name;
        const char* setUpHome;
        const char* home;
        const char* stored;
        const char* read;
    };
    const Case cases[] = {
        {"copy inside, the original's place", "original", "original/copy", "original/data/data.mdb",
         "original/copy/data/data.mdb"},
        {"copy inside, its own place", "original", "original/copy", "original/copy/data/data.mdb",
         "original/copy/data/data.mdb"},
        {"original inside, its place", "original/copy", "original", "original/copy/data/data.mdb",
         "original/data/data.mdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const paths::StoredHome stored{at(c.setUpHome), at(c.setUpHome) + "/data/"};
        EXPECT_EQ(paths::fromStored(at(c.stored), stored, at(c.home)), at(c.read));
    }
    // A place the inner copy chooses in itself is written in its original's frame and read back in itself.
    const paths::StoredHome inside{at("original"), at("original/data/")};
    const QString chosen = at("original/copy/data/mine.wav");
    const QString written = paths::toStored(chosen, inside, at("original/copy"));
    EXPECT_EQ(written, at("original/data/mine.wav"));
    EXPECT_EQ(paths::fromStored(written, inside, at("original/copy")), chosen);
}

// A home records where it was set up only where that is certain: its original while that is there, else itself;
// never while a folder named "data" has gone with no home's settings beside it (a copy's original, or a disk away).
TEST_F(HomePathsTest, WhereAHomeWasSetUpIsRecordedOnlyWhereItIsCertain)
{
    struct Case
    {
        const char* name;
        const char* setUpHome;
        const char* installDir;
        const char* recorded; // "" none
    };
    const Case cases[] = {
        {"a new home", "", "", "copy"},
        {"its own data folder", "", "copy/data/", "copy"},
        {"written without the last '/'", "", "copy/data", "copy"},
        {"a copy, its original there", "", "original/data/", "original"},
        {"a data folder of the user's own, there", "", "chosen/data/", "copy"},
        {"a folder of the user's own", "", "elsewhere/", "copy"},
        {"a data folder gone with no home beside it", "", "stick/data/", ""},
        {"recorded already", "original", "stick/data/", "original"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paths::setUpHomeToRecord({at(c.setUpHome), at(c.installDir)}, home()), at(c.recorded));
    }
}

// A SetUpHome that no set-up writes (a folder around the home written by hand, a relative one, the root, an empty one)
// is taken as no record: a path of the user's own under it stays where it is, the original is told as for a home
// that never recorded it, and a record is written in its place. A copy made inside its original, whose record names
// a folder around it, keeps it while the original's settings are there.
TEST_F(HomePathsTest, ASetUpHomeThatIsNoRecordIsTakenAsNone)
{
    struct Case
    {
        const char* name;
        const char* setUpHome;
        const char* home;
        const char* installDir;
        bool isRecord;
        const char* stored;
        const char* read;
        const char* recorded; // what a start records in its place; "" nothing (a record stays)
    };
    const Case cases[] = {
        {"absolute, the original", "original", "copy", "original/data/", true, "original/data/data.mdb",
         "copy/data/data.mdb", ""},
        {"absolute, gone", "gone", "copy", "gone/data/", true, "gone/data/data.mdb", "copy/data/data.mdb", ""},
        {"this home", "copy", "copy", "copy/data/", true, "copy/data/data.mdb", "copy/data/data.mdb", ""},
        {"a folder around the home", "@around", "copy", "copy/data/", false, "music/ring.wav", "music/ring.wav",
         "copy"},
        {"a folder around the home, its original there", "@around", "copy", "original/data/", false,
         "original/data/data.mdb", "copy/data/data.mdb", "original"},
        {"relative", "=original", "copy", "original/data/", false, "original/data/data.mdb", "copy/data/data.mdb",
         "original"},
        {"relative, an own home", "=copy", "copy", "copy/data/", false, "copy/data/data.mdb", "copy/data/data.mdb",
         "copy"},
        {"the root", "=/", "copy", "copy/data/", false, "music/ring.wav", "music/ring.wav", "copy"},
        {"empty", "", "copy", "original/data/", false, "original/data/data.mdb", "copy/data/data.mdb", "original"},
        {"blanks", "=  ", "copy", "copy/data/", false, "copy/data/data.mdb", "copy/data/data.mdb", "copy"},
        {"a copy inside its original", "original", "original/copy", "original/data/", true, "original/data/data.mdb",
         "original/copy/data/data.mdb", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "@around": the folder that holds the test's homes, as "/home" holds the user's.
        const QString setUpHome =
            QLatin1String(c.setUpHome) == QLatin1String("@around") ? root.path() : at(c.setUpHome);
        const paths::StoredHome stored{setUpHome, at(c.installDir)};
        EXPECT_EQ(paths::isRecord(setUpHome, at(c.home)), c.isRecord);
        EXPECT_EQ(paths::fromStored(at(c.stored), stored, at(c.home)), at(c.read));
        if (!c.isRecord) {
            EXPECT_EQ(paths::setUpHomeToRecord(stored, at(c.home)), at(c.recorded));
        }
        EXPECT_EQ(paths::untoldFormerHome(stored, at(c.home)), QString());
    }
}

// A home set up before it recorded where, whose install folder "<H>/data/" has gone with H's settings: moved from
// H, or H is a disk that is away. Only then is the former home untold, and nothing is recorded for it.
TEST_F(HomePathsTest, AFormerHomeIsUntoldOnlyWhereAMovedHomeAndADiskAwayLookAlike)
{
    struct Case
    {
        const char* name;
        const char* setUpHome;
        const char* installDir;
        const char* untold;
    };
    const Case cases[] = {
        {"moved, the original gone", "", "gone/data/", "gone"},
        {"written without the last '/'", "", "gone/data", "gone"},
        {"a record that is none", "=gone", "gone/data/", "gone"},
        {"recorded", "gone", "gone/data/", ""},
        {"the original there", "", "original/data/", ""},
        {"a data folder of the user's own, there", "", "chosen/data/", ""},
        {"a folder not named as a home's, gone", "", "elsewhere/", ""},
        {"this home's own", "", "copy/data/", ""},
        {"not set", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const paths::StoredHome stored{at(c.setUpHome), at(c.installDir)};
        EXPECT_EQ(paths::untoldFormerHome(stored, home()), at(c.untold));
        if (*c.untold) {
            EXPECT_EQ(paths::setUpHomeToRecord(stored, home()), QString());
        }
    }
}

TEST(InFolder, AFileInAFolderWrittenWithOrWithoutItsLastSlash)
{
    struct Case
    {
        const char* folder;
        const char* name;
        const char* joined;
    };
    const Case cases[] = {
        {"/h/data/", "langdata.mdb", "/h/data/langdata.mdb"},
        {"/h/data", "langdata.mdb", "/h/data/langdata.mdb"},
        {"/", "data.mdb", "/data.mdb"},
        {"/h/data", "", "/h/data"},
        {"", "data.mdb", "data.mdb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paths::inFolder(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)), QString::fromUtf8(c.joined))
            << c.folder << " + " << c.name;
}

} // namespace
