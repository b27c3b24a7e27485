/*
 * Keeps the control's persistable properties, starts and stops the TAPI line application in the
 * shared state returned by state(), and turns stored event records into its Qt signals. Most
 * methods hand their by-reference arguments unchanged to free functions in modTelwick, which work
 * on that same shared state; overloads without a call handle pass 0 in its place. A successful
 * startTapi sets the line application handle and sizes the per-device records the line methods
 * use, and TapiLineShutdown or shutdownControl closes the lines and phones and clears the handle
 * again. The labels array in the shared state holds one instance for each event; the constructor,
 * ReadProperties and a successful start bind this instance into it.
 */
#include "tapicontrol/Telwick.h"

#include "calindo_version.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComError.h"
#include "platform/tapi/Tapi.h"
#include "tapicontrol/Agents.h"
#include "tapicontrol/CallControl.h"
#include "tapicontrol/CallInformation.h"
#include "tapicontrol/DeviceCaps.h"
#include "tapicontrol/LineOpen.h"
#include "tapicontrol/Phone.h"
#include "tapicontrol/TapiValueTexts.h"
#include "tapicontrol/TelwickModule.h"

#include <QTimer>

using modTelwick::asLong;
using modTelwick::reportTapiMessage;
using modTelwick::state;

namespace {

// Registers, during static initialization, a factory that creates a new Telwick under the class's
// ProgId and CLSID strings.
const ClassRegistration kRegistration(QString::fromLatin1(Telwick::kProgId), QString::fromLatin1(Telwick::kClsid),
                                      [] { return new Telwick; });

// Lower and upper bounds for version negotiation in startTapi and tapiTestFunc; lineInitializeEx
// is offered the upper bound.
constexpr tapi::DWORD kApiLow = tapi::TAPI_VERSION1_0;
constexpr tapi::DWORD kApiHigh = tapi::TAPI_VERSION3_1;
// InitFlags bit read by startTapi: it registers the application as a request recipient, but only
// when started through TapiLineInitEx and with at least one device.
constexpr tapi::DWORD kInitFlagRegisterRequest = 0x10;
// InitFlags bit read by TapiLineInitEx: it deregisters instead of starting TAPI.
constexpr tapi::DWORD kInitFlagDeregisterRequest = 0x20;

// Both defaults also serve as the values WriteProperties leaves out, so a property equal to its
// default is not stored in the bag.
const QString kDefaultLogFileName = QStringLiteral("twLog.txt");
const QString kDefaultTelVersion = QStringLiteral("2.0");

// Error 382 with the property name as its source; only the setters of the two count properties
// throw it, because startTapi and PHONE_PhoneInit fill those counts.
ComError setAtRuntime(const char* property)
{
    return ComError(382, QStringLiteral("Set not supported at runtime"), QString::fromLatin1(property));
}

// A missing key gives the default, but a key whose value does not convert to a number gives
// QVariant::toInt's 0, not the default.
qint32 bagLong(const QVariantMap& bag, const char* key, qint32 defaultValue)
{
    const QVariant v = bag.value(QString::fromLatin1(key));
    return v.isValid() ? v.toInt() : defaultValue;
}

// A missing key gives the default; a present key is turned into text with QVariant::toString.
QString bagText(const QVariantMap& bag, const char* key, const QString& defaultValue)
{
    const QVariant v = bag.value(QString::fromLatin1(key));
    return v.isValid() ? v.toString() : defaultValue;
}

} // namespace

Telwick::Telwick(QObject* parent) : QObject(parent)
{
    // Parented to this object, so Qt deletes the timer with the instance; the line-open functions
    // get it through TapiLineOpen and TapiLineOpenAll.
    m_tmrDoWork = new QTimer(this);
    m_tmrDoWork->setObjectName(QStringLiteral("tmrDoWork"));
    // Repeating, but its handler stops it on the first timeout, so each start takes effect once.
    m_tmrDoWork->setSingleShot(false);
    connect(m_tmrDoWork, &QTimer::timeout, this, &Telwick::tmrDoWork_Timer);
    // A new instance carries every event but OnCallerID until TAPI is started or its properties are read.
    bindLabels(false);
    // Fields start at the same defaults ReadProperties and WriteProperties use, so a fresh
    // instance writes an almost empty bag.
    initProperties();
}

Telwick::~Telwick() = default;

// Overwrites the slot of each event with this instance; with all false the OnCallerID slot keeps
// whatever instance it held before.
void Telwick::bindLabels(bool all)
{
    TelwickState& s = state();
    // One slot for each TelwickEvent value, indexed by the value's number.
    for (int i = 0; i < kTelwickEventCount; ++i)
        if (all || static_cast<TelwickEvent>(i) != TelwickEvent::OnCallerID)
            s.labels[static_cast<std::size_t>(i)] = this;
}

// Fills only null slots, either never set or emptied because their instance was destroyed, so
// instances that already hold slots keep them.
void Telwick::bindUnsetLabels()
{
    for (QPointer<Telwick>& label : state().labels)
        if (!label)
            label = this;
}

void Telwick::initProperties()
{
    m_mediaMode = 0;
    m_bearerMode = 0;
    m_addressMode = 0;
    // The call privilege default of 6 appears here, in ReadProperties and in WriteProperties;
    // changing one without the others makes a stored default appear or vanish.
    m_callPrivilege = 6;
    m_addressId = 0;
    m_logFileName = kDefaultLogFileName;
    m_telVersion = kDefaultTelVersion;
    m_debugLevel = 0;
    m_debugFileName.clear();
    m_ignoreEvents = 0;
    m_deviceCount = 0;
    m_phoneDeviceCount = 0;
    m_eventLog = false;
}

// Missing keys fall back to the same defaults initProperties uses, and telVersion is never read
// from the bag.
void Telwick::ReadProperties(const QVariantMap& bag)
{
    m_mediaMode = bagLong(bag, "TAPI_LINEMEDIAMODE", 0);
    m_bearerMode = bagLong(bag, "TAPI_LINEBEARERMODE", 0);
    m_addressMode = bagLong(bag, "TAPI_LINEADDRESSMODE", 0);
    m_callPrivilege = bagLong(bag, "TAPI_LINECALLPRIVILEGE", 6);
    m_addressId = bagLong(bag, "addressId", 0);
    m_logFileName = bagText(bag, "LogFileName", kDefaultLogFileName);
    m_debugLevel = bagLong(bag, "debugLevel", 0);
    m_debugFileName = bagText(bag, "debugFileName", QString());
    m_ignoreEvents = bagLong(bag, "ignoreEvents", 0);
    m_deviceCount = bagLong(bag, "DeviceCount", 0);
    m_phoneDeviceCount = bagLong(bag, "phoneDeviceCount", 0);
    // EventLog is stored only when true, so a missing key reads as false.
    m_eventLog = bag.value(QStringLiteral("EventLog"), false).toBool();
    // The shared state keeps its own copy of the log file name; setLogFileName updates both the
    // same way.
    state().eventLogFileName = m_logFileName;
    // Reading properties hands every event, OnCallerID included, to this instance, even slots
    // another instance held.
    bindLabels(true);
    // The version is rebuilt from the default plus the patch number; for example "2.0" and patch 7
    // give "2.0.7", which differs from the default, so WriteProperties stores it.
    m_telVersion = kDefaultTelVersion + QLatin1Char('.') + QString::number(CALINDO_VERSION_PATCH);
}

