// One message written to many clients at once: what each client gets, in what order, and what happens to a
// client that does not read or is gone, with few clients (written one after the other) and with many
// (written from several threads).
#include "pluginhost/SendBatch.h"

#include "common/LogFile.h"
#include "pluginhost/CallForwarding.h"
#include "pluginhost/CallMessages.h"
#include "pluginhost/tests/CallServerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <gmock/gmock.h>
#include <ostream>
#include <sys/socket.h>
#include <vector>

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

struct FanoutCase
{
    const char* name;
    int clients;
};

void PrintTo(const FanoutCase& fanout, std::ostream* out)
{
    *out << fanout.name << " (" << fanout.clients << " clients)";
}

const FanoutCase kFanouts[] = {
    {"OneClient", 1},
    {"JustBelowTheSpread", int(SendBatch::kSpreadFrom) - 1},
    {"FromTheSpreadOn", int(SendBatch::kSpreadFrom)},
    {"SixtyFourClients", 64},
};

class SendBatchTest : public ForwardingServerTest, public ::testing::WithParamInterface<FanoutCase>
{
protected:
    void SetUp() override
    {
        ForwardingServerTest::SetUp();
        basFuncs::logFlags().log = true;
    }
    void TearDown() override
    {
        basFuncs::logFlags().log = false;
        ForwardingServerTest::TearDown();
    }

    void logIn(int count)
    {
        for (int i = 0; i < count; ++i)
            clients.push_back(loggedInClient(host(i)));
    }
    static QString host(int i) { return QStringLiteral("c%1").arg(i); }
    CConnection& connection(const QString& hostName)
    {
        for (CConnection* client : server->clients().NewEnum())
            if (client->HostName == hostName)
                return *client;
        throw std::runtime_error("no such client");
    }
    bool hasHost(const QString& hostName)
    {
        for (CConnection* client : server->clients().NewEnum())
            if (client->HostName == hostName)
                return true;
        return false;
    }
    // Every message that reached the client up to a probe sent to it last, as "word first-field".
    QStringList received(TestClient& client, const QString& hostName)
    {
        connection(hostName).SendData(QStringLiteral("probe"));
        const auto messages = client.messagesBefore(QStringLiteral("probe"));
        return messages ? wordsAndFirstFields(*messages) : QStringList{QStringLiteral("(no probe)")};
    }
    // The log's "Sending" lines up to the message text: which word went to whom, in order.
    QStringList sendingLines() const
    {
        QStringList lines;
        for (const QString& line : site.log)
            if (line.startsWith(QStringLiteral("Sending ")))
                lines << line.left(line.indexOf(QStringLiteral(": ")));
        return lines;
    }
    QString writePicture(qsizetype size)
    {
        const QString path = QDir(home.dataDir()).filePath(QStringLiteral("caller.jpg"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'p'));
        return path;
    }

    std::vector<std::unique_ptr<TestClient>> clients;
};

TEST_P(SendBatchTest, EveryClientGetsEveryMessageOnceAndInOrder)
{
    const int count = GetParam().clients;
    logIn(count);
    site.log.clear();

    QStringList expected;
    QStringList expectedLines;
    const auto expect = [&](const QString& word, const QString& id) {
        expected << word + QLatin1Char(' ') + id;
        for (int i = 0; i < count; ++i)
            expectedLines << QStringLiteral("Sending \"%1\" to %2").arg(word, host(i));
    };
    for (int id = 1; id <= 3; ++id) {
        const QString callId = QString::number(id);
        forwarding->incomingCall(call(callId), false);
        forwarding->answered(call(callId));
        forwarding->disconnect(call(callId));
        expect(QStringLiteral("incomingcall"), callId);
        expect(QStringLiteral("answered"), callId);
        expect(QStringLiteral("disconnect"), callId);
    }
    {
        // Two messages to each client in one batch: a call that ends before its first message went out.
        const SendBatch batch;
        forwarding->incomingCall(call(QStringLiteral("4")), false);
        forwarding->disconnect(call(QStringLiteral("4")));
    }
    expect(QStringLiteral("incomingcall"), QStringLiteral("4"));
    expect(QStringLiteral("disconnect"), QStringLiteral("4"));
    {
        // The same in a batch told how many clients there are: with many, the first message of each is on its
        // way while the rest are added.
        const SendBatch batch(count);
        forwarding->incomingCall(call(QStringLiteral("5")), false);
        forwarding->answered(call(QStringLiteral("5")));
        forwarding->disconnect(call(QStringLiteral("5")));
    }
    expect(QStringLiteral("incomingcall"), QStringLiteral("5"));
    expect(QStringLiteral("answered"), QStringLiteral("5"));
    expect(QStringLiteral("disconnect"), QStringLiteral("5"));

    EXPECT_THAT(sendingLines(), ElementsAreArray(expectedLines));
    for (int i = 0; i < count; ++i)
        EXPECT_THAT(received(*clients[size_t(i)], host(i)), ElementsAreArray(expected)) << host(i).toStdString();
    EXPECT_THAT(site.log.filter(QStringLiteral("Unable to send")), IsEmpty());
    EXPECT_EQ(server->loggedInCount(), count);
}

