#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The control socket of a process that initialised TAPI: calindo-tapisim drives the simulated far end of its
// lines through it. A QLocalServer in the user's runtime folder, reachable only by the user (socket mode and a
// check of the peer's uid). One JSON object per line in each direction.
class TapiControlServer : public QObject
{
    Q_OBJECT
public:
    TapiControlServer();
    ~TapiControlServer() override;

    QString path() const { return m_path; }

    // The name of the socket of process pid.
    static QString socketPathFor(qint64 pid);
    // Removes the sockets left in the runtime folder by programs that no longer run. Each start does it.
    static void removeSocketsOfEndedPrograms();
    // One request, answered with {"ok": true, ...} or {"ok": false, "error": "..."}.
    static QJsonObject handle(const QJsonObject& request);

private:
    void onConnection();
    void onReadyRead(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
    QString m_path;
};