// Stores only values that differ from their defaults, so reading the bag back with ReadProperties
// gives the same values.
void Telwick::WriteProperties(QVariantMap& bag) const
{
    auto putLong = [&bag](const char* key, qint32 value, qint32 defaultValue) {
        if (value != defaultValue)
            bag.insert(QString::fromLatin1(key), value);
    };
    auto putText = [&bag](const char* key, const QString& value, const QString& defaultValue) {
        if (value != defaultValue)
            bag.insert(QString::fromLatin1(key), value);
    };
    putLong("TAPI_LINEMEDIAMODE", m_mediaMode, 0);
    putLong("TAPI_LINEBEARERMODE", m_bearerMode, 0);
    putLong("TAPI_LINEADDRESSMODE", m_addressMode, 0);
    putLong("TAPI_LINECALLPRIVILEGE", m_callPrivilege, 6);
    putLong("addressId", m_addressId, 0);
    putText("LogFileName", m_logFileName, kDefaultLogFileName);
    putText("telVersion", m_telVersion, kDefaultTelVersion);
    putLong("debugLevel", m_debugLevel, 0);
    putText("debugFileName", m_debugFileName, QString());
    putLong("ignoreEvents", m_ignoreEvents, 0);
    putLong("DeviceCount", m_deviceCount, 0);
    putLong("phoneDeviceCount", m_phoneDeviceCount, 0);
    // Only a true EventLog is stored; ReadProperties reads a missing key as false, so the round
    // trip holds.
    if (m_eventLog)
        bag.insert(QStringLiteral("EventLog"), true);
    // BackColor is stored unless it equals 0x8000000F; ReadProperties does not read it back.
    if (m_backColor != 0x8000000F)
        bag.insert(QStringLiteral("BackColor"), m_backColor);
}

// Assigns and then emits PropertyChanged with the key even when the value did not change.
void Telwick::setLong(qint32& member, qint32 value, const char* key)
{
    member = value;
    emit PropertyChanged(QString::fromLatin1(key));
}

void Telwick::setText(QString& member, const QString& value, const char* key)
{
    member = value;
    emit PropertyChanged(QString::fromLatin1(key));
}

void Telwick::setTAPI_LINEMEDIAMODE(qint32 value)
{
    setLong(m_mediaMode, value, "TAPI_LINEMEDIAMODE");
}

void Telwick::setTAPI_LINEBEARERMODE(qint32 value)
{
    setLong(m_bearerMode, value, "TAPI_LINEBEARERMODE");
}

void Telwick::setTAPI_LINEADDRESSMODE(qint32 value)
{
    setLong(m_addressMode, value, "TAPI_LINEADDRESSMODE");
}

void Telwick::setTAPI_LINECALLPRIVILEGE(qint32 value)
{
    setLong(m_callPrivilege, value, "TAPI_LINECALLPRIVILEGE");
}

void Telwick::setAddressId(qint32 value)
{
    setLong(m_addressId, value, "addressId");
}

// The shared state is updated before the signal, so PropertyChanged handlers already find the new
// file name there.
void Telwick::setLogFileName(const QString& value)
{
    state().eventLogFileName = value;
    setText(m_logFileName, value, "LogFileName");
}

void Telwick::setTelVersion(const QString& value)
{
    // The version is the control's own; a host cannot change it.
    (void)value;
}

void Telwick::setDebugLevel(qint32 value)
{
    // The trace level in the shared state is updated along with the property, before
    // PropertyChanged is emitted.
    state().traceLevel = value;
    setLong(m_debugLevel, value, "debugLevel");
}

void Telwick::setDebugFileName(const QString& value)
{
    // As with the level, the shared trace file name is set before the property and the signal.
    state().traceFileName = value;
    setText(m_debugFileName, value, "debugFileName");
}

void Telwick::setIgnoreEvents(qint32 value)
{
    setLong(m_ignoreEvents, value, "ignoreEvents");
}

void Telwick::setDeviceCount(qint32 value)
{
    (void)value;
    // Always throws, so at run time these counts can only come from startTapi and PHONE_PhoneInit.
    throw setAtRuntime("DeviceCount");
}

void Telwick::setPhoneDeviceCount(qint32 value)
{
    (void)value;
    throw setAtRuntime("phoneDeviceCount");
}

void Telwick::tmrDoWork_Timer()
{
    // Events are switched on and the timer stopped, so a repeating timer acts once per start.
    state().eventsEnabled = true;
    m_tmrDoWork->stop();
}

void Telwick::TapiLineInit()
{
    // The start with the IP transport and no flags, so it never registers as a request recipient.
    startTapi(QStringLiteral("TapiLineInit"), true, 0);
}

void Telwick::TapiLineInitEx(qint32& InitFlags, qint32& CParam1)
{
    (void)CParam1;
    // Deregistering takes priority: with this bit set nothing is started, even if the register bit
    // is set too, so 0x30 only deregisters.
    if (static_cast<tapi::DWORD>(InitFlags) & kInitFlagDeregisterRequest) {
        deregisterRequestRecipient();
        return;
    }
    // Starts without the IP transport; the flags go on to startTapi, where the register bit is
    // checked.
    startTapi(QStringLiteral("TapiLineInitEx"), false, InitFlags);
}

void Telwick::deregisterRequestRecipient()
{
    TelwickState& s = state();
    // Does nothing unless an earlier registration succeeded and set requestRecipient.
    if (!s.requestRecipient)
        return;
    const tapi::LONG result =
        tapi::lineRegisterRequestRecipient(s.hLineApp, 0xFFFFFFFF, tapi::LINEREQUESTMODE_MAKECALL, 0);
    // On failure requestRecipient stays true, so a later call tries again.
    if (result < 0) {
        reportTapiMessage(result, QStringLiteral("deRegisterRequest"), -1, 0);
        return;
    }
    reportTapiMessage(TapiMessageCode::SUCCESS, QStringLiteral("deRegisterRequest"), -1, 0);
    state().requestRecipient = false;
}

