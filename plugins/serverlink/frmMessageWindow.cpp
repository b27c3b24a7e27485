/*
 * Holds the plug-in's single socket and ping timer in one window made on first use, and forwards
 * each socket and timer event to whichever connection gConnection names when the event fires,
 * dropping the event when there is none. load makes the window when none exists, loaded only reads
 * it, and unload detaches it before closing the socket. Socket errors reach the connection as
 * old-style numbers together with Qt's error text.
 */
#include "plugins/serverlink/frmMessageWindow.h"

#include "plugins/serverlink/Connection.h"
#include "plugins/serverlink/basCalindoServerConnection.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QTcpSocket>
#include <QTimer>

using basCalindoServerConnection::gConnection;

namespace {

QPointer<frmMessageWindow> gWindow;

// The socket errors as the old control numbered them, for the log and the refused-connection text.
int winsockNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return 10061;
    case QAbstractSocket::HostNotFoundError:
        return 11001;
    case QAbstractSocket::SocketTimeoutError:
        return 10060;
    case QAbstractSocket::NetworkError:
        return 10065;
    default:
        // Any other error keeps Qt's enum value offset by 10000, so an enum value of 7 becomes
        // 10007.
        return 10000 + static_cast<int>(error);
    }
}

} // namespace

frmMessageWindow* frmMessageWindow::load()
{
    if (!gWindow)
        gWindow = new frmMessageWindow;
    return gWindow;
}

frmMessageWindow* frmMessageWindow::loaded()
{
    return gWindow;
}

void frmMessageWindow::unload()
{
    frmMessageWindow* window = gWindow;
    if (!window)
        return;
    // The global is cleared first, so code running during the close already finds no loaded
    // window.
    gWindow = nullptr;
    window->tmrPing->stop();
    window->closeSocket();
    // deleteLater rather than delete, since unload may be reached from inside one of this socket's
    // own handlers.
    window->deleteLater();
}

frmMessageWindow::frmMessageWindow()
{
    setObjectName(QStringLiteral("frmMessageWindow"));
    wsConnection = new QTcpSocket(this);
    wsConnection->setObjectName(QStringLiteral("wsConnection"));
    wsConnection->setReadBufferSize(kReadBufferSize);
    tmrPing = new QTimer(this);
    tmrPing->setObjectName(QStringLiteral("tmrPing"));
    tmrPing->setInterval(kPingIntervalMs);
    connect(wsConnection, &QTcpSocket::disconnected, this, &frmMessageWindow::wsConnection_Close);
    connect(wsConnection, &QTcpSocket::connected, this, &frmMessageWindow::wsConnection_Connect);
    connect(wsConnection, &QTcpSocket::readyRead, this, &frmMessageWindow::wsConnection_DataArrival);
    connect(wsConnection, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { wsConnection_Error(static_cast<int>(e)); });
    connect(tmrPing, &QTimer::timeout, this, &frmMessageWindow::tmrPing_Timer);
}

void frmMessageWindow::closeSocket()
{
    // Blocking the socket's signals keeps abort from emitting disconnected, so OnSocketClose is
    // not called as it would be for a close by the server.
    const QSignalBlocker quiet(wsConnection);
    wsConnection->abort();
}

bool frmMessageWindow::isConnected() const
{
    return wsConnection->state() == QAbstractSocket::ConnectedState;
}

void frmMessageWindow::wsConnection_Close()
{
    if (gConnection)
        gConnection->OnSocketClose();
}

void frmMessageWindow::wsConnection_Connect()
{
    if (gConnection)
        gConnection->OnSocketConnect();
}

void frmMessageWindow::wsConnection_DataArrival()
{
    if (gConnection)
        gConnection->OnSocketData(wsConnection->bytesAvailable());
}

void frmMessageWindow::wsConnection_Error(int socketError)
{
    const auto error = static_cast<QAbstractSocket::SocketError>(socketError);
    // The server's close is reported by the close event.
    if (error == QAbstractSocket::RemoteHostClosedError || !gConnection)
        return;
    QString description = wsConnection->errorString();
    gConnection->OnSocketError(winsockNumber(error), description);
}

void frmMessageWindow::tmrPing_Timer()
{
    // Each tick pings through the current connection; with none the tick does nothing.
    if (gConnection)
        gConnection->SendPing();
}
