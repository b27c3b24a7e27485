#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class colConnectionPlugins;

// Brings back the links of connection plug-ins that went away while monitoring runs. Monitoring goes on
// meanwhile: this machine's lines and the links still up keep their calls. tmrReconnect retries the lost links
// alone, every 30 seconds, until they are back. A start that failed on a link (with no line of this machine to monitor)
// is tried again whole.
class AutoReconnect : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<bool()> isActive;        // the main window's Active
        std::function<void()> startMonitoring; // the Start handler, after a start that failed on a link
        // Connects the link of the plug-in again; false, or a throw, while it stays away.
        std::function<bool(const QString& comKey)> reconnectLink;
        std::function<void(QString)> log;                       // the main window's LogStr
        std::function<QString(QString, QStringList)> translate; // the program's language
        std::function<void()> statusChanged;                    // the window shows the links anew
        std::function<void(QString)> report;                    // the error report box
        std::function<bool()> userInDialog;                     // a dialog of the program is open
        // An attempt for the link is still waiting for its server: the tick leaves it to that attempt.
        std::function<bool(const QString& comKey)> isConnecting;
    };

    explicit AutoReconnect(Hooks hooks, int intervalMs = 30000, QObject* parent = nullptr);
    // Drives a timer the window already owns, so its state is what the window shows.
    AutoReconnect(Hooks hooks, QTimer& timer, QObject* parent = nullptr);

    QTimer& tmrReconnect() { return *m_timer; }

    // A plug-in reported a lost link. While monitoring runs, a ticked plug-in's link counts as away, and the
    // timer starts when one of the ticked plug-ins has AutoConnect set (ConnectionPlugins\<ProgID>\AutoConnect,
    // default 1).
    void linkLost(const QString& comKey, const colConnectionPlugins& plugins,
                  const std::function<bool(int position)>& ticked);
    // A plug-in reported its link up. When no link is away any more the timer stops.
    void linkUp(const QString& comKey);
    // Monitoring started or stopped: no link is away, and the next outage may report again.
    void reset();
    // A start failed on a link it could not connect (which reported itself lost): monitoring does not run, and a
    // retry, when armed, starts it again.
    void startFailed();
    // The names of the plug-ins whose links are away, in the order they went.
    QStringList linksAway() const;
    // The plug-in's link is away.
    bool isAway(const QString& comKey) const { return indexOf(comKey) >= 0; }
    // One tick of tmrReconnect.
    void tmrReconnect_Timer();

private:
    struct Away
    {
        QString comKey;
        QString name;
    };

    void start();
    void reportOnce(const QString& text);
    int indexOf(const QString& comKey) const;

    Hooks m_hooks;
    QTimer m_ownTimer;
    QTimer* m_timer = &m_ownTimer;
    QList<Away> m_away;
    // A failure waits for the dialog the user works in; one report per outage.
    QString m_pendingReport;
    bool m_reported = false;
    // A tick's attempt runs: a link it reports lost is said by the tick.
    bool m_inTick = false;
};
