#pragma once

#include "common/ErrInfo.h"

#include <QString>
#include <optional>

// The error report: a context text and an error turned into lines, logged in debug mode and shown in
// a box.
namespace basFuncs {

// The sign on the report's box: the information sign, or the warning sign of a refusal or a fault, which tells
// the user that something did not happen and what to do.
enum class ReportSign
{
    Information,
    Warning,
};

// How the report box is shown: the main program's box closes itself after ten seconds so that an
// unattended report does not block it; the other programs show a plain box. Once the main program runs, its
// reports wait their turn in the program's box queue (common/BoxQueue.h): the report returns at once, the box
// comes up from the event loop, one at a time, and identical reports waiting are shown once with their count.
// Meanwhile the reports of plug-in modules, which link a copy of this code of their own, wait in the same queue
// (common/ErrorReportQueue.h).
enum class ErrorReportBox
{
    Plain,
    SelfClosing,
    Queued,
};
void SetErrorReportBox(ErrorReportBox kind);
ErrorReportBox GetErrorReportBox();

// The report's text, every line ended by CR LF. Without an error the report is the context alone.
QString ErrorReportText(const QString& context, const std::optional<ErrInfo>& err, bool restartHint);

// Puts a report whose text is made already into the program's box queue, as RaiseError does once reports are
// queued; the box closes itself like the main program's.
void QueueErrorReport(const QString& report, ReportSign sign = ReportSign::Information);

// Never fails towards the caller, and never waits for the box once reports are queued.
void RaiseError(const QString& context, const std::optional<ErrInfo>& err = std::nullopt, bool restartHint = false,
                ReportSign sign = ReportSign::Information);
// A refusal or a fault said in words alone: no error lines, no advice to restart; the warning sign.
void RaiseWarning(const QString& text);

} // namespace basFuncs
