/*
 * Carries out the host's call-control requests on a line device: dialling, answering, hold,
 * transfer, conference, park, pickup, forwarding, digits and tones. A typical function passes
 * checkDevice, takes its call from the argument or, when that is 0, from one of the line record's
 * call slots, takes owner privilege on it and hands TAPI's result to finish. That result is then
 * either recorded as a pending request or reported. Requests for which TAPI writes back a handle
 * or other data keep that storage in a RequestOutputs object with an optional apply callback.
 * keepOutputs parks the object under its request id, and takeRequestOutputs later removes it and
 * copies the written handle into the line record.
 */
#include "tapicontrol/CallControl.h"

#include "platform/ansi/Ansi.h"
#include "platform/paths/Paths.h"
#include "platform/tapi/Tapi.h"
#include "tapicontrol/DeviceCaps.h"
#include "tapicontrol/TelwickModule.h"

#include <QDir>
#include <QLibrary>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace modTelwick {
namespace {

using tapi::DWORD;
using tapi::HCALL;
using tapi::LONG;

constexpr DWORD kCallParamsSize = 3255;
// The Hicom block is the 4 header bytes plus the 101-byte number: 4 + 101 = 105.
constexpr int kHicomNumberLength = 101;
constexpr DWORD kHicomBlockSize = 105;
// The number of parties asked for in lineSetupConference.
constexpr DWORD kConferenceParties = 5;
// How long the conference set-ups block for their reply before they dial the further party.
constexpr int kConferenceWaitMs = 1000;
// The rings before a forwarded call counts as not answered.
constexpr std::int16_t kForwardNoAnswerRings = 3;

// The forwarding helper's export.
using MakeForward = std::int32_t (*)(std::uint32_t hLine, std::int16_t callAddresses, std::uint32_t addressId,
                                     const char* destAddress, std::int16_t rings, std::int16_t forwardMode);

// How an operation's immediate result is handled.
enum class Outcome
{
    Async,            // positive: pending request; 0 or less: reported now
    AsyncZeroPending, // 0 or more: pending request; negative: reported now
    Sync,             // negative: the error; anything else: SUCCESS
};

// Returns the module state's record by reference, so the apply callbacks and TapilineDeallocCall
// change the shared line state and not a copy.
LineRecord& line(qint32 device)
{
    return state().lines[device];
}

// Only 0 picks the fallback. Some functions below test for > 0 instead, and there a negative
// handle falls back as well.
HCALL callOr(qint32 callHandle, HCALL fallback)
{
    return callHandle != 0 ? static_cast<HCALL>(callHandle) : fallback;
}

// Example for Async: a result of 5 is recorded as pending request 5, while 0 or an error code is
// reported. AsyncZeroPending also records 0 as a request id. Sync reports the error, or SUCCESS
// for any other value. tableName replaces the operation only in the recorded entry; reports always
// use the operation name.
void finish(LONG result, const QString& operation, qint32 device, HCALL call, Outcome outcome,
            const QString& tableName = {})
{
    const QString entered = tableName.isEmpty() ? operation : tableName;
    switch (outcome) {
    case Outcome::Async:
        if (result > 0)
            recordRequest(result, entered, call, device);
        else
            reportTapiMessage(result, operation, device, call);
        break;
    case Outcome::AsyncZeroPending:
        if (result >= 0)
            recordRequest(result, entered, call, device);
        else
            reportTapiMessage(result, operation, device, call);
        break;
    case Outcome::Sync:
        reportTapiMessage(result < 0 ? result : code(TapiMessageCode::SUCCESS), operation, device, call);
        break;
    }
}

// A text for TAPI: its ANSI bytes with the terminating NUL (QByteArray keeps one after its data).
QByteArray ansiText(const QString& text)
{
    return ansi::fromUnicode(text);
}

// Keeps the storage TAPI writes into until the request's reply; a request that failed at once is not answered
// and writes nothing, a synchronous success has written already.
void keepOutputs(LONG result, std::unique_ptr<RequestOutputs> outputs)
{
    // A positive id is pending, so the state's map takes ownership until takeRequestOutputs is
    // called with that id.
    if (result > 0) {
        state().requestOutputs[result] = std::move(outputs);
        return;
    }
    // apply is called only for a line device, because it writes into that line's record.
    if (result == 0 && outputs->apply && isLineDevice(outputs->device))
        outputs->apply(line(outputs->device), *outputs);
}

std::unique_ptr<RequestOutputs> outputsFor(qint32 device, std::function<void(LineRecord&, const RequestOutputs&)> apply)
{
    // Heap allocation keeps the addresses of call, secondCall, completionId and block that are
    // passed to TAPI valid while the unique_ptr changes hands.
    auto outputs = std::make_unique<RequestOutputs>();
    outputs->device = device;
    outputs->apply = std::move(apply);
    return outputs;
}

// The address mode of TAPI_LINEADDRESSMODE 0xFFFF: what the device offers, address id first.
DWORD chosenAddressMode(qint32 device, DWORD addressMode, bool* chosen)
{
    *chosen = false;
    // Any value other than 0xFFFF passes through with chosen false. For 0xFFFF, address id wins
    // over dialable address when both bits are set. With neither bit, 0xFFFF itself comes back and
    // chosen stays false.
    if (addressMode != 0xFFFF)
        return addressMode;
    const qint32 modes = getAddressModes(device);
    if (modes & tapi::LINEADDRESSMODE_ADDRESSID) {
        *chosen = true;
        return tapi::LINEADDRESSMODE_ADDRESSID;
    }
    if (modes & tapi::LINEADDRESSMODE_DIALABLEADDR) {
        *chosen = true;
        return tapi::LINEADDRESSMODE_DIALABLEADDR;
    }
    return addressMode;
}

// Dials on an existing call under the Async rule; the request is recorded under tableName when one
// is given, and under TapiLineDial otherwise.
void dialOnCall(qint32 device, HCALL call, const QString& number, const QString& tableName)
{
    takeOwnerPrivilege(device, call);
    const QByteArray text = ansiText(number);
    const LONG result = tapi::lineDial(call, text.constData(), 0);
    finish(result, QStringLiteral("TapiLineDial"), device, call, Outcome::Async, tableName);
}

// The common road of the operations on one call.
void onCall(const char* name, qint32 device, HCALL call, Outcome outcome, const std::function<LONG(HCALL)>& tapiCall)
{
    const QString operation = QString::fromLatin1(name);
    // For TapiLineRemoveFromConference, which calls onCall directly, this is the only device
    // check.
    if (!checkDevice(device, operation))
        return;
    takeOwnerPrivilege(device, call);
    finish(tapiCall(call), operation, device, call, outcome);
}

// The conference set-ups wait for their reply, then dial the further party on the consultation call.
void afterConferenceSetup(qint32 device, LONG request, const QString& numberToDial)
{
    // The consultation handle is read from the line record after the wait, because the set-up's
    // outputs write it there when they are applied.
    waitForReply(device, request, kConferenceWaitMs);
    // The host ran while the control waited: the line may have closed or TAPI stopped.
    if (numberToDial.isEmpty() || !isLineDevice(device))
        return;
    const HCALL consultation = line(device).consultationCall;
    const QByteArray text = ansiText(numberToDial);
    const LONG result = tapi::lineDial(consultation, text.constData(), 0);
    // Here 0 is recorded as a pending request, whereas finish's Async rule would report it.
    if (result < 0)
        reportTapiMessage(result, QStringLiteral("TapiLineDial"), device, consultation);
    else
        recordRequest(result, QStringLiteral("TapiLineDial"), consultation, device);
}

} // namespace

