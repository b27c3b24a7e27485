/*
 * Implements the loopback test client and the fixtures that start a call server for each test. A
 * TestClient queues writes in its socket until the connection stands. Every read goes through
 * drain, which feeds the arrived bytes to a MessageReader and queues the complete messages. next,
 * pending and messagesBefore all take from that one queue, so messages picked up during one wait
 * stay there for later calls. CallServerTest starts a server on a system-chosen port with the
 * fixture's clock and zero password delays. Its helpers hand out clients whose "connect" greeting
 * is already consumed, and ForwardingServerTest adds CallForwarding over the same server.
 */
#include "CallServerTestSupport.h"

#include "common/Settings.h"

#include <QTest>

namespace {
// The bound of a wait for what is coming, under the sanitizers on a busy machine: only a fault takes this long.
constexpr int kWaitMs = 60000;
} // namespace

TestClient::TestClient(quint16 port, const QHostAddress& from)
{
    // Binding before connecting makes the server see the connection as coming from that address; a
    // null address leaves the choice to the system.
    if (!from.isNull())
        m_socket.bind(from);
    // Writes wait in the socket until the connection stands, so many clients can start at once.
    m_socket.connectToHost(QHostAddress::LocalHost, port);
}

void TestClient::send(const QByteArray& bytes)
{
    m_socket.write(bytes);
    // Before the connection stands the bytes stay queued in the socket and go out once it
    // connects; flushing is only tried when connected.
    if (connected())
        m_socket.flush();
}

void TestClient::sendMessage(const QString& word, const QStringList& fields)
{
    send(ProtocolMessage(word, fields).encode());
}

void TestClient::drain()
{
    if (m_socket.bytesAvailable() > 0)
        m_messages << m_reader.append(m_socket.readAll()).messages;
}

std::optional<ProtocolMessage> TestClient::next()
{
    drain();
    (void)QTest::qWaitFor(
        [this] {
            drain();
            // The wait also ends when the socket is unconnected, so a closed connection yields
            // nullopt at once instead of after kWaitMs.
            return !m_messages.isEmpty() || m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        kWaitMs);
    // A last drain picks up bytes that arrived between the final poll and the end of the wait.
    drain();
    if (m_messages.isEmpty())
        return std::nullopt;
    return m_messages.takeFirst();
}

bool TestClient::waitClosed()
{
    return QTest::qWaitFor(
        [this] {
            // Draining while waiting keeps messages sent just before the close, so pending or next
            // can still return them.
            drain();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        kWaitMs);
}

QList<ProtocolMessage> TestClient::pending()
{
    drain();
    QList<ProtocolMessage> out = m_messages;
    m_messages.clear();
    return out;
}

std::optional<QList<ProtocolMessage>> TestClient::messagesBefore(const QString& word)
{
    QList<ProtocolMessage> before;
    // The probe itself is consumed and not returned. If the connection closes or the wait runs out
    // first, the messages read so far are dropped along with the result. Example: "accepted",
    // "call", then the probe gives ["accepted", "call"].
    while (const auto message = next()) {
        if (message->word() == word)
            return before;
        before << *message;
    }
    return std::nullopt;
}

QStringList wordsAndFirstFields(const QList<ProtocolMessage>& messages)
{
    QStringList words;
    for (const ProtocolMessage& message : messages)
        words << message.word() + QLatin1Char(' ') + message.field(1);
    return words;
}

void CallServerTest::SetUp()
{
    // Same version string that listenFields puts in its last field.
    basCalindo::SaveRegSetting(QString(), "InstalledVersion", "1.0.0");
    server = std::make_unique<CallServer>(site);
    // The lambda reads now at each call, so a test that moves now moves the server's clock without
    // telling the server.
    server->setClock([this] { return now; });
    // Every password is read at once here; the delays after wrong ones and their bounds have tests of their own.
    server->setPasswordDelays(0, 0);
    server->setLoginCheckBounds(0, 0, CallServer::kMaxHeldLogins);
    // Port 0 lets the system pick a free port; connectClient reads it back through serverPort.
    server->startListening(0);
    ASSERT_TRUE(server->isListening());
}

void CallServerTest::TearDown()
{
    // Destroyed here while site and now, which the server's callbacks refer to, still exist.
    server.reset();
}

std::unique_ptr<TestClient> CallServerTest::listenAfterAQuietMinute(const QStringList& fields)
{
    site.log.clear();
    now = now.addSecs(CallServer::kQuietPeerSeconds);
    auto client = connectClient();
    client->sendMessage("listen", fields);
    return client;
}

std::unique_ptr<TestClient> CallServerTest::connectClient()
{
    auto client = std::make_unique<TestClient>(server->serverPort());
    const auto greeting = client->next();
    EXPECT_TRUE(greeting.has_value());
    // Guarded so a missing greeting only fails the expectation instead of dereferencing an empty
    // optional.
    if (greeting) {
        EXPECT_EQ(greeting->word(), QStringLiteral("connect"));
    }
    return client;
}

QStringList CallServerTest::listenFields(const QString& host, const QString& lastCall, const QString& password)
{
    // Order: listen number (empty), password, host, last call, version; loggedInClient overwrites
    // the first.
    return {QString(), password, host, lastCall, QStringLiteral("1.0.0")};
}

std::unique_ptr<TestClient> CallServerTest::loggedInClient(const QString& host, const QString& listenNumber)
{
    auto client = connectClient();
    QStringList fields = listenFields(host);
    fields[0] = listenNumber;
    client->sendMessage(QStringLiteral("listen"), fields);
    const auto answer = client->next();
    // The client is returned even when refused; the failed expectation is recorded and the test
    // goes on.
    EXPECT_TRUE(answer && answer->word() == QStringLiteral("accepted"));
    return client;
}

bool CallServerTest::settle(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, kWaitMs);
}

CallForwarding::Site CallServerTest::forwardingSite()
{
    // The client list is fetched through server.get() at each use, so it reflects the server's
    // clients at that moment. A number is admitted when site.visibleNumbers holds it, and log
    // lines go to the same site.log the server writes.
    return CallForwarding::Site{
        [this] { return forwardingClientsOf([this] { return server.get(); }); },
        [this](const QString& number, const ForwardingClient&) { return site.visibleNumbers.contains(number); },
        [this](const QString& line) { site.LogStr(line); },
        {}};
}

void ForwardingServerTest::SetUp()
{
    CallServerTest::SetUp();
    // Set before forwarding is built; it matches the called number 555 that call() uses.
    site.visibleNumbers = {QStringLiteral("555")};
    forwarding = std::make_unique<CallForwarding>(forwardingSite());
}

ForwardedCall ForwardingServerTest::call(const QString& id, const QString& picture)
{
    // Positional: id, caller number, called number, caller name, called name, an empty field, then
    // the picture.
    return ForwardedCall{id,
                         QStringLiteral("0301234"),
                         QStringLiteral("555"),
                         QStringLiteral("Miller"),
                         QStringLiteral("Office"),
                         QString(),
                         picture};
}