void Telwick::startTapi(const QString& operationName, bool withIpTransport, qint32 initFlags)
{
    TelwickState& s = state();
    // Events are enabled even when the start is refused because TAPI is already initialized.
    s.eventsEnabled = true;
    // A non-zero line application handle means a start already succeeded; the call reports
    // TAPI_ALREADY_INITIALIZED and changes nothing else.
    if (s.hLineApp != 0) {
        reportTapiMessage(TapiMessageCode::TAPI_ALREADY_INITIALIZED, operationName, -1, 0);
        return;
    }
    // The event records shrink to one entry while the device count is unknown; after a successful
    // init they are resized to the count.
    s.events.resize(1);
    // The transport reads its settings first: with use_TCP off its module is never loaded.
    if (withIpTransport && s.outputs.startIpTransport)
        s.outputs.startIpTransport();
    s.hLineApp = 0;
    s.lineDeviceCount = 0;
    // The pending container is created once and kept across restarts.
    if (!s.pending)
        s.pending.emplace();
    s.hInstance = nullptr;

    tapi::LINEINITIALIZEEXPARAMS params;
    params.dwTotalSize = 24;
    params.dwOptions = tapi::LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
    tapi::DWORD numDevs = 0;
    tapi::DWORD apiVersion = kApiHigh;
    tapi::HLINEAPP app = 0;
    const tapi::LONG result =
        tapi::lineInitializeEx(&app, s.hInstance, &modTelwick::LineCallBack, "Telwick", &numDevs, &apiVersion, &params);
    // numDevs is unsigned; a value above the qint32 range casts to a negative number and max turns
    // it into 0. The count is stored even when init fails.
    const qint32 count = std::max(static_cast<qint32>(numDevs), 0);
    s.lineDeviceCount = count;
    m_deviceCount = count;
    // On failure hLineApp stays 0 and the line records keep their old size, so a later call can
    // try again.
    if (result < 0) {
        // The failure of the start itself is reported under TapiLineInit by either member.
        reportTapiMessage(result, QStringLiteral("TapiLineInit"), -1, 0);
        return;
    }
    // The handle is stored only after success, so the "already initialized" check above sees only
    // a working start.
    s.hLineApp = app;
    s.lines.resize(count);
    s.events.resize(count);

    // With apiVersionOverride, set by tapiTestFunc code 256, each device gets the lowest version
    // without negotiating and keeps its old extensionId.
    for (qint32 device = 0; device < count; ++device) {
        LineRecord& line = s.lines[device];
        if (s.apiVersionOverride) {
            line.apiVersion = kApiLow;
            continue;
        }
        tapi::LINEEXTENSIONID ext;
        tapi::lineNegotiateAPIVersion(app, static_cast<tapi::DWORD>(device), kApiLow, kApiHigh, &line.apiVersion, &ext);
        line.extensionId = {ext.dwExtensionID0, ext.dwExtensionID1, ext.dwExtensionID2, ext.dwExtensionID3};
    }
    // A separate pass after the API versions, because each extension negotiation uses the device's
    // API version found above.
    for (qint32 device = 0; device < count; ++device) {
        LineRecord& line = s.lines[device];
        if (s.extVersionOverride) {
            line.extVersion = 0;
            continue;
        }
        tapi::lineNegotiateExtVersion(app, static_cast<tapi::DWORD>(device), line.apiVersion, 0, 0xFFFFFFFF,
                                      &line.extVersion);
    }

    // Only the TapiLineInitEx path, with at least one device and the register bit set;
    // requestRecipient is cleared first so a failed registration leaves it false.
    if (!withIpTransport && count > 0 && (static_cast<tapi::DWORD>(initFlags) & kInitFlagRegisterRequest)) {
        s.requestRecipient = false;
        const tapi::LONG registered = tapi::lineRegisterRequestRecipient(app, 0, tapi::LINEREQUESTMODE_MAKECALL, 1);
        if (registered < 0) {
            reportTapiMessage(registered, QStringLiteral("RegisterRequest"), -1, 0);
        } else {
            reportTapiMessage(TapiMessageCode::SUCCESS, QStringLiteral("RegisterRequest"), -1, 0);
            state().requestRecipient = true;
        }
    }
    // A start hands this instance only the event slots no live instance holds.
    bindUnsetLabels();
    // Reported last, after any registration report, under the name of the member that called.
    reportTapiMessage(TapiMessageCode::SUCCESS, operationName, -1, 0);
}

void Telwick::TapiLineShutdown()
{
    TelwickState& s = state();
    // The IP transport is stopped before the lines close, even when TAPI was never started.
    if (s.outputs.stopIpTransport)
        s.outputs.stopIpTransport();
    // Bounded by both the device count and the records that exist, so a count larger than the
    // records cannot index past them.
    for (qint32 device = 0; device < s.lineDeviceCount && s.lines.has(device); ++device) {
        if (s.lines[device].lineHandle != 0)
            tapi::lineClose(s.lines[device].lineHandle);
        if (s.lines[device].phoneHandle != 0)
            tapi::phoneClose(s.lines[device].phoneHandle);
    }
    // Lines and phones were closed above whatever this call returns; the handle and counters are
    // cleared only on success.
    const tapi::LONG result = tapi::lineShutdown(s.hLineApp);
    if (result < 0) {
        reportTapiMessage(result, QStringLiteral("TapiLineShutdown"), -1, 0);
    } else {
        for (qint32 device = 0; device < s.lineDeviceCount && s.lines.has(device); ++device)
            s.lines[device].lineHandle = 0;
        reportTapiMessage(TapiMessageCode::SUCCESS, QStringLiteral("TapiLineShutdown"), -1, 0);
        state().hLineApp = 0;
        state().openLineCount = 0;
    }
    // Phone shutdown runs whatever lineShutdown returned, and only when a phone application
    // exists.
    if (state().hPhoneApp != 0)
        tapi::phoneShutdown(state().hPhoneApp);
}

// Closes every open line and phone, shuts down both applications without reports or result checks,
// and zeroes both handles.
void Telwick::shutdownControl()
{
    TelwickState& s = state();
    for (qint32 device = 0; device < s.lineDeviceCount && s.lines.has(device); ++device) {
        if (s.lines[device].lineHandle != 0)
            tapi::lineClose(s.lines[device].lineHandle);
        if (s.lines[device].phoneHandle != 0)
            tapi::phoneClose(s.lines[device].phoneHandle);
    }
    tapi::lineShutdown(s.hLineApp);
    s.hLineApp = 0;
    tapi::phoneShutdown(s.hPhoneApp);
    s.hPhoneApp = 0;
    // Every label slot becomes null; a later bindLabels or bindUnsetLabels fills them again.
    for (QPointer<Telwick>& label : s.labels)
        label = nullptr;
}

// A diagnostic entry keyed by CParam1 and CParam2. "getCallHandle" returns the device's current,
// made and offered call handles in CParam4 to CParam6 and stops; the other names are checked one
// after another, and then CParam2 selects an action: 256 and 512 set the version overrides the
// next startTapi uses, 768 and 1024 renegotiate device CParam3 only while the matching override is
// set.
void Telwick::tapiTestFunc(QString& CParam1, qint32& CParam2, qint32& CParam3, qint32& CParam4, qint32& CParam5,
                           qint32& CParam6, qint32& CParam7, qint32& CParam8, qint32& CParam9, qint32& CParam10,
                           qint32& CParam11, qint32& CParam12)
{
    (void)CParam7, (void)CParam8, (void)CParam9, (void)CParam10, (void)CParam11, (void)CParam12;
    TelwickState& s = state();
    const QString name = QStringLiteral("tapiTestFunc");
    if (CParam1 == QLatin1String("getCallHandle")) {
        // checkDevice reports and refuses a bad device number before the line record is read.
        if (!modTelwick::checkDevice(CParam2, name))
            return;
        const LineRecord& line = s.lines[CParam2];
        CParam4 = static_cast<qint32>(line.currentCall);
        CParam5 = static_cast<qint32>(line.madeCall);
        CParam6 = static_cast<qint32>(line.offeredCall);
        return;
    }
    if (CParam1 == QLatin1String("DeviceCount"))
        CParam2 = m_deviceCount;
    if (CParam1 == QLatin1String("registerRequest"))
        tapi::lineRegisterRequestRecipient(s.hLineApp, static_cast<tapi::DWORD>(CParam3),
                                           tapi::LINEREQUESTMODE_MAKECALL, 1);
    switch (CParam2) {
    case 256:
        s.apiVersionOverride = true;
        break;
    case 512:
        s.extVersionOverride = true;
        break;
    case 768:
        // Renegotiates one device's API version and extension id after a start made with the
        // override.
        if (s.apiVersionOverride && modTelwick::checkDevice(CParam3, name)) {
            LineRecord& line = s.lines[CParam3];
            tapi::LINEEXTENSIONID ext;
            tapi::lineNegotiateAPIVersion(s.hLineApp, static_cast<tapi::DWORD>(CParam3), kApiLow, kApiHigh,
                                          &line.apiVersion, &ext);
            line.extensionId = {ext.dwExtensionID0, ext.dwExtensionID1, ext.dwExtensionID2, ext.dwExtensionID3};
        }
        break;
    case 1024:
        // Renegotiates one device's extension version against its current API version.
        if (s.extVersionOverride && modTelwick::checkDevice(CParam3, name)) {
            LineRecord& line = s.lines[CParam3];
            tapi::lineNegotiateExtVersion(s.hLineApp, static_cast<tapi::DWORD>(CParam3), line.apiVersion, 0, 0xFFFFFFFF,
                                          &line.extVersion);
        }
        break;
    default:
        break;
    }
}

