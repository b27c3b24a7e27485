// The installed program running offscreen with one contact in its contact database: a call offered through
// the line simulator's tool is stored and shown with the contact's name.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/TapiControlServer.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

// Runs one statement on a database file through a connection of its own; the first column of each row.
QStringList sql(const QString& file, const QString& statement)
{
    QStringList result;
    const QString name = QStringLiteral("e2e-contacts");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=2000");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(statement))
                while (q.next())
                    result << q.value(0).toString();
            else
                result << "error: " + q.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

TEST(ContactLookupEndToEnd, AnOfferedCallIsStoredAndShownWithTheContactsName)
{
    TempHome home;
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CALINDO_HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("CALINDO_POPUP_TRACE", "1");

    QProcess install;
    install.setProcessEnvironment(env);
    install.start(testpaths::program("calindo-install"), {});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString contacts = home.dataDir() + "contacts.mdb";
    ASSERT_TRUE(sql(contacts, "INSERT INTO Contacts (ContactGUID, FirstName, LastName, TelPrivate) VALUES "
                              "('e1', 'Erika', 'Mustermann', '+49 30 1234567')")
                    .isEmpty());
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    SaveRegSetting("Options\\Devices\\" + firstLine, "Monitor", "1");
    SaveRegSetting("Options", "ConnectOnStart", "1");
    SaveRegSetting("Warnings", "WarnSettingsLocked", "1");

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(testpaths::program("calindo"), {});
    ASSERT_TRUE(program.waitForStarted());
    const auto stop = qScopeGuard([&] {
        program.kill();
        program.waitForFinished(10000);
    });
    const auto tapisim = [&](const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(testpaths::program("calindo-tapisim"),
                   QStringList{"--pid", QString::number(program.processId())} + arguments);
        EXPECT_TRUE(tool.waitForFinished(20000));
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    };
    const QString socket =
        runtime.path() + "/calindo/" + QFileInfo(TapiControlServer::socketPathFor(program.processId())).fileName();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(socket) || program.state() == QProcess::NotRunning; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tapisim({"lines"}).contains(firstLine + "\topen"); }, 60000));

    const QString call = tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    const QString named = "SELECT CallerName FROM Calls WHERE CallerID = '+49 30 1234567'";
    ASSERT_TRUE(QTest::qWaitFor([&] { return sql(data, named) == QStringList{"Erika Mustermann"}; }, 30000))
        << sql(data, "SELECT CallerID || '|' || IFNULL(CallerName, '') FROM Calls").join(',').toStdString();
    QByteArray trace;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            trace += program.readAllStandardError();
            return trace.contains("calindo: popup shown\t0301234567\tErika Mustermann");
        },
        30000))
        << trace.constData();
    tapisim({"idle", "--call", call});
    EXPECT_EQ(program.state(), QProcess::Running);
}

} // namespace
