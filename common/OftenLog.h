#pragma once

#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <functional>

// A log line that a flood may repeat without end (a reporter that never ends its calls, a peer that sends what
// cannot be read): the first few of a while are written, the others are counted and summed up in one line when
// the while is over, so a flood leaves a few lines a minute however long it lasts.
class OftenLog
{
public:
    // Lines written whole in a while.
    static constexpr int kLines = 5;
    // How long a while lasts.
    static constexpr int kWhileMs = 60000;

    // `write` puts a line into the log; `sum` makes the line that says how many were not written.
    OftenLog(std::function<void(const QString&)> write, std::function<QString(qint64 unlogged)> sum);

    void log(const QString& line);
    // Tests shorten the while.
    void setWhileMs(int ms) { m_timer.setInterval(ms); }

private:
    void endOfWhile();

    std::function<void(const QString&)> m_write;
    std::function<QString(qint64)> m_sum;
    QTimer m_timer;
    int m_logged = 0;
    qint64 m_unlogged = 0;
};