void Telwick::TapiLineOpen(qint32& CDeviceId, qint32& CMediaMode, qint32& CCallPrivilege, qint32& CFlags)
{
    // The open functions also get this instance's ignoreEvents property and its timer, whose
    // timeout enables events.
    modTelwick::TapiLineOpen(CDeviceId, CMediaMode, CCallPrivilege, CFlags, m_ignoreEvents, m_tmrDoWork);
}

void Telwick::TapiLineClose(qint32& CDeviceId)
{
    modTelwick::TapiLineClose(CDeviceId);
}

void Telwick::TapiLineOpenAll(qint32& CMediaMode, qint32& CCallPrivilege, qint32& CFlags)
{
    modTelwick::TapiLineOpenAll(CMediaMode, CCallPrivilege, CFlags, m_ignoreEvents, m_tmrDoWork);
}

qint32 Telwick::isLineOpen(qint32& CDeviceId)
{
    return modTelwick::isLineOpen(CDeviceId);
}

void Telwick::setEventLog(qint32& CDeviceId, qint32& CEvents)
{
    modTelwick::setEventLog(CDeviceId, CEvents);
}

void Telwick::TapiLineSetCallPrivilege(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallPrivilege)
{
    modTelwick::TapiLineSetCallPrivilege(CDeviceId, CCallHandle, CCallPrivilege);
}

QString Telwick::getCallRelevantInfos(qint32& CDeviceId, qint32& CCallHandle, qint32& CInfo)
{
    return modTelwick::getCallRelevantInfos(CDeviceId, CCallHandle, CInfo);
}

QString Telwick::getStrFromValue(qint32& CType, qint32& CValue)
{
    return modTelwick::getStrFromValue(CType, CValue);
}

qint32 Telwick::getActiveCallFeatures(qint32& CDeviceId)
{
    // Without a call handle, 0 is passed in its place.
    return modTelwick::getActiveCallFeatures(CDeviceId, 0);
}

qint32 Telwick::getActiveCallFeatures(qint32& CDeviceId, qint32& CCallHandle)
{
    return modTelwick::getActiveCallFeatures(CDeviceId, CCallHandle);
}

qint32 Telwick::getAdvancedFeatures(qint32& CDeviceId, qint32& CAddressId, qint32& CFeatures)
{
    return modTelwick::getAdvancedFeatures(CDeviceId, CAddressId, CFeatures);
}

qint32 Telwick::getAdvancedFeatures(qint32& CDeviceId, qint32& CAddressId, qint32& CFeatures, qint32& CCallHandle)
{
    (void)CCallHandle; // accepted for the hosts that pass it; the capabilities belong to the address
    return modTelwick::getAdvancedFeatures(CDeviceId, CAddressId, CFeatures);
}

qint32 Telwick::getNewCalls(qint32& CDeviceId)
{
    return modTelwick::getNewCalls(CDeviceId);
}

void Telwick::getForwardStatus(qint32& CDeviceId, qint32& CAddressId, QString& CDestAddress, qint32& CForwardMode)
{
    modTelwick::getForwardStatus(CDeviceId, CAddressId, CDestAddress, CForwardMode);
}

QString Telwick::getDeviceName(qint32& CDeviceId)
{
    return modTelwick::getDeviceName(CDeviceId);
}

qint32 Telwick::getDeviceIdFromName(QString& CDeviceName)
{
    // Linear search over devices 0 to lineDeviceCount - 1 that returns the first name match. The
    // count is 0 before a start, so the result is then -1.
    for (qint32 device = 0; device < state().lineDeviceCount; ++device) {
        // getDeviceName takes a reference, so it gets a copy and cannot move the loop index.
        qint32 id = device;
        if (getDeviceName(id) == CDeviceName)
            return device;
    }
    return -1;
}

qint32 Telwick::getMediaModes(qint32& CDeviceId)
{
    return modTelwick::getMediaModes(CDeviceId);
}

qint32 Telwick::getBearerModes(qint32& CDeviceId)
{
    return modTelwick::getBearerModes(CDeviceId);
}

qint32 Telwick::getAddressModes(qint32& CDeviceId)
{
    return modTelwick::getAddressModes(CDeviceId);
}

qint32 Telwick::getNumAddresses(qint32& CDeviceId)
{
    return modTelwick::getNumAddresses(CDeviceId);
}

qint32 Telwick::getPermanentLineId(qint32& CDeviceId)
{
    return modTelwick::getPermanentLineId(CDeviceId);
}

QString Telwick::getProviderInfo(qint32& CDeviceId)
{
    return modTelwick::getProviderInfo(CDeviceId);
}

QString Telwick::getSwitchInfo(qint32& CDeviceId)
{
    return modTelwick::getSwitchInfo(CDeviceId);
}

qint32 Telwick::getCallFeatures(qint32& CDeviceId)
{
    return modTelwick::getCallFeatures(CDeviceId);
}

qint32 Telwick::getCallStates(qint32& CDeviceId)
{
    return modTelwick::getCallStates(CDeviceId);
}

qint32 Telwick::getCallinfoStates(qint32& CDeviceId)
{
    return modTelwick::getCallinfoStates(CDeviceId);
}

qint32 Telwick::getParkModes(qint32& CDeviceId)
{
    return modTelwick::getParkModes(CDeviceId);
}

qint32 Telwick::getDialtoneModes(qint32& CDeviceId)
{
    return modTelwick::getDialtoneModes(CDeviceId);
}

qint32 Telwick::getBusyModes(qint32& CDeviceId)
{
    return modTelwick::getBusyModes(CDeviceId);
}

qint32 Telwick::getDisconnectModes(qint32& CDeviceId)
{
    return modTelwick::getDisconnectModes(CDeviceId);
}

qint32 Telwick::getCallCompletionModes(qint32& CDeviceId)
{
    return modTelwick::getCallCompletionModes(CDeviceId);
}

QString Telwick::getAddress(qint32& CDeviceId, qint32& CAddressId)
{
    return modTelwick::getAddress(CDeviceId, CAddressId);
}

qint32 Telwick::getTapiVersion(qint32& CDeviceId)
{
    return modTelwick::getTapiVersion(CDeviceId);
}

bool Telwick::hasPhoneDevice(qint32& CDeviceId)
{
    return modTelwick::hasPhoneDevice(CDeviceId);
}

qint32 Telwick::getCommHandle(qint32& CDeviceId)
{
    return modTelwick::getCommHandle(CDeviceId);
}

qint32 Telwick::getCommHandle(qint32& CDeviceId, qint32& CCallHandle)
{
    (void)CCallHandle; // the line's current call is the one asked about
    return modTelwick::getCommHandle(CDeviceId);
}

qint32 Telwick::getWavePlayDeviceId(qint32& CDeviceId)
{
    return modTelwick::getWavePlayDeviceId(CDeviceId);
}

qint32 Telwick::getWaveRecDeviceId(qint32& CDeviceId)
{
    return modTelwick::getWaveRecDeviceId(CDeviceId);
}

void Telwick::TapiLineConfigDialog(qint32& CDeviceId)
{
    modTelwick::TapiLineConfigDialog(CDeviceId);
}

void Telwick::TapiLineTranslateDialog(qint32& CDeviceId)
{
    modTelwick::TapiLineTranslateDialog(CDeviceId);
}

QString Telwick::TapiLineTranslateAddress(QString& INumber, qint32& CDeviceId)
{
    return modTelwick::TapiLineTranslateAddress(INumber, CDeviceId);
}

void Telwick::TapiDevSpecificFeature(qint32& CDeviceId, qint32& CFeature, qint32& CParam)
{
    modTelwick::TapiDevSpecificFeature(CDeviceId, CFeature, CParam);
}

