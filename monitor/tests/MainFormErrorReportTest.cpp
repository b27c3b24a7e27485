#include "common/ErrorReport.h"
#include "common/LogFile.h"
#include "common/MainFormHook.h"
#include "common/Settings.h"
#include "monitor/mainform/LogList.h"
#include "monitor/tests/WiredFormSupport.h"
#include "testsupport/TestPaths.h"

#include <QFile>
#include <QListWidget>
#include <QProcess>

using basCalindo::SaveRegSetting;

namespace {

using MainFormErrorReportTest = WiredFormTest;

QString logFileText()
{
    QFile file(basFuncs::LogFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST_F(MainFormErrorReportTest, DebugLinesOfReportsGoToTheWindowsLogWhileItExists)
{
    basFuncs::logFlags().debug = true;
    makeForm();
    basFuncs::RaiseError("Something failed");
    mainform::DoLogStr("A plug-in line");
    ASSERT_EQ(form->lstLog->count(), 2);
    EXPECT_TRUE(form->lstLog->line(0).contains("RaiseError: Something failed"));
    EXPECT_TRUE(form->lstLog->line(1).contains("A plug-in line"));
    EXPECT_EQ(boxPrompts(), QStringList({"Something failed\r\n"}));

    // Without a window the line goes to the log file.
    form.reset();
    basFuncs::RaiseError("Later failure");
    EXPECT_TRUE(logFileText().contains("RaiseError: Later failure")) << logFileText().toStdString();
}

// The program's error report closes itself: a language failure at start ends the program by itself
// instead of waiting for someone to press OK.
TEST_F(MainFormErrorReportTest, ProgramsErrorReportClosesItself)
{
    SaveRegSetting(QString(), "Debug", "1");
    // No test asks the maker's update server.
    SaveRegSetting(QString(), "Look4Update", "0");
    SaveRegSetting("LangOptions", "DefaultLanguage", "abc");
    QProcess program;
    program.start(testpaths::program("calindo"), {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(program.waitForFinished(60000)) << "the report box stayed open";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(logFileText().contains("RaiseError: Unable to init default language")) << logFileText().toStdString();
}
