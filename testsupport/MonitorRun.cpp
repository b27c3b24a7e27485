#include "testsupport/MonitorRun.h"

#include "platform/tapi/TapiControlServer.h"
#include "testsupport/TestPaths.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

MonitorRun::MonitorRun(const QString& home) : env(QProcessEnvironment::systemEnvironment())
{
    env.insert("CALINDO_HOME", home);
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
}

MonitorRun::~MonitorRun()
{
    if (monitor.state() != QProcess::NotRunning) {
        monitor.kill();
        monitor.waitForFinished(10000);
    }
}

std::string MonitorRun::runToEnd(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(testpaths::program(program), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(10000);
        return (program + " did not end by itself: " + QString::fromUtf8(process.readAllStandardError())).toStdString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return (program + " exited with " + QString::number(process.exitCode()) + ": " +
                QString::fromUtf8(process.readAllStandardError()))
            .toStdString();
    return {};
}

std::string MonitorRun::startMonitor(const QString& firstLine)
{
    monitor.setProcessEnvironment(env);
    monitor.start(testpaths::program("calindo"), {});
    if (!monitor.waitForStarted())
        return ("calindo did not start: " + monitor.errorString()).toStdString();
    const QString socket =
        m_runtime.path() + "/calindo/" + QFileInfo(TapiControlServer::socketPathFor(monitor.processId())).fileName();
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(socket) || monitor.state() == QProcess::NotRunning; }, 60000) ||
        monitor.state() == QProcess::NotRunning)
        return ("calindo offers no line control: " + QString::fromUtf8(monitor.readAllStandardError())).toStdString();
    if (!QTest::qWaitFor([&] { return tapisim({"lines"}).contains(firstLine + "\topen"); }, 60000))
        return ("line " + firstLine + " never opened: " + tapisim({"lines"})).toStdString();
    return {};
}

QString MonitorRun::tapisim(const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(testpaths::program("calindo-tapisim"),
               QStringList{"--pid", QString::number(monitor.processId())} + arguments);
    if (!tool.waitForFinished(20000)) {
        tool.kill();
        tool.waitForFinished(10000);
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QStringList sqlColumn(const QString& file, const QString& statement)
{
    QStringList result;
    const QString name = QStringLiteral("monitor-run-sql");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=2000");
        if (!db.open()) {
            result << "error: " + db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (q.exec(statement))
                while (q.next())
                    result << q.value(0).toString();
            else
                result << "error: " + q.lastError().text();
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}