// An id with no kept outputs is ignored. The entry leaves the map before apply runs and is freed
// on return, so the outputs of each id are applied at most once.
void takeRequestOutputs(qint32 requestId)
{
    auto& kept = state().requestOutputs;
    const auto it = kept.find(requestId);
    if (it == kept.end())
        return;
    const std::unique_ptr<RequestOutputs> outputs = std::move(it->second);
    kept.erase(it);
    if (outputs->apply && isLineDevice(outputs->device))
        outputs->apply(line(outputs->device), *outputs);
}

// Three paths. A positive callHandle dials on that call. Otherwise, when the line's last call
// state is known and is neither idle nor on hold, it dials on the current call. Otherwise it makes
// a new call. Example: a last state of 0 or ONHOLD leads to lineMakeCall.
void TapiLineDial(qint32 device, const QString& number, qint32 addressId, qint32 callHandle,
                  const CallParameterProperties& props)
{
    trace(0x1000, {QStringLiteral("TapiLineDial"), QStringLiteral("CDEVICEID: ") + QString::number(device),
                   QStringLiteral("CNUMBER: ") + number, QStringLiteral("CADDRESSID: ") + QString::number(addressId),
                   QStringLiteral("CALLHANDLE: ") + QString::number(callHandle)});
    if (!checkDevice(device, QStringLiteral("TapiLineDial")))
        return;
    if (callHandle > 0) {
        dialOnCall(device, static_cast<HCALL>(callHandle), number, QString());
        return;
    }
    const DWORD last = line(device).lastCallState;
    if (last != 0 && last != tapi::LINECALLSTATE_IDLE && last != tapi::LINECALLSTATE_ONHOLD) {
        dialOnCall(device, line(device).currentCall, number, QStringLiteral("TapiLineDialD"));
        return;
    }

    tapi::LINECALLPARAMS params;
    params.dwTotalSize = kCallParamsSize;
    params.dwBearerMode = static_cast<DWORD>(props.bearerMode);
    params.dwMediaMode = static_cast<DWORD>(props.mediaMode);
    bool chosen = false;
    params.dwAddressMode = chosenAddressMode(device, static_cast<DWORD>(props.addressMode), &chosen);
    // Writes 0 through props.addressId; the addressId argument passed to TAPI below stays as the
    // host gave it.
    if (chosen && props.addressId && *props.addressId < 0)
        *props.addressId = 0;
    params.dwAddressID = static_cast<DWORD>(addressId);
    // Call parameters go to TAPI only when the host set one of the three modes; otherwise nullptr
    // lets TAPI use its defaults.
    const bool withParams = props.bearerMode != 0 || props.mediaMode != 0 || props.addressMode != 0;

    auto outputs = outputsFor(device, [](LineRecord& l, const RequestOutputs& o) { l.madeCall = o.call; });
    const QByteArray text = ansiText(number);
    const LONG result = tapi::lineMakeCall(line(device).lineHandle, &outputs->call, text.constData(), 0,
                                           withParams ? &params : nullptr);
    // madeCall is read after keepOutputs. For a result of 0, apply has just copied the new handle
    // in. For a pending request, madeCall still holds the previous value.
    keepOutputs(result, std::move(outputs));
    const HCALL made = line(device).madeCall;
    if (result <= 0)
        reportTapiMessage(result, QStringLiteral("TapiLineDialMk"), device, made);
    else
        recordRequest(result, QStringLiteral("TapiLineDialMK"), made, device);
}

