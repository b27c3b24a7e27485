#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The other end of TapiControlServer, for calindo-tapisim: finds the control socket of a running program and
// sends one request to it.
class TapiSimClient
{
public:
    // The sockets in the runtime folder that accept a connection, as (pid, path).
    static QList<QPair<qint64, QString>> liveSockets();
    // Chooses the program: the one of pid when given (> 0), else the only one running, else the only one running on
    // this process's home (CALINDO_HOME). False with a reason.
    static bool findSocket(qint64 pid, QString* path, QString* error);
    // Sends the request and waits for its answer. False with a reason when the program cannot be reached.
    static bool request(const QString& path, const QJsonObject& request, QJsonObject* reply, QString* error,
                        int timeoutMs = 5000);
};
