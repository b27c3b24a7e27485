/*
 * Writes the first kLines lines of each while and counts the rest; the first line after a quiet
 * spell starts the single-shot timer, whose end writes one summing line.
 */
#include "common/OftenLog.h"

#include <utility>

OftenLog::OftenLog(std::function<void(const QString&)> write, std::function<QString(qint64 unlogged)> sum)
    : m_write(std::move(write)), m_sum(std::move(sum))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kWhileMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { endOfWhile(); });
}

void OftenLog::log(const QString& line)
{
    if (!m_timer.isActive())
        m_timer.start();
    if (m_logged < kLines) {
        ++m_logged;
        m_write(line);
    } else {
        ++m_unlogged;
    }
}

void OftenLog::endOfWhile()
{
    m_logged = 0;
    // Only a while that dropped lines leaves a sum; the count restarts from zero.
    if (const qint64 unlogged = std::exchange(m_unlogged, 0); unlogged > 0)
        m_write(m_sum(unlogged));
}