qint32 Telwick::DeviceSpecificSection(qint32& devSpecFunc, qint32& CDeviceId, qint32& CHLineApp, qint32& CExtensionVer,
                                      qint32& CStructPointer, qint32& CTapiVer, qint32& CParam1, qint32& CParam2)
{
    (void)CHLineApp, (void)CStructPointer, (void)CParam1, (void)CParam2;
    // Only the function code, the device, the extension version and the TAPI version are passed
    // on; the other four arguments are not used.
    return modTelwick::DeviceSpecificSection(devSpecFunc, CDeviceId, CExtensionVer, CTapiVer);
}

// Emits the signal for one event from values stored earlier. Line events read the device's event
// record, phone events the phone event records, agent status the shared agent values and
// OnCallCenterMessage the shared last message code.
void Telwick::raiseEvent(TelwickEvent event, qint32 device)
{
    TelwickState& s = state();
    qint32 id = device; // the host gets a copy of the device id
    LineEventRecord& e = modTelwick::eventRecord(device);
    // Fields of the line record are read only for a line device; other slots read the local zero
    // instead.
    const bool line = modTelwick::isLineDevice(device);
    tapi::DWORD none = 0;
    // Gives a reference into the device's line record, or to the local zero, so other slots report
    // 0 for the call and display fields.
    auto L = [&](tapi::DWORD LineRecord::*field) -> qint32& {
        return line ? asLong(s.lines[device].*field) : asLong(none);
    };
    AgentStatusValues& a = s.agent;

    switch (event) {
    case TelwickEvent::PHONEOnPhoneDisplay:
    case TelwickEvent::PHONEOnPhoneLamp:
    case TelwickEvent::PHONEOnPhoneHook:
    case TelwickEvent::PHONEOnPhoneRing:
    case TelwickEvent::PHONEOnPhoneButton:
    case TelwickEvent::PHONEOnTapiMessage: {
        // Slot -1 carries the reports about the phone application as a whole.
        if (!s.phoneEvents.has(device))
            return;
        LineEventRecord& p = s.phoneEvents[device];
        switch (event) {
        case TelwickEvent::PHONEOnPhoneDisplay: {
            // Rows and columns come from the phone records when the device has one, else 0.
            const bool known = device >= 0 && static_cast<std::size_t>(device) < s.phoneRecords.size();
            qint32 rows = known ? static_cast<qint32>(s.phoneRecords[device].displayRows) : 0;
            qint32 cols = known ? static_cast<qint32>(s.phoneRecords[device].displayColumns) : 0;
            emit PHONEOnPhoneDisplay(id, p.displayText, rows, cols);
            break;
        }
        case TelwickEvent::PHONEOnPhoneLamp:
            emit PHONEOnPhoneLamp(id, p.lampId, p.lampMode);
            break;
        case TelwickEvent::PHONEOnPhoneHook:
            emit PHONEOnPhoneHook(id, asLong(p.hookSwitchDevice), asLong(p.hookSwitchMode));
            break;
        case TelwickEvent::PHONEOnPhoneRing:
            emit PHONEOnPhoneRing(id, asLong(p.ringMode));
            break;
        case TelwickEvent::PHONEOnPhoneButton:
            emit PHONEOnPhoneButton(id, p.buttonId, p.buttonMode, p.buttonState);
            break;
        default:
            emit PHONEOnTapiMessage(id, p.messageText, p.operationName, p.resultCode);
            break;
        }
        return;
    }
    case TelwickEvent::OnLineForward:
        emit OnLineForward(id, asLong(e.addressId));
        return;
    case TelwickEvent::OnLineRequest:
        emit OnLineRequest(id, asLong(e.requestMode), e.requestDestAddress, e.requestAppName, e.requestCalledParty,
                           e.requestComment);
        return;
    case TelwickEvent::OnLineDevState:
        emit OnLineDevState(id, asLong(e.lineState));
        return;
    case TelwickEvent::OnCallCenterMessage:
        // The message code is shared across devices; its three parameters come from the device's
        // record.
        emit OnCallCenterMessage(id, asLong(s.lastCallCenterMessage), asLong(e.callCenterParam1),
                                 asLong(e.callCenterParam2), asLong(e.callCenterParam3));
        return;
    case TelwickEvent::OnDeviceSpecificFeature:
        emit OnDeviceSpecificFeature(id, asLong(e.devSpecificHandle), asLong(e.featureParam1), asLong(e.featureParam2),
                                     asLong(e.featureParam3));
        return;
    case TelwickEvent::OnMediaMonitoring:
        emit OnMediaMonitoring(id, L(&LineRecord::mediaMonitorCall), asLong(e.mediaMode));
        return;
    case TelwickEvent::OnDigitGathering:
        emit OnDigitGathering(id, L(&LineRecord::gatheredDigitsCall), asLong(e.termination), e.gatheredDigits);
        return;
    case TelwickEvent::OnConferenceChanged:
        emit OnConferenceChanged(id, L(&LineRecord::conferenceCall), e.conferenceList);
        return;
    case TelwickEvent::OnPhoneButton:
        emit OnPhoneButton(id, e.buttonId, e.buttonMode, e.buttonState);
        return;
    case TelwickEvent::OnCallInfoDevSpecific:
        emit OnCallInfoDevSpecific(id, asLong(e.callHandle));
        return;
    case TelwickEvent::OnLineDevSpecific:
        emit OnLineDevSpecific(id, asLong(e.lineHandle));
        return;
    case TelwickEvent::OnLineAddrSpecific:
        emit OnLineAddrSpecific(id, asLong(e.addressId), asLong(e.lineHandle));
        return;
    case TelwickEvent::OnDeviceSpecific:
        emit OnDeviceSpecific(id, asLong(e.devSpecificHandle), asLong(e.devSpecificParam1), asLong(e.devSpecificParam2),
                              asLong(e.devSpecificParam3));
        return;
    case TelwickEvent::OnLineOpen:
        // Sends the shared line application handle along with the device's line handle.
        emit OnLineOpen(id, asLong(s.hLineApp), asLong(e.lineHandle), asLong(e.extVersion));
        return;
    case TelwickEvent::OnCallPrivilege:
        emit OnCallPrivilege(id, asLong(e.callHandle), asLong(e.callPrivilege));
        return;
    case TelwickEvent::OnNumCalls:
        emit OnNumCalls(id, asLong(e.activeCalls), asLong(e.heldCalls), asLong(e.pendingCalls));
        return;
    case TelwickEvent::OnNumLinesOpen:
        emit OnNumLinesOpen(id);
        return;
    case TelwickEvent::OnCallData:
        emit OnCallData(id, asLong(e.callHandle), asLong(e.callId), e.callData);
        return;
    case TelwickEvent::OnMessageWait:
        emit OnMessageWait(id, e.messageWaitStatus);
        return;
    case TelwickEvent::OnAgentStatus:
        emit OnAgentStatus(id, asLong(a.addressId), asLong(a.agentStates), asLong(a.activityId), a.activity,
                           a.groupList, asLong(a.features), asLong(a.numEntries), asLong(a.validStates),
                           asLong(a.state), asLong(a.validNextStates));
        return;
    case TelwickEvent::OnPhoneRing:
        emit OnPhoneRing(id, asLong(e.ringMode));
        return;
    case TelwickEvent::OnDigitMonitoring: {
        // Only the low 16 bits become one character; for example 0x31 gives "1".
        QString digit(QChar(static_cast<char16_t>(e.digit & 0xFFFF)));
        emit OnDigitMonitoring(id, asLong(e.callHandle), asLong(e.callId), digit, asLong(e.digitTime));
        return;
    }
    case TelwickEvent::OnPhoneHook:
        emit OnPhoneHook(id, asLong(e.hookSwitchDevice), asLong(e.hookSwitchMode));
        return;
    case TelwickEvent::OnPhoneDisplay:
        emit OnPhoneDisplay(id, e.displayText, L(&LineRecord::displayRows), L(&LineRecord::displayColumns));
        return;
    case TelwickEvent::OnPhoneLamp:
        emit OnPhoneLamp(id, e.lampId, e.lampMode);
        return;
    case TelwickEvent::OnRinging:
        emit OnRinging(id, asLong(e.lineRingMode), asLong(e.ringCount));
        return;
    case TelwickEvent::OnDialtone:
        emit OnDialtone(id, asLong(e.callHandle), asLong(e.callId), asLong(e.dialToneMode));
        return;
    case TelwickEvent::OnBusy:
        emit OnBusy(id, asLong(e.callHandle), asLong(e.callId), asLong(e.busyMode));
        return;
    case TelwickEvent::OnSpecialinfo:
        emit OnSpecialinfo(id, asLong(e.specialInfo));
        return;
    case TelwickEvent::OnConnected:
        emit OnConnected(id, asLong(e.callHandle), asLong(e.callId), asLong(e.connectedMode));
        return;
    case TelwickEvent::OnRedirectionID:
        emit OnRedirectionID(id, asLong(e.callHandle), asLong(e.callId), e.partyNumber, e.partyName, e.partyId);
        return;
    case TelwickEvent::OnRedirectingID:
        emit OnRedirectingID(id, asLong(e.callHandle), asLong(e.callId), e.partyNumber, e.partyName, e.partyId);
        return;
    case TelwickEvent::OnCallOrigin:
        emit OnCallOrigin(id, asLong(e.callHandle), asLong(e.callId), asLong(e.callOrigin));
        return;
    case TelwickEvent::OnCallReason:
        emit OnCallReason(id, asLong(e.callHandle), asLong(e.callId), asLong(e.callReason));
        return;
    case TelwickEvent::OnChargeInfo:
        emit OnChargeInfo(id, asLong(e.callHandle), asLong(e.callId), e.chargeInfo);
        return;
    case TelwickEvent::OnDisconnected:
        emit OnDisconnected(id, asLong(e.callHandle), asLong(e.callId), asLong(e.disconnectMode));
        return;
    case TelwickEvent::OnOffering:
        emit OnOffering(id, asLong(e.callHandle), asLong(e.callId), asLong(e.offeringMode));
        return;
    case TelwickEvent::OnTapiMessage:
        emit OnTapiMessage(id, asLong(e.callHandle), e.messageText, e.operationName, e.resultCode);
        return;
    case TelwickEvent::OnConnectedID:
        emit OnConnectedID(id, asLong(e.callHandle), asLong(e.callId), e.partyNumber, e.partyName, e.partyId);
        return;
    case TelwickEvent::OnCalledID:
        emit OnCalledID(id, asLong(e.callHandle), asLong(e.callId), e.partyNumber, e.partyName, e.partyId);
        return;
    case TelwickEvent::OnCallerID:
        emit OnCallerID(id, asLong(e.callHandle), asLong(e.callId), e.partyNumber, e.partyName, e.partyId);
        return;
    case TelwickEvent::OnCallState:
        emit OnCallState(id, asLong(e.callHandle), asLong(e.callId), asLong(e.callState));
        return;
    }
}

