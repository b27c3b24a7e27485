#pragma once

#include "common/ErrInfo.h"

#include <QString>
#include <optional>

// The error report: a context text and an error turned into lines, logged in debug mode and shown in
// an information box.
namespace basFuncs {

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
void QueueErrorReport(const QString& report);

// Never fails towards the caller, and never waits for the box once reports are queued.
void RaiseError(const QString& context, const std::optional<ErrInfo>& err = std::nullopt, bool restartHint = false);

} // namespace basFuncs
