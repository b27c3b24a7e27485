#pragma once

#include "common/LocGuru.h"
#include "common/ValueCheckBox.h"
#include "platform/db/ConnectionObject.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "plugin-interfaces/ConnectionEvents.h"
#include "pluginhost/MessageReader.h"
#include "plugins/serverlink/Connection.h"
#include "testsupport/TempHome.h"

#include <QLineEdit>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace db {
class Connection;
}

// Readable texts in the failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The host's main window as the plug-in reaches it by name.
class FakeHostWindow : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject* objLocGuru READ objLocGuru)
    Q_PROPERTY(QObject* objDataConn READ objDataConn)
public:
    FakeHostWindow();

    QObject* objLocGuru() const { return loc; }
    QObject* objDataConn() const { return dataConn; }

    Q_INVOKABLE void DoLogStr(const QString& text) { logged << text; }
    Q_INVOKABLE QObject* IncomingCallHandling(QString& CallerID, qint32& DBCallID);
    Q_INVOKABLE QObject* OutgoingCallHandling(QString& CalledID, qint32& CallID);
    Q_INVOKABLE void DoOpenHelp(const QString& topic) { helpTopics << topic; }
    Q_INVOKABLE void setLinkDownReason(const QString& comKey, const QString& why)
    {
        whyDownKey = comKey;
        whyDown = why;
    }

    bool hasLogged(const QString& text) const;

    LocGuru* loc;
    QPointer<QObject> dataConn;
    QLineEdit* txtAcceptedNumber;
    ValueCheckBox* cbReverseLookup;
    QStringList logged;
    QStringList handled;     // "in <CallerID> <id>" / "out <CalledID> <id>"
    QList<int> lookupDuring; // cbReverseLookup's Value at each handling
    QVariantList heldDuring; // the user's choice the link keeps beside the held box, at each handling
    QStringList helpTopics;
    // What the link last told the host's status of why it is down.
    QString whyDownKey, whyDown;
    std::function<void()> onHandling;
};

// What the host's connection event object received, in order, one line per event.
class EventRecorder : public QObject
{
    Q_OBJECT
public:
    explicit EventRecorder(ConnectionEvents& events);
    QStringList events;
    QString lastPicture;
};

// How long a test lets an answer that is coming take, under the sanitizers on a busy machine: only a fault takes this
// long, so it is generous.
constexpr int kAnswerMs = 60000;

// A call server on the loopback interface that does what the test says: it greets each client with
// "connect" unless told not to, and keeps every message it reads.
class ScriptedServer : public QObject
{
    Q_OBJECT
public:
    ScriptedServer();
    quint16 port() const { return m_server.serverPort(); }

    bool greet = true;
    // Run for every message read; may answer.
    std::function<void(const ProtocolMessage&)> onMessage;

    void send(const QByteArray& bytes);
    void sendMessage(const QString& word, const QStringList& fields = {});
    void closeClient();
    // Lets events run until the condition holds (a generous bound, so a fault fails instead of hanging).
    static bool settle(const std::function<bool()>& condition, int ms = kAnswerMs);
    // The same, for as long as `progress` keeps changing within kAnswerMs: work that goes on, however long it takes.
    static bool settleWhileProgressing(const std::function<bool()>& condition, const std::function<qint64()>& progress);
    bool waitForMessage(const QString& word);
    QStringList words() const;

    QList<ProtocolMessage> received;
    QPointer<QTcpSocket> client;
    int connections = 0;

private:
    QTcpServer m_server;
    MessageReader m_reader;
};

// A host window with a calls database, the connection event object, a plug-in with short waits and a
// scripted server the settings point at.
class ServerLinkTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The link's waits as the fixture sets them: each ends with what it waits for, within kAnswerMs.
    static ClxConnectionTapiServer::LinkTimings answerTimings();

    // Settings: the server and port of the scripted server, the password.
    void pointAt(quint16 port, const QString& password = QStringLiteral("pw"));
    // Connects with the scripted server answering the login with `answer` (no answer when empty).
    bool connectWith(const QString& answerWord, const QStringList& answerFields = {});
    // Starts an attempt, which returns at once, and waits until it is over: whether the link is up.
    bool attempt();
    // Sends the bytes from the scripted server and waits until the link's socket has told the link of them.
    bool sendAndWaitForArrival(const QByteArray& bytes);
    qint64 rowCount();
    QList<QVariantMap> rows();
    QString protocolLog() const;

    TempHome home;
    MsgBoxSeam boxes;
    std::shared_ptr<db::Connection> calls;
    FakeHostWindow host;
    ConnectionEvents events;
    std::unique_ptr<EventRecorder> recorder;
    ScriptedServer server;
    std::unique_ptr<ClxConnectionTapiServer::Connection> link;
};
