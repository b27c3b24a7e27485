// A home copied whole keeps the absolute paths its settings were written with. Those of its former place are read
// as this home's own, whether the original is still there or gone; a place the user chose elsewhere is kept.
#include "platform/paths/HomePaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct PathCase
{
    const char* name;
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
        {"install folder, original there", "original/data/", "original/data/", "copy/data/"},
        {"database, original there", "original/data/", "original/data/data.mdb", "copy/data/data.mdb"},
        {"store beside the data folder", "original/data/", "original/pim/", "copy/pim/"},
        {"written without the last '/'", "original/data", "original/data/ring.wav", "copy/data/ring.wav"},
        // The original gone: the copy is the only place its files are.
        {"install folder, original gone", "gone/data/", "gone/data/", "copy/data/"},
        {"database, original gone", "gone/data/", "gone/data/contacts.mdb", "copy/data/contacts.mdb"},
        // Places the user chose outside the home stay as chosen.
        {"outside the home", "original/data/", "music/ring.wav", "music/ring.wav"},
        {"a folder whose name only begins alike", "original/data/", "original2/data/x.wav", "original2/data/x.wav"},
        {"an install folder of the user's own", "chosen/data/", "chosen/data/data.mdb", "chosen/data/data.mdb"},
        {"an install folder not named as a home's", "elsewhere/", "elsewhere/data.mdb", "elsewhere/data.mdb"},
        // An older home read where it was set up: its absolute values are its own.
        {"this home's own install folder", "copy/data/", "copy/data/", "copy/data/"},
        {"this home's own database", "copy/data/", "copy/data/data.mdb", "copy/data/data.mdb"},
        {"no install folder yet", "", "original/data/data.mdb", "original/data/data.mdb"},
        {"a relative install folder", "=data/", "=/data/data.mdb", "=/data/data.mdb"},
        {"the root's data folder", "=/data/", "=/data/data.mdb", "=/data/data.mdb"},
        {"a relative path", "original/data/", "=ring.wav", "=ring.wav"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString installDir = at(c.installDir);
        const QString stored = at(c.stored);
        EXPECT_EQ(paths::fromStored(stored, installDir, home()), at(c.read));
        // What is read is written back as it was stored: the settings keep their form.
        EXPECT_EQ(paths::toStored(at(c.read), installDir, home()), stored);
    }
}

// A place in the copy chosen after the copy was made is written as its other places are, so that a further copy of
// this home reads it in that copy, and this home reads it where it was chosen.
TEST_F(HomePathsTest, APlaceChosenInACopyIsWrittenAsItsOtherPlacesAre)
{
    const QString installDir = at("original/data/");
    const QString chosen = at("copy/data/mine.wav");
    const QString stored = paths::toStored(chosen, installDir, home());
    EXPECT_EQ(stored, at("original/data/mine.wav"));
    EXPECT_EQ(paths::fromStored(stored, installDir, home()), chosen);
    ASSERT_TRUE(QDir().mkpath(at("copy2/data")));
    EXPECT_EQ(paths::fromStored(stored, installDir, at("copy2")), at("copy2/data/mine.wav"));
}

} // namespace
