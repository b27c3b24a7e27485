/*
 * Implements the doubles the server-link tests share: a fake host window that records each call
 * handed to it and each log line, a recorder that turns each connection event into one text line,
 * a loopback server that reads messages and answers as the test scripts, and the fixture that ties
 * them together. ServerLinkTest::SetUp builds a fresh calls database, wires the host and event
 * object, creates and initialises the link and points the settings at the scripted server. A test
 * then calls connectWith, which installs the server's login answer before attempt starts the link
 * and waits until the background attempt ends.
 */
#include "ServerLinkTestSupport.h"

#include "common/LogFile.h"
#include "common/Settings.h"
#include "platform/db/Connection.h"
#include "platform/db/SchemaScript.h"
#include "platform/paths/Paths.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "plugins/serverlink/frmMessageWindow.h"

#include <QFile>
#include <QTest>

// loc is parented to the window, and each child gets the object name a findChild lookup by name
// would use.
FakeHostWindow::FakeHostWindow() : loc(new LocGuru(this))
{
    txtAcceptedNumber = new QLineEdit(this);
    txtAcceptedNumber->setObjectName(QStringLiteral("txtAcceptedNumber"));
    cbReverseLookup = new ValueCheckBox(QString(), this);
    cbReverseLookup->setObjectName(QStringLiteral("cbReverseLookup"));
}

// Records the caller and id, then cbReverseLookup's Value and its HeldValue property as they are
// at this moment, so a test can check what the box showed during handling. onHandling, when set,
// runs last and may let events run as a box would. The result is always nullptr.
QObject* FakeHostWindow::IncomingCallHandling(QString& CallerID, qint32& DBCallID)
{
    handled << QStringLiteral("in %1 %2").arg(CallerID).arg(DBCallID);
    lookupDuring << cbReverseLookup->Value();
    heldDuring << cbReverseLookup->property("HeldValue");
    if (onHandling)
        onHandling();
    return nullptr;
}

QObject* FakeHostWindow::OutgoingCallHandling(QString& CalledID, qint32& CallID)
{
    handled << QStringLiteral("out %1 %2").arg(CalledID).arg(CallID);
    lookupDuring << cbReverseLookup->Value();
    heldDuring << cbReverseLookup->property("HeldValue");
    if (onHandling)
        onHandling();
    return nullptr;
}

// Substring match over every logged line; false on an empty log.
bool FakeHostWindow::hasLogged(const QString& text) const
{
    for (const QString& line : logged)
        if (line.contains(text))
            return true;
    return false;
}

// Each signal appends one line in arrival order. For the incoming line, .arg(id) fills %1 and the
// five strings fill %2 to %6, so id 7, caller 0301234567, name Erika, empty extra, 5551, Office
// gives "incoming 7 0301234567 Erika [] 5551 Office". The picture goes to lastPicture instead of
// the line.
EventRecorder::EventRecorder(ConnectionEvents& e)
{
    connect(&e, &ConnectionEvents::evtConnected, this, [this](const QString& key) { events << "connected " + key; });
    connect(&e, &ConnectionEvents::evtConnecting, this, [this](const QString& key) { events << "connecting " + key; });
    connect(&e, &ConnectionEvents::evtDisconnected, this,
            [this](const QString& key) { events << "disconnected " + key; });
    connect(&e, &ConnectionEvents::evtIncomingCall, this,
            [this](const QString&, qint32 id, const QString& caller, const QString& callerName, const QString& extra,
                   const QString& picture, const QString& called, const QString& calledName) {
                events << QStringLiteral("incoming %1 %2 %3 [%4] %5 %6")
                              .arg(id)
                              .arg(caller, callerName, extra, called, calledName);
                lastPicture = picture;
            });
    // The outgoing handler ignores its fifth and eighth parameters.
    connect(&e, &ConnectionEvents::evtOutgoingCall, this,
            [this](const QString&, qint32 id, const QString& caller, const QString& callerName, const QString&,
                   const QString& called, const QString& calledName, const QString&, const QString& picture) {
                events << QStringLiteral("outgoing %1 %2 %3 %4 %5").arg(id).arg(caller, callerName, called, calledName);
                lastPicture = picture;
            });
    connect(&e, &ConnectionEvents::evtCallAnswered, this,
            [this](const QString&, qint32 id) { events << QStringLiteral("answered %1").arg(id); });
    connect(&e, &ConnectionEvents::evtCallDisconnected, this,
            [this](const QString&, qint32 id) { events << QStringLiteral("disconnect %1").arg(id); });
}

ScriptedServer::ScriptedServer()
{
    // Port 0 lets the system choose a free port, which port() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Each accepted socket replaces client and resets the reader, so a partial message left
        // from an earlier connection cannot run into the new one; connections counts every accept.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++connections;
            client = socket;
            m_reader = MessageReader();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // The reader yields only complete messages; a message is already in received when
                // onMessage runs for it.
                const auto result = m_reader.append(socket->readAll());
                for (const ProtocolMessage& m : result.messages) {
                    received << m;
                    if (onMessage)
                        onMessage(m);
                }
            });
            if (greet)
                sendMessage(QStringLiteral("connect"));
        }
    });
}

void ScriptedServer::send(const QByteArray& bytes)
{
    // Without a client the bytes are dropped. flush hands the write to the socket at once instead
    // of waiting for the event loop.
    if (client) {
        client->write(bytes);
        client->flush();
    }
}

void ScriptedServer::sendMessage(const QString& word, const QStringList& fields)
{
    send(ProtocolMessage(word, fields).encode());
}

void ScriptedServer::closeClient()
{
    if (client)
        client->disconnectFromHost();
}

