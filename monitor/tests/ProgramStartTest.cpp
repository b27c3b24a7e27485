#include "monitor/lifecycle/ProgramStart.h"

#include "calindo_version.h"
#include "common/ErrInfo.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "monitor/lifecycle/SingleInstance.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "platform/paths/Paths.h"
#include "testsupport/NullLinks.h"
#include "testsupport/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <functional>
#include <future>
#include <unistd.h>

using basCalindo::SaveRegSetting;

namespace {

class RecordingLanguage : public NullLanguageLink
{
public:
    bool SetupDefaultLanguage(LocGuru&) override { return defaultOk; }
    bool SetupLanguage(const QString& database, const QString& column, LocGuru&) override
    {
        calls << database + '|' + column;
        return languageOk;
    }
    bool defaultOk = true;
    bool languageOk = true;
    QStringList calls;
};

class ProgramStartTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        SaveRegSetting(QString(), "InstallDir", home.dataDir());
        seam.answer(msgbox::vbOK);
        start.language = language;
        start.lock = &lock;
        start.commandLine = " -x";
        start.loadMainWindow = [this] {
            ++loads;
            return nullptr;
        };
    }
    void TearDown() override { basFuncs::logFlags() = {}; }

    QStringList logLines() const
    {
        QFile file(basFuncs::LogFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }
    void writeOldLog()
    {
        QFile file(basFuncs::LogFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old line\r\n");
    }
    QStringList prompts() const
    {
        QStringList list;
        for (const auto& r : seam.shown())
            list << r.request.prompt;
        return list;
    }

    MsgBoxSeam seam;
    std::shared_ptr<RecordingLanguage> language = std::make_shared<RecordingLanguage>();
    SingleInstance lock;
    basSingle::StartContext start;
    int loads = 0;
};

} // namespace

TEST_F(ProgramStartTest, HeaderLinesFollowTheLogSwitches)
{
    struct Case
    {
        const char* debug;
        const char* log;
        bool fileExpected;
        const char* mode;
    };
    const Case cases[] = {
        {nullptr, nullptr, false, ""}, {"0", "0", false, ""},   {"0", "1", true, "OFF"},
        {"1", "0", true, "ON"},        {"2", "1", true, "OFF"}, // only the number 1 switches on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.debug ? c.debug : "-") + "/" + (c.log ? c.log : "-"));
        if (c.debug)
            SaveRegSetting(QString(), "Debug", c.debug);
        if (c.log)
            SaveRegSetting(QString(), "Log", c.log);
        writeOldLog();
        SingleInstance own;
        start.lock = &own;
        basSingle::Main(start);
        const QStringList lines = logLines();
        EXPECT_EQ(QFile::exists(basFuncs::LogFilePath()), c.fileExpected);
        if (c.fileExpected) {
            ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
            EXPECT_TRUE(lines[0].contains(": Program started: "));
            EXPECT_TRUE(lines[1].endsWith(": Command: " + QCoreApplication::applicationFilePath() + " -x"));
            EXPECT_TRUE(lines[2].endsWith(QStringLiteral(": Version: %1.%2.%3")
                                              .arg(CALINDO_VERSION_MAJOR)
                                              .arg(CALINDO_VERSION_MINOR)
                                              .arg(CALINDO_VERSION_PATCH)));
            EXPECT_TRUE(lines[3].endsWith(QStringLiteral(": Debug-Mode: ") + c.mode));
        }
    }
    EXPECT_EQ(loads, int(std::size(cases)));
}

TEST_F(ProgramStartTest, LanguageIsSetUpFromTheSettingsBeforeTheWindow)
{
    SaveRegSetting(QString(), "LanguageColumn", "German");
    basSingle::Main(start);
    EXPECT_EQ(ProgramLocGuru().sLanguageTableName(), "resstrings");
    EXPECT_EQ(ProgramLocGuru().sDBPassword(), "");
    EXPECT_EQ(language->calls, QStringList({home.dataDir() + "langdata.mdb|German"}));
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(lock.isHeld());
}

TEST_F(ProgramStartTest, LanguageFailuresEndTheStart)
{
    struct Case
    {
        bool defaultOk;
        bool languageOk;
        const char* message;
    };
    const Case cases[] = {
        {false, true, "Unable to init default language"},
        {true, false, "Unable to init language"},
    };
    for (const Case& c : cases) {
        language->defaultOk = c.defaultOk;
        language->languageOk = c.languageOk;
        SingleInstance own;
        start.lock = &own;
        const int shownBefore = int(seam.shown().size());
        EXPECT_EQ(basSingle::Main(start), nullptr);
        ASSERT_EQ(seam.shown().size(), shownBefore + 1);
        EXPECT_TRUE(seam.shown().last().request.prompt.startsWith(c.message))
            << seam.shown().last().request.prompt.toStdString();
        EXPECT_EQ(start.exitCode, 1);
    }
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(language->calls, QStringList({home.dataDir() + "langdata.mdb|Native"}));
}

