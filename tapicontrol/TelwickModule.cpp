/*
 * Holds the one process-wide TelwickState behind state(), and the helpers that the TAPI callbacks
 * and the control's operations share: raising each event on the instance that carries it, writing
 * event-log and trace lines through the outputs installed when the state is made, reading the
 * variable parts of TAPI structures, and waiting in a nested event loop for an asynchronous
 * request's LINE_REPLY. Raising an event runs the host's handler before it returns, so code after
 * raiseEvent fetches records and state again instead of keeping references from before.
 * waitForReply registers its loop in a shared list that wakeReplyWaiters quits, and the wait then
 * checks the line's last reply id again.
 */
#include "tapicontrol/TelwickModule.h"

#include "common/LogFile.h"
#include "platform/ansi/Ansi.h"
#include "platform/paths/Paths.h"
#include "platform/tapi/Tapi.h"
#include "tapicontrol/EventLog.h"
#include "tapicontrol/Telwick.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLibrary>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace modTelwick {
namespace {

// Made on first use with its outputs already installed, so state() never meets an empty holder;
// resetModule swaps a new state in through this same holder.
std::unique_ptr<TelwickState>& stateHolder()
{
    static std::unique_ptr<TelwickState> s = [] {
        auto fresh = std::make_unique<TelwickState>();
        installOutputs(fresh->outputs);
        return fresh;
    }();
    return s;
}

// The nested loops of the operations that wait for a reply; every LINE_REPLY lets them look again.
std::vector<QEventLoop*>& replyWaiters()
{
    static std::vector<QEventLoop*> waiters;
    return waiters;
}

} // namespace

TelwickState& state()
{
    return *stateHolder();
}

// Any reference to the old state or its records dangles after the move; outputs are installed
// before the swap, so the new state is never seen without them.
void resetModule()
{
    auto fresh = std::make_unique<TelwickState>();
    installOutputs(fresh->outputs);
    stateHolder() = std::move(fresh);
}

// The count alone is not enough: a device below lineDeviceCount counts only when both tables hold
// a record for it.
bool isLineDevice(qint32 device)
{
    const TelwickState& s = state();
    return device >= 0 && device < s.lineDeviceCount && s.lines.has(device) && s.events.has(device);
}

LineEventRecord& eventRecord(qint32 device)
{
    TelwickState& s = state();
    return s.events.has(device) ? s.events[device] : s.events[-1];
}

void reportTapiMessage(qint32 code, const QString& operationName, qint32 device, tapi::DWORD callHandle)
{
    // The agent-status handler asks for the status on its own; its success is nobody's business.
    if (code == modTelwick::code(TapiMessageCode::SUCCESS) && operationName == QLatin1String("linegetAgentStatus"))
        return;
    const QString text = tapiMessageText(code);
    // The record is filled before the event so that the host's handler reads these values from it.
    LineEventRecord& e = eventRecord(device);
    e.callHandle = callHandle;
    e.operationName = operationName;
    e.resultCode = code;
    e.messageText = text;
    raiseEvent(TelwickEvent::OnTapiMessage, device);
    // The record is fetched again because the host's handler runs inside raiseEvent and may change
    // the record or the tables; the log shows what it left. Columns 3, 9, 10 and 11 take the call
    // handle, text, code and operation name.
    if (device >= 0 && isLineDevice(device)) {
        LineEventRecord& after = eventRecord(device);
        logEvent(device, 0x1, "OnTapiMessage",
                 {{3, QString::number(after.callHandle)},
                  {9, after.messageText},
                  {10, QString::number(after.resultCode)},
                  {11, after.operationName}});
    }
}

bool checkDevice(qint32 device, const QString& operationName)
{
    if (isLineDevice(device))
        return true;
    // The message goes to device -1, the application's record, because the device has none of its
    // own.
    reportTapiMessage(TapiMessageCode::DEVICEID_OUTOFRANGE, operationName, -1, 0);
    return false;
}

bool recordRequest(tapi::LONG requestId, const QString& operationName, tapi::HCALL callHandle, qint32 device)
{
    TelwickState& s = state();
    // Before the first start the pending table does not exist, so nothing is kept.
    if (!s.pending)
        return false;
    return s.pending->recordRequest(requestId, operationName, callHandle, device);
}

