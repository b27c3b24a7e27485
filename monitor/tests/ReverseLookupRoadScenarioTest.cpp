// The later reverse lookup as the program runs it: the installed German directory plug-in loaded by the plug-in
// host, asked by the main window's contact lookup for unknown callers while the calls go their roads to a
// logged-in client. The directory answers one number, fails another with an error status and keeps the
// question of a third: a call whose directory keeps the question holds no other call.

#include "common/Settings.h"
#include "lookup/ReversePluginQuery.h"
#include "monitor/contacts/ContactConnections.h"
#include "monitor/contacts/MainFormContacts.h"
#include "monitor/devices/ColMSNs.h"
#include "monitor/mainform/MainFormPlugins.h"
#include "monitor/tests/CallRoadsScenarioSupport.h"
#include "platform/com/ClassRegistry.h"
#include "pluginhost/CallServer.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/PluginHost.h"
#include "pluginhost/ProtocolMessage.h"
#include "testsupport/LocalHttpServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

using basCalindo::SaveRegSetting;

namespace {

class ReverseLookupRoadScenarioTest : public CallRoadsScenarioTest
{
protected:
    void SetUp() override
    {
        CallRoadsScenarioTest::SetUp();
        // The main window's own contact lookup, which asks the reverse-lookup plug-ins.
        links.contacts = contacts;
        LocalHttpServer::clearProxyVariables();
        ASSERT_TRUE(directory.start()) << directory.error().toStdString();
        // The directory tells the three callers apart by the number the form posts.
        directory.setHandler([](const LocalHttpServer::Request& request) {
            if (request.body.contains("ph=%2B4930111"))
                return LocalHttpServer::Reply::text(200, "OK",
                                                    "<li><a href=\"#\" class=\"preview\">Hans M&uuml;ller</a>\r\n"
                                                    "<div class=\"strasse\">Hauptstr. 1, 10115 Berlin</div></li>");
            if (request.body.contains("ph=%2B4930222"))
                return LocalHttpServer::Reply::text(500, "Internal Server Error", "<html>down</html>");
            LocalHttpServer::Reply silent;
            silent.silent = true;
            return silent;
        });
        // The installed plug-ins, not the host's test plug-ins.
        ClassRegistry::instance().setPluginFolder(CALINDO_INSTALLED_PLUGIN_DIR);
        SaveRegSetting("Options", "DataSource", "0");
        SaveRegSetting("Options", "ReverseLookup", "1");
        SaveRegSetting("ReversePlugins\\Germany", "ClxDasOertliche.CLookUp", "German telephone directory");
        SaveRegSetting("Options", "ReverseCountry", "Germany");
        SaveRegSetting("Options", "ReversePlugin", "ClxDasOertliche.CLookUp");
        SaveRegSetting("ClxDasOertliche.CLookUp", "BaseURL", directory.url(""));
        // The road's limit for a question passes when the test says so, so that the other calls' roads may take
        // as long as they take meanwhile. (The plug-in itself gives up after 5 s; the test passes the road's
        // limit before that.)
        m_waitBefore = lookup::setLaterAnswerWait([this](int, QObject* plugin, std::function<void()> expire) {
            m_limits.push_back({QPointer<QObject>(plugin), std::move(expire)});
        });
    }
    void TearDown() override
    {
        lookup::setLaterAnswerWait(m_waitBefore);
        CallRoadsScenarioTest::TearDown();
        contacts.reset();
        // A window that was not unloaded leaves the program-wide connections behind.
        gContactConn.reset();
        objSystemConn.reset();
    }

    // The road's limit passes now for every question asked so far (the answered ones are past it already).
    void passTheRoadsLimit()
    {
        for (auto& [plugin, expire] : std::exchange(m_limits, {}))
            if (plugin)
                expire();
    }

