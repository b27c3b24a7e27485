// The installed program running offscreen: a call offered through the line simulator's tool is stored and
// shown with the name from its contact database or address book, named only by the same number under the
// user's country code, or, for an unknown caller, with the name and address the German directory plug-in
// reads from a loopback web server.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/LocalHttpServer.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

// Installs into the run's home with the first simulated line ticked for monitoring, the popups traced and the
// country code given (empty: nobody chose one); what went wrong, empty when nothing did.
std::string installTraced(MonitorRun& run, const QString& line, const QString& countryCode)
{
    run.env.insert("CALINDO_POPUP_TRACE", "1");
    const std::string error = run.installMonitoring({line});
    if (error.empty())
        SaveRegSetting("Options", "CountryCode", countryCode);
    return error;
}

TEST(ContactLookupEndToEnd, AnOfferedCallIsStoredAndShownWithTheContactsName)
{
    TempHome home;
    MonitorRun run(home.path());
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(installTraced(run, firstLine, "49"), "");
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

// Offers each call in turn on the first line, waits until its popup is shown (the lookup has had its turn and the
// call's row holds what it found) and lets the call go idle. Every call stored, in order, as "CallerID|CallerName";
// what the program traced meanwhile is added to `traced`, when given.
QStringList offerEach(MonitorRun& run, const QString& data, const QStringList& callers, QByteArray* traced = nullptr)
{
    QByteArray trace;
    const auto keep = qScopeGuard([&] {
        if (traced)
            *traced += trace;
    });
    for (const QString& caller : callers) {
        const qsizetype shown = trace.count("calindo: popup shown\t");
        const QString call = run.tapisim({"offer", "--line", "0", "--from", caller, "--to", "5551"});
        EXPECT_FALSE(call.isEmpty()) << caller.toStdString();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                trace += run.monitor.readAllStandardError();
                return trace.count("calindo: popup shown\t") > shown;
            },
            30000))
            << caller.toStdString() << "\n"
            << trace.constData();
        run.tapisim({"idle", "--call", call});
    }
    return sqlColumn(data, "SELECT CallerID || '|' || IFNULL(CallerName, '') FROM Calls ORDER BY CallID");
}

// Nobody chose a country: the desktop's (British) is the country code, and a national number names the card of
// that country, never a foreign one with the same digits.
TEST(ContactLookupEndToEnd, WithoutAChosenCountryTheDesktopsDecidesWhoIsCalling)
{
    TempHome home;
    MonitorRun run(home.path());
    run.env.insert("LC_ALL", "en_GB.UTF-8");
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(installTraced(run, firstLine, ""), "");
    const QString contacts = home.dataDir() + "contacts.mdb";
    ASSERT_TRUE(sqlColumn(contacts, "INSERT INTO Contacts (ContactGUID, FirstName, LastName, TelPrivate) VALUES "
                                    "('g', 'Gerd', 'German', '+49 20 7946 0991'), "
                                    "('l', 'Ann', 'London', '020 7946 0991'), ('x', 'Desk', 'Reception', '22')")
                    .isEmpty());
    ASSERT_EQ(run.startMonitor(firstLine), "");
    EXPECT_EQ(basCalindo::GetRegSetting("Options", "CountryCode", "").toString(), "44");

    EXPECT_EQ(
        offerEach(run, home.dataDir() + "data.mdb", {"02079460991", "+442079460991", "00492079460991", "22", "122"}),
        QStringList({"020 7946 0991|Ann London", "020 7946 0991|Ann London", "+49 20 7946 0991|Gerd German",
                     "22|Desk Reception", "122|"}));
}