void raiseEvent(TelwickEvent event, qint32 device)
{
    TelwickState& s = state();
    const QPointer<Telwick> target = s.labels[static_cast<std::size_t>(event)];
    // After shutdownControl no instance carries the events: nothing is raised any more.
    if (!target)
        return;
    // OnNumLinesOpen belongs to no line and never picks up a line's flags; with flags 0 it is
    // neither held back nor mirrored.
    const bool lineEvent = event != TelwickEvent::OnNumLinesOpen && isLineDevice(device);
    const tapi::DWORD flags = lineEvent ? s.lines[device].lineOpenFlags : 0;
    // Only OnCallState is held back by NoCallStateEvent; the IP mirror below still follows its own
    // flag.
    if (!(event == TelwickEvent::OnCallState && (flags & LineOpenFlag::NoCallStateEvent)))
        target->raiseEvent(event, device);
    // The IP text carries what the host's handler left in the record.
    if (eventInfo(event).ip && (flags & LineOpenFlag::IpEvents) && isLineDevice(device)) {
        // State and flags are read anew because the handler may have reset the module or reopened
        // the line with other flags.
        TelwickState& after = state();
        if ((after.lines[device].lineOpenFlags & LineOpenFlag::IpEvents) && after.outputs.sendIpEvent)
            after.outputs.sendIpEvent(event, device);
    }
}

namespace {

void writeEntry(qint32 device, const char* name, std::initializer_list<std::pair<int, QString>> columns)
{
    EventLogEntry entry;
    entry.columns[1] = QString::fromLatin1(name);
    // The count of open lines belongs to no line.
    if (qstrcmp(name, "OnNumLinesOpen") != 0)
        entry.columns[2] = QString::number(device);
    // The caller's pairs come after columns 1 and 2 and may overwrite them; a column outside 0 to
    // kColumns - 1 is dropped.
    for (const auto& [column, value] : columns)
        if (column >= 0 && column < EventLogEntry::kColumns)
            entry.columns[static_cast<std::size_t>(column)] = value;
    // The callers have already checked that writeEventLog is set.
    state().outputs.writeEventLog(device, entry);
}

} // namespace

void logEvent(qint32 device, tapi::DWORD bit, const char* name, std::initializer_list<std::pair<int, QString>> columns)
{
    TelwickState& s = state();
    // Nothing is written for a device without a line record, a mask without the bit, or an unset
    // writer.
    if (!isLineDevice(device) || !(s.lines[device].eventLogMask & bit) || !s.outputs.writeEventLog)
        return;
    writeEntry(device, name, columns);
}

void logPhoneEvent(qint32 phone, tapi::DWORD bit, const char* name,
                   std::initializer_list<std::pair<int, QString>> columns)
{
    TelwickState& s = state();
    // The phone must index phoneRecords; beyond it nothing is logged.
    if (phone < 0 || static_cast<std::size_t>(phone) >= s.phoneRecords.size() ||
        !(s.phoneRecords[phone].eventLogMask & bit) || !s.outputs.writeEventLog)
        return;
    writeEntry(phone, name, columns);
}

void trace(qint32 bit, const QStringList& items)
{
    TelwickState& s = state();
    if (!(s.traceLevel & bit) || !s.outputs.writeTrace)
        return;
    // With items "a" and "b" the line written is the current date followed by ";a;b".
    QStringList line{basFuncs::GeneralDate(QDateTime::currentDateTime())};
    line += items;
    s.outputs.writeTrace(line.join(QLatin1Char(';')));
}

void takeOwnerPrivilege(qint32 device, tapi::HCALL call)
{
    if (isLineDevice(device) && (state().lines[device].lineOpenFlags & LineOpenFlag::TakeOwnerPrivilege))
        tapi::lineSetCallPrivilege(call, tapi::LINECALLPRIVILEGE_OWNER);
}

tapi::LONG readCallInfo(tapi::HCALL call, tapi::LINECALLINFO* info)
{
    constexpr tapi::DWORD kCallInfoSize = 3397;
    info->dwTotalSize = kCallInfoSize;
    const tapi::LONG result = tapi::lineGetCallInfo(call, info);
    // A failure, or a read whose needed size fits, is returned as it is. Otherwise, with
    // dwNeededSize 5000, say, the fixed part is cleared and the call is read again with
    // dwTotalSize 5000, and that second result is returned.
    if (result < 0 || info->dwNeededSize <= info->dwTotalSize)
        return result;
    const tapi::DWORD needed = info->dwNeededSize;
    *info = tapi::LINECALLINFO{};
    info->dwTotalSize = needed;
    return tapi::lineGetCallInfo(call, info);
}

QString readText(const QByteArray& part)
{
    // The bytes a, b, NUL, c, d read as "ab" here; readTextWithoutNuls reads them as "abcd".
    const int nul = part.indexOf('\0');
    return ansi::fromUtf8OrAnsi(nul < 0 ? part : part.left(nul));
}

QString readTextWithoutNuls(const QByteArray& part)
{
    QByteArray bytes = part;
    bytes.replace('\0', QByteArray());
    return ansi::fromUtf8OrAnsi(bytes);
}

tapi::DWORD readFirstByte(const QByteArray& part)
{
    // The cast to unsigned char makes the byte 0xFF read as 255, not as -1.
    return part.isEmpty() ? 0 : static_cast<unsigned char>(part.at(0));
}