void TapiLineAnswer(qint32 device, qint32 callHandle)
{
    if (!checkDevice(device, QStringLiteral("TapiLineAnswer")))
        return;
    // Answer, accept and redirect fall back to offeredCall; drop, hold, transfers, digits and
    // tones fall back to currentCall.
    onCall("TapiLineAnswer", device, callOr(callHandle, line(device).offeredCall), Outcome::Async,
           [](HCALL c) { return tapi::lineAnswer(c, nullptr, 0); });
}

void TapiLineDrop(qint32 device, qint32 callHandle)
{
    trace(0x200, {QStringLiteral("TapiLineDrop"), QStringLiteral("DEVICEID: ") + QString::number(device),
                  QStringLiteral("CALLHANDLE: ") + QString::number(callHandle),
                  QStringLiteral("ACTIVECALL: ") +
                      QString::number(isLineDevice(device) ? static_cast<qint32>(line(device).currentCall) : 0)});
    if (!checkDevice(device, QStringLiteral("TapiLineDrop")))
        return;
    // The current call is not cleared at IDLE: a second drop without a handle meets it again.
    onCall("TapiLineDrop", device, callOr(callHandle, line(device).currentCall), Outcome::Async,
           [](HCALL c) { return tapi::lineDrop(c, nullptr, 0); });
}