    std::shared_ptr<MainFormContacts> contacts = std::make_shared<MainFormContacts>();
    LocalHttpServer directory;

private:
    lookup::LaterAnswerWait m_waitBefore;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_limits;
};

TEST_F(ReverseLookupRoadScenarioTest, ACallWhoseDirectoryKeepsTheQuestionHoldsNoOtherCall)
{
    officeForEveryClient();
    MainForm& f = loadedForm();
    const quint16 port = startServing(f);
    ASSERT_TRUE(f.Active());
    ASSERT_EQ(f.cmbReversePlugin->currentText(), "German telephone directory");
    ASSERT_NE(plugins->host()->reversePlugins().Item(QStringLiteral("ClxDasOertliche.CLookUp")), nullptr);

    QTcpSocket client;
    MessageReader reader;
    QList<ProtocolMessage> heard;
    // The incoming calls the client has heard of, by caller number: the fields of each.
    const auto incoming = [&](const QString& number) -> std::optional<QStringList> {
        if (client.bytesAvailable() > 0)
            heard << reader.append(client.readAll()).messages;
        for (const ProtocolMessage& m : heard)
            if (m.word() == "incomingcall" && m.fields().contains(number))
                return m.fields();
        return std::nullopt;
    };
    const auto dropClient = qScopeGuard([&] {
        client.abort();
        pumpUntil([&] { return monitor->callServer()->clients().Count() == 0; });
    });
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(pumpUntil([&] {
        heard << reader.append(client.readAll()).messages;
        return std::any_of(heard.begin(), heard.end(), [](const ProtocolMessage& m) { return m.word() == "connect"; });
    }));
    client.write(ProtocolMessage("listen", {QString(), "pw", "testclient", QString(), "1.0.0"}).encode());
    ASSERT_TRUE(pumpUntil([&] {
        heard << reader.append(client.readAll()).messages;
        return std::any_of(heard.begin(), heard.end(), [](const ProtocolMessage& m) { return m.word() == "accepted"; });
    }));

    // First callers whose questions the directory keeps, more of them than a shared pool has threads, then two
    // more while they wait.
    QStringList kept;
    for (int i = 0; i <= QThread::idealThreadCount(); ++i)
        kept << QStringLiteral("+4930333%1").arg(1000 + i);
    for (const QString& number : kept)
        offer(0, number, "", "5551");
    ASSERT_TRUE(pumpUntil([&] { return directory.requests().size() >= 1; })) << logEntries().join('\n').toStdString();
    offer(0, "+49301111234", "", "5551");
    offer(0, "+49302221234", "", "5551");

    // Both later calls reach the client while the first ones still wait for their directory.
    ASSERT_TRUE(pumpUntil([&] { return incoming("+49301111234") && incoming("+49302221234"); }))
        << logEntries().join('\n').toStdString();
    for (const QString& number : kept)
        EXPECT_FALSE(incoming(number)) << "a later call waited for " << number.toStdString() << "'s directory";
    EXPECT_TRUE(incoming("+49301111234")->contains(QString::fromUtf8("Hans M\u00fcller")))
        << incoming("+49301111234")->join('|').toStdString();
    EXPECT_FALSE(incoming("+49302221234")->contains(QString::fromUtf8("Hans M\u00fcller")));

    // A question that is never answered releases its call at the road's limit; the call goes on unnamed.
    EXPECT_TRUE(logWith("gave no answer in time").isEmpty());
    passTheRoadsLimit();
    ASSERT_TRUE(pumpUntil([&] {
        return std::all_of(kept.begin(), kept.end(),
                           [&](const QString& number) { return incoming(number).has_value(); });
    }));
    EXPECT_EQ(logWith("Reverse-Lookup: ClxDasOertliche.CLookUp gave no answer in time").size(), kept.size());
    EXPECT_EQ(logWith("Found contact by reverse lookup for +49301111234: Hans M\u00fcller").size(), 1);

    // Every call is stored, named as its directory answered.
    QStringList stored;
    for (const QVariantMap& row : rows())
        stored << row.value("CallerID").toString() + "|" + row.value("CallerName").toString();
    QStringList expected{"+49301111234|Hans M\u00fcller", "+49302221234|"};
    for (const QString& number : kept)
        expected << number + "|";
    stored.sort();
    expected.sort();
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(directory.requests().size(), kept.size() + 2);
}

} // namespace
