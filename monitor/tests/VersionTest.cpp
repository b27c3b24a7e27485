/*
 * Runs the built calindo program with --version and expects exit code 0 and one output line,
 * "Calindo" followed by the built version.
 */
#include "calindo_version.h"
#include "testsupport/TestPaths.h"

#include <QProcess>
#include <gtest/gtest.h>

TEST(CalindoProgram, PrintsItsVersion)
{
    QProcess p;
    p.start(testpaths::program("calindo"), {"--version"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("Calindo " CALINDO_VERSION));
}