void Hicomdial(qint32 device, const QString& number)
{
    const QString operation = QStringLiteral("HicomDial");
    if (!checkDevice(device, operation))
        return;
    // The value 1, then the number with its NUL, cut or padded with blanks to 101 characters.
    QByteArray digits = ansi::fromUnicode(number);
    digits.append('\0');
    // Example: "123" becomes 1, 2, 3, NUL and 97 blanks, 101 bytes in all; with the 4-byte header
    // that makes kHicomBlockSize, 105.
    digits = digits.left(kHicomNumberLength);
    digits.append(QByteArray(kHicomNumberLength - digits.size(), ' '));
    // There is no apply callback: the outputs only keep the block alive while TAPI may still read
    // it.
    auto outputs = outputsFor(device, {});
    outputs->block = QByteArray("\x01\x00\x00\x00", 4) + digits;
    const LONG result = tapi::lineDevSpecific(line(device).lineHandle, 0, 0, outputs->block.data(), kHicomBlockSize);
    keepOutputs(result, std::move(outputs));
    finish(result, operation, device, 0, Outcome::Async);
}

void TapiLineHold(qint32 device, qint32 callHandle)
{
    if (!checkDevice(device, QStringLiteral("TapiLineHold")))
        return;
    onCall("TapiLineHold", device, callOr(callHandle, line(device).currentCall), Outcome::Async, &tapi::lineHold);
}

void TapiLineUnhold(qint32 device, qint32 callHandle)
{
    if (!checkDevice(device, QStringLiteral("TapiLineUnhold")))
        return;
    // Unhold falls back to heldCall, the line's slot for the held call.
    onCall("TapiLineUnhold", device, callOr(callHandle, line(device).heldCall), Outcome::Async, &tapi::lineUnhold);
}

void TapiLineSwapHold(qint32 device, qint32 activeCall, qint32 heldCall)
{
    const QString operation = QStringLiteral("TapiLineSwapHold");
    if (!checkDevice(device, operation))
        return;
    const HCALL active = callOr(activeCall, line(device).currentCall);
    // The held side falls back to pendingCall rather than heldCall.
    const HCALL held = callOr(heldCall, line(device).pendingCall);
    takeOwnerPrivilege(device, active);
    takeOwnerPrivilege(device, held);
    finish(tapi::lineSwapHold(active, held), operation, device, active, Outcome::Async);
}

void TapiLineAccept(qint32 device, qint32 callHandle)
{
    if (!checkDevice(device, QStringLiteral("TapiLineAccept")))
        return;
    onCall("TapiLineAccept", device, callOr(callHandle, line(device).offeredCall), Outcome::Async,
           [](HCALL c) { return tapi::lineAccept(c, nullptr, 0); });
}

void TapiLineRedirect(qint32 device, const QString& number, qint32 callHandle)
{
    if (!checkDevice(device, QStringLiteral("TapiLineRedirect")))
        return;
    const QByteArray text = ansiText(number);
    onCall("TapiLineRedirect", device, callOr(callHandle, line(device).offeredCall), Outcome::Async,
           [&text](HCALL c) { return tapi::lineRedirect(c, text.constData(), 0); });
}

void TapiLineBlindTransfer(qint32 device, const QString& number, qint32 callHandle)
{
    if (!checkDevice(device, QStringLiteral("TapiLineBlindTransfer")))
        return;
    const QByteArray text = ansiText(number);
    onCall("TapiLineBlindTransfer", device, callOr(callHandle, line(device).currentCall), Outcome::Async,
           [&text](HCALL c) { return tapi::lineBlindTransfer(c, text.constData(), 0); });
}

