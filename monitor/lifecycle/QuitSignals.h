#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a call of `quit` on the thread that owns the object, from the event
// loop: a log-out, a shutdown, a service manager's stop or Ctrl+C then ends the program the same way as File,
// Exit, with its lines closed, its settings and calls stored and its control socket removed, whatever windows
// are open. While the object lives it owns the three signals; its end gives them back their default action.
//
// A program calls takeEarly() first thing in main, before anything that takes time (the QApplication, which
// connects to the display): a signal that comes before the object exists is then kept, and the object's event loop
// takes it as soon as it runs, so that a stop in the program's first moment ends it as a later one does instead of
// killing it with its files left behind. The three signals are taken whatever the program inherited: a parent that
// ignores SIGHUP or SIGINT (nohup, a script's background job) or blocks them does not keep them from the program,
// whose display and session go with the terminal or the session that sends them.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitSignals() override;

    // Takes the three signals now and keeps those that come until a QuitSignals object exists. Only what is safe
    // before any library has set itself up: it may run before QApplication, and again (it then does nothing).
    static void takeEarly();

    // False when the signals could not be taken (they keep their default action then).
    bool isActive() const { return m_notifier != nullptr; }
    // A signal has come that the event loop has not taken yet: for a wait before the loop runs.
    static bool pending();

    // The program is ending: no box comes up any more and the boxes open are closed, so that no box's loop
    // holds the end (the signal may come while one is open).
    static void leaveBoxes();
    // The program is ending before its event loop runs: every wait running now (a box, a link waiting for its
    // server's answer) ends as if it had timed out, and one that would start before the event loop runs returns at
    // once, so that the start gets through in a moment and nothing it does on the way waits on anyone.
    static void endWaits();
    // endWaits has run: the program is ending, and a start on its way goes no further.
    static bool ending();

private:
    void onSignal();

    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
};
