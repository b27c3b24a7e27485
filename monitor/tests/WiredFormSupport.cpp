/*
 * Builds the shared fixture for main-window tests, plus a helper that makes a language database
 * from the shipped schema. Before each test, SetUp points the settings, log flags, box answers,
 * plug-in folder and data.mdb at a fresh home. It then fills the links with real plug-in, language
 * and calls-database objects, so makeForm must come after it; loadedForm is makeForm followed by
 * Form_Load. TearDown waits for the program's box queue to empty, drops pending call saves,
 * destroys the form and only then releases the calls-database connection. The box and log helpers
 * read what the seam recorded and what the form's log list holds.
 */
#include "monitor/tests/WiredFormSupport.h"

#include "common/BoxQueue.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "monitor/calls/CallSaveRetry.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/calls/MainCallsDatabase.h"
#include "monitor/mainform/LogList.h"
#include "monitor/mainform/MainFormLanguage.h"
#include "monitor/mainform/MainFormPlugins.h"
#include "platform/com/ClassRegistry.h"
#include "platform/db/SchemaScript.h"
#include "platform/paths/Paths.h"

#include <QFile>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Reads a script from the schema folder under the share directory. A file that cannot be opened
// fails the current test without stopping it, and the text read stays empty.
QString schema(const QString& name)
{
    QFile file(paths::shareDir() + "/schema/" + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

void makeLanguageDatabase(const QString& path, const QList<std::pair<QString, QString>>& phrases)
{
    QString error;
    ASSERT_TRUE(db::createDatabaseFromScript(path, schema("langdata.sql"), &error)) << error.toStdString();
    // A connection name of its own keeps this SQLite handle apart from the default one. The inner
    // scope ends every QSqlDatabase copy before removeDatabase, which Qt needs in order to drop
    // the connection without a still-in-use warning.
    const QString name = QStringLiteral("wired-langdata");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        // Each phrase becomes one row with Native and German bound as parameters; an empty list
        // leaves the table as the script made it.
        for (const auto& [native, german] : phrases) {
            QSqlQuery q(db);
            q.prepare("INSERT INTO resstrings (Native, German) VALUES (?, ?)");
            q.addBindValue(native);
            q.addBindValue(german);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void WiredFormTest::SetUp()
{
    // Settings read through InstallDir then name this test's temporary data directory.
    basCalindo::SaveRegSetting(QString(), "InstallDir", home.dataDir());
    basFuncs::logFlags() = {};
    // Every box is answered OK unless a test sets another answer before it is shown.
    seam.answer(msgbox::vbOK);
    // TearDown clears this folder again.
    ClassRegistry::instance().setPluginFolder(CALINDO_TEST_PLUGIN_DIR);
    QString error;
    ASSERT_TRUE(db::createDatabaseFromScript(home.dataDir() + "data.mdb", schema("data.sql"), &error))
        << error.toStdString();

    // The plug-in link is also kept in its own member, so tests can reach the real MainFormPlugins
    // object.
    plugins = std::make_shared<MainFormPlugins>();
    links.plugins = plugins;
    links.language = std::make_shared<MainFormLanguage>();
    links.database = std::make_shared<MainCallsDatabase>();
    // Ending the program only counts up programEnds, so a test can see how often the form asked to
    // end while the process keeps running.
    links.endProgram = [this] { ++programEnds; };
}

void WiredFormTest::TearDown()
{
    // The boxes still waiting in the program's queue come up here, not in the next test.
    EXPECT_TRUE(
        QTest::qWaitFor([] { return BoxQueue::program().waiting() == 0 && !BoxQueue::program().isBoxOpen(); }, 10000))
        << "boxes were still waiting when the test ended";
    // Saves waiting for a database that was locked go with the test.
    CallSaveRetry::instance().reset();
    // The form is destroyed first and the shared calls-database connection released after it.
    form.reset();
    CallsDatabase::releaseConnection();
    // Log flags are cleared as in SetUp, so flags set by this test do not reach the next one.
    basFuncs::logFlags() = {};
    ClassRegistry::instance().setPluginFolder(QString());
}

MainForm& WiredFormTest::makeForm()
{
    // The new window is built before the old one is destroyed. The reference stays valid until the
    // next makeForm or TearDown.
    form = std::make_unique<MainForm>(links);
    return *form;
}

MainForm& WiredFormTest::loadedForm()
{
    MainForm& f = makeForm();
    f.Form_Load();
    return f;
}

bool WiredFormTest::boxesShown(qsizetype count) const
{
    // At least, not exactly: extra boxes still pass. The event loop runs for up to ten seconds
    // while waiting.
    return QTest::qWaitFor([&] { return seam.shown().size() >= count; }, 10000);
}

QStringList WiredFormTest::boxPrompts() const
{
    // One prompt per shown box, in the order the seam recorded them.
    QStringList prompts;
    for (const auto& record : seam.shown())
        prompts << record.request.prompt;
    return prompts;
}

QStringList WiredFormTest::logEntries() const
{
    QStringList lines;
    // Without a form the loop never runs and the list is empty.
    for (int i = 0; form && i < form->lstLog->count(); ++i)
        lines << form->lstLog->line(i);
    return lines;
}
