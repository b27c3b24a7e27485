#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a call of `quit` on the thread that owns the object, from the event
// loop: a log-out, a shutdown, a service manager's stop or Ctrl+C then ends the program the same way as File,
// Exit, with its lines closed, its settings and calls stored and its control socket removed, whatever windows
// are open.
//
// Until an event loop runs there is nothing to keep, and nothing could take a signal: the signals keep their default
// action and end the program at once, also while it waits for a display that does not answer. The object takes them
// with the first turn of an event loop on its thread (a box's during the start, or the program's own).
//
// A signal the program inherited as ignored stays ignored: `nohup` and a shell's background job promise that the
// program goes on when its terminal closes or Ctrl+C is pressed there. SIGTERM is taken whatever the parent left.
// While the object lives it owns the signals it took; its end gives them back what they had before.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitSignals() override;

    // First thing in main: a parent's blocked mask would keep a stop away from a program that hangs before its
    // event loop (on a display that does not answer); the three signals are let through, and SIGTERM left ignored
    // gets its default action back. Only what is safe before any library has set itself up.
    static void atProgramStart();

    // The signals are taken (an event loop has run): false before, and when they could not be taken.
    bool isActive() const { return m_taken; }
    // A signal has come that the event loop has not taken yet: for a wait that runs no loop.
    static bool pending();

    // The program is ending: no box comes up any more and the boxes open are closed, so that no box's loop
    // holds the end (the signal may come while one is open).
    static void leaveBoxes();
    // The program is ending while its start runs: every wait running now (a box, a link waiting for its server's
    // answer) ends as if it had timed out, and one that would start before the event loop runs returns at once, so
    // that the start gets through in a moment and nothing it does on the way waits on anyone.
    static void endWaits();
    // endWaits has run: the program is ending, and a start on its way goes no further.
    static bool ending();

    // From now on the end that a signal begins is bounded: past kEndBoundMs from the signal the process ends without
    // finishing it, so that an end that waits on something that never answers (a display that froze, also one that
    // holds the event loop before the signal could be taken there) cannot keep the program from ending. For a
    // program; a test's process is left alone.
    static void boundEnds();
    static constexpr int kEndBoundMs = 4000;
    // What an end cut at its bound says on the error output before it goes (what it loses, worded while the program
    // could still word it); empty: nothing. Kept up to date by whoever knows what an end would lose.
    static void setWordsIfCut(const QByteArray& words);

private:
    void take();
    void onSignal();

    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
    bool m_taken = false;
};
