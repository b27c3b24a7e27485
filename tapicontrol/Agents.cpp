/*
 * Sends TAPI's call-centre agent requests for a line device and turns their replies into values
 * the host can use. Each public function first passes checkDevice. A set request then hands TAPI's
 * result to enterOrReport. A read request allocates its structure on the heap, records the request
 * and blocks in waitForBuffer until the reply comes or agentStatusWaitMs runs out. Buffers whose
 * reply comes late are parked in the module state's maps, keyed by request id, so that TAPI's
 * later write still lands in live memory. The four capability reads share readCaps and differ only
 * in size, version and the field returned.
 */
#include "tapicontrol/Agents.h"

#include "platform/ansi/Ansi.h"
#include "platform/tapi/Tapi.h"
#include "tapicontrol/TelwickModule.h"

namespace modTelwick {
namespace {

using tapi::DWORD;
using tapi::LONG;

// Each value goes into the structure's dwTotalSize before the call, so it is the room TAPI is told
// it has.
constexpr DWORD kAgentStatusSize = 3132;
constexpr DWORD kAgentCapsSize = 2105;
constexpr DWORD kAgentCapsStatesSize = 3129;
// The empty-list size is sent when no group is set; the one-group size also bounds the group's
// name, together with the fixed parts below.
constexpr DWORD kGroupListEmptySize = 1049;
constexpr DWORD kGroupListOneSize = 1586;
// The fixed parts of LINEAGENTGROUPLIST and of one LINEAGENTGROUPENTRY: what is left holds the group's name.
constexpr int kGroupListFixed = 24;
constexpr int kGroupEntryFixed = 24;

// The acdTsp values that ACDagentInit acts on; with any other value it returns without reporting
// anything.
enum AcdSwitch
{
    kHicom = 1,
    kNortelNoGroup = 3,
    kNortelOneGroup = 4,
};

// Handles a set request's immediate result: a positive value is a pending request id, recorded
// under entered so that the reply can be matched; zero or less is reported at once under reported.
void enterOrReport(LONG result, const QString& reported, const QString& entered, qint32 device)
{
    if (result <= 0)
        reportTapiMessage(result, reported, device, 0);
    else
        recordRequest(result, entered, 0, device);
}

// Waits for the reply of a read request; the buffer stays with the module until the reply when it is late.
template <typename Buffer>
Buffer waitForBuffer(qint32 device, LONG request, std::unique_ptr<Buffer> buffer,
                     std::map<LONG, std::unique_ptr<Buffer>>& late)
{
    // The copy below is taken whether or not the reply came, so after a timeout the caller gets
    // the buffer's contents as they stand at that moment.
    const bool answered = waitForReply(device, request, state().agentStatusWaitMs);
    // Copied before the move below, which leaves buffer empty.
    const Buffer now = *buffer;
    // A late reply still writes into the buffer: it lives until then.
    if (!answered)
        late[request] = std::move(buffer);
    return now;
}

using CapsField = DWORD tapi::LINEAGENTCAPS::*;

// Asks for LINEAGENTCAPS with size bytes, waits for it and returns the one field named by the
// member pointer. An apiVersion of 0 means the version stored for the line. Returns 0 when the
// device check or the request fails, so a failure looks the same as a field that is 0.
qint32 readCaps(qint32 device, qint32 addressId, DWORD apiVersion, DWORD size, CapsField field, const char* reported,
                const char* entered)
{
    if (!checkDevice(device, QString::fromLatin1(reported)))
        return 0;
    auto caps = std::make_unique<tapi::LINEAGENTCAPS>();
    caps->dwTotalSize = size;
    const DWORD version = apiVersion ? apiVersion : state().lines[device].apiVersion;
    const LONG request = tapi::lineGetAgentCaps(state().hLineApp, static_cast<DWORD>(device),
                                                static_cast<DWORD>(addressId), version, caps.get());
    if (request <= 0) {
        reportTapiMessage(request, QString::fromLatin1(reported), device, 0);
        return 0;
    }
    recordRequest(request, QString::fromLatin1(entered), 0, device);
    // Late capability replies are parked in agentCapsBuffers, apart from the status buffers.
    const tapi::LINEAGENTCAPS read = waitForBuffer(device, request, std::move(caps), state().agentCapsBuffers);
    return static_cast<qint32>(read.*field);
}

} // namespace

// Hicom sets the agent activity param1 on addressId. Nortel without a group sends an empty group
// list. Nortel with a group sends one entry, named param3, with a fixed group id. param1 is used
// only by Hicom, and param3 only in the one-group case.
void ACDagentInit(qint32 device, qint32 addressId, qint32 acdTsp, qint32 param1, const QString& param3)
{
    if (acdTsp != kHicom && acdTsp != kNortelNoGroup && acdTsp != kNortelOneGroup)
        return;
    const QString name = acdTsp == kHicom           ? QStringLiteral("ACDagentInitHICOM")
                         : acdTsp == kNortelNoGroup ? QStringLiteral("ACDagentInitpNORTELAB")
                                                    : QStringLiteral("ACDagentInitpNORTELCD");
    if (!checkDevice(device, name))
        return;
    const tapi::HLINE line = state().lines[device].lineHandle;
    if (acdTsp == kHicom) {
        const LONG result = tapi::lineSetAgentActivity(line, static_cast<DWORD>(addressId), static_cast<DWORD>(param1));
        enterOrReport(result, name, name, device);
        return;
    }
    tapi::LINEAGENTGROUPLIST groups;
    if (acdTsp == kNortelNoGroup) {
        groups.dwTotalSize = kGroupListEmptySize;
        enterOrReport(tapi::lineSetAgentGroup(line, 0, &groups), name, name, device);
        return;
    }
    tapi::LINEAGENTGROUPENTRY entry;
    entry.groupID = {1, 0, 0, 0};
    // The name carries an appended NUL, so the limit below counts it. Example: 1586 - 24 - 24
    // leaves 1538 bytes, so 1537 bytes of text fit, while 1538 bytes are reported as
    // LINEERR_INVALPARAM without any call to TAPI.
    entry.name = ansi::fromUnicode(param3) + QByteArray(1, '\0');
    // The name must fit the list's variable part.
    if (entry.name.size() > static_cast<int>(kGroupListOneSize) - kGroupListFixed - kGroupEntryFixed) {
        reportTapiMessage(tapi::LINEERR_INVALPARAM, name, device, 0);
        return;
    }
    groups.dwTotalSize = kGroupListOneSize;
    groups.dwNumEntries = 1;
    groups.list.push_back(entry);
    // The one-group case records its request under a spelling without the p, but reports failures
    // under name.
    enterOrReport(tapi::lineSetAgentGroup(line, 0, &groups), name, QStringLiteral("ACDagentInitNORTELCD"), device);
}

void ACDsetAgentState(qint32 device, qint32 addressId, qint32 agentState, qint32 nextAgentState)
{
    if (!checkDevice(device, QStringLiteral("ACDsetAgentState")))
        return;
    const LONG result = tapi::lineSetAgentState(state().lines[device].lineHandle, static_cast<DWORD>(addressId),
                                                static_cast<DWORD>(agentState), static_cast<DWORD>(nextAgentState));
    enterOrReport(result, QStringLiteral("ACDsetAgentState"), QStringLiteral("ACDSetAgentState"), device);
}

// Reads the status of address 0 on the line handle and returns dwState. Returns 0 when the device
// check or the request fails. Late buffers go to agentStatusBuffers.
qint32 ACDgetAgentState(qint32 device)
{
    const QString name = QStringLiteral("ACDgetAgentState");
    if (!checkDevice(device, name))
        return 0;
    auto status = std::make_unique<tapi::LINEAGENTSTATUS>();
    status->dwTotalSize = kAgentStatusSize;
    const LONG request = tapi::lineGetAgentStatus(state().lines[device].lineHandle, 0, status.get());
    if (request <= 0) {
        reportTapiMessage(request, name, device, 0);
        return 0;
    }
    recordRequest(request, name, 0, device);
    const tapi::LINEAGENTSTATUS read = waitForBuffer(device, request, std::move(status), state().agentStatusBuffers);
    return static_cast<qint32>(read.dwState);
}

qint32 ACDgetAgentStates(qint32 device, qint32 addressId)
{
    return readCaps(device, addressId, 0, kAgentCapsStatesSize, &tapi::LINEAGENTCAPS::dwStates, "ACDgetAgentStates",
                    "ACDgetAgentStates");
}

qint32 ACDgetNextAgentStates(qint32 device, qint32 addressId)
{
    // A failure is reported under ACDgetAgentStates's name, while a pending request is recorded
    // under this function's own name.
    return readCaps(device, addressId, 0, kAgentCapsSize, &tapi::LINEAGENTCAPS::dwNextStates, "ACDgetAgentStates",
                    "ACDgetNextAgentStates");
}

qint32 ACDgetAgentFeatures(qint32 device, qint32 addressId)
{
    // The only read that asks with TAPI version 2.2 rather than the line's stored version.
    return readCaps(device, addressId, tapi::TAPI_VERSION2_2, kAgentCapsSize, &tapi::LINEAGENTCAPS::dwFeatures,
                    "ACDgetAgentFeatures", "ACDgetAgentFeatures");
}

qint32 ACDgetStatusMessages(qint32 device, qint32 addressId)
{
    return readCaps(device, addressId, 0, kAgentCapsSize, &tapi::LINEAGENTCAPS::dwAgentStatusMessages,
                    "ACDgetStatusMessages", "ACDgetStatusMessages");
}

} // namespace modTelwick
