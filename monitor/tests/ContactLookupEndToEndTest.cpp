// The installed program running offscreen: a call offered through the line simulator's tool is stored and
// shown with the name from its contact database, or, for an unknown caller, with the name and address the
// German directory plug-in reads from a loopback web server.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/LocalHttpServer.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"

#include <QTest>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

TEST(ContactLookupEndToEnd, AnOfferedCallIsStoredAndShownWithTheContactsName)
{
    TempHome home;
    MonitorRun run(home.path());
    run.env.insert("CALINDO_POPUP_TRACE", "1");
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(run.installMonitoring({firstLine}), "");
    const QString contacts = home.dataDir() + "contacts.mdb";
    ASSERT_TRUE(sqlColumn(contacts, "INSERT INTO Contacts (ContactGUID, FirstName, LastName, TelPrivate) VALUES "
                                    "('e1', 'Erika', 'Mustermann', '+49 30 1234567')")
                    .isEmpty());
    ASSERT_EQ(run.startMonitor(firstLine), "");

    const QString call = run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    const QString named = "SELECT CallerName FROM Calls WHERE CallerID = '+49 30 1234567'";
    ASSERT_TRUE(QTest::qWaitFor([&] { return sqlColumn(data, named) == QStringList{"Erika Mustermann"}; }, 30000))
        << sqlColumn(data, "SELECT CallerID || '|' || IFNULL(CallerName, '') FROM Calls").join(',').toStdString();
    QByteArray trace;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            trace += run.monitor.readAllStandardError();
            return trace.contains("calindo: popup shown\t0301234567\tErika Mustermann");
        },
        30000))
        << trace.constData();
    run.tapisim({"idle", "--call", call});
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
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
    MonitorRun run(home.path());
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(run.installMonitoring({firstLine}), "");
    SaveRegSetting("Options", "DataSource", "0");
    SaveRegSetting("Options", "ReverseLookup", "1");
    SaveRegSetting("Options", "ReverseCountry", "Germany");
    SaveRegSetting("Options", "ReversePlugin", "ClxDasOertliche.CLookUp");
    SaveRegSetting("ClxDasOertliche.CLookUp", "BaseURL", directory.url(""));

    ASSERT_EQ(run.startMonitor(firstLine), "");

    const QString call = run.tapisim({"offer", "--line", "0", "--from", "+49301234567", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    const QString named = "SELECT CallerName || '|' || CallerExtra FROM Calls";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return sqlColumn(data, named) ==
                   QStringList{QString::fromUtf8("Hans M\u00fcller|Hauptstr. 1, 10115 Berlin")};
        },
        30000))
        << sqlColumn(data,
                     "SELECT CallerID || '|' || IFNULL(CallerName, '') || '|' || IFNULL(CallerExtra, '') FROM Calls")
               .join(',')
               .toStdString();
    const QList<LocalHttpServer::Request> asked = directory.requests();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].method, "POST");
    EXPECT_TRUE(asked[0].body.contains("ph=%2B49301234567")) << asked[0].body.constData();
    run.tapisim({"idle", "--call", call});
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

} // namespace
