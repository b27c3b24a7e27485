#pragma once

// How long a running program keeps its line control socket waiting: the benchmarks that start the real
// programs ask it every 100 ms, so a hold of the program's event loop shows as a long wait.

#include "bench/Percentiles.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <vector>

// The waits for one program's line control socket, one request at a time every 100 ms.
class ControlProbe
{
public:
    explicit ControlProbe(QString path) : m_path(std::move(path))
    {
        QObject::connect(&m_socket, &QLocalSocket::readyRead, [this] {
            while (m_socket.canReadLine()) {
                m_socket.readLine();
                if (m_outstanding && measuring)
                    waits.push_back(double(m_asked.nsecsElapsed()) / 1e6);
                m_outstanding = false;
            }
        });
    }
    void tick()
    {
        if (m_socket.state() == QLocalSocket::UnconnectedState) {
            m_socket.connectToServer(m_path);
        } else if (m_socket.state() == QLocalSocket::ConnectedState && !m_outstanding) {
            m_outstanding = true;
            m_asked.start();
            m_socket.write(QJsonDocument(QJsonObject{{"cmd", "lines"}}).toJson(QJsonDocument::Compact) + '\n');
            // Out at once, not when this process next runs its event loop: the wait is the program's alone.
            m_socket.flush();
        }
    }
    // A request still unanswered counts with its wait so far; its answer, when it comes later, no more.
    void finish()
    {
        if (m_outstanding && measuring)
            waits.push_back(double(m_asked.nsecsElapsed()) / 1e6);
        measuring = false;
        std::sort(waits.begin(), waits.end());
    }
    void print(const char* name) const
    {
        std::printf("  %s control socket: %zu answers, p50 %.1f ms, p99 %.1f ms, longest %.1f ms\n", name, waits.size(),
                    benchstats::p50(waits), benchstats::p99(waits), waits.empty() ? 0.0 : waits.back());
    }
    bool measuring = false;
    std::vector<double> waits;

private:
    QString m_path;
    QLocalSocket m_socket;
    QElapsedTimer m_asked;
    bool m_outstanding = false;
};
