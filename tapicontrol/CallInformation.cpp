/*
 * Answers questions about a single call or a line from TAPI's call status, call info, address and
 * device capabilities, and the line's new-call list; forwarding status comes from a separately
 * loaded helper library. Each query first passes checkDevice, and a failed TAPI query is replaced
 * by a zeroed record, so its numbers read 0 and its texts empty. Some failures are reported to the
 * host through reportTapiMessage; others are not, as marked per function. A call handle of 0 is
 * replaced by a call stored in the line's record.
 */
#include "tapicontrol/CallInformation.h"

#include "platform/ansi/Ansi.h"
#include "platform/ansi/FieldSizes.h"
#include "platform/ansi/PlainText.h"
#include "platform/paths/Paths.h"
#include "platform/tapi/Tapi.h"
#include "tapicontrol/TelwickModule.h"

#include <QDir>
#include <QLibrary>
#include <cstdint>
#include <cstring>

namespace modTelwick {
namespace {

using tapi::DWORD;

// The dwTotalSize each query passes to TAPI; the capability sizes are the same as in
// DeviceCaps.cpp.
constexpr DWORD kCallStatusSize = 3113;
constexpr DWORD kAddressCapsSize = 8421;
constexpr DWORD kDevCapsSize = 3317;
constexpr DWORD kCallListSize = 1049;

// The cast makes a DWORD above 0x7FFFFFFF come out negative, e.g. 0x80000000 gives "-2147483648".
QString number(DWORD value)
{
    return QString::number(static_cast<qint32>(value));
}

// The forwarding helper's export: result (negative for an error), destination text, forward mode.
using GetForward = std::int32_t (*)(std::uint32_t hLine, std::uint32_t addressId, const char** destination,
                                    std::uint32_t* forwardMode);

} // namespace

QString getCallRelevantInfos(qint32 device, qint32 callHandle, qint32 item)
{
    if (!checkDevice(device, QStringLiteral("getCallRelevantInfos")))
        return QString();
    // Handle 0 means the line's currentCall, unlike getActiveCallFeatures, which falls back to
    // activeCall.
    const auto call =
        static_cast<tapi::HCALL>(callHandle != 0 ? static_cast<DWORD>(callHandle) : state().lines[device].currentCall);
    takeOwnerPrivilege(device, call);

    // Items 1 and 20 to 22 need only the call status and items 2 to 15 need only the call info, so
    // each request makes just one of the two queries; any other item returns an empty string
    // without a query.
    const bool fromStatus = item == 1 || (item >= 20 && item <= 22);
    const bool fromInfo = item >= 2 && item <= 15;
    if (fromStatus) {
        tapi::LINECALLSTATUS status;
        status.dwTotalSize = kCallStatusSize;
        // A status failure is not reported; a zeroed status makes the item read "0".
        if (tapi::lineGetCallStatus(call, &status) < 0)
            status = tapi::LINECALLSTATUS{};
        switch (item) {
        case 1:
            return number(status.dwCallState);
        case 20:
            return number(status.dwCallFeatures);
        case 21:
            return number(status.dwCallFeatures2);
        // Only item 22 can reach this branch.
        default:
            return number(status.dwCallPrivilege);
        }
    }
    if (!fromInfo)
        return QString();
    tapi::LINECALLINFO info;
    // A failed query leaves nothing filled in: numbers read 0 and texts empty.
    if (readCallInfo(call, &info) < 0) {
        info = tapi::LINECALLINFO{};
        info.dwTrunk = 0;
    }
    // Parties' numbers and names come from outside: cleaned, names cut to their columns, as the party events give
    // them. A number is cut only where it is stored: the lookup compares it as it came.
    const auto partyNumber = [](const QByteArray& part) {
        return plaintext::outsideNumber(readText(part), fieldsize::kNumberAsItCame);
    };
    const auto partyName = [](const QByteArray& part) {
        return plaintext::outsideText(readText(part), fieldsize::kName);
    };
    switch (item) {
    case 2:
        return partyNumber(info.callerID);
    case 3:
        return partyNumber(info.connectedID);
    case 4:
        return partyNumber(info.redirectionID);
    case 5:
        return partyNumber(info.redirectingID);
    case 6:
        return partyNumber(info.calledID);
    case 7:
        return number(info.dwTrunk);
    case 8:
        return number(info.dwOrigin);
    case 9:
        return number(info.dwReason);
    case 10:
        return number(info.dwRelatedCallID);
    case 11:
        return partyName(info.callerIDName);
    case 12:
        return readText(info.callData);
    case 13:
        return partyName(info.connectedIDName);
    case 14:
        return number(info.dwAddressID);
    // Only item 15 can reach this branch.
    default:
        return number(info.dwCallID);
    }
}

qint32 getActiveCallFeatures(qint32 device, qint32 callHandle)
{
    const QString operation = QStringLiteral("getActCallFeatures");
    if (!checkDevice(device, operation))
        return 0;
    auto call = static_cast<tapi::HCALL>(callHandle);
    // With no handle and no active call, the result is 0 and nothing is reported.
    if (call == 0) {
        call = state().lines[device].activeCall;
        if (call == 0)
            return 0;
    }
    tapi::LINECALLSTATUS status;
    status.dwTotalSize = kCallStatusSize;
    const tapi::LONG result = tapi::lineGetCallStatus(call, &status);
    // Unlike getCallRelevantInfos, a failed status query here is reported before 0 is returned.
    if (result < 0) {
        reportTapiMessage(result, operation, device, call);
        return 0;
    }
    return static_cast<qint32>(status.dwCallFeatures);
}

qint32 getAdvancedFeatures(qint32 device, qint32 addressId, qint32 item)
{
    const QString operation = QStringLiteral("getDevCapsAdvancedFeaturs");
    if (!checkDevice(device, operation))
        return 0;
    const TelwickState& s = state();
    const LineRecord& line = s.lines[device];
    tapi::LINEADDRESSCAPS address;
    address.dwTotalSize = kAddressCapsSize;
    // A failed address query is not reported; the address items then read 0.
    if (tapi::lineGetAddressCaps(s.hLineApp, static_cast<DWORD>(device), static_cast<DWORD>(addressId), line.apiVersion,
                                 line.extVersion, &address) < 0)
        address = tapi::LINEADDRESSCAPS{};

    tapi::LINEDEVCAPS caps;
    caps.dwTotalSize = kDevCapsSize;
    // The device query is retried without the extension version; only the retry's failure is
    // reported. Even then, a line device goes on with zeroed caps, and only a non-line device
    // returns 0 at once.
    if (tapi::lineGetDevCaps(s.hLineApp, static_cast<DWORD>(device), line.apiVersion, line.extVersion, &caps) < 0) {
        caps = tapi::LINEDEVCAPS{};
        caps.dwTotalSize = kDevCapsSize;
        const tapi::LONG result =
            tapi::lineGetDevCaps(s.hLineApp, static_cast<DWORD>(device), line.apiVersion, 0, &caps);
        if (result < 0) {
            caps = tapi::LINEDEVCAPS{};
            reportTapiMessage(result, operation, device, 0);
            if (!isLineDevice(device))
                return 0;
        }
    }
    // The line record is read again after the queries and the report, and items 7 to 10 take the
    // values from this fresh read.
    const LineRecord& after = state().lines[device];
    switch (item) {
    case 1:
        return static_cast<qint32>(address.dwCallFeatures2);
    case 2:
        return static_cast<qint32>(address.dwAddrCapFlags);
    case 3:
        return static_cast<qint32>(address.dwMaxCallDataSize);
    case 5:
        return static_cast<qint32>(address.dwAddressFeatures);
    case 6:
        return static_cast<qint32>(caps.dwLineFeatures);
    case 7:
    case 8:
    case 9:
    case 10:
        // Items 7 to 10 index extensionId from 0: item 7 reads entry 0, and item 10 reads entry 3.
        return static_cast<qint32>(after.extensionId[static_cast<std::size_t>(item - 7)]);
    case 11:
        return static_cast<qint32>(after.extVersion);
    case 12:
        return static_cast<qint32>(address.dwForwardModes);
    // Item 4 and any unlisted item give 0.
    default:
        return 0;
    }
}

qint32 getNewCalls(qint32 device)
{
    if (!checkDevice(device, QStringLiteral("getNewCalls")))
        return 0;
    tapi::LINECALLLIST list;
    list.dwTotalSize = kCallListSize;
    // Asks for new calls on address 0 only. A failure or an empty list gives 0 without a report;
    // otherwise the first listed handle is returned.
    if (tapi::lineGetNewCalls(state().lines[device].lineHandle, 0, tapi::LINECALLSELECT_ADDRESS, &list) < 0 ||
        list.dwCallsNumEntries == 0 || list.calls.empty())
        return 0;
    return static_cast<qint32>(list.calls.front());
}

void getForwardStatus(qint32 device, qint32 addressId, QString& destAddress, qint32& forwardMode)
{
    const QString operation = QStringLiteral("getForwardStatus");
    // The DLL check comes before the device check, so a missing helper returns silently and leaves
    // both outputs unchanged.
    if (!IsDLLAvailable(QStringLiteral("twHelper.dll")))
        return;
    if (!checkDevice(device, operation))
        return;
    QLibrary helper(QDir(paths::pluginDir()).filePath(QStringLiteral("twHelper")));
    const auto getForward = reinterpret_cast<GetForward>(helper.resolve("getForward"));
    // A missing export also leaves both outputs unchanged.
    if (!getForward)
        return;
    const char* destination = nullptr;
    std::uint32_t mode = 0;
    const std::int32_t result =
        getForward(state().lines[device].lineHandle, static_cast<std::uint32_t>(addressId), &destination, &mode);
    // The helper's negative result is reported as is; any other result is reported as SUCCESS.
    reportTapiMessage(result < 0 ? result : code(TapiMessageCode::SUCCESS), operation, device, 0);
    // forwardMode is written even after a failure; it is 0 unless the helper set it.
    forwardMode = static_cast<qint32>(mode);
    // The destination is ANSI text from the helper; a null or empty pointer gives an empty string.
    destAddress = destination && *destination ? ansi::toUnicode(QByteArray(destination)) : QString();
}

} // namespace modTelwick
