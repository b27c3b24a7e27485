/*
 * Error reports go either to a replaceable sink or, when none is set, get formatted and written to
 * the log. Text helpers fill "%s" placeholders, and database errors are turned into ErrInfo.
 * setReportSink must run before any report that should skip the log.
 */
#include "monitor/MonitorMessages.h"

#include "common/LogFile.h"
#include "platform/db/DbError.h"

namespace monitormsg {

namespace {

// A function-local static is built on first use, so a sink set from another file's startup code is
// never lost to initialization order.
ReportSink& sink()
{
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
    // Until the common report box is linked into the program, the report goes to the log.
    QString report = context;
    // '#' marks line breaks, so "Load failed#Retry" becomes two lines.
    report.replace('#', QStringLiteral("\r\n"));
    if (err) {
        if (!report.isEmpty())
            report += QStringLiteral("\r\n");
        report += err->description;
        // The numbers 0 and -1 are left out; number 5 appends " #5".
        if (err->number != 0 && err->number != -1)
            report += QStringLiteral(" #%1").arg(err->number);
    }
    basFuncs::LogToFile(QStringLiteral("RaiseError: ") + report);
}

QString getTranslation(const QString& text, const QVariantList& params)
{
    QString result = text;
    qsizetype from = 0;
    for (const QVariant& p : params) {
        // Each value fills the next "%s" after the previous value, so a value that itself contains
        // "%s" is not filled again. Extra values are ignored, and extra placeholders stay as they
        // are.
        const qsizetype at = result.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        const QString value = p.toString();
        result.replace(at, 2, value);
        from = at + value.size();
    }
    // The literal marker "{\r}" becomes a CRLF line break.
    result.replace(QLatin1String("{\\r}"), QLatin1String("\r\n"));
    return result;
}

ErrInfo errInfo(const db::DbError& error)
{
    ErrInfo info;
    info.description = error.description();
    info.number = int(error.number());
    info.source = error.source();
    return info;
}

} // namespace monitormsg