// Bearer mode is fixed to voice and media mode to interactive voice. The host's bearer and media
// modes only decide whether any parameters are sent.
void TapiLineSetupTransfer(qint32 device, const QString& targetAddress, qint32 callHandle,
                           const CallParameterProperties& props)
{
    const QString operation = QStringLiteral("TapiLineSetupTransfer");
    if (!checkDevice(device, operation))
        return;
    const HCALL call = callOr(callHandle, line(device).currentCall);
    takeOwnerPrivilege(device, call);
    tapi::LINECALLPARAMS params;
    params.dwTotalSize = kCallParamsSize;
    params.dwBearerMode = tapi::LINEBEARERMODE_VOICE;
    params.dwMediaMode = tapi::LINEMEDIAMODE_INTERACTIVEVOICE;
    bool chosen = false;
    // 0xFFFF is resolved as in TapiLineDial; any other address mode becomes 0.
    params.dwAddressMode = static_cast<DWORD>(props.addressMode) == 0xFFFF
                               ? chosenAddressMode(device, static_cast<DWORD>(props.addressMode), &chosen)
                               : 0;
    // A non-empty target asks for a one-step transfer to the NUL-terminated address.
    if (!targetAddress.isEmpty()) {
        params.dwCallParamFlags = tapi::LINECALLPARAMFLAGS_ONESTEPTRANSFER;
        params.targetAddress = ansi::fromUnicode(targetAddress) + QByteArray(1, '\0');
    }
    const bool withParams =
        props.addressMode != 0 || props.bearerMode != 0 || props.mediaMode != 0 || !targetAddress.isEmpty();
    // The consultation call that TAPI creates goes into consultationCall when the outputs are
    // applied.
    auto outputs = outputsFor(device, [](LineRecord& l, const RequestOutputs& o) { l.consultationCall = o.call; });
    const LONG result = tapi::lineSetupTransfer(call, &outputs->call, withParams ? &params : nullptr);
    keepOutputs(result, std::move(outputs));
    finish(result, operation, device, call, Outcome::Async);
}

void TapiLineCompleteTransfer(qint32 device, qint32 transferMode, qint32 callHandle)
{
    const QString operation = QStringLiteral("TapiLineCompleteTransfer");
    if (!checkDevice(device, operation))
        return;
    const HCALL call = callOr(callHandle, line(device).heldCall);
    // The consultation side is always the line's current call, whatever callHandle is.
    const HCALL consultation = line(device).currentCall;
    takeOwnerPrivilege(device, call);
    takeOwnerPrivilege(device, consultation);
    // The conference handle that TAPI writes for a conference-mode transfer goes into
    // conferenceCall.
    auto outputs = outputsFor(device, [](LineRecord& l, const RequestOutputs& o) { l.conferenceCall = o.call; });
    const LONG result =
        tapi::lineCompleteTransfer(call, consultation, &outputs->call, static_cast<DWORD>(transferMode));
    keepOutputs(result, std::move(outputs));
    finish(result, operation, device, call, Outcome::Async);
}

void TapiLineSetupConference(qint32 device, const QString& numberToDial, qint32 callHandle)
{
    const QString operation = QStringLiteral("TapiLineSetupConference");
    if (!checkDevice(device, operation))
        return;
    const HCALL call = callOr(callHandle, line(device).currentCall);
    trace(0x2000, {operation, QStringLiteral("DEVICEID: ") + QString::number(device),
                   QStringLiteral("CALLHANDLE: ") + QString::number(callHandle),
                   QStringLiteral("mCALLHANDLE: ") + QString::number(static_cast<qint32>(call)),
                   QStringLiteral("NumberToDial: ") + numberToDial});
    takeOwnerPrivilege(device, call);
    // TAPI writes two handles: the conference call goes to conferenceCall and the consultation
    // call to consultationCall.
    auto outputs = outputsFor(device, [](LineRecord& l, const RequestOutputs& o) {
        l.conferenceCall = o.call;
        l.consultationCall = o.secondCall;
    });
    const LONG result = tapi::lineSetupConference(call, line(device).lineHandle, &outputs->call, &outputs->secondCall,
                                                  kConferenceParties, nullptr);
    keepOutputs(result, std::move(outputs));
    // Only negative results are reported here; 0 and positive ids are recorded and go on to the
    // wait and the dial.
    if (result < 0) {
        reportTapiMessage(result, operation, device, call);
        return;
    }
    recordRequest(result, operation, call, device);
    afterConferenceSetup(device, result, numberToDial);
}

