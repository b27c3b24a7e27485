/*
 * Sets up and tears down the main-window fixture, and builds the window on demand. Each test
 * starts with InstallDir pointing at the temporary home, empty log flags, and every message box
 * answered OK. After the test, the window is dropped before the shared calls connection is
 * released. The helpers read back what a test saw: the prompts the box seam recorded and the lines
 * of the window's log list.
 */
#include "monitor/tests/MainFormFakes.h"

#include "common/LogFile.h"
#include "common/Settings.h"
#include "platform/db/SchemaScript.h"
#include "platform/paths/Paths.h"

#include <QFile>

void MainFormTest::SetUp()
{
    basCalindo::SaveRegSetting(QString(), "InstallDir", home.dataDir());
    basFuncs::logFlags() = {};
    seam.answer(msgbox::vbOK);
}

void MainFormTest::TearDown()
{
    form.reset();
    CallsDatabase::releaseConnection();
    basFuncs::logFlags() = {};
}

void MainFormTest::makeCallsDatabase()
{
    QFile schema(paths::shareDir() + "/schema/data.sql");
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly)) << schema.fileName().toStdString();
    QString error;
    ASSERT_TRUE(db::createDatabaseFromScript(home.dataDir() + "data.mdb", QString::fromUtf8(schema.readAll()), &error))
        << error.toStdString();
}

MainForm& MainFormTest::makeForm()
{
    MainFormLinks links = nullLinks();
    links.monitor = monitor;
    links.automation = automation;
    links.contacts = contacts;
    links.plugins = plugins;
    // Telephony and pages fakes are made fresh for each window but write into the same journal as
    // the monitor and automation fakes, so the journal keeps one order of all outside calls.
    links.telwick = std::make_shared<FakeTelwick>(journal);
    links.pages = std::make_shared<FakePages>(journal);
    links.database = std::make_shared<MainCallsDatabase>(callsPrompt);
    links.commandLine = commandLine;
    // Ending the program only counts, so a test can check that it happened exactly once.
    links.endProgram = [this] { ++programEnds; };
    form = std::make_unique<MainForm>(links);
    return *form;
}

MainForm& MainFormTest::loadedForm()
{
    MainForm& f = makeForm();
    f.Form_Load();
    return f;
}

QStringList MainFormTest::boxPrompts() const
{
    QStringList prompts;
    for (const auto& record : seam.shown())
        prompts << record.request.prompt;
    return prompts;
}

QStringList MainFormTest::logEntries() const
{
    QStringList lines;
    // With no window yet, or after it was reset, the loop does not run and the list is empty.
    for (int i = 0; form && i < form->lstLog->count(); ++i)
        lines << form->lstLog->line(i);
    return lines;
}
