#pragma once

#include "common/ErrInfo.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

namespace db {
class DbError;
}

// The one place through which the call record and the calls database report errors and translate
// their texts: the common error report and the program's localisation object, with a sink for tests.
namespace monitormsg {

// The error report of the common runtime (context, error, restart hint).
void RaiseError(const QString& context, const std::optional<ErrInfo>& err, bool restartHint);
// A refusal said in words alone, under the warning sign (the sink sees it as a report without error or hint).
void RaiseWarning(const QString& text);
// The translation of a text with each "%s" replaced in turn by the next parameter.
QString getTranslation(const QString& text, const QVariantList& params = {});

ErrInfo errInfo(const db::DbError& error);

// Tests watch the reports here; while a sink is set, reports go only to it.
using ReportSink = std::function<void(const QString& context, const std::optional<ErrInfo>& err, bool restartHint)>;
void setReportSink(ReportSink sink);

} // namespace monitormsg
