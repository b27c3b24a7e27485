/*
 * Runs the installer process twice in a temporary home and checks the server connection entry
 * under ConnectionPlugins: the first run writes its Name and InterfaceVersion, and the second run
 * leaves the values the user changed in between as they are.
 */
#include "common/Settings.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString kServerLink = QStringLiteral("ConnectionPlugins\\ClxConnectionTapiServer.Connection");

int install()
{
    QProcess p;
    p.start(testpaths::program("calindo-install"));
    p.waitForFinished(60000);
    return p.exitCode();
}

using PluginRegistrationStepTest = TempHomeTest;

TEST_F(PluginRegistrationStepTest, RegistersTheServerLinkAndKeepsWhatTheUserChanged)
{
    ASSERT_EQ(install(), 0);
    EXPECT_EQ(basCalindo::GetRegSetting(kServerLink, "Name", "").toString(), "Calindo Server-Connection");
    EXPECT_EQ(basCalindo::GetRegSetting(kServerLink, "InterfaceVersion", "").toString(), "1");

    // Both values are changed, so a second run that rewrote either one fails the checks below.
    basCalindo::SaveRegSetting(kServerLink, "Name", "Office server");
    basCalindo::SaveRegSetting(kServerLink, "InterfaceVersion", "2");
    ASSERT_EQ(install(), 0);
    EXPECT_EQ(basCalindo::GetRegSetting(kServerLink, "Name", "").toString(), "Office server");
    EXPECT_EQ(basCalindo::GetRegSetting(kServerLink, "InterfaceVersion", "").toString(), "2");
}

} // namespace
