/*
 * Reads a line's device and address capabilities, its TAPI version and the device ids tied to it,
 * and wraps TAPI's configuration and translation dialogs, address translation and device-specific
 * features. devCaps and addressCaps make each capability query first with the line's extension
 * version, then again with extension version 0. Only the second failure is reported, and after it
 * the record is zeroed. The many one-field getters reach these queries through pointer-to-member
 * helpers, so a failed query makes them return 0. The operation names passed along are the names
 * under which outcomes reach the host through reportTapiMessage.
 */
#include "tapicontrol/DeviceCaps.h"

#include "platform/ansi/Ansi.h"
#include "platform/tapi/Tapi.h"
#include "tapicontrol/TelwickModule.h"

namespace modTelwick {
namespace {

using tapi::DWORD;

// The dwTotalSize values handed to TAPI for each kind of query; the capability sizes are the same
// as in CallInformation.cpp.
constexpr DWORD kDevCapsSize = 3317;
constexpr DWORD kAddressCapsSize = 8421;
constexpr DWORD kIdSize = 3097;
constexpr DWORD kWaveIdSize = 4097;
constexpr DWORD kTranslateOutputSize = 553;

// What infoText returns in place of a missing provider or switch text.
const QString kNotAvailable = QStringLiteral("n/a");

// The line's capabilities, asked with its extension version and then without; the second failure is reported.
bool devCaps(qint32 device, tapi::LINEDEVCAPS& caps, const QString& operation)
{
    if (!checkDevice(device, operation))
        return false;
    const TelwickState& s = state();
    const LineRecord& line = s.lines[device];
    // Zeroing before each attempt means a retry never sees fields left over from the first failed
    // call.
    caps = tapi::LINEDEVCAPS{};
    caps.dwTotalSize = kDevCapsSize;
    if (tapi::lineGetDevCaps(s.hLineApp, static_cast<DWORD>(device), line.apiVersion, line.extVersion, &caps) >= 0)
        return true;
    caps = tapi::LINEDEVCAPS{};
    caps.dwTotalSize = kDevCapsSize;
    const tapi::LONG result = tapi::lineGetDevCaps(s.hLineApp, static_cast<DWORD>(device), line.apiVersion, 0, &caps);
    if (result >= 0)
        return true;
    // After both attempts fail, the caller reads zeroes rather than a partly written record.
    caps = tapi::LINEDEVCAPS{};
    reportTapiMessage(result, operation, device, 0);
    return false;
}

bool addressCaps(qint32 device, qint32 addressId, tapi::LINEADDRESSCAPS& caps, const QString& operation)
{
    if (!checkDevice(device, operation))
        return false;
    const TelwickState& s = state();
    const LineRecord& line = s.lines[device];
    const auto address = static_cast<DWORD>(addressId);
    caps = tapi::LINEADDRESSCAPS{};
    caps.dwTotalSize = kAddressCapsSize;
    if (tapi::lineGetAddressCaps(s.hLineApp, static_cast<DWORD>(device), address, line.apiVersion, line.extVersion,
                                 &caps) >= 0)
        return true;
    caps = tapi::LINEADDRESSCAPS{};
    caps.dwTotalSize = kAddressCapsSize;
    const tapi::LONG result =
        tapi::lineGetAddressCaps(s.hLineApp, static_cast<DWORD>(device), address, line.apiVersion, 0, &caps);
    if (result >= 0)
        return true;
    caps = tapi::LINEADDRESSCAPS{};
    reportTapiMessage(result, operation, device, 0);
    return false;
}

// The bool result of devCaps is dropped: after a failed TAPI query the zeroed caps make the chosen
// field read 0.
qint32 devCapsValue(qint32 device, DWORD tapi::LINEDEVCAPS::*field, const char* operation)
{
    tapi::LINEDEVCAPS caps;
    devCaps(device, caps, QString::fromLatin1(operation));
    return static_cast<qint32>(caps.*field);
}

qint32 addressCapsValue(qint32 device, DWORD tapi::LINEADDRESSCAPS::*field, const char* operation)
{
    tapi::LINEADDRESSCAPS caps;
    // Always asks about address 0, whatever addresses the line has.
    addressCaps(device, 0, caps, QString::fromLatin1(operation));
    return static_cast<qint32>(caps.*field);
}

// A text of the capabilities that is "n/a" when the line has none.
QString infoText(qint32 device, QByteArray tapi::LINEDEVCAPS::*field, const char* operation)
{
    tapi::LINEDEVCAPS caps;
    // Returns "n/a" both when the query fails and when the line supplies no text for the field.
    if (!devCaps(device, caps, QString::fromLatin1(operation)) || (caps.*field).isEmpty())
        return kNotAvailable;
    return readText(caps.*field);
}

qint32 waveDeviceId(qint32 device, const char* deviceClass)
{
    const QString operation = QStringLiteral("getWaveID");
    if (!checkDevice(device, operation))
        return -1;
    const LineRecord& line = state().lines[device];
    tapi::VARSTRING id;
    id.dwTotalSize = kWaveIdSize;
    // Asks at line level for the current call first. If that fails, it asks at call level, and
    // only that second failure is reported, with -1 as the result.
    tapi::LONG result =
        tapi::lineGetID(line.lineHandle, 0, line.currentCall, tapi::LINECALLSELECT_LINE, &id, deviceClass);
    if (result < 0) {
        id = tapi::VARSTRING{};
        id.dwTotalSize = kWaveIdSize;
        result = tapi::lineGetID(line.lineHandle, 0, line.currentCall, tapi::LINECALLSELECT_CALL, &id, deviceClass);
    }
    if (result < 0) {
        reportTapiMessage(result, operation, device, 0);
        return -1;
    }
    // A device id is a 32-bit value, not its first byte.
    return static_cast<qint32>(readDword(id.string));
}

// Maps any non-negative TAPI result to SUCCESS, so the host sees SUCCESS or the negative error
// code.
void reportOutcome(tapi::LONG result, const char* operation, qint32 device)
{
    reportTapiMessage(result < 0 ? result : code(TapiMessageCode::SUCCESS), QString::fromLatin1(operation), device, 0);
}

} // namespace

qint32 getMediaModes(qint32 device)
{
    return devCapsValue(device, &tapi::LINEDEVCAPS::dwMediaModes, "getDevCapsMediaModes");
}

qint32 getBearerModes(qint32 device)
{
    return devCapsValue(device, &tapi::LINEDEVCAPS::dwBearerModes, "getDevCapsBearerModes");
}

qint32 getAddressModes(qint32 device)
{
    return devCapsValue(device, &tapi::LINEDEVCAPS::dwAddressModes, "getDevCapsAddresssModes");
}

qint32 getNumAddresses(qint32 device)
{
    return devCapsValue(device, &tapi::LINEDEVCAPS::dwNumAddresses, "getDevCapsNumAddresses");
}

qint32 getPermanentLineId(qint32 device)
{
    return devCapsValue(device, &tapi::LINEDEVCAPS::dwPermanentLineID, "getDevCapsPermanentLineId");
}

QString getDeviceName(qint32 device)
{
    tapi::LINEDEVCAPS caps;
    if (!devCaps(device, caps, QStringLiteral("getDevCapsDeviceName")))
        return QString();
    return readText(caps.lineName);
}

QString getProviderInfo(qint32 device)
{
    return infoText(device, &tapi::LINEDEVCAPS::providerInfo, "getDevCapsProviderInfo");
}

QString getSwitchInfo(qint32 device)
{
    return infoText(device, &tapi::LINEDEVCAPS::switchInfo, "getSwitchInfo");
}

qint32 getCallFeatures(qint32 device)
{
    return addressCapsValue(device, &tapi::LINEADDRESSCAPS::dwCallFeatures, "getAddressCapsCallFeatures");
}

qint32 getCallStates(qint32 device)
{
    return addressCapsValue(device, &tapi::LINEADDRESSCAPS::dwCallStates, "getAddressCapsCallStates");
}

qint32 getCallinfoStates(qint32 device)
{
    return addressCapsValue(device, &tapi::LINEADDRESSCAPS::dwCallInfoStates, "getAddressCapsCallInfoStates");
}

qint32 getParkModes(qint32 device)
{
    return addressCapsValue(device, &tapi::LINEADDRESSCAPS::dwParkModes, "getAddressCapsParkModes");
}

qint32 getDialtoneModes(qint32 device)
{
    return addressCapsValue(device, &tapi::LINEADDRESSCAPS::dwDialToneModes, "getAddressCapsDialToneModes");
}

qint32 getBusyModes(qint32 device)
{
    return addressCapsValue(device, &tapi::LINEADDRESSCAPS::dwBusyModes, "getAddressCapsBusyModes");
}

qint32 getDisconnectModes(qint32 device)
{
    return addressCapsValue(device, &tapi::LINEADDRESSCAPS::dwDisconnectModes, "getAddressCapsDisconnectModes");
}

qint32 getCallCompletionModes(qint32 device)
{
    return addressCapsValue(device, &tapi::LINEADDRESSCAPS::dwCallCompletionModes, "getAddressCapsCallCompletion");
}

QString getAddress(qint32 device, qint32 addressId)
{
    tapi::LINEADDRESSCAPS caps;
    // Unlike addressCapsValue, this uses the caller's address id.
    if (!addressCaps(device, addressId, caps, QStringLiteral("getAddress")))
        return QString();
    return readText(caps.address);
}

qint32 getTapiVersion(qint32 device)
{
    if (!checkDevice(device, QStringLiteral("getTapiVersion")))
        return 0;
    // The hexadecimal digits of the version read as a decimal number: 0x00030001 is 30001.
    return QString::number(state().lines[device].apiVersion, 16).toInt();
}

bool hasPhoneDevice(qint32 device)
{
    if (!checkDevice(device, QStringLiteral("hasPhoneDevice")))
        return false;
    tapi::VARSTRING id;
    id.dwTotalSize = kIdSize;
    // Only whether TAPI has a "tapi/phone" id for the line matters; a failure is not reported and
    // just gives false.
    return tapi::lineGetID(state().lines[device].lineHandle, 0, 0, tapi::LINECALLSELECT_LINE, &id, "tapi/phone") >= 0;
}

qint32 getCommHandle(qint32 device)
{
    if (!checkDevice(device, QStringLiteral("lineGetID")))
        return 0;
    const tapi::HCALL call = state().lines[device].currentCall;
    tapi::VARSTRING id;
    id.dwTotalSize = kIdSize;
    // Asks at call level for the current call with a line handle of 0. A failure is reported under
    // "lineGetID" with the call handle and gives 0.
    const tapi::LONG result = tapi::lineGetID(0, 0, call, tapi::LINECALLSELECT_CALL, &id, "comm/datamodem");
    if (result < 0) {
        reportTapiMessage(result, QStringLiteral("lineGetID"), device, call);
        return 0;
    }
    return static_cast<qint32>(readDword(id.string));
}

qint32 getWavePlayDeviceId(qint32 device)
{
    return waveDeviceId(device, "wave/out");
}

qint32 getWaveRecDeviceId(qint32 device)
{
    return waveDeviceId(device, "wave/in");
}

void TapiLineConfigDialog(qint32 device)
{
    if (!checkDevice(device, QStringLiteral("TapiLineConfigDialog")))
        return;
    // The dialog opens with no owner window; its outcome reaches the host through reportOutcome.
    reportOutcome(tapi::lineConfigDialog(static_cast<DWORD>(device), nullptr, "tapi/line"), "TapiLineConfigDialog",
                  device);
}

void TapiLineTranslateDialog(qint32 device)
{
    if (!checkDevice(device, QStringLiteral("TapiLineTranslateDialog")))
        return;
    const TelwickState& s = state();
    reportOutcome(
        tapi::lineTranslateDialog(s.hLineApp, static_cast<DWORD>(device), s.lines[device].apiVersion, nullptr, ""),
        "TapiLineTranslateDialog", device);
}

QString TapiLineTranslateAddress(const QString& number, qint32 device)
{
    const QString operation = QStringLiteral("TapiLineTranslateAddress");
    if (!checkDevice(device, operation))
        return QString();
    const TelwickState& s = state();
    // The number is converted to ANSI text before TAPI translates it.
    const QByteArray address = ansi::fromUnicode(number);
    tapi::LINETRANSLATEOUTPUT output;
    output.dwTotalSize = kTranslateOutputSize;
    const tapi::LONG result =
        tapi::lineTranslateAddress(s.hLineApp, static_cast<DWORD>(device), s.lines[device].apiVersion,
                                   address.constData(), 0, tapi::LINETRANSLATEOPTION_CARDOVERRIDE, &output);
    if (result < 0) {
        reportTapiMessage(result, operation, device, 0);
        return QString();
    }
    const QString dialable = readText(output.dialableString);
    // SUCCESS is reported only after the dialable string has been read, so the host sees the
    // outcome before the text is returned.
    reportTapiMessage(TapiMessageCode::SUCCESS, operation, device, 0);
    return dialable;
}

void TapiDevSpecificFeature(qint32 device, qint32 feature, qint32 param)
{
    const QString operation = QStringLiteral("TapiDevSpecificFeature");
    if (!checkDevice(device, operation))
        return;
    // A non-zero param is passed as a 4-byte block holding a copy of it; a zero param passes no
    // block and a size of 0.
    qint32 block = param;
    const tapi::LONG result =
        tapi::lineDevSpecificFeature(state().lines[device].lineHandle, static_cast<DWORD>(feature),
                                     param != 0 ? &block : nullptr, param != 0 ? 4 : 0);
    // A request id is answered by its LINE_REPLY, also when the table had no room for it.
    if (result > 0) {
        // A positive result is a request id; it is recorded, and its outcome reaches the host
        // later with the reply.
        recordRequest(result, operation, 0, device);
        return;
    }
    // Zero and negative results are reported at once.
    reportTapiMessage(result, operation, device, 0);
}

qint32 DeviceSpecificSection(qint32 devSpecFunc, qint32 device, qint32 extensionVersion, qint32 apiVersion)
{
    // Only function 1 on a line device makes the query; every path returns 0.
    if (devSpecFunc != 1 || !isLineDevice(device))
        return 0;
    tapi::LINEDEVCAPS caps;
    caps.dwTotalSize = kDevCapsSize;
    tapi::lineGetDevCaps(state().hLineApp, static_cast<DWORD>(device), static_cast<DWORD>(apiVersion),
                         static_cast<DWORD>(extensionVersion), &caps);
    return 0;
}

} // namespace modTelwick
