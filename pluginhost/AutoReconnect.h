#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class colConnectionPlugins;

// Restarts monitoring after a connection plug-in lost its link: tmrReconnect tries every 30 seconds
// until a start succeeds.
class AutoReconnect : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<bool()> isActive;        // the main window's Active
        std::function<void()> startMonitoring; // the Start handler
        std::function<void()> stopMonitoring;  // a stop without questions
        std::function<void(QString)> log;      // the main window's LogStr
        std::function<QString(QString)> translate = [](const QString& text) { return text; };
    };

    explicit AutoReconnect(Hooks hooks, int intervalMs = 30000, QObject* parent = nullptr);
    // Drives a timer the window already owns, so its state is what the window shows.
    AutoReconnect(Hooks hooks, QTimer& timer, QObject* parent = nullptr);

    QTimer& tmrReconnect() { return *m_timer; }

    // A plug-in reported a lost link. While monitoring runs it stops; the timer starts when one of the
    // ticked plug-ins has AutoConnect set (ConnectionPlugins\<ProgID>\AutoConnect, default 1).
    void linkLost(const colConnectionPlugins& plugins, const std::function<bool(int position)>& ticked);
    // Enables the timer with its log line.
    void start();
    // One tick of tmrReconnect.
    void tmrReconnect_Timer();

private:
    Hooks m_hooks;
    QTimer m_ownTimer;
    QTimer* m_timer = &m_ownTimer;
};
