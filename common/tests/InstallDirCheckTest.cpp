// The install folder a start finds: there with Calindo's files, gone, an empty folder where a disk that is away is
// mounted, or the data folder of the home this one was moved from, which only the user can tell from a disk away.
#include "common/InstallDirCheck.h"

#include "common/RegistryWrappers.h"
#include "common/Settings.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "platform/outlook/Store.h"
#include "platform/paths/HomePaths.h"
#include "platform/registry/Registry.h"
#include "testsupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

class InstallDirCheckTest : public TempHomeTest
{
protected:
    void TearDown() override { registry::closeHives(); }

    static void put(const QString& file)
    {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    }
    static QStringList contents(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

// Every kind of install folder, as each program's start finds it: one that holds Calindo's files (by the names the
// installer gives them) starts, this home's own empty one too (the first start fills it); one gone, and one that is
// there but holds none of Calindo's files (a mount point whose disk is away, a new folder), is named in one box, and
// nothing is written in it.
TEST_F(InstallDirCheckTest, EachKindOfInstallFolderStartsOrIsNamed)
{
    enum OwnData
    {
        Gone,
        Empty,
        Filled
    };
    struct Case
    {
        const char* name;
        const char* installDir; // below the home's folder; nullptr: not set
        const char* made;       // a folder made first, below the home's folder; nullptr: none
        const char* file;       // a file put in it; nullptr: none
        OwnData ownData;
        const char* said; // what the box says after "Calindo cannot start: "; nullptr: the start goes on
    };
    const Case cases[] = {
        {"not set", nullptr, nullptr, nullptr, Empty, nullptr},
        {"this home's, set up", "data/", nullptr, nullptr, Filled, nullptr},
        {"this home's, before its first set-up", "data/", nullptr, nullptr, Empty, nullptr},
        {"this home's, gone", "data/", nullptr, nullptr, Gone, "its data folder \"%1\" does not exist."},
        {"the user's own with the language texts", "mine/", "mine", "langdata.mdb", Filled, nullptr},
        {"the user's own with the calls only", "mine", "mine", "data.mdb", Filled, nullptr},
        {"an empty mount point", "media/stick/", "media/stick", nullptr, Filled,
         "its install folder \"%1\" holds none of Calindo's files (is the disk connected?)."},
        {"an empty mount point named data", "media/stick/data/", "media/stick/data", nullptr, Filled,
         "its install folder \"%1\" holds none of Calindo's files (is the disk connected?)."},
        {"an empty new folder of the user's own", "new", "new", nullptr, Empty,
         "its install folder \"%1\" holds none of Calindo's files (is the disk connected?)."},
        {"a folder of other files", "docs/", "docs", "letter.txt", Filled,
         "its install folder \"%1\" holds none of Calindo's files (is the disk connected?)."},
        {"the user's own, gone", "stick/", nullptr, nullptr, Filled, "its install folder \"%1\" does not exist."},
        // This home's own folder has nothing to go on with: no question whether the home was moved.
        {"a data folder gone, nothing here", "stick/data/", nullptr, nullptr, Empty,
         "its install folder \"%1\" does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome here;
        if (c.ownData == Gone) {
            ASSERT_TRUE(QDir(here.dataDir()).removeRecursively());
        }
        if (c.ownData == Filled)
            put(here.dataDir() + "langdata.mdb");
        if (c.made) {
            ASSERT_TRUE(QDir().mkpath(here.file(c.made)));
        }
        if (c.file)
            put(here.file(c.made) + '/' + c.file);
        const QString installDir = c.installDir ? here.file(c.installDir) : QString();
        if (c.installDir)
            SaveRegSetting(QString(), "InstallDir", installDir);
        const QStringList before = contents(installDir);
        const QStringList ownBefore = contents(here.dataDir());

        MsgBoxSeam boxes;
        EXPECT_EQ(installdircheck::problem().isEmpty(), c.said == nullptr) << installdircheck::problem().toStdString();
        EXPECT_EQ(installdircheck::passesAtStart(), c.said == nullptr);
        if (c.said) {
            ASSERT_EQ(boxes.shown().size(), 1);
            const MsgBoxRequest& box = boxes.shown().first().request;
            const QString opening = "Calindo cannot start: " + QString::fromUtf8(c.said).arg(installDir);
            EXPECT_TRUE(box.prompt.startsWith(opening)) << box.prompt.toStdString();
            EXPECT_EQ(box.style, msgbox::vbOKOnly | msgbox::vbCritical);
            EXPECT_EQ(box.prompt, installdircheck::problem());
        } else {
            EXPECT_TRUE(boxes.shown().isEmpty());
        }
        // Nothing was written in the folder, nor in this home's in its stead.
        if (c.installDir) {
            EXPECT_EQ(contents(installDir), before);
        }
        EXPECT_EQ(contents(here.dataDir()), ownBefore);
        registry::closeHives();
    }
}

// A home set up before it recorded where, moved or copied with its original gone: its install folder "<H>/data/"
// has gone with H's settings, which is what a disk that is away looks like too. The box asks; the answer to use this
// home's own data folder takes every place the settings name in H as this home's, and the start goes on. Any other
// answer, and a box that cannot be shown (no display), end the start with nothing written.
TEST_F(InstallDirCheckTest, AMovedHomeIsTakenAsMovedOnceTheUserSaysSo)
{
    struct Case
    {
        const char* name;
        int answer;
        bool moved;
    };
    const Case cases[] = {
        {"use this home's data folder", msgbox::vbYes, true},
        {"quit", msgbox::vbNo, false},
        {"no display", msgbox::vbNotShown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome here;
        QTemporaryDir outside;
        const QString former = outside.path() + "/old-home";
        put(here.dataDir() + "langdata.mdb");
        SaveRegSetting(QString(), "InstallDir", former + "/data/");
        SaveRegSetting("Options\\Devices\\Line 1", "Sound", former + "/data/ring.wav");
        SaveRegSetting("Outlook", "StoreRoot", former + "/pim/");

        MsgBoxSeam boxes;
        boxes.answer(c.answer);
        EXPECT_EQ(installdircheck::passesAtStart(), c.moved);
        ASSERT_EQ(boxes.shown().size(), 1);
        const MsgBoxRequest& box = boxes.shown().first().request;
        EXPECT_TRUE(box.prompt.startsWith("Calindo cannot find its install folder \"" + former + "/data/\"."))
            << box.prompt.toStdString();
        for (const QString& named : {former, here.path(), here.dataDir()})
            EXPECT_TRUE(box.prompt.contains('"' + named + '"')) << named.toStdString();
        EXPECT_EQ(box.style & 7, msgbox::vbYesNo);
        // Enter or Escape quits: only a choice changes how the settings are read.
        EXPECT_EQ(MsgBox::defaultResult(box.style), msgbox::vbNo);
        EXPECT_EQ(box.captions[0], "&Use this home's data folder");
        EXPECT_EQ(box.captions[1], "&Quit");

        const QString setUpHome =
            basRegistry::GetRegValue(registry::HKEY_CURRENT_USER, basCalindo::kProductKey, paths::kSetUpHomeValue)
                .toString();
        EXPECT_EQ(setUpHome, c.moved ? former : QString());
        EXPECT_EQ(GetRegSetting(QString(), "InstallDir", QString()).toString(),
                  c.moved ? here.dataDir() : former + "/data/");
        EXPECT_EQ(GetRegSetting("Options\\Devices\\Line 1", "Sound", QString()).toString(),
                  c.moved ? here.dataDir() + "ring.wav" : former + "/data/ring.wav");
        EXPECT_EQ(outlook::Store::configuredRoot(), c.moved ? here.path() + "/pim/" : former + "/pim/");
        // Asked once: the next start goes on without a box.
        EXPECT_EQ(installdircheck::problem().isEmpty(), c.moved);
        EXPECT_FALSE(QFileInfo::exists(former));
        registry::closeHives();
    }
}

// A SetUpHome that no set-up writes is taken as no record: a moved home with one is asked about as one without it,
// and the answer replaces it. A record that names the former home needs no question.
TEST_F(InstallDirCheckTest, ASetUpHomeThatIsNoRecordIsAskedAboutAsNone)
{
    struct Case
    {
        const char* name;
        int setUpHome; // 0 the former home, 1 a folder around this home, 2 relative, 3 empty
        bool asked;
    };
    const Case cases[] = {
        {"absolute, the former home", 0, false},
        {"a folder around this home", 1, true},
        {"relative", 2, true},
        {"empty", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome here;
        QTemporaryDir outside;
        const QString former = outside.path() + "/old-home";
        const QString values[] = {former, QFileInfo(here.path()).path(), "old-home", ""};
        put(here.dataDir() + "langdata.mdb");
        SaveRegSetting(QString(), "InstallDir", former + "/data/");
        SaveRegSetting(QString(), paths::kSetUpHomeValue, values[c.setUpHome]);

        MsgBoxSeam boxes;
        boxes.answer(msgbox::vbYes);
        EXPECT_TRUE(installdircheck::passesAtStart());
        EXPECT_EQ(boxes.shown().size(), c.asked ? 1 : 0);
        EXPECT_EQ(basRegistry::GetRegValue(registry::HKEY_CURRENT_USER, basCalindo::kProductKey, paths::kSetUpHomeValue)
                      .toString(),
                  former);
        EXPECT_EQ(GetRegSetting(QString(), "InstallDir", QString()).toString(), here.dataDir());
        registry::closeHives();
    }
}

} // namespace
