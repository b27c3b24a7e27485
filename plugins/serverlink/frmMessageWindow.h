#pragma once

#include <QObject>

class QTcpSocket;
class QTimer;

// The hidden window of the server-link plug-in: it carries the plug-in's one socket and its ping timer
// and passes their events on to the connection that basCalindoServerConnection::gConnection names at
// that moment. One per loaded module, made on first use.
class frmMessageWindow : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPingIntervalMs = 30000;
    // Bytes the socket reads ahead of the connection; beyond them the server waits.
    static constexpr qint64 kReadBufferSize = 256 * 1024;

    // The loaded window, made when there is none (with a closed socket and a stopped timer).
    static frmMessageWindow* load();
    // The loaded window or nullptr.
    static frmMessageWindow* loaded();
    // Closes the socket, stops the timer and lets the window go once the current handler has returned
    // (it may be running inside one of the socket's own events).
    static void unload();

    // Closes the socket without reporting the close as the server's.
    void closeSocket();
    bool isConnected() const;

    QTcpSocket* wsConnection = nullptr;
    QTimer* tmrPing = nullptr;

private:
    frmMessageWindow();

    void wsConnection_Close();
    void wsConnection_Connect();
    void wsConnection_DataArrival();
    void wsConnection_Error(int socketError);
    void tmrPing_Timer();
};
