#pragma once

#include "platform/tapi/TapiStructs.h"
#include "tapicontrol/DeviceTable.h"
#include "tapicontrol/EventLogEntry.h"
#include "tapicontrol/LineEventRecord.h"
#include "tapicontrol/LineRecord.h"
#include "tapicontrol/PendingRequestTable.h"
#include "tapicontrol/TapiMessages.h"
#include "tapicontrol/TelwickEvents.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class Telwick;

// The values of the latest LINE_AGENTSTATUS, read by OnAgentStatus.
struct AgentStatusValues
{
    tapi::DWORD addressId = 0; // nothing sets it: the message's address is not passed on
    tapi::DWORD agentStates = 0;
    tapi::DWORD activityId = 0;
    QString activity;
    QString groupList;
    tapi::DWORD features = 0;
    tapi::DWORD numEntries = 0;
    tapi::DWORD validStates = 0;
    tapi::DWORD state = 0;
    tapi::DWORD validNextStates = 0;
};

// A phone the host opened itself (PHONE_PhoneOpen).
struct PhoneRecord
{
    tapi::HPHONE handle = 0;
    tapi::DWORD displayRows = 0; // from PHONECAPS at the open
    tapi::DWORD displayColumns = 0;
    tapi::DWORD eventLogMask = 0; // PHONE_setEventLog; kept across open and close
};

// Versions negotiated for one device of the phone application.
struct PhoneVersions
{
    tapi::DWORD apiVersion = 0;
    std::array<tapi::DWORD, 4> extensionId{};
    tapi::DWORD extVersion = 0;
};

// What TAPI writes when an asynchronous request completes (calls, a completion id, a device-specific block):
// it must stay where TAPI was told to write until the reply, whatever happens to the line tables meanwhile.
struct RequestOutputs
{
    qint32 device = -1;
    tapi::HCALL call = 0;
    tapi::HCALL secondCall = 0;
    tapi::DWORD completionId = 0;
    QByteArray block;
    // Hands what was written to the line that asked, once the reply is in.
    std::function<void(LineRecord& line, const RequestOutputs& outputs)> apply;
};

// The digits of one gathering: TAPI writes into them until the gathering's LINE_GATHERDIGITS.
struct GatherBuffer
{
    std::shared_ptr<char> data;
    qint32 size = 0;
};

// Where the control's optional outputs go: the event log, the developer trace and the IP event transport.
// Each does nothing while unset.
struct TelwickOutputs
{
    std::function<void(qint32 device, const EventLogEntry& entry)> writeEventLog;
    std::function<void(const QString& line)> writeTrace;
    std::function<void(TelwickEvent event, qint32 device)> sendIpEvent;
    std::function<void()> startIpTransport; // decides itself whether its settings ask for it
    std::function<void()> stopIpTransport;
};

// The state that every instance of the control in the process shares: one process has one TAPI
// application. Everything runs on the thread that started TAPI; nothing here takes a lock.
struct TelwickState
{
    tapi::HLINEAPP hLineApp = 0; // 0: TAPI not started
    tapi::HINSTANCE hInstance = nullptr;
    qint32 lineDeviceCount = 0;
    bool eventsEnabled = false; // while false the callbacks drop every message
    qint32 openLineCount = 0;
    QString eventLogFileName;
    QString traceFileName;
    qint32 traceLevel = 0;
    bool requestRecipient = false;
    bool apiVersionOverride = false;
    bool extVersionOverride = false;
    tapi::HPHONEAPP hPhoneApp = 0;
    tapi::DWORD phoneDeviceCount = 0;
    bool phoneInitRunning = false; // the host runs the phone functions itself: no associated phones
    std::vector<PhoneVersions> phoneVersions;
    std::vector<PhoneRecord> phoneRecords;                    // the host's phones, by phone device id
    std::array<QPointer<Telwick>, kTelwickEventCount> labels; // the instance that carries each event
    DeviceTable<LineRecord> lines;
    DeviceTable<LineEventRecord> events;
    DeviceTable<LineEventRecord> phoneEvents;   // the phone application's events, one per phone device
    std::optional<PendingRequestTable> pending; // allocated at the first start, kept for the process
    tapi::DWORD lastCallCenterMessage = 0;
    AgentStatusValues agent;
    int agentStatusWaitMs = 2000; // the longest wait for the agent-status reply
    // Buffers of agent-status requests whose reply has not come yet: TAPI fills them when it answers.
    std::map<tapi::LONG, std::unique_ptr<tapi::LINEAGENTSTATUS>> agentStatusBuffers;
    std::map<tapi::LONG, std::unique_ptr<tapi::LINEAGENTCAPS>> agentCapsBuffers;
    std::map<tapi::LONG, std::unique_ptr<RequestOutputs>> requestOutputs; // by request id, until the reply
    std::map<tapi::HCALL, std::deque<GatherBuffer>> gatherBuffers;        // by call, oldest gathering first
    TelwickOutputs outputs;
};