void TapiLinePrepareAddToConfernce(qint32 device, const QString& numberToDial, qint32 conferenceCall)
{
    const QString operation = QStringLiteral("TapiLinePrepareAddToConference");
    if (!checkDevice(device, operation))
        return;
    // Only a positive handle counts; 0 or a negative one falls back to the line's conference call.
    const HCALL conference = conferenceCall > 0 ? static_cast<HCALL>(conferenceCall) : line(device).conferenceCall;
    takeOwnerPrivilege(device, conference);
    auto outputs = outputsFor(device, [](LineRecord& l, const RequestOutputs& o) { l.consultationCall = o.call; });
    const LONG result = tapi::linePrepareAddToConference(conference, &outputs->call, nullptr);
    keepOutputs(result, std::move(outputs));
    if (result < 0) {
        reportTapiMessage(result, operation, device, conference);
        return;
    }
    recordRequest(result, operation, conference, device);
    afterConferenceSetup(device, result, numberToDial);
}

void TapiLineAddToConference(qint32 device, qint32 conferenceCall, qint32 addCall)
{
    const QString operation = QStringLiteral("TapiLineAddToConference");
    if (!checkDevice(device, operation))
        return;
    const HCALL conference = conferenceCall > 0 ? static_cast<HCALL>(conferenceCall) : line(device).conferenceCall;
    // The added call falls back to consultationCall, where the set-up and prepare functions leave
    // their consultation call.
    const HCALL add = addCall > 0 ? static_cast<HCALL>(addCall) : line(device).consultationCall;
    takeOwnerPrivilege(device, conference);
    takeOwnerPrivilege(device, add);
    // Reported against the added call; 0 counts as a pending request.
    finish(tapi::lineAddToConference(conference, add), operation, device, add, Outcome::AsyncZeroPending);
}

void TapiLineRemoveFromConference(qint32 device, qint32 callHandle)
{
    // No fallback: the handle is used exactly as given.
    onCall("TapiLineRemoveFromConference", device, static_cast<HCALL>(callHandle), Outcome::AsyncZeroPending,
           &tapi::lineRemoveFromConference);
}

void TapiLinePark(qint32 device, const QString& parkId, qint32 callHandle)
{
    const QString operation = QStringLiteral("TapiLinePark");
    if (!checkDevice(device, operation))
        return;
    const HCALL call = callOr(callHandle, line(device).currentCall);
    takeOwnerPrivilege(device, call);
    const QByteArray text = ansiText(parkId);
    // Directed park: TAPI writes no address back, so an empty structure needs no keeping.
    tapi::VARSTRING nonDirected;
    const LONG result = tapi::linePark(call, tapi::LINEPARKMODE_DIRECTED, text.constData(), &nonDirected);
    finish(result, operation, device, call, Outcome::Async, QStringLiteral("TapiLinepark"));
}

void TapiLineUnpark(qint32 device, const QString& parkId)
{
    const QString operation = QStringLiteral("TapiLineUnpark");
    if (!checkDevice(device, operation))
        return;
    const QByteArray text = ansiText(parkId);
    auto outputs = outputsFor(device, [](LineRecord& l, const RequestOutputs& o) { l.madeCall = o.call; });
    // The unparked call goes into madeCall, the same slot a newly made call uses.
    const LONG result = tapi::lineUnpark(line(device).lineHandle, 0, &outputs->call, text.constData());
    keepOutputs(result, std::move(outputs));
    finish(result, operation, device, 0, Outcome::Async);
}

void TapiLinePickup(qint32 device, qint32 addressId, const QString& destAddress, const QString& group)
{
    const QString operation = QStringLiteral("TapiLinePickup");
    if (!checkDevice(device, operation))
        return;
    const QByteArray dest = ansiText(destAddress);
    const QByteArray groupId = ansiText(group);
    // The picked-up call is the application's once the reply is in; it is not one of the line's slots.
    auto outputs = outputsFor(device, {});
    const LONG result = tapi::linePickup(line(device).lineHandle, static_cast<DWORD>(addressId), &outputs->call,
                                         dest.constData(), groupId.constData());
    // For a pending request the handle is not yet written, so 0 goes with the entry. It is read
    // before keepOutputs moves the outputs away.
    const HCALL known = result > 0 ? 0 : outputs->call;
    keepOutputs(result, std::move(outputs));
    finish(result, operation, device, known, Outcome::Async);
}

