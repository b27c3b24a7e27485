#include "testsupport/ReservedPort.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// What the end-to-end tests rely on besides the system's promise that a bound port goes to nobody else: the
// program listens on the held port, again after a restart, and a link to it while nothing listens is refused.
TEST(ReservedPort, AServerListensOnItAgainAndAgainAndWhileNothingListensALinkIsRefused)
{
    const ReservedPort held;
    ASSERT_NE(held.port(), 0);

    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, held.port());
    EXPECT_FALSE(refused.waitForConnected(30000));
    EXPECT_EQ(refused.error(), QAbstractSocket::ConnectionRefusedError) << refused.errorString().toStdString();

    for (int start = 0; start < 2; ++start) {
        QTcpServer program;
        ASSERT_TRUE(program.listen(QHostAddress::Any, held.port())) << program.errorString().toStdString();
        QTcpSocket link;
        link.connectToHost(QHostAddress::LocalHost, held.port());
        EXPECT_TRUE(link.waitForConnected(30000)) << link.errorString().toStdString();
        EXPECT_TRUE(program.waitForNewConnection(30000));
    }
}

} // namespace
