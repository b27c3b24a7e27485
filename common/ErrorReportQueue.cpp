#include "common/ErrorReportQueue.h"

#include "common/BoxQueue.h"
#include "common/ErrorReport.h"

#include <QCoreApplication>
#include <QVariant>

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

void ErrorReportQueue::queueReport(const QString& report)
{
    basFuncs::QueueErrorReport(report);
}