// ---- call control -----------------------------------------------------------------------------------------

modTelwick::CallParameterProperties Telwick::callParameters()
{
    // The three modes are copied, while the address id goes by pointer to the member, not as a
    // copy.
    return {m_mediaMode, m_bearerMode, m_addressMode, &m_addressId};
}

void Telwick::TapiLineDial(qint32& CDeviceId, QString& CNumber, qint32& CAddressId)
{
    qint32 call = 0;
    // The call handle is a local, so whatever the four-argument form returns in it is dropped.
    TapiLineDial(CDeviceId, CNumber, CAddressId, call);
}

void Telwick::TapiLineDial(qint32& CDeviceId, QString& CNumber, qint32& CAddressId, qint32& CCallHandle)
{
    // The number goes to TAPI with its NUL; the host gets its own text back as it gave it.
    modTelwick::TapiLineDial(CDeviceId, CNumber, CAddressId, CCallHandle, callParameters());
}

void Telwick::TapiLineAnswer(qint32& CDeviceId)
{
    // As with the other overloads below, 0 takes the place of a missing call handle.
    modTelwick::TapiLineAnswer(CDeviceId, 0);
}

void Telwick::TapiLineAnswer(qint32& CDeviceId, qint32& CCallHandle)
{
    modTelwick::TapiLineAnswer(CDeviceId, CCallHandle);
}

void Telwick::TapiLineDrop(qint32& CDeviceId)
{
    modTelwick::TapiLineDrop(CDeviceId, 0);
}

void Telwick::TapiLineDrop(qint32& CDeviceId, qint32& CCallHandle)
{
    modTelwick::TapiLineDrop(CDeviceId, CCallHandle);
}

void Telwick::Hicomdial(qint32& CDeviceId, QString& CNumber)
{
    modTelwick::Hicomdial(CDeviceId, CNumber);
}

void Telwick::TapiLineHold(qint32& CDeviceId)
{
    modTelwick::TapiLineHold(CDeviceId, 0);
}

void Telwick::TapiLineHold(qint32& CDeviceId, qint32& CCallHandle)
{
    modTelwick::TapiLineHold(CDeviceId, CCallHandle);
}

void Telwick::TapiLineUnhold(qint32& CDeviceId)
{
    modTelwick::TapiLineUnhold(CDeviceId, 0);
}

void Telwick::TapiLineUnhold(qint32& CDeviceId, qint32& CCallHandle)
{
    modTelwick::TapiLineUnhold(CDeviceId, CCallHandle);
}

void Telwick::TapiLineSwapHold(qint32& CDeviceId)
{
    // Both the active and the held call are passed as 0.
    modTelwick::TapiLineSwapHold(CDeviceId, 0, 0);
}

void Telwick::TapiLineSwapHold(qint32& CDeviceId, qint32& CActiveCall)
{
    modTelwick::TapiLineSwapHold(CDeviceId, CActiveCall, 0);
}

void Telwick::TapiLineSwapHold(qint32& CDeviceId, qint32& CActiveCall, qint32& CHeldCall)
{
    modTelwick::TapiLineSwapHold(CDeviceId, CActiveCall, CHeldCall);
}

void Telwick::TapiLineAccept(qint32& CDeviceId)
{
    modTelwick::TapiLineAccept(CDeviceId, 0);
}

void Telwick::TapiLineAccept(qint32& CDeviceId, qint32& CCallHandle)
{
    modTelwick::TapiLineAccept(CDeviceId, CCallHandle);
}

void Telwick::TapiLineRedirect(qint32& CDeviceId, QString& CNumber)
{
    modTelwick::TapiLineRedirect(CDeviceId, CNumber, 0);
}

void Telwick::TapiLineRedirect(qint32& CDeviceId, QString& CNumber, qint32& CCallHandle)
{
    modTelwick::TapiLineRedirect(CDeviceId, CNumber, CCallHandle);
}

void Telwick::TapiLineBlindTransfer(qint32& CDeviceId, QString& CNumber)
{
    modTelwick::TapiLineBlindTransfer(CDeviceId, CNumber, 0);
}

void Telwick::TapiLineBlindTransfer(qint32& CDeviceId, QString& CNumber, qint32& CCallHandle)
{
    modTelwick::TapiLineBlindTransfer(CDeviceId, CNumber, CCallHandle);
}