tapi::DWORD readDword(const QByteArray& part)
{
    tapi::DWORD value = 0;
    // The bytes 0x01 0x02 give 0x0201, or 513; a part shorter than four bytes leaves the high
    // bytes zero.
    for (int i = 0; i < 4 && i < part.size(); ++i)
        value |= static_cast<tapi::DWORD>(static_cast<unsigned char>(part.at(i))) << (8 * i);
    return value;
}

QList<qint32> readDwordArray(const QByteArray& part, int count)
{
    // A negative count gives an empty list; entries past the last complete four bytes stay 0, so a
    // 6-byte part with count 3 yields one value read and two zeros.
    QList<qint32> values(std::max(count, 0), 0);
    for (int i = 0; i < values.size() && (i + 1) * 4 <= part.size(); ++i)
        values[i] = static_cast<qint32>(readDword(part.mid(i * 4, 4)));
    return values;
}

QByteArray readRecord12(const QByteArray& part)
{
    // A longer part is cut to 12 bytes and a shorter one padded with zeros, so the record is
    // always 12 bytes long.
    QByteArray record = part.left(12);
    record.append(QByteArray(12 - record.size(), '\0'));
    return record;
}

QString cutAtNul(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

int textIntoByteBuffer(const QString& text, QByteArray& buffer, int start, int& end)
{
    const int upper = static_cast<int>(buffer.size()) - 1;
    // An empty text, or a start outside 0 to size - 2, writes nothing, returns 0 and sets end to
    // the text's length.
    if (text.isEmpty() || start < 0 || start > upper - 1) {
        end = static_cast<int>(text.size());
        return 0;
    }
    const QByteArray bytes = ansi::fromUnicode(text);
    // The last index written is the smaller of the text's last byte index and the buffer's
    // next-to-last index, so the buffer's final byte is never written. With a 10-byte buffer,
    // start 0 and "abc", bytes 0 to 2 are written, 3 is returned and end becomes 4.
    const int last = std::min(static_cast<int>(bytes.size()) - 1, upper - 1);
    int index = start;
    for (int i = 0; index <= last && i < bytes.size(); ++i, ++index)
        buffer[index] = bytes.at(i);
    end = static_cast<int>(text.size()) + 1;
    return index;
}

bool IsDLLAvailable(const QString& fileName)
{
    // Only a library installed in the trusted plug-in folder counts; the name never reaches the loader's
    // search path. "TelwickIP.dll" stands for the module TelwickIP there.
    const QString base = QFileInfo(fileName).completeBaseName();
    // Letters, digits, '_', '.' and '-' only, with no leading '.' or '-', so the base name carries
    // no separators or spaces.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    if (!plain.match(base).hasMatch())
        return false;
    const QString folder = paths::pluginDir();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QLibrary library(QDir(folder).filePath(base));
    // A library the control already uses (the IP transport) stays loaded: the probe must not unload it.
    const bool inUse = library.isLoaded();
    if (!library.load())
        return false;
    if (!inUse)
        library.unload();
    return true;
}

void pumpMessages()
{
    QCoreApplication::processEvents();
}

void wakeReplyWaiters()
{
    // Quitting makes each loop's exec return 0; waitForReply then removes the loop and checks the
    // line's last reply again.
    for (QEventLoop* loop : replyWaiters())
        loop->quit();
}

bool waitForReply(qint32 device, tapi::LONG requestId, int limitMs)
{
    // One wait at a time: a wait that would start inside another is refused, so no loop runs inside its own kind.
    if (!replyWaiters().empty())
        return isLineDevice(device) && state().lines[device].lastReplyRequestId == requestId;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The device is checked on each round, since a handler run during the wait may have
        // removed the line's records.
        if (!isLineDevice(device))
            return false;
        if (state().lines[device].lastReplyRequestId == requestId)
            return true;
        // Each round waits only for what is left: with limitMs 2000 and a reply to another request
        // at 300 ms, the next loop runs for at most 1700 ms.
        const qint64 left = limitMs - clock.elapsed();
        if (left <= 0)
            return false;
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(static_cast<int>(left));
        // The loop is registered so that wakeReplyWaiters can end it when a LINE_REPLY comes, and
        // it is removed by address however it ended.
        replyWaiters().push_back(&loop);
        const int ran = loop.exec();
        auto& waiters = replyWaiters();
        waiters.erase(std::remove(waiters.begin(), waiters.end(), &loop), waiters.end());
        // A loop that would not run (the program is ending) takes in no reply: going round again would only spin.
        if (ran < 0)
            return isLineDevice(device) && state().lines[device].lastReplyRequestId == requestId;
    }
}

} // namespace modTelwick
