/*
 * Implements the CallsDbTest fixture. SetUp points InstallDir at the temporary home, clears the
 * save-retry singleton and routes every monitor report into `reports`. It then registers the fake
 * host and opens gCallsConn on a freshly made data.mdb. TearDown undoes these steps, processing
 * pending events first so nothing queued by one test reaches the next.
 */
#include "monitor/tests/CallsTestSupport.h"

#include "common/Settings.h"
#include "monitor/calls/CallSaveRetry.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/devices/MonitorMessages.h"
#include "platform/db/Connection.h"
#include "platform/db/SchemaScript.h"
#include "platform/paths/Paths.h"

#include <QCoreApplication>
#include <QFile>

void CallsDbTest::SetUp()
{
    // The default connection string is built from this value, so it must be set before anything
    // opens.
    basCalindo::SaveRegSetting(QString(), "InstallDir", home.dataDir());
    CallSaveRetry::instance().reset();
    monitormsg::setReportSink([this](const QString& context, const std::optional<ErrInfo>& err, bool hint) {
        reports.append(ReportedError{context, err, hint});
    });
    CallRecordHost::setCurrent(&host);
    // makeDatabase is called without a script, so the shipped schema builds data.mdb.
    makeDatabase("data.mdb");
    CallsDatabase::createConnection();
    gCallsConn->open(jet(home.dataDir() + "data.mdb"));
}

void CallsDbTest::TearDown()
{
    CallSaveRetry::instance().reset();
    // Boxes of failed saves wait for the event loop: none reaches the next test.
    QCoreApplication::processEvents();
    // The connection is released before the host and the report sink are cleared.
    CallsDatabase::releaseConnection();
    CallRecordHost::setCurrent(nullptr);
    monitormsg::setReportSink({});
}

QString CallsDbTest::makeDatabase(const QString& fileName, const QString& script)
{
    QString text = script;
    // An empty script means the shipped schema. If the schema file cannot be read, the expectation
    // fails and the database is made from empty text.
    if (text.isEmpty()) {
        QFile schema(paths::shareDir() + "/schema/data.sql");
        EXPECT_TRUE(schema.open(QIODevice::ReadOnly)) << schema.fileName().toStdString();
        text = QString::fromUtf8(schema.readAll());
    }
    const QString file = home.dataDir() + fileName;
    QString error;
    EXPECT_TRUE(db::createDatabaseFromScript(file, text, &error)) << error.toStdString();
    return file;
}

QString CallsDbTest::jet(const QString& file)
{
    // Has no Mode part, so it never equals the default connection string even for the same file.
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Persist Security Info=False";
}

qint64 CallsDbTest::rowCount()
{
    return gCallsConn->execute("SELECT COUNT(*) FROM Calls").value(0).toLongLong();
}

void CallsDbTest::letBoxesShow()
{
    QCoreApplication::processEvents();
}
