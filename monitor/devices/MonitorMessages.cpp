/*
 * Error and warning reports go either to a sink set by tests or to the common runtime's basFuncs
 * reporters. Translation and database-error conversion are passed straight on to the shared
 * localisation and ErrInfo helpers.
 */
#include "monitor/devices/MonitorMessages.h"

#include "common/ErrorReport.h"
#include "common/LocGuru.h"
#include "platform/db/DbError.h"

namespace monitormsg {

namespace {

ReportSink& sink()
{
    // A function-local static exists from first use; an empty function here means no sink is set.
    static ReportSink current;
    return current;
}

} // namespace

void setReportSink(ReportSink s)
{
    sink() = std::move(s);
}

void RaiseError(const QString& context, const std::optional<ErrInfo>& err, bool restartHint)
{
    if (sink()) {
        sink()(context, err, restartHint);
        return;
    }
    basFuncs::RaiseError(context, err, restartHint);
}

void RaiseWarning(const QString& text)
{
    if (sink()) {
        sink()(text, std::nullopt, false);
        return;
    }
    basFuncs::RaiseWarning(text);
}

QString getTranslation(const QString& text, const QVariantList& params)
{
    return ProgramLocGuru().getTranslation(text, params);
}

ErrInfo errInfo(const db::DbError& error)
{
    return ErrInfoOf(error);
}

} // namespace monitormsg