void TapiLineForward(qint32 device, bool callAddresses, qint32 addressId, const QString& destAddress,
                     qint32 forwardMode)
{
    const QString operation = QStringLiteral("TapiLineForward");
    // Returns without reporting anything when the helper is not available or does not export
    // makeForward.
    if (!IsDLLAvailable(QStringLiteral("twHelper.dll")))
        return;
    if (!checkDevice(device, operation))
        return;
    QLibrary helper(QDir(paths::pluginDir()).filePath(QStringLiteral("twHelper")));
    const auto makeForward = reinterpret_cast<MakeForward>(helper.resolve("makeForward"));
    if (!makeForward)
        return;
    const QByteArray dest = ansiText(destAddress);
    const std::int32_t result =
        makeForward(line(device).lineHandle, callAddresses ? -1 : 0, static_cast<std::uint32_t>(addressId),
                    dest.constData(), kForwardNoAnswerRings, static_cast<std::int16_t>(forwardMode));
    // The helper's result is handled like a TAPI request id, and 0 counts as pending.
    finish(result, operation, device, 0, Outcome::AsyncZeroPending);
}

void TapiLineGatherDigits(qint32 device, qint32 numDigits, const QString& terminationDigits, qint32 firstDigitTimeOut,
                          qint32 interDigitTimeOut, qint32 callHandle)
{
    const QString operation = QStringLiteral("TapiLineGatherDigits");
    if (!checkDevice(device, operation))
        return;
    // A negative count is refused before TAPI is called.
    if (numDigits < 0) {
        reportTapiMessage(tapi::LINEERR_INVALPARAM, operation, device, static_cast<HCALL>(callHandle));
        return;
    }
    const HCALL call = callHandle > 0 ? static_cast<HCALL>(callHandle) : line(device).currentCall;
    takeOwnerPrivilege(device, call);
    LONG result = 0;
    if (numDigits == 0) {
        // No buffer and no termination digits, which TAPI takes as cancelling a gathering in
        // progress on the call.
        result = tapi::lineGatherDigits(call, tapi::LINEDIGITMODE_DTMF, nullptr, 0, nullptr,
                                        static_cast<DWORD>(firstDigitTimeOut), static_cast<DWORD>(interDigitTimeOut));
    } else {
        // TAPI writes into the buffer until the gathering's LINE_GATHERDIGITS: a new buffer each time, so a
        // gathering still running keeps the one it was given.
        GatherBuffer buffer;
        // The two-argument reset gives data shared ownership with free as deleter, so the copy
        // pushed below keeps the zeroed memory alive after return.
        buffer.data.reset(static_cast<char*>(std::calloc(static_cast<std::size_t>(numDigits), 1)), &std::free);
        buffer.size = numDigits;
        // A failed calloc leaves data null and is reported as LINEERR_NOMEM.
        if (!buffer.data) {
            reportTapiMessage(tapi::LINEERR_NOMEM, operation, device, static_cast<HCALL>(callHandle));
            return;
        }
        const QByteArray termination = ansiText(terminationDigits.isEmpty() ? QStringLiteral("0") : terminationDigits);
        result = tapi::lineGatherDigits(call, tapi::LINEDIGITMODE_DTMF, buffer.data.get(),
                                        static_cast<DWORD>(numDigits), termination.constData(),
                                        static_cast<DWORD>(firstDigitTimeOut), static_cast<DWORD>(interDigitTimeOut));
        // Buffers are kept per call, and only when TAPI accepted the request.
        if (result >= 0)
            state().gatherBuffers[call].push_back(buffer);
    }
    // Reported with the host's callHandle rather than the resolved call; any non-negative result
    // counts as SUCCESS.
    reportTapiMessage(result < 0 ? result : code(TapiMessageCode::SUCCESS), operation, device,
                      static_cast<HCALL>(callHandle));
}

void TapiLineMonitorDigits(qint32 device, qint32 digitMode, qint32 callHandle)
{
    if (!checkDevice(device, QStringLiteral("TapiLineMonitorDigits")))
        return;
    onCall("TapiLineMonitorDigits", device, callOr(callHandle, line(device).currentCall), Outcome::Sync,
           [digitMode](HCALL c) { return tapi::lineMonitorDigits(c, static_cast<DWORD>(digitMode)); });
}

