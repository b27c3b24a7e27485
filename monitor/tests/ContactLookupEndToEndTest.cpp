// The installed program running offscreen: a call offered through the line simulator's tool is stored and
// shown with the name from its contact database, or, for an unknown caller, with the name and address the
// German directory plug-in reads from a loopback web server.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/TapiControlServer.h"
#include "testsupport/LocalHttpServer.h"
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

TEST(ContactLookupEndToEnd, AnUnknownGermanCallerIsNamedByTheDirectoryPlugin)
{
    LocalHttpServer::clearProxyVariables();
    LocalHttpServer directory;
    ASSERT_TRUE(directory.start()) << directory.error().toStdString();
    directory.setHandler([](const LocalHttpServer::Request&) {
        return LocalHttpServer::Reply::text(200, "OK",
                                            "<html><li><a href=\"#\" class=\"preview\">Hans M&uuml;ller</a>\r\n"
                                            "<div class=\"strasse\">Hauptstr. 1, 10115 Berlin</div></li></html>");
    });

    TempHome home;
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CALINDO_HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess install;
    install.setProcessEnvironment(env);
    install.start(testpaths::program("calindo-install"), {});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    SaveRegSetting("Options\\Devices\\" + firstLine, "Monitor", "1");
    SaveRegSetting("Options", "ConnectOnStart", "1");
    SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
    SaveRegSetting("Options", "DataSource", "0");
    SaveRegSetting("Options", "ReverseLookup", "1");
    SaveRegSetting("Options", "ReverseCountry", "Germany");
    SaveRegSetting("Options", "ReversePlugin", "ClxDasOertliche.CLookUp");
    SaveRegSetting("ClxDasOertliche.CLookUp", "BaseURL", directory.url(""));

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

    const QString call = tapisim({"offer", "--line", "0", "--from", "+49301234567", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    const QString named = "SELECT CallerName || '|' || CallerExtra FROM Calls";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return sql(data, named) == QStringList{QString::fromUtf8("Hans M\u00fcller|Hauptstr. 1, 10115 Berlin")};
        },
        30000))
        << sql(data, "SELECT CallerID || '|' || IFNULL(CallerName, '') || '|' || IFNULL(CallerExtra, '') FROM Calls")
               .join(',')
               .toStdString();
    const QList<LocalHttpServer::Request> asked = directory.requests();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].method, "POST");
    EXPECT_TRUE(asked[0].body.contains("ph=%2B49301234567")) << asked[0].body.constData();
    tapisim({"idle", "--call", call});
    EXPECT_EQ(program.state(), QProcess::Running);
}

} // namespace