TEST_P(SendBatchTest, ClientWithAFullReceiveBufferGetsTheRestOnceItReads)
{
    const int count = GetParam().clients;
    logIn(count);
    TestClient& slow = *clients.back();
    const QString slowHost = host(count - 1);
    // The system holds little for it on the server's side, and its program takes nothing more once a few
    // bytes wait.
    QTcpSocket* serverSide = connection(slowHost).wsConnection();
    serverSide->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    slow.socket().setReadBufferSize(4096);

    // Three calls with a picture: far more than the system holds for it, well under the bound of what may wait.
    constexpr qsizetype kPicture = 200 * 1024;
    const QString picture = writePicture(kPicture);
    QStringList expected;
    for (int id = 1; id <= 3; ++id) {
        const QString callId = QString::number(id);
        forwarding->incomingCall(call(callId, picture), false);
        forwarding->disconnect(call(callId));
        expected << QStringLiteral("incomingcall ") + callId << QStringLiteral("disconnect ") + callId;
    }
    EXPECT_GT(serverSide->bytesToWrite(), 0) << "the slow client took everything at once";

    for (int i = 0; i + 1 < count; ++i)
        EXPECT_THAT(received(*clients[size_t(i)], host(i)), ElementsAreArray(expected)) << host(i).toStdString();

    slow.socket().setReadBufferSize(0);
    connection(slowHost).SendData(QStringLiteral("probe"));
    const QList<ProtocolMessage> got = slow.messagesBefore(QStringLiteral("probe")).value_or(QList<ProtocolMessage>{});
    for (const ProtocolMessage& message : got) {
        if (message.word() == QStringLiteral("incomingcall")) {
            EXPECT_EQ(protocol::pictureFromFields(message, 19).size(), kPicture);
        }
    }
    EXPECT_THAT(wordsAndFirstFields(got), ElementsAreArray(expected));
    EXPECT_EQ(server->loggedInCount(), count);
    EXPECT_THAT(site.log.filter(QStringLiteral("does not read")), IsEmpty());
}

TEST_P(SendBatchTest, ClientThatIsGoneIsReportedAndTheOthersStillHear)
{
    const int count = GetParam().clients;
    logIn(count);
    // The first client ends its connection with a reset: the server learns of it only from the write.
    TestClient& gone = *clients.front();
    const linger now{1, 0};
    ASSERT_EQ(::setsockopt(int(gone.socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
    gone.socket().abort();

    forwarding->incomingCall(call(QStringLiteral("1")), false);
    forwarding->disconnect(call(QStringLiteral("1")));

    for (int i = 1; i < count; ++i)
        EXPECT_THAT(received(*clients[size_t(i)], host(i)),
                    ElementsAreArray({QStringLiteral("incomingcall 1"), QStringLiteral("disconnect 1")}))
            << host(i).toStdString();
    ASSERT_TRUE(settle([this] { return !hasHost(host(0)); }));
    EXPECT_THAT(site.log.filter(QStringLiteral("Client disconnected: c0 ")), SizeIs(1));
    // Its call's end found the connection failed.
    const QStringList unable = site.log.filter(QStringLiteral("Unable to send"));
    ASSERT_THAT(unable, SizeIs(1));
    EXPECT_TRUE(unable.front().contains(QStringLiteral("\"disconnect\" to c0."))) << unable.front().toStdString();
    EXPECT_EQ(server->loggedInCount(), count - 1);
}

INSTANTIATE_TEST_SUITE_P(Fanouts, SendBatchTest, ::testing::ValuesIn(kFanouts),
                         [](const ::testing::TestParamInfo<FanoutCase>& info) { return info.param.name; });

// A socket deleted while its bytes wait in a batch is passed over; the others still get theirs.
TEST(SendBatchSocketTest, SocketDeletedWhileItsBytesWaitIsSkipped)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    constexpr int kPairs = 16;
    std::vector<std::unique_ptr<QTcpSocket>> readers;
    std::vector<QTcpSocket*> writers;
    for (int i = 0; i < kPairs; ++i) {
        readers.push_back(std::make_unique<QTcpSocket>());
        readers.back()->connectToHost(QHostAddress::LocalHost, listener.serverPort());
        ASSERT_TRUE(listener.waitForNewConnection(10000));
        writers.push_back(listener.nextPendingConnection());
        ASSERT_TRUE(readers.back()->waitForConnected(10000));
    }
    {
        SendBatch batch;
        for (QTcpSocket* writer : writers)
            batch.add(writer, QByteArrayLiteral("hello"));
        delete writers[3];
        writers[3] = nullptr;
    }
    for (int i = 0; i < kPairs; ++i) {
        if (i == 3)
            continue;
        QByteArray got;
        while (got.size() < 5 && readers[size_t(i)]->waitForReadyRead(10000))
            got += readers[size_t(i)]->readAll();
        EXPECT_EQ(got, QByteArrayLiteral("hello")) << i;
    }
}

} // namespace