namespace modTelwick {

TelwickState& state();
// A process-fresh state; TAPI must have been shut down (tests).
void resetModule();

// True for a device that has a line record: 0 to DeviceCount - 1.
bool isLineDevice(qint32 device);
// The device's event record; slot -1 for a device that has none.
LineEventRecord& eventRecord(qint32 device);
// A record's unsigned field as the Long the events hand out; the host may assign it.
inline qint32& asLong(tapi::DWORD& value)
{
    return reinterpret_cast<qint32&>(value);
}

// Reports an outcome as OnTapiMessage; device -1 stands for the TAPI application as a whole.
void reportTapiMessage(qint32 code, const QString& operationName, qint32 device, tapi::DWORD callHandle);
inline void reportTapiMessage(TapiMessageCode c, const QString& operationName, qint32 device, tapi::DWORD callHandle)
{
    reportTapiMessage(code(c), operationName, device, callHandle);
}
// Reports DEVICEID_OUTOFRANGE for a device without a line record and returns false; true for a line device.
bool checkDevice(qint32 device, const QString& operationName);

// Keeps an asynchronous request until its LINE_REPLY (see PendingRequestTable).
bool recordRequest(tapi::LONG requestId, const QString& operationName, tapi::HCALL callHandle, qint32 device);

// Raises an event on the instance that carries it, with the data already stored in the device's record.
void raiseEvent(TelwickEvent event, qint32 device);

// Writes an event-log entry when the line's EventLogMask holds the bit; column 2 is the device.
void logEvent(qint32 device, tapi::DWORD bit, const char* name, std::initializer_list<std::pair<int, QString>> columns);
// The same for a phone the host opened itself, under the phone's own EventLogMask; column 2 is the phone.
void logPhoneEvent(qint32 phone, tapi::DWORD bit, const char* name,
                   std::initializer_list<std::pair<int, QString>> columns);
// Writes a trace line (the time first, the items joined by ";") when the trace level holds the bit.
void trace(qint32 bit, const QStringList& items);

// The callback of the phones that belong to lines.
void PhoneCallBack(tapi::DWORD hDevice, tapi::DWORD dwMessage, tapi::DWORD_PTR dwCallbackInstance,
                   tapi::DWORD_PTR dwParam1, tapi::DWORD_PTR dwParam2, tapi::DWORD_PTR dwParam3);

// The line callback given to lineInitializeEx.
void LineCallBack(tapi::DWORD hDevice, tapi::DWORD dwMessage, tapi::DWORD_PTR dwCallbackInstance,
                  tapi::DWORD_PTR dwParam1, tapi::DWORD_PTR dwParam2, tapi::DWORD_PTR dwParam3);
// Reads the call's information and raises the events of the changed states.
void handleCallInfo(tapi::DWORD changedStates, tapi::HCALL call, qint32 device);

// The owner-privilege step of the call operations: lineSetCallPrivilege(OWNER) when the line asks for it.
void takeOwnerPrivilege(qint32 device, tapi::HCALL call);

// Reads the call's LINECALLINFO into the handlers' buffer of 3397 bytes; TAPI's result. When the call's variable
// parts (a caller's long number and name, say) do not fit, TAPI leaves them out and says what it needs: the call
// is read again into a buffer of that size, so that nothing a caller sent is lost.
tapi::LONG readCallInfo(tapi::HCALL call, tapi::LINECALLINFO* info);

// Readers of the variable part of a TAPI structure.
// Texts of the variable parts are UTF-8, as Linux telephony hands them over; bytes that are no UTF-8 are
// read in the ANSI code page.
QString readText(const QByteArray& part);            // text cut before the first NUL
QString readTextWithoutNuls(const QByteArray& part); // text with every NUL removed
tapi::DWORD readFirstByte(const QByteArray& part);
tapi::DWORD readDword(const QByteArray& part); // the first four bytes, little-endian, zero-padded
QList<qint32> readDwordArray(const QByteArray& part, int count);
QByteArray readRecord12(const QByteArray& part);
QString cutAtNul(const QString& text);
// Writes the ANSI bytes of a text into a byte buffer from a start index on (see the call sites).
int textIntoByteBuffer(const QString& text, QByteArray& buffer, int start, int& end);

// Whether the optional library of that file name is installed in the trusted plug-in folder and loads.
bool IsDLLAvailable(const QString& fileName);

// Lets the host's window messages and the TAPI callbacks run once.
void pumpMessages();
// Lets messages run until the line's last reply is the request, at most limitMs; true when it came. A wait asked for
// while another runs does not wait.
bool waitForReply(qint32 device, tapi::LONG requestId, int limitMs);
// Lets the waiting operations look at their line's last reply again (the reply handling calls it).
void wakeReplyWaiters();

} // namespace modTelwick
