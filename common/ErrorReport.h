#pragma once

#include "common/ErrInfo.h"

#include <QString>
#include <optional>

// The error report: a context text and an error turned into lines, logged in debug mode and shown in
// an information box.
namespace basFuncs {

// How the report box is shown: the main program's box closes itself after ten seconds so that an
// unattended report does not block it; the other programs show a plain box.
enum class ErrorReportBox
{
    Plain,
    SelfClosing,
};
void SetErrorReportBox(ErrorReportBox kind);
ErrorReportBox GetErrorReportBox();

// The report's text, every line ended by CR LF. Without an error the report is the context alone.
QString ErrorReportText(const QString& context, const std::optional<ErrInfo>& err, bool restartHint);

// Never fails towards the caller.
void RaiseError(const QString& context, const std::optional<ErrInfo>& err = std::nullopt, bool restartHint = false);

} // namespace basFuncs