void Telwick::TapiLineSetupTransfer(qint32& CDeviceId)
{
    // An empty target address and call handle 0, with this instance's mode properties and address
    // id.
    modTelwick::TapiLineSetupTransfer(CDeviceId, QString(), 0, callParameters());
}

void Telwick::TapiLineSetupTransfer(qint32& CDeviceId, QString& CTargetAddress)
{
    modTelwick::TapiLineSetupTransfer(CDeviceId, CTargetAddress, 0, callParameters());
}

void Telwick::TapiLineSetupTransfer(qint32& CDeviceId, QString& CTargetAddress, qint32& CCallHandle)
{
    modTelwick::TapiLineSetupTransfer(CDeviceId, CTargetAddress, CCallHandle, callParameters());
}

void Telwick::TapiLineCompleteTransfer(qint32& CDeviceId, qint32& CTransMode)
{
    modTelwick::TapiLineCompleteTransfer(CDeviceId, CTransMode, 0);
}

void Telwick::TapiLineCompleteTransfer(qint32& CDeviceId, qint32& CTransMode, qint32& CCallHandle)
{
    modTelwick::TapiLineCompleteTransfer(CDeviceId, CTransMode, CCallHandle);
}

void Telwick::TapiLineSetupConference(qint32& CDeviceId)
{
    // An empty number to dial and call handle 0.
    modTelwick::TapiLineSetupConference(CDeviceId, QString(), 0);
}

void Telwick::TapiLineSetupConference(qint32& CDeviceId, QString& CNumberToDial)
{
    modTelwick::TapiLineSetupConference(CDeviceId, CNumberToDial, 0);
}

void Telwick::TapiLineSetupConference(qint32& CDeviceId, QString& CNumberToDial, qint32& CCallHandle)
{
    modTelwick::TapiLineSetupConference(CDeviceId, CNumberToDial, CCallHandle);
}

void Telwick::TapiLinePrepareAddToConfernce(qint32& CDeviceId)
{
    modTelwick::TapiLinePrepareAddToConfernce(CDeviceId, QString(), 0);
}

void Telwick::TapiLinePrepareAddToConfernce(qint32& CDeviceId, QString& CNumberToDial)
{
    modTelwick::TapiLinePrepareAddToConfernce(CDeviceId, CNumberToDial, 0);
}

void Telwick::TapiLinePrepareAddToConfernce(qint32& CDeviceId, QString& CNumberToDial, qint32& CConferenceCall)
{
    modTelwick::TapiLinePrepareAddToConfernce(CDeviceId, CNumberToDial, CConferenceCall);
}

void Telwick::TapiLineAddToConference(qint32& CDeviceId)
{
    // Both the conference call and the call to add are passed as 0.
    modTelwick::TapiLineAddToConference(CDeviceId, 0, 0);
}

void Telwick::TapiLineAddToConference(qint32& CDeviceId, qint32& CConferenceCall)
{
    modTelwick::TapiLineAddToConference(CDeviceId, CConferenceCall, 0);
}

void Telwick::TapiLineAddToConference(qint32& CDeviceId, qint32& CConferenceCall, qint32& CAddCall)
{
    modTelwick::TapiLineAddToConference(CDeviceId, CConferenceCall, CAddCall);
}

void Telwick::TapiLineRemoveFromConference(qint32& CDeviceId, qint32& CCallHandle)
{
    modTelwick::TapiLineRemoveFromConference(CDeviceId, CCallHandle);
}

void Telwick::TapiLinePark(qint32& CDeviceId, QString& CParkID)
{
    modTelwick::TapiLinePark(CDeviceId, CParkID, 0);
}

void Telwick::TapiLinePark(qint32& CDeviceId, QString& CParkID, qint32& CCallHandle)
{
    modTelwick::TapiLinePark(CDeviceId, CParkID, CCallHandle);
}

void Telwick::TapiLineUnpark(qint32& CDeviceId, QString& CParkID)
{
    modTelwick::TapiLineUnpark(CDeviceId, CParkID);
}

void Telwick::TapiLinePickup(qint32& CDeviceId, qint32& CAddressId, QString& CDestAddress, QString& CGroup)
{
    modTelwick::TapiLinePickup(CDeviceId, CAddressId, CDestAddress, CGroup);
}

void Telwick::TapiLineForward(qint32& CDeviceId, bool& CallAddresses, qint32& CAddressId, QString& CDestAddress,
                              qint32& CForwardMode)
{
    modTelwick::TapiLineForward(CDeviceId, CallAddresses, CAddressId, CDestAddress, CForwardMode);
}

void Telwick::TapiLineGatherDigits(qint32& CDeviceId, qint32& CNumDigits, QString& CTerminationDigits,
                                   qint32& CFirstDigitTimeOut, qint32& CInterDigitTimeOut)
{
    // Call handle 0 follows the four gathering settings.
    modTelwick::TapiLineGatherDigits(CDeviceId, CNumDigits, CTerminationDigits, CFirstDigitTimeOut, CInterDigitTimeOut,
                                     0);
}

void Telwick::TapiLineGatherDigits(qint32& CDeviceId, qint32& CNumDigits, QString& CTerminationDigits,
                                   qint32& CFirstDigitTimeOut, qint32& CInterDigitTimeOut, qint32& CCallHandle)
{
    modTelwick::TapiLineGatherDigits(CDeviceId, CNumDigits, CTerminationDigits, CFirstDigitTimeOut, CInterDigitTimeOut,
                                     CCallHandle);
}

void Telwick::TapiLineMonitorDigits(qint32& CDeviceId, qint32& CDigitMode)
{
    modTelwick::TapiLineMonitorDigits(CDeviceId, CDigitMode, 0);
}

void Telwick::TapiLineMonitorDigits(qint32& CDeviceId, qint32& CDigitMode, qint32& CCallHandle)
{
    modTelwick::TapiLineMonitorDigits(CDeviceId, CDigitMode, CCallHandle);
}

void Telwick::TapiLineMonitorMedia(qint32& CDeviceId)
{
    modTelwick::TapiLineMonitorMedia(CDeviceId, 0);
}

void Telwick::TapiLineMonitorMedia(qint32& CDeviceId, qint32& CCallHandle)
{
    modTelwick::TapiLineMonitorMedia(CDeviceId, CCallHandle);
}

void Telwick::TapiLineGenerateDigits(qint32& CDeviceId, QString& CDigits)
{
    modTelwick::TapiLineGenerateDigits(CDeviceId, CDigits, 0);
}

void Telwick::TapiLineGenerateDigits(qint32& CDeviceId, QString& CDigits, qint32& CCallHandle)
{
    modTelwick::TapiLineGenerateDigits(CDeviceId, CDigits, CCallHandle);
}

void Telwick::TapiLineGenerateTone(qint32& CDeviceId, qint32& CToneMode, qint32& CDuration)
{
    modTelwick::TapiLineGenerateTone(CDeviceId, CToneMode, CDuration, 0);
}

void Telwick::TapiLineGenerateTone(qint32& CDeviceId, qint32& CToneMode, qint32& CDuration, qint32& CCallHandle)
{
    modTelwick::TapiLineGenerateTone(CDeviceId, CToneMode, CDuration, CCallHandle);
}

void Telwick::TapiLineSetCallData(qint32& CDeviceId, QString& CCallData)
{
    modTelwick::TapiLineSetCallData(CDeviceId, CCallData, 0);
}

void Telwick::TapiLineSetCallData(qint32& CDeviceId, QString& CCallData, qint32& CCallHandle)
{
    modTelwick::TapiLineSetCallData(CDeviceId, CCallData, CCallHandle);
}

void Telwick::TapiLineSetMessageIndicator(qint32& CDeviceId, qint32& CStatus)
{
    modTelwick::TapiLineSetMessageIndicator(CDeviceId, CStatus);
}

