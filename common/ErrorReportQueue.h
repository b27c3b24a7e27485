#pragma once

#include <QObject>
#include <QString>

// The main program's error reports, reachable by name from every module of the process. Plug-in modules link a
// copy of the common runtime of their own, whose box queue is not the program's: while the program queues its
// reports, the application object carries this receiver, and a module's report goes into the program's one
// queue through it instead of opening a box of its own beside the program's. The same holds for the other boxes a
// module shows.
class ErrorReportQueue : public QObject
{
    Q_OBJECT
public:
    // The name of the application object's property that carries the receiver while the program queues reports.
    static constexpr const char* kProperty = "calindoErrorReportQueue";

    // Puts this module's receiver on the application object, or takes it off when it is there.
    static void publish(bool on);
    // The receiver the application object carries (another module's, maybe); nullptr while none is published.
    static QObject* published();

    // A module's box (style and title as MsgBox takes them), owned by `owner` while that window lives: in the
    // program's queue when the program publishes one, and true; false when the caller shows the box itself.
    static bool queueBox(const QString& prompt, int style, const QString& title, QObject* owner);

    // Queues a report whose text is made already; with the warning sign when `warning`.
    Q_INVOKABLE void queueReport(const QString& report, bool warning);
    Q_INVOKABLE void queueMessage(const QString& prompt, int style, const QString& title, QObject* owner);
};
