/*
 * Lets each copy of the error-report code reach one box queue. publish stores this copy's receiver
 * as a property on the application object. Other copies read it with published and call its
 * methods by name, so their reports and boxes land in the program's BoxQueue.
 */
#include "common/ErrorReportQueue.h"

#include "common/BoxQueue.h"
#include "common/ErrorReport.h"
#include "common/MsgBoxes.h"
#include "platform/msgbox/MsgBox.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

ErrorReportQueue& receiver()
{
    static ErrorReportQueue queue;
    return queue;
}

} // namespace

void ErrorReportQueue::publish(bool on)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Withdrawing clears the property only when it holds this copy's own receiver, so another copy
    // cannot take away the program's.
    if (on)
        app->setProperty(kProperty, QVariant::fromValue<QObject*>(&receiver()));
    else if (published() == &receiver())
        app->setProperty(kProperty, QVariant());
}

QObject* ErrorReportQueue::published()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property(kProperty).value<QObject*>() : nullptr;
}

void ErrorReportQueue::queueReport(const QString& report, bool warning)
{
    basFuncs::QueueErrorReport(report, warning ? basFuncs::ReportSign::Warning : basFuncs::ReportSign::Information);
}

bool ErrorReportQueue::queueBox(const QString& prompt, int style, const QString& title, QObject* owner)
{
    QObject* queue = published();
    if (!queue)
        return false;
    try {
        return QMetaObject::invokeMethod(queue, "queueMessage", Q_ARG(QString, prompt), Q_ARG(int, style),
                                         Q_ARG(QString, title), Q_ARG(QObject*, owner));
    } catch (...) {
        // A throw returns true, as if the box had been queued.
        return true;
    }
}

void ErrorReportQueue::queueMessage(const QString& prompt, int style, const QString& title, QObject* owner)
{
    // The owner is watched, so if it is closed before the box comes up, the box falls back to the
    // program's owner window.
    QPointer<QWidget> window(qobject_cast<QWidget*>(owner));
    const QString key = title + QLatin1Char('\n') + prompt;
    try {
        BoxQueue::program().queue(key, prompt.section(QLatin1Char('\r'), 0, 0), [=](int count) {
            QWidget* shownOver = window ? window.data() : modMsgbox::GetOwnerWindow();
            MsgBox::show(BoxQueue::withCount(prompt, count), style, title, shownOver);
        });
    } catch (...) {
    }
}
