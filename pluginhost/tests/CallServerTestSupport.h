#pragma once

#include "plugin-interfaces/Connection.h"
#include "plugin-interfaces/OutgoingDeviceList.h"
#include "pluginhost/CallForwarding.h"
#include "pluginhost/CallServer.h"
#include "pluginhost/CallServerSite.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/TrafficLog.h"
#include "pluginhost/colConnectionPlugins.h"
#include "testsupport/CallsPage.h"
#include "testsupport/TempHome.h"

#include <QDateTime>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <optional>

// A connection plug-in that records what the server asks of it.
class FakeConnection : public QObject, public Connection
{
    Q_OBJECT
    Q_INTERFACES(Connection)
public:
    bool Init(ConnectionEvents*) override { return true; }
    bool IsConnected() const override { return connected; }
    bool HasSettings() const override { return false; }
    bool CanReject() const override { return canReject; }
    OutgoingDeviceList* OutgoingCallDevices() override { return &devices; }
    bool Connect() override
    {
        ++connects;
        connected = connectResult;
        return connectResult;
    }
    bool Disconnect() override
    {
        ++disconnects;
        connected = false;
        return true;
    }
    void ShowSettings() override {}
    void ShowHelp() override {}
    void ShowAbout() override {}
    bool RejectCall(qint32& CallID) override
    {
        rejected << CallID;
        return true;
    }
    bool DropCall(qint32&) override { return false; }
    bool StartCall(qint32&, QString&) override { return false; }
    QString CallerExtra() const override { return {}; }
    QVariant vntUniversal(QString&, const QVariant&) override { return {}; }

    bool canReject = true;
    bool connectResult = true;
    bool connected = false;
    int connects = 0;
    int disconnects = 0;
    QList<qint32> rejected;
    OutgoingDeviceList devices;
};

// The main window, calls database and TAPI control as the server sees them.
class FakeServerSite : public CallServerSite
{
public:
    void LogStr(const QString& text) override { log << text; }
    QString getTranslation(const QString& text, const QStringList& params = {}) override
    {
        translated << text;
        return protocol::fillParams(text, params);
    }
    bool serverEnabled() override { return enabled; }
    QString serverPassword() override { return password; }
    bool ClientGetsNotification(const QString& sCalledId, const CConnection&) override
    {
        return visibleNumbers.contains(sCalledId);
    }
    QList<QVariantMap> callsSince(const QDateTime& since, const std::optional<CallsPosition>& after, int limit) override
    {
        if (!after)
            queries << since;
        if (databaseFails)
            throw std::runtime_error("database gone");
        const QList<QVariantMap> page = callsPage(rows, after, limit);
        rowsHanded += page.size();
        if (pageRead)
            pageRead();
        return page;
    }
    RejectOutcome rejectCall(std::optional<qint32> callId) override
    {
        rejects << callId;
        const qint32 id = callId ? *callId : inProgress.value(inProgress.size() - 1, -1);
        if (answered.contains(id))
            return RejectOutcome::Answered;
        return inProgress.contains(id) ? RejectOutcome::Rejected : RejectOutcome::NotInProgress;
    }
    colConnectionPlugins* connectionPlugins() override { return &plugins; }
    void StartCall(const QString& number) override { tapi << "StartCall " + number; }
    qint32 DeviceCount() override { return static_cast<qint32>(lines.size()); }
    qint32 getAdvancedFeatures(qint32 id, qint32 address, qint32 feature) override
    {
        return address == 0 && feature == 6 ? lines.value(id).second : 0;
    }
    QString getDeviceName(qint32 id) override { return lines.value(id).first; }
    void refreshTrayTip() override { ++trayRefreshes; }

    QStringList log;
    // Every text the server asked to have in the user's language, as it asked.
    QStringList translated;
    bool enabled = true;
    QString password = QStringLiteral("secret");
    QStringList visibleNumbers;
    QList<QVariantMap> rows;
    bool databaseFails = false;
    QList<QDateTime> queries;
    qsizetype rowsHanded = 0;
    // Called for every page read: a test moves its clock as a slow database would.
    std::function<void()> pageRead;
    // What the clients asked to reject, as the window was asked, and the calls it has in progress.
    QList<std::optional<qint32>> rejects;
    QList<qint32> inProgress;
    // Calls in progress that somebody has answered: they no longer ring.
    QList<qint32> answered;
    colConnectionPlugins plugins;
    QList<QPair<QString, qint32>> lines; // name and advanced features
    QStringList tapi;
    int trayRefreshes = 0;
};

// A client of the server on the loopback interface; it reads whole messages.
class TestClient
{
public:
    // `from`: the local address to connect from (another loopback address is another peer); any when null.
    explicit TestClient(quint16 port, const QHostAddress& from = QHostAddress());
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& bytes);
    void sendMessage(const QString& word, const QStringList& fields = {});
    // Waits for the next message (at most a generous bound, so a fault fails instead of hanging).
    std::optional<ProtocolMessage> next();
    // Waits until the server has closed the connection.
    bool waitClosed();
    // What has arrived so far, without waiting.
    QList<ProtocolMessage> pending();
    // Reads up to the first message with the word (a probe the test sent last); the messages before it.
    // Nothing when the word never came.
    std::optional<QList<ProtocolMessage>> messagesBefore(const QString& word);
    QTcpSocket& socket() { return m_socket; }

private:
    void drain();
    QTcpSocket m_socket;
    MessageReader m_reader;
    QList<ProtocolMessage> m_messages;
};

// Each message as "word first-field", in order.
QStringList wordsAndFirstFields(const QList<ProtocolMessage>& messages);

// A server on a loopback port chosen by the system, with a clock the test moves.
class CallServerTest : public TempHomeTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Connects a client and reads its "connect".
    std::unique_ptr<TestClient> connectClient();
    // Connects and logs in; returns the client after its answer.
    std::unique_ptr<TestClient> loggedInClient(const QString& host, const QString& listenNumber = {});
    QStringList listenFields(const QString& host, const QString& lastCall = {}, const QString& password = "secret");
    // A quiet minute after the last login, so the server logs this one in full: the log cleared, a client
    // connected and its "listen" with these fields sent. Returns the client before its answer.
    std::unique_ptr<TestClient> listenAfterAQuietMinute(const QStringList& fields);
    // Lets the server's socket events run until the condition holds.
    bool settle(const std::function<bool()>& condition);
    // Forwarding over this server's clients as the main window hands them over: each looked up by its key
    // when its message goes, the message encoded once for all of them.
    CallForwarding::Site forwardingSite();

    FakeServerSite site;
    QDateTime now = QDateTime(QDate(2024, 3, 7), QTime(9, 5, 0));
    std::unique_ptr<CallServer> server;
};

// The server with forwarding over its clients, as the main window sets it up; calls to 555 are admitted.
class ForwardingServerTest : public CallServerTest
{
protected:
    void SetUp() override;
    // A call from 0301234 (Miller) to 555 (Office), with the picture given.
    static ForwardedCall call(const QString& id, const QString& picture = {});

    std::unique_ptr<CallForwarding> forwarding;
};