bool ScriptedServer::settle(const std::function<bool()>& condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

// Each round waits until the condition holds or progress differs from its value at the start of
// the round, and fails only when a full kAnswerMs passes with neither. A job that moves at least
// once every 60 s therefore passes however long it takes in all.
bool ScriptedServer::settleWhileProgressing(const std::function<bool()>& condition,
                                            const std::function<qint64()>& progress)
{
    for (;;) {
        const qint64 before = progress();
        if (!settle([&] { return condition() || progress() != before; }))
            return false;
        if (condition())
            return true;
    }
}

bool ScriptedServer::waitForMessage(const QString& word)
{
    return settle([&] { return words().contains(word); });
}

// Words in arrival order, duplicates kept.
QStringList ScriptedServer::words() const
{
    QStringList out;
    for (const ProtocolMessage& m : received)
        out << m.word();
    return out;
}

// The database is made fresh in the temporary home from the shipped schema and handed to the host
// as its data connection. Logging is on here, boxes answer vbOK, and the link is initialised
// before pointAt writes the server's address, which happens before any connect.
void ServerLinkTest::SetUp()
{
    QFile schema(paths::shareDir() + QStringLiteral("/schema/data.sql"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    const QString file = home.dataDir() + QStringLiteral("data.mdb");
    QString error;
    ASSERT_TRUE(db::createDatabaseFromScript(file, QString::fromUtf8(schema.readAll()), &error)) << error.toStdString();
    calls = db::Connection::create();
    calls->open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file);
    host.dataConn = new db::ConnectionObject(calls, &host);
    boxes.answer(msgbox::vbOK);
    events.setHostForm(&host);
    recorder = std::make_unique<EventRecorder>(events);
    basCalindo::SaveRegSetting(QString(), QStringLiteral("Log"), QStringLiteral("1"));
    basCalindo::SaveRegSetting(QString(), QStringLiteral("InstalledVersion"), QStringLiteral("1.0.0"));
    link = std::make_unique<ClxConnectionTapiServer::Connection>();
    link->setTimings(answerTimings());
    ASSERT_TRUE(link->Init(&events));
    pointAt(server.port());
}

ClxConnectionTapiServer::LinkTimings ServerLinkTest::answerTimings()
{
    // Each wait ends as soon as what it waits for has come: the link's socket connected or refused, the login
    // answered, the devices listed. Their lengths only bound a fault, and an answer slowed by the sanitizers or a
    // busy machine still comes within them.
    ClxConnectionTapiServer::LinkTimings timings;
    // With kAnswerMs at 60000 each wait gets 600 passes of 100 ms.
    timings.connectPasses = kAnswerMs / 100;
    timings.connectPassMs = 100;
    timings.loginPasses = kAnswerMs / 100;
    timings.loginPassMs = 100;
    timings.devicePasses = kAnswerMs / 100;
    timings.devicePassMs = 100;
    return timings;
}

void ServerLinkTest::TearDown()
{
    // The link goes before the database it may still write to is closed.
    link.reset();
    calls->close();
}

void ServerLinkTest::pointAt(quint16 port, const QString& password)
{
    const QString section = basCalindoServerConnection::kSettingsSection;
    basCalindo::SaveRegSetting(section, QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    basCalindo::SaveRegSetting(section, QStringLiteral("Port"), QString::number(port));
    basCalindo::SaveRegSetting(section, QStringLiteral("Password"), password, true);
}

bool ServerLinkTest::sendAndWaitForArrival(const QByteArray& bytes)
{
    const frmMessageWindow* window = frmMessageWindow::loaded();
    if (!window || !window->wsConnection)
        return false;
    // Connected after the window's own handler, so it runs once the link has taken the bytes in.
    bool arrived = false;
    const QMetaObject::Connection told =
        QObject::connect(window->wsConnection, &QTcpSocket::readyRead, [&arrived] { arrived = true; });
    server.send(bytes);
    const bool ok = ScriptedServer::settle([&arrived] { return arrived; });
    // Disconnected whether or not the bytes arrived, so a later readyRead cannot write to the
    // local arrived after this returns.
    QObject::disconnect(told);
    return ok;
}

bool ServerLinkTest::connectWith(const QString& answerWord, const QStringList& answerFields)
{
    // Answers only "listen", and sends nothing when answerWord is empty, leaving the login
    // unanswered.
    server.onMessage = [this, answerWord, answerFields](const ProtocolMessage& m) {
        if (m.word() == QLatin1String("listen") && !answerWord.isEmpty())
            server.sendMessage(answerWord, answerFields);
    };
    return attempt();
}

bool ServerLinkTest::attempt()
{
    // The attempt runs in the background: Connect says only that the link is not up yet.
    if (link->Connect())
        return true;
    // The QPointer notices the link being destroyed while events run; the result is then false.
    QPointer<ClxConnectionTapiServer::Connection> running(link.get());
    ScriptedServer::settle([&] { return !running || !running->attemptRunning(); });
    return running && running->IsConnected();
}

qint64 ServerLinkTest::rowCount()
{
    // The first column of the first row is the count.
    return calls->execute(QStringLiteral("SELECT COUNT(*) FROM Calls")).value(0).toLongLong();
}

QList<QVariantMap> ServerLinkTest::rows()
{
    // One map from field name to value per row, in CallID order; an empty table gives an empty
    // list.
    db::Recordset rs = calls->execute(QStringLiteral("SELECT * FROM Calls ORDER BY CallID"));
    QList<QVariantMap> out;
    for (; !rs.eof(); rs.moveNext()) {
        QVariantMap row;
        for (const QString& name : rs.fieldNames())
            row.insert(name, rs.value(name));
        out << row;
    }
    return out;
}

QString ServerLinkTest::protocolLog() const
{
    // An empty string when the log file cannot be opened.
    QFile file(basFuncs::LogFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
