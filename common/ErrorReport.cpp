/*
 * Builds the error report's text, logs it in debug mode and brings it to a box by one of three
 * roads. The road depends on the box kind set for this copy of the code: this program's box queue,
 * the queue another copy published on the application object, or a box shown at once. Each step
 * that could throw is caught, so reporting never fails towards its caller.
 */
#include "common/ErrorReport.h"

#include "common/BoxQueue.h"
#include "common/DiskFull.h"
#include "common/ErrorReportQueue.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/MainFormHook.h"
#include "common/MsgBoxes.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/paths/Paths.h"

namespace basFuncs {

namespace {

// Each copy of this code has its own setting, and it stays plain until SetErrorReportBox sets it.
ErrorReportBox g_box = ErrorReportBox::Plain;
constexpr int kReportSeconds = 10;
const QString kCrLf = QStringLiteral("\r\n");

// A box that could not be shown, because it threw or returned vbNotShown, is tried once more as a
// plain critical box without an owner.
void showReport(const QString& report, bool selfClosing, ReportSign sign)
{
    const QString title = MsgBox::productName();
    const int style = sign == ReportSign::Warning ? msgbox::vbExclamation : msgbox::vbInformation;
    int shown = msgbox::vbNotShown;
    try {
        shown = selfClosing ? modMsgbox::MsgBoxTimeout(report, style, title, kReportSeconds)
                            : MsgBox::show(report, style, title, modMsgbox::GetOwnerWindow());
    } catch (...) {
        shown = msgbox::vbNotShown;
    }
    if (shown == msgbox::vbNotShown) {
        try {
            MsgBox::show(report, msgbox::vbCritical, title);
        } catch (...) {
        }
    }
}

} // namespace

void SetErrorReportBox(ErrorReportBox kind)
{
    g_box = kind;
    // Only the queued kind offers this copy's queue to other copies; any other kind withdraws it.
    ErrorReportQueue::publish(kind == ErrorReportBox::Queued);
}

ErrorReportBox GetErrorReportBox()
{
    return g_box;
}

QString ErrorReportText(const QString& context, const std::optional<ErrInfo>& err, bool restartHint)
{
    QString report;
    if (!context.isEmpty()) {
        QString text = context;
        // A '#' in the context marks a line break: "Saving failed#Call 3" becomes two lines.
        text.replace(QLatin1Char('#'), kCrLf);
        report += text + kCrLf;
    }
    if (err && err->diskFull) {
        // Nothing the program did wrong: no engine text, no number, no advice to restart.
        report += DiskFullReport(err->diskFullFolder.isEmpty() ? paths::dataDir() : err->diskFullFolder,
                                 ProgramLocGuru().getTranslation(QStringLiteral(
                                     "What was being saved could not be written. Save it again once there is room."))) +
                  kCrLf;
    } else if (err && err->held) {
        // Nothing the program did wrong either: another program holds the file for a while.
        report += DatabaseHeldReport(err->heldFile, ProgramLocGuru().getTranslation(QStringLiteral(
                                                        "Try again once that program has let go of it."))) +
                  kCrLf;
    } else if (err) {
        report += err->description + kCrLf;
        if (err->number != 0 && err->number != -1)
            report += QLatin1Char('#') + QString::number(err->number) + kCrLf;
        // The source line appears only when there is a line number, since 0 means there is none.
        if (err->line != 0)
            report += QStringLiteral("Source: ") + err->source + QStringLiteral(" - Zeile: ") +
                      QString::number(err->line) + kCrLf;
        if (restartHint)
            report +=
                kCrLf +
                ProgramLocGuru().getTranslation(QStringLiteral("Restarting or reinstalling the program helps "
                                                               "in most cases.{\\r}Sorry for the inconvenience.")) +
                kCrLf;
    }
    return report;
}

void QueueErrorReport(const QString& report, ReportSign sign)
{
    try {
        // The whole text is the key, so identical reports merge into one box with a count. The
        // text up to the first CR names the report in the log when it is dropped.
        BoxQueue::program().queue(report, report.section(QLatin1Char('\r'), 0, 0), [report, sign](int count) {
            showReport(BoxQueue::withCount(report, count), true, sign);
        });
    } catch (...) {
    }
}

void RaiseError(const QString& context, const std::optional<ErrInfo>& err, bool restartHint, ReportSign sign)
{
    // A full disk, or a database another program holds, is something to do for the user, said under the warning sign.
    if (err && (err->diskFull || err->held))
        sign = ReportSign::Warning;
    QString report;
    try {
        report = ErrorReportText(context, err, restartHint);
        if (logFlags().debug) {
            const QString line = QStringLiteral("RaiseError: ") + report;
            if (!mainform::DoLogStr(line))
                LogToFile(line);
        }
    } catch (...) {
        // The report never fails towards the code that reports.
    }
    // Reports queued by this copy return at once, and the box comes up later from the event loop.
    if (g_box == ErrorReportBox::Queued) {
        QueueErrorReport(report, sign);
        return;
    }
    // A plug-in module's copy of this code: the report waits in the program's queue, among the program's own.
    if (QObject* queue = ErrorReportQueue::published()) {
        try {
            // The queue is reached by method name. When it has no such method, invokeMethod
            // returns false and the box is shown here; a throw ends the call without a box.
            if (QMetaObject::invokeMethod(queue, "queueReport", Q_ARG(QString, report),
                                          Q_ARG(bool, sign == ReportSign::Warning)))
                return;
        } catch (...) {
            return;
        }
    }
    showReport(report, g_box == ErrorReportBox::SelfClosing, sign);
}

void RaiseWarning(const QString& text)
{
    RaiseError(text, std::nullopt, false, ReportSign::Warning);
}

} // namespace basFuncs