void Telwick::TapiLineCompleteCall(qint32& CDeviceId, qint32& CCompletionMode)
{
    modTelwick::TapiLineCompleteCall(CDeviceId, CCompletionMode, 0);
}

void Telwick::TapiLineCompleteCall(qint32& CDeviceId, qint32& CCompletionMode, qint32& CCallHandle)
{
    modTelwick::TapiLineCompleteCall(CDeviceId, CCompletionMode, CCallHandle);
}

void Telwick::TapilineDeallocCall(qint32& CDeviceId)
{
    modTelwick::TapilineDeallocCall(CDeviceId, 0);
}

void Telwick::TapilineDeallocCall(qint32& CDeviceId, qint32& CCallHandle)
{
    modTelwick::TapilineDeallocCall(CDeviceId, CCallHandle);
}

// ---- phones ---------------------------------------------------------------------------------------------

void Telwick::PHONE_PhoneInit()
{
    modTelwick::PHONE_PhoneInit();
    // The property is copied from the shared count after init, whether or not init succeeded.
    m_phoneDeviceCount = static_cast<qint32>(state().phoneDeviceCount);
}

void Telwick::PHONE_PhoneShutDown()
{
    modTelwick::PHONE_PhoneShutDown();
}

void Telwick::PHONE_PhoneOpen(qint32& PDeviceId, qint32& PPhonePrivilege)
{
    modTelwick::PHONE_PhoneOpen(PDeviceId, PPhonePrivilege);
}

void Telwick::PHONE_PhoneClose(qint32& PDeviceId)
{
    modTelwick::PHONE_PhoneClose(PDeviceId);
}

void Telwick::PHONE_PhoneSetDisplay(qint32& PDeviceId, qint32& PRow, qint32& PColumn, QString& PText)
{
    modTelwick::PHONE_PhoneSetDisplay(PDeviceId, PRow, PColumn, PText);
}

void Telwick::PHONE_PhoneSetHookSwitch(qint32& PDeviceId, qint32& PHookSwitchDev, qint32& PHookSwitchMode)
{
    modTelwick::PHONE_PhoneSetHookSwitch(PDeviceId, PHookSwitchDev, PHookSwitchMode);
}

void Telwick::PHONE_PhoneSetLamp(qint32& PDeviceId, qint32& PLampId, qint32& PLampMode)
{
    modTelwick::PHONE_PhoneSetLamp(PDeviceId, PLampId, PLampMode);
}

void Telwick::PHONE_PhoneSetRing(qint32& PDeviceId, qint32& PRingMode, qint32& PRingVolume)
{
    modTelwick::PHONE_PhoneSetRing(PDeviceId, PRingMode, PRingVolume);
}

void Telwick::PHONE_PhoneSetVolume(qint32& PDeviceId, qint32& PHookSwitchDev, qint32& PVolume)
{
    modTelwick::PHONE_PhoneSetVolume(PDeviceId, PHookSwitchDev, PVolume);
}

qint32 Telwick::PHONE_getPhoneFeatures(qint32& PDeviceId)
{
    return modTelwick::PHONE_getPhoneFeatures(PDeviceId);
}

qint32 Telwick::PHONE_getPhoneStates(qint32& PDeviceId)
{
    return modTelwick::PHONE_getPhoneStates(PDeviceId);
}

QString Telwick::PHONE_getPhoneDeviceName(qint32& PDeviceId)
{
    return modTelwick::PHONE_getPhoneDeviceName(PDeviceId);
}

void Telwick::PHONE_setEventLog(qint32& PDeviceId, qint32& PEvents)
{
    modTelwick::PHONE_setEventLog(PDeviceId, PEvents);
}

void Telwick::TapiPhoneSetDisplay(qint32& CDeviceId, qint32& CRow, qint32& CColumn, QString& CText)
{
    modTelwick::TapiPhoneSetDisplay(CDeviceId, CRow, CColumn, CText);
}

void Telwick::TapiPhoneSetHookSwitch(qint32& CDeviceId, qint32& CHookSwitchDev, qint32& CHookSwitchMode)
{
    modTelwick::TapiPhoneSetHookSwitch(CDeviceId, CHookSwitchDev, CHookSwitchMode);
}

void Telwick::TapiPhoneSetLamp(qint32& CDeviceId, qint32& CButtonLampID, qint32& CLampMode)
{
    modTelwick::TapiPhoneSetLamp(CDeviceId, CButtonLampID, CLampMode);
}

void Telwick::TapiPhoneSetRing(qint32& CDeviceId, qint32& CRingMode, qint32& CRingVolume)
{
    modTelwick::TapiPhoneSetRing(CDeviceId, CRingMode, CRingVolume);
}

void Telwick::TapiPhoneSetVolume(qint32& CDeviceId, qint32& CHookSwitchDev, qint32& CVolume)
{
    modTelwick::TapiPhoneSetVolume(CDeviceId, CHookSwitchDev, CVolume);
}

qint32 Telwick::getPhoneButtonInfo(qint32& CDeviceId, qint32& CButton)
{
    return modTelwick::getPhoneButtonInfo(CDeviceId, CButton);
}

qint32 Telwick::getPhoneLamp(qint32& CDeviceId, qint32& CLampId, QVariant& CLampState)
{
    return modTelwick::getPhoneLamp(CDeviceId, CLampId, CLampState);
}

qint32 Telwick::getPhoneDisplay(qint32& CDeviceId, QString& CDisplay)
{
    return modTelwick::getPhoneDisplay(CDeviceId, CDisplay);
}

qint32 Telwick::getPhoneStates(qint32& CDeviceId)
{
    return modTelwick::getPhoneStates(CDeviceId);
}

qint32 Telwick::getPhoneFeatures(qint32& CDeviceId)
{
    return modTelwick::getPhoneFeatures(CDeviceId);
}

// ---- agents ---------------------------------------------------------------------------------------------

void Telwick::ACDagentInit(qint32& CDeviceId, qint32& CAddressId, qint32& ACD_TSP, qint32& CParam1, qint32& CParam2,
                           QString& CParam3)
{
    (void)CParam2; // no switch type uses it
    // The switch type, its first parameter and the text parameter reach the agent code; CParam2
    // does not.
    modTelwick::ACDagentInit(CDeviceId, CAddressId, ACD_TSP, CParam1, CParam3);
}

void Telwick::ACDsetAgentState(qint32& CDeviceId, qint32& CAddressId, qint32& CAgentState, qint32& CnextAgentState)
{
    // The agent functions read and store the agent state in the shared state, which raiseEvent
    // uses for OnAgentStatus.
    modTelwick::ACDsetAgentState(CDeviceId, CAddressId, CAgentState, CnextAgentState);
}

qint32 Telwick::ACDgetAgentState(qint32& CDeviceId)
{
    return modTelwick::ACDgetAgentState(CDeviceId);
}

qint32 Telwick::ACDgetAgentStates(qint32& CDeviceId, qint32& CAdressId)
{
    return modTelwick::ACDgetAgentStates(CDeviceId, CAdressId);
}

qint32 Telwick::ACDgetNextAgentStates(qint32& CDeviceId, qint32& CAddressId)
{
    return modTelwick::ACDgetNextAgentStates(CDeviceId, CAddressId);
}

qint32 Telwick::ACDgetAgentFeatures(qint32& CDeviceId, qint32& CAddressId)
{
    return modTelwick::ACDgetAgentFeatures(CDeviceId, CAddressId);
}

qint32 Telwick::ACDgetStatusMessages(qint32& CDeviceId, qint32& CAddressId)
{
    return modTelwick::ACDgetStatusMessages(CDeviceId, CAddressId);
}
