/*
 * Writes the control's event log and developer trace to files, and builds the texts the IP event
 * transport sends. File names are resolved against the data folder, and every write opens, appends
 * and closes the file again. Event texts are built from the device's event record, or from the
 * shared agent values, as they stand when the text is made. installOutputs wires these writers
 * into TelwickOutputs. The lambdas read the file names from state() on each call, so a name
 * changed later takes effect without installing again.
 */
#include "tapicontrol/EventLog.h"

#include "common/LogFile.h"
#include "platform/paths/Paths.h"
#include "tapicontrol/IpTransport.h"
#include "tapicontrol/TelwickModule.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace modTelwick {
namespace {

// The value is cast to qint32 before printing, so values above 0x7FFFFFFF come out negative. For
// example, 0xFFFFFFFF prints as "-1".
QString num(tapi::DWORD value)
{
    return QString::number(static_cast<qint32>(value));
}

// Returns false for an empty name, a file that will not open, a short write, or an error left
// after close. The error is checked after close because close flushes the data.
bool appendUtf8(const QString& fileName, const QString& text)
{
    if (fileName.isEmpty())
        return false;
    QFile file(outputFilePath(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = text.toUtf8();
    // One write per line, so that another writer of the same file never lands inside it.
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace

// An empty name comes back empty, and appendUtf8 then refuses it. An absolute name is used as it
// stands. A relative name such as "events.csv" becomes dataDir/events.csv.
QString outputFilePath(const QString& fileName)
{
    if (fileName.isEmpty() || QFileInfo(fileName).isAbsolute())
        return fileName;
    return QDir(paths::dataDir()).filePath(fileName);
}

QString eventLogLine(const EventLogEntry& entry)
{
    QString line;
    // An entry always has 37 columns, so every line carries 37 semicolons even when most columns
    // are empty.
    for (const QString& column : entry.columns)
        line += column + QLatin1Char(';');
    return line + QStringLiteral("\r\n");
}

void writeLogFile(EventLogEntry entry, const QString& fileName)
{
    // The entry arrives by value, so stamping the time into column 0 leaves the caller's entry
    // untouched.
    entry.columns[0] = basFuncs::GeneralDate(QDateTime::currentDateTime());
    if (!appendUtf8(fileName, eventLogLine(entry)))
        reportTapiMessage(TapiMessageCode::EVLOG_ERROR_WRITE_FILE, QStringLiteral("writeLogFile"), -1, 0);
}

void writeTraceLine(const QString& text, const QString& fileName)
{
    // The text ends with CR LF and is written as a line of its own: an empty line follows every entry.
    appendUtf8(fileName, text + QStringLiteral("\r\n\r\n"));
}

QString ipEventText(TelwickEvent event, qint32 device)
{
    // The record is read only for a line device. Any other device yields the empty text, which
    // sendIpEvent does not send.
    if (!isLineDevice(device))
        return QString();
    const LineEventRecord& e = eventRecord(device);
    const QString head = QLatin1Char('<') + QLatin1String(eventInfo(event).name) + QLatin1Char(';') +
                         QString::number(device) + QLatin1Char(';');
    const QString call = num(e.callHandle);
    // With call 5 and call id 7 this is "5;7 ;".
    const QString callAndId = call + QLatin1Char(';') + num(e.callId) + QStringLiteral(" ;");
    const QString crlf = QStringLiteral(">\r\n");
    const QString end = QStringLiteral(">");
    switch (event) {
    case TelwickEvent::OnCallState:
        // With device 2, call 5, id 7 and state 4 the text is "<" + event name + ";2;5;7 ;4>"
        // followed by CR LF.
        return head + callAndId + num(e.callState) + crlf;
    case TelwickEvent::OnCallerID:
        return head + callAndId + e.partyNumber + QLatin1Char(';') + e.partyName + QLatin1Char(';') +
               QString::number(e.partyId) + end;
    case TelwickEvent::OnCalledID:
        return head + callAndId + e.partyNumber + QStringLiteral(" ;") + e.partyName + QStringLiteral(" ;") +
               QString::number(e.partyId) + crlf;
    case TelwickEvent::OnCallData:
        return head + callAndId + e.callData + crlf;
    case TelwickEvent::OnCallInfoDevSpecific:
        return head + call + crlf;
    case TelwickEvent::OnChargeInfo:
        return head + callAndId + e.chargeInfo + end;
    case TelwickEvent::OnCallOrigin:
        return head + callAndId + num(e.callOrigin) + end;
    case TelwickEvent::OnCallReason:
        return head + callAndId + num(e.callReason) + end;
    case TelwickEvent::OnBusy:
        return head + callAndId + num(e.busyMode) + end;
    case TelwickEvent::OnCallPrivilege:
        return head + call + QLatin1Char(';') + num(e.callPrivilege) + end;
    case TelwickEvent::OnAgentStatus: {
        // The agent values come from the shared state, not from the device's record, so the device
        // appears only in the head.
        const AgentStatusValues& a = state().agent;
        return head + num(a.addressId) + QLatin1Char(';') + num(a.agentStates) + QStringLiteral(" ;") +
               num(a.activityId) + QLatin1Char(';') + a.activity + QLatin1Char(';') + a.groupList + QLatin1Char(';') +
               num(a.numEntries) + QLatin1Char(';') + num(a.validStates) + QLatin1Char(';') + num(a.state) +
               QLatin1Char(';') + num(a.validNextStates) + end;
    }
    default:
        return QString();
    }
}

void installOutputs(TelwickOutputs& o)
{
    // The device argument is ignored: every entry goes to the one event log file.
    o.writeEventLog = [](qint32, const EventLogEntry& entry) { writeLogFile(entry, state().eventLogFileName); };
    o.writeTrace = [](const QString& line) { writeTraceLine(line, state().traceFileName); };
    o.sendIpEvent = [](TelwickEvent event, qint32 device) {
        const QString text = ipEventText(event, device);
        if (!text.isEmpty())
            IpTransport::instance().send(text);
    };
    o.startIpTransport = [] { IpTransport::instance().startFromSettings(); };
    o.stopIpTransport = [] { IpTransport::instance().stop(); };
}

} // namespace modTelwick
