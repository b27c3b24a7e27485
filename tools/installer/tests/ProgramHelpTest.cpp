// Asking a program for its switches tells them and does nothing else: no home is set up, no file is made, and no
// display is needed.
#include "testsupport/TestPaths.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct HelpCase
{
    const char* program;
    std::vector<const char*> switches; // each named in the help
};

void PrintTo(const HelpCase& c, std::ostream* os)
{
    *os << c.program;
}

// Every file and folder below `dir`.
QStringList everythingIn(const QString& dir)
{
    QStringList found;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(dir).relativeFilePath(it.next());
    found.sort();
    return found;
}

class ProgramHelp : public ::testing::TestWithParam<HelpCase>
{
};

TEST_P(ProgramHelp, TellsTheSwitchesAndTouchesNothing)
{
    const HelpCase& c = GetParam();
    for (const char* asking : {"--help", "-h"}) {
        SCOPED_TRACE(asking);
        QTemporaryDir temp;
        ASSERT_TRUE(QDir(temp.path()).mkdir("run"));
        // Every place a program could take for its home or its runtime folder lies below the test's folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CALINDO_HOME", temp.path() + "/home");
        env.insert("XDG_RUNTIME_DIR", temp.path() + "/run");
        env.insert("XDG_DATA_HOME", temp.path() + "/data");
        env.insert("XDG_CACHE_HOME", temp.path() + "/cache");
        env.insert("XDG_CONFIG_HOME", temp.path() + "/config");
        env.insert("HOME", temp.path() + "/user");
        env.insert("TMPDIR", temp.path() + "/run");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        QProcess p;
        p.setProcessEnvironment(env);
        // A switch that would start the program comes along: the question is answered all the same.
        p.start(testpaths::program(c.program), {c.switches.front(), asking});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()).toStdString(), "");
        EXPECT_TRUE(out.startsWith(QStringLiteral("Usage: %1 ").arg(c.program))) << out.toStdString();
        for (const char* name : c.switches)
            EXPECT_TRUE(out.contains(QLatin1String(name))) << name << " in " << out.toStdString();
        EXPECT_TRUE(out.contains("-h, --help")) << out.toStdString();
        EXPECT_EQ(everythingIn(temp.path()), QStringList{"run"});
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramHelp,
                         ::testing::Values(HelpCase{"calindo", {"/autostart", "-ignoreoutlook", "--version"}},
                                           HelpCase{"calindo-setup", {"--first-run", "-ignoreoutlook"}},
                                           HelpCase{"calindo-contactmanager",
                                                    {"/autoimport=outlook", "/autoimport=skype", "/autoimport=wab",
                                                     "/autoimport=all", "/command=open", "/guid=", "/command=new",
                                                     "/number=", "/name=", "/extra="}},
                                           HelpCase{"calindo-install", {"--import"}}),
                         [](const ::testing::TestParamInfo<HelpCase>& info) {
                             QString name = QString::fromLatin1(info.param.program);
                             return name.remove('-').toStdString();
                         });

} // namespace