TEST_F(ProgramStartTest, SecondInstanceKeepsTheRunningLogAndEnds)
{
    SaveRegSetting(QString(), "Log", "1");
    SingleInstance running;
    ASSERT_TRUE(running.tryAcquire());
    writeOldLog();

    EXPECT_EQ(basSingle::Main(start), nullptr);
    EXPECT_EQ(prompts(), QStringList({"Calindo or Calindo Setup Wizard already running. Please close both before "
                                      "starting this application."}));
    EXPECT_EQ(seam.shown().first().request.style, msgbox::vbOKOnly);
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(logLines(), QStringList({"old line"}));
    EXPECT_EQ(start.exitCode, 0);
}

TEST_F(ProgramStartTest, UnexpectedErrorIsLoggedAndEndsTheStart)
{
    SaveRegSetting(QString(), "Log", "1");
    start.loadMainWindow = []() -> MainForm* { throw ErrInfo{"boom", 5, "test", 0}; };
    EXPECT_EQ(basSingle::Main(start), nullptr);
    EXPECT_TRUE(logLines().last().endsWith(": Exception in Main: boom (line 10)"));
    EXPECT_TRUE(seam.shown().isEmpty());
    EXPECT_EQ(start.exitCode, 1);
}

TEST_F(ProgramStartTest, UnusableHomeGivesOneMessageAndAFailedStart)
{
    struct Case
    {
        const char* name;
        std::function<QString()> make; // the unusable home; empty: case not possible here
    };
    const QString file = home.file("a-file");
    QFile(file).open(QIODevice::WriteOnly);
    const Case cases[] = {
        {"home is a file", [&] { return file; }},
        {"home inside a file", [&] { return file + "/calindo"; }},
        {"read-only folder",
         [&]() -> QString {
             // The superuser writes anywhere, so only others can see this case.
             if (geteuid() == 0)
                 return QString();
             const QString dir = home.file("locked");
             QDir().mkpath(dir);
             QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return dir;
         }},
    };
    const QByteArray previous = qgetenv("CALINDO_HOME");
    for (const Case& c : cases) {
        const QString bad = c.make();
        if (bad.isEmpty())
            continue;
        qputenv("CALINDO_HOME", bad.toLocal8Bit());
        const int shownBefore = int(seam.shown().size());
        EXPECT_EQ(basSingle::Main(start), nullptr) << c.name;
        EXPECT_EQ(start.exitCode, 1) << c.name;
        ASSERT_EQ(seam.shown().size(), shownBefore + 1) << c.name;
        const MsgBoxRequest box = seam.shown().last().request;
        EXPECT_TRUE(box.prompt.contains(bad)) << box.prompt.toStdString();
        EXPECT_TRUE(box.prompt.contains("CALINDO_HOME")) << box.prompt.toStdString();
        EXPECT_TRUE(box.style & msgbox::vbCritical);
        EXPECT_FALSE(lock.isHeld()) << c.name;
    }
    qputenv("CALINDO_HOME", previous);
    QFile::setPermissions(home.file("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(loads, 0);
}

// Settings brought from another home name its install folder, or this home's data folder has gone: one box
// names the folder and what to do, and nothing is started or read from the missing folder.
TEST_F(ProgramStartTest, MissingInstallFolderIsNamedWithWhatToDo)
{
    struct Case
    {
        const char* name;
        QString installDir;
        QStringList named;
    };
    const Case cases[] = {
        {"another home's folder",
         home.file("other-home/data/"),
         {home.file("other-home/data/"), "InstallDir", home.dataDir()}},
        {"this home's folder, gone", home.dataDir(), {home.dataDir(), "calindo-install"}},
    };
    ASSERT_TRUE(QDir(home.dataDir()).removeRecursively());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveRegSetting(QString(), "InstallDir", c.installDir);
        const int shownBefore = int(seam.shown().size());
        EXPECT_EQ(basSingle::Main(start), nullptr);
        EXPECT_EQ(start.exitCode, 1);
        ASSERT_EQ(seam.shown().size(), shownBefore + 1);
        const MsgBoxRequest box = seam.shown().last().request;
        for (const QString& text : c.named)
            EXPECT_TRUE(box.prompt.contains(text)) << text.toStdString() << " in " << box.prompt.toStdString();
        EXPECT_TRUE(box.style & msgbox::vbCritical);
    }
    EXPECT_TRUE(language->calls.isEmpty());
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(lock.isHeld());
}

TEST(SingleInstanceLock, OnlyOneHolderAtATime)
{
    SingleInstance first;
    SingleInstance second;
    ASSERT_TRUE(first.tryAcquire());
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_TRUE(SingleInstance::lockFilePath().endsWith("/" + SingleInstance::lockFileName(paths::home())));
}

TEST(SingleInstanceLock, LaterStartAsksTheHolderToShowItsWindow)
{
    SingleInstance holder;
    ASSERT_TRUE(holder.tryAcquire());
    // Nobody listens yet: the later start hears nothing and says so.
    EXPECT_FALSE(SingleInstance::askRunningToShow(500));

    int shown = 0;
    ASSERT_TRUE(holder.listenForShow([&] { ++shown; }));
    EXPECT_EQ(QFile::permissions(SingleInstance::showSocketPath()) & (QFileDevice::ReadOther | QFileDevice::WriteOther),
              0);
    // The later start is another process; here a thread, while this one serves the socket.
    std::future<bool> asked = std::async(std::launch::async, [] { return SingleInstance::askRunningToShow(5000); });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    EXPECT_TRUE(asked.get());
    EXPECT_EQ(shown, 1);
}