// The address book, buffered and then read directly: the same caller names the same card, and a national number
// never a card of another area code or country.
TEST(ContactLookupEndToEnd, TheAddressBookNamesACallerBufferedAndDirectOnlyByTheSameNumber)
{
    TempHome home;
    MonitorRun run(home.path());
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(installTraced(run, firstLine, "49"), "");
    SaveRegSetting("Options", "DataSource", "2");
    const QString cards = home.path() + "/pim/contacts/";
    ASSERT_TRUE(QDir().mkpath(cards));
    const QPair<const char*, const char*> numbers[] = {
        {"Hamburg", "+49 40 7654321"}, {"Brake", "+49 4401 234567"}, {"Paris", "+33 1 23 45 67 89"}};
    for (const auto& [name, number] : numbers) {
        QFile card(cards + name + ".vcf");
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        card.write(QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:") + name + "\r\nFN:" + name +
                   "\r\nTEL;TYPE=work:" + number + "\r\nEND:VCARD\r\n");
    }
    const QStringList callers{"0407654321", "0401234567", "0123456789", "+33123456789"};
    const QStringList named{"+49 40 7654321|Hamburg", "0401234567|", "0123456789|", "+33 1 23 45 67 89|Paris"};
    const QString data = home.dataDir() + "data.mdb";

    ASSERT_EQ(run.startMonitor(firstLine), "");
    // The numbers are copied into the buffer when monitoring starts.
    const QString system = home.dataDir() + "cdsystem.mdb";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sqlColumn(system, "SELECT COUNT(*) FROM ContactBuffer") == QStringList{"3"}; }, 30000));
    EXPECT_EQ(offerEach(run, data, callers), named);

    run.monitor.kill();
    ASSERT_TRUE(run.monitor.waitForFinished(10000));
    SaveRegSetting("Outlook", "BufferContacts", "0");
    ASSERT_EQ(run.startMonitor(firstLine), "");
    EXPECT_EQ(offerEach(run, data, callers), named + named);
}

// Japanese cards written with the half-width prolonged sound mark, one with a right-to-left override in front of its
// number, and one with ideographic commas, which are no formatting: the same callers are named by the same cards in
// the address book, buffered and direct, and in the contact database, and no call keeps or shows the override.
TEST(ContactLookupEndToEnd, CardsOfEveryScriptNameTheirCallersInEverySource)
{
    TempHome home;
    MonitorRun run(home.path());
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(installTraced(run, firstLine, "81"), "");
    const QList<QPair<QString, QString>> cards{
        {"Yuki", QString::fromUtf8("03\uff701111\uff700002")},
        {"Rei", QString::fromUtf8("\u202e0311110003")},
        {"Sora", QString::fromUtf8("03\u30011111\u30010005")},
    };
    const QString folder = home.path() + "/pim/contacts/";
    ASSERT_TRUE(QDir().mkpath(folder));
    QString rows;
    for (const auto& [name, number] : cards) {
        QFile card(folder + name + ".vcf");
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + name.toUtf8() + "\r\nFN:" + name.toUtf8() +
                   "\r\nTEL;TYPE=home:" + number.toUtf8() + "\r\nEND:VCARD\r\n");
        rows += (rows.isEmpty() ? "" : ", ") + QStringLiteral("('%1', '%1', '%2')").arg(name, number);
    }
    ASSERT_TRUE(sqlColumn(home.dataDir() + "contacts.mdb",
                          "INSERT INTO Contacts (ContactGUID, LastName, TelPrivate) VALUES " + rows)
                    .isEmpty());
    const QStringList callers{"0311110002", "0311110003", "0311110005"};
    const QStringList named{cards[0].second + "|Yuki", "0311110003|Rei", "0311110005|"};
    const QString data = home.dataDir() + "data.mdb";
    const QString system = home.dataDir() + "cdsystem.mdb";
    QByteArray trace;

    SaveRegSetting("Options", "DataSource", "2");
    ASSERT_EQ(run.startMonitor(firstLine), "");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sqlColumn(system, "SELECT COUNT(*) FROM ContactBuffer") == QStringList{"3"}; }, 30000));
    EXPECT_EQ(offerEach(run, data, callers, &trace), named);
    for (const bool direct : {true, false}) {
        run.monitor.kill();
        ASSERT_TRUE(run.monitor.waitForFinished(10000));
        if (direct)
            SaveRegSetting("Outlook", "BufferContacts", "0");
        else
            SaveRegSetting("Options", "DataSource", "1");
        ASSERT_EQ(run.startMonitor(firstLine), "");
        EXPECT_EQ(offerEach(run, data, callers, &trace).mid(callers.size() * (direct ? 1 : 2)), named)
            << (direct ? "address book, direct" : "contact database");
    }
    EXPECT_TRUE(trace.contains("calindo: popup shown\t0311110003\tRei")) << trace.constData();
    EXPECT_FALSE(trace.contains("\u202e")) << trace.constData();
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