void TapiLineMonitorMedia(qint32 device, qint32 callHandle)
{
    const QString operation = QStringLiteral("TapiLineMonitorMedia");
    if (!checkDevice(device, operation))
        return;
    const HCALL call = callOr(callHandle, line(device).currentCall);
    takeOwnerPrivilege(device, call);
    // Any non-zero result, positive ones included, is reported as it is.
    const LONG result = tapi::lineMonitorMedia(call, tapi::LINEMEDIAMODE_DATAMODEM | tapi::LINEMEDIAMODE_G3FAX);
    reportTapiMessage(result != 0 ? result : code(TapiMessageCode::SUCCESS), operation, device, call);
}

void TapiLineGenerateDigits(qint32 device, const QString& digits, qint32 callHandle)
{
    if (!checkDevice(device, QStringLiteral("TapiLineGenerateDigits")))
        return;
    const QByteArray text = ansiText(digits);
    onCall("TapiLineGenerateDigits", device, callOr(callHandle, line(device).currentCall), Outcome::Sync,
           [&text](HCALL c) { return tapi::lineGenerateDigits(c, tapi::LINEDIGITMODE_DTMF, text.constData(), 0); });
}

void TapiLineGenerateTone(qint32 device, qint32 toneMode, qint32 duration, qint32 callHandle)
{
    if (!checkDevice(device, QStringLiteral("TapiLineGenerateTone")))
        return;
    onCall("TapiLineGenerateTone", device, callOr(callHandle, line(device).currentCall), Outcome::Sync,
           [toneMode, duration](HCALL c) {
               return tapi::lineGenerateTone(c, static_cast<DWORD>(toneMode), static_cast<DWORD>(duration), 0, nullptr);
           });
}

void TapiLineSetCallData(qint32 device, const QString& callData, qint32 callHandle)
{
    if (!checkDevice(device, QStringLiteral("TapiLineSetCallData")))
        return;
    const QByteArray bytes = ansi::fromUnicode(callData);
    // The bytes go without a NUL, and their length is given explicitly.
    onCall("TapiLineSetCallData", device, callOr(callHandle, line(device).currentCall), Outcome::Async,
           [&bytes](HCALL c) { return tapi::lineSetCallData(c, bytes.constData(), static_cast<DWORD>(bytes.size())); });
}

void TapiLineSetMessageIndicator(qint32 device, qint32 status)
{
    const QString operation = QStringLiteral("setMessageIndicator");
    if (!checkDevice(device, operation))
        return;
    LONG result = 0;
    // Only 1 and 2 reach TAPI: 1 turns the message-waiting flag on and 2 turns it off. Other
    // values leave result 0, which finish reports.
    if (status == 1 || status == 2)
        result =
            tapi::lineSetLineDevStatus(line(device).lineHandle, tapi::LINEDEVSTATUSFLAGS_MSGWAIT, status == 1 ? 1 : 0);
    finish(result, operation, device, 0, Outcome::Async);
}

void TapiLineCompleteCall(qint32 device, qint32 completionMode, qint32 callHandle)
{
    const QString operation = QStringLiteral("TapiLineCompleteCall");
    if (!checkDevice(device, operation))
        return;
    const HCALL call = callOr(callHandle, line(device).currentCall);
    takeOwnerPrivilege(device, call);
    auto outputs = outputsFor(device, {});
    // TAPI writes the completion id into the kept outputs; with no apply callback, that id is not
    // copied anywhere.
    const LONG result = tapi::lineCompleteCall(call, &outputs->completionId, static_cast<DWORD>(completionMode), 0);
    keepOutputs(result, std::move(outputs));
    finish(result, operation, device, call, Outcome::Async);
}

void TapilineDeallocCall(qint32 device, qint32 callHandle)
{
    const QString operation = QStringLiteral("TapilineDeallocCall");
    if (!checkDevice(device, operation))
        return;
    const HCALL call = callOr(callHandle, line(device).idleCall);
    takeOwnerPrivilege(device, call);
    const LONG result = tapi::lineDeallocateCall(call);
    if (result < 0) {
        reportTapiMessage(result, operation, device, call);
        return;
    }
    // Clears currentCall only when it holds the freed handle, so a later request without a handle
    // no longer falls back to it.
    if (isLineDevice(device) && line(device).currentCall == call)
        line(device).currentCall = 0;
    reportTapiMessage(TapiMessageCode::SUCCESS, operation, device, call);
}

} // namespace modTelwick
