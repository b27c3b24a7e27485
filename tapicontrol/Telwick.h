/*
 * Declares a Qt object that exposes telephony line, phone, call-centre agent and device operations
 * to a host that drives it by name through Qt's meta-object system. The Q_PROPERTY settings hold
 * the defaults these operations draw on, and ReadProperties and WriteProperties move those
 * settings to and from the container's property bag. Each operation is a Q_INVOKABLE member taking
 * its inputs as non-const references, and results come back to the host as signals. The
 * non-invokable raiseEvent is the C++ route by which telephony callback code fires those signals
 * using data stored per device, so the host never calls it by name. The private helpers and fields
 * stay out of the meta-object entirely.
 */
#pragma once

#include "tapicontrol/CallControl.h"
#include "tapicontrol/TelwickEvents.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

// Only a pointer to the timer is stored and returned in this header, so a forward declaration is
// enough and includers do not pull in the QTimer header; code that calls the timer's members must
// include it itself.
class QTimer;

// The TAPI control (ProgID "TelwickV2.Telwick"). A host window holds it as its child "Telwick1" and calls it
// late-bound: every member takes its arguments by reference and returns no status; each outcome reaches the
// host as OnTapiMessage. The 48 events are signals raised synchronously on the thread that started TAPI,
// from inside the TAPI callback or member that caused them. Their arguments are references to what the
// control keeps (the device id excepted, which is a copy): a handler connected directly that assigns an
// argument changes the stored value.
class Telwick : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint32 TAPI_LINEMEDIAMODE READ TAPI_LINEMEDIAMODE WRITE setTAPI_LINEMEDIAMODE)
    Q_PROPERTY(qint32 TAPI_LINEBEARERMODE READ TAPI_LINEBEARERMODE WRITE setTAPI_LINEBEARERMODE)
    Q_PROPERTY(qint32 TAPI_LINEADDRESSMODE READ TAPI_LINEADDRESSMODE WRITE setTAPI_LINEADDRESSMODE)
    Q_PROPERTY(qint32 TAPI_LINECALLPRIVILEGE READ TAPI_LINECALLPRIVILEGE WRITE setTAPI_LINECALLPRIVILEGE)
    Q_PROPERTY(qint32 addressId READ addressId WRITE setAddressId)
    Q_PROPERTY(QString LogFileName READ LogFileName WRITE setLogFileName)
    Q_PROPERTY(QString telVersion READ telVersion WRITE setTelVersion)
    Q_PROPERTY(qint32 debugLevel READ debugLevel WRITE setDebugLevel)
    Q_PROPERTY(QString debugFileName READ debugFileName WRITE setDebugFileName)
    Q_PROPERTY(qint32 ignoreEvents READ ignoreEvents WRITE setIgnoreEvents)
    Q_PROPERTY(qint32 DeviceCount READ DeviceCount WRITE setDeviceCount)
    Q_PROPERTY(qint32 phoneDeviceCount READ phoneDeviceCount WRITE setPhoneDeviceCount)

public:
    // Both identifiers are static constexpr members, which since C++17 are implicitly inline, so
    // they need no definition outside the class; the ProgID text here must match the one named in
    // the class comment.
    static constexpr const char* kProgId = "TelwickV2.Telwick";
    static constexpr const char* kClsid = "{37206A4C-5974-46AA-A5D2-6261C203EE83}";

    // A new instance with the default properties; it carries every event but OnCallerID until TAPI is
    // started or its saved properties are read.
    explicit Telwick(QObject* parent = nullptr);
    ~Telwick() override;

    // The container's property bag, keyed by the persisted names.
    void ReadProperties(const QVariantMap& bag);
    // Counterpart of ReadProperties: the bag is a non-const reference so entries are written into
    // the container's own map, while the const qualifier keeps the control's shown members
    // unchanged during the save.
    void WriteProperties(QVariantMap& bag) const;

    // Each Q_PROPERTY names its getter exactly, and Qt matches property names case-sensitively, so
    // hosts must use these mixed spellings as written: setProperty("addressId", 2) reaches
    // setAddressId, while "AddressId" matches no declared property and QObject::setProperty then
    // stores a dynamic property instead.
    qint32 TAPI_LINEMEDIAMODE() const { return m_mediaMode; }
    void setTAPI_LINEMEDIAMODE(qint32 value);
    qint32 TAPI_LINEBEARERMODE() const { return m_bearerMode; }
    void setTAPI_LINEBEARERMODE(qint32 value);
    qint32 TAPI_LINEADDRESSMODE() const { return m_addressMode; }
    void setTAPI_LINEADDRESSMODE(qint32 value);
    qint32 TAPI_LINECALLPRIVILEGE() const { return m_callPrivilege; }
    void setTAPI_LINECALLPRIVILEGE(qint32 value);
    qint32 addressId() const { return m_addressId; }
    void setAddressId(qint32 value);
    // The QString getters return by value, so a caller gets an implicitly shared copy and changing
    // it leaves the stored member untouched.
    QString LogFileName() const { return m_logFileName; }
    void setLogFileName(const QString& value);
    QString telVersion() const { return m_telVersion; }
    void setTelVersion(const QString& value);
    qint32 debugLevel() const { return m_debugLevel; }
    void setDebugLevel(qint32 value);
    QString debugFileName() const { return m_debugFileName; }
    void setDebugFileName(const QString& value);
    qint32 ignoreEvents() const { return m_ignoreEvents; }
    void setIgnoreEvents(qint32 value);
    qint32 DeviceCount() const { return m_deviceCount; }
    void setDeviceCount(qint32 value); // throws ComError 382: the count comes from TAPI
    qint32 phoneDeviceCount() const { return m_phoneDeviceCount; }
    void setPhoneDeviceCount(qint32 value); // throws ComError 382

    // Start and stop
    Q_INVOKABLE void TapiLineInit();
    // Because every parameter is a non-const lvalue reference, C++ callers must pass named
    // variables: TapiLineInitEx(flags, param) compiles with two qint32 locals, but
    // TapiLineInitEx(0, 0) does not, and the member is free to write back through either variable.
    Q_INVOKABLE void TapiLineInitEx(qint32& InitFlags, qint32& CParam1);
    Q_INVOKABLE void TapiLineShutdown();
    Q_INVOKABLE void shutdownControl();
    Q_INVOKABLE void tapiTestFunc(QString& CParam1, qint32& CParam2, qint32& CParam3, qint32& CParam4, qint32& CParam5,
                                  qint32& CParam6, qint32& CParam7, qint32& CParam8, qint32& CParam9, qint32& CParam10,
                                  qint32& CParam11, qint32& CParam12);

    // Lines
    Q_INVOKABLE void TapiLineOpen(qint32& CDeviceId, qint32& CMediaMode, qint32& CCallPrivilege, qint32& CFlags);
    Q_INVOKABLE void TapiLineClose(qint32& CDeviceId);
    Q_INVOKABLE void TapiLineOpenAll(qint32& CMediaMode, qint32& CCallPrivilege, qint32& CFlags);
    // Unlike the start and line members above it, this returns a qint32 directly to the caller, as
    // do the other getters in the groups below.
    Q_INVOKABLE qint32 isLineOpen(qint32& CDeviceId);
    Q_INVOKABLE void setEventLog(qint32& CDeviceId, qint32& CEvents);
    Q_INVOKABLE void TapiLineSetCallPrivilege(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallPrivilege);

    // Calls
    Q_INVOKABLE QString getCallRelevantInfos(qint32& CDeviceId, qint32& CCallHandle, qint32& CInfo);
    Q_INVOKABLE QString getStrFromValue(qint32& CType, qint32& CValue);
    Q_INVOKABLE qint32 getActiveCallFeatures(qint32& CDeviceId);
    // This overload and the one above are separate meta-methods, and Qt selects among them by the
    // full argument list: a host invoking getActiveCallFeatures by name with one argument reaches
    // the first form and with two arguments the second.
    Q_INVOKABLE qint32 getActiveCallFeatures(qint32& CDeviceId, qint32& CCallHandle);
    Q_INVOKABLE qint32 getAdvancedFeatures(qint32& CDeviceId, qint32& CAddressId, qint32& CFeatures);
    Q_INVOKABLE qint32 getAdvancedFeatures(qint32& CDeviceId, qint32& CAddressId, qint32& CFeatures,
                                           qint32& CCallHandle);
    Q_INVOKABLE qint32 getNewCalls(qint32& CDeviceId);
    Q_INVOKABLE void getForwardStatus(qint32& CDeviceId, qint32& CAddressId, QString& CDestAddress,
                                      qint32& CForwardMode);

    // Call control. A call handle left out or 0 selects the line's default call for the operation.
    Q_INVOKABLE void TapiLineDial(qint32& CDeviceId, QString& CNumber, qint32& CAddressId);
    Q_INVOKABLE void TapiLineDial(qint32& CDeviceId, QString& CNumber, qint32& CAddressId, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineAnswer(qint32& CDeviceId);
    Q_INVOKABLE void TapiLineAnswer(qint32& CDeviceId, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineDrop(qint32& CDeviceId);
    Q_INVOKABLE void TapiLineDrop(qint32& CDeviceId, qint32& CCallHandle);
    Q_INVOKABLE void Hicomdial(qint32& CDeviceId, QString& CNumber);
    Q_INVOKABLE void TapiLineHold(qint32& CDeviceId);
    Q_INVOKABLE void TapiLineHold(qint32& CDeviceId, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineUnhold(qint32& CDeviceId);
    Q_INVOKABLE void TapiLineUnhold(qint32& CDeviceId, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineSwapHold(qint32& CDeviceId);
    Q_INVOKABLE void TapiLineSwapHold(qint32& CDeviceId, qint32& CActiveCall);
    // SwapHold is offered with no handle, with only the active call, and with both the active and
    // the held call, so a host can name neither, one or both calls taking part in the swap.
    Q_INVOKABLE void TapiLineSwapHold(qint32& CDeviceId, qint32& CActiveCall, qint32& CHeldCall);
    Q_INVOKABLE void TapiLineAccept(qint32& CDeviceId);
    Q_INVOKABLE void TapiLineAccept(qint32& CDeviceId, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineRedirect(qint32& CDeviceId, QString& CNumber);
    Q_INVOKABLE void TapiLineRedirect(qint32& CDeviceId, QString& CNumber, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineBlindTransfer(qint32& CDeviceId, QString& CNumber);
    Q_INVOKABLE void TapiLineBlindTransfer(qint32& CDeviceId, QString& CNumber, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineSetupTransfer(qint32& CDeviceId);
    Q_INVOKABLE void TapiLineSetupTransfer(qint32& CDeviceId, QString& CTargetAddress);
    Q_INVOKABLE void TapiLineSetupTransfer(qint32& CDeviceId, QString& CTargetAddress, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineCompleteTransfer(qint32& CDeviceId, qint32& CTransMode);
    Q_INVOKABLE void TapiLineCompleteTransfer(qint32& CDeviceId, qint32& CTransMode, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineSetupConference(qint32& CDeviceId);
    Q_INVOKABLE void TapiLineSetupConference(qint32& CDeviceId, QString& CNumberToDial);
    Q_INVOKABLE void TapiLineSetupConference(qint32& CDeviceId, QString& CNumberToDial, qint32& CCallHandle);
    // A late-bound host finds members by their exact names, so these three overloads are reached
    // only under this spelling, and renaming them would break every caller that uses it.
    Q_INVOKABLE void TapiLinePrepareAddToConfernce(qint32& CDeviceId);
    Q_INVOKABLE void TapiLinePrepareAddToConfernce(qint32& CDeviceId, QString& CNumberToDial);
    Q_INVOKABLE void TapiLinePrepareAddToConfernce(qint32& CDeviceId, QString& CNumberToDial, qint32& CConferenceCall);
    Q_INVOKABLE void TapiLineAddToConference(qint32& CDeviceId);
    Q_INVOKABLE void TapiLineAddToConference(qint32& CDeviceId, qint32& CConferenceCall);
    Q_INVOKABLE void TapiLineAddToConference(qint32& CDeviceId, qint32& CConferenceCall, qint32& CAddCall);
    Q_INVOKABLE void TapiLineRemoveFromConference(qint32& CDeviceId, qint32& CCallHandle);
    Q_INVOKABLE void TapiLinePark(qint32& CDeviceId, QString& CParkID);
    Q_INVOKABLE void TapiLinePark(qint32& CDeviceId, QString& CParkID, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineUnpark(qint32& CDeviceId, QString& CParkID);
    Q_INVOKABLE void TapiLinePickup(qint32& CDeviceId, qint32& CAddressId, QString& CDestAddress, QString& CGroup);
    // CallAddresses is the only bool reference in the call group, so a C++ caller must supply a
    // bool variable here; the remaining arguments follow the qint32 and QString pattern of the
    // other members.
    Q_INVOKABLE void TapiLineForward(qint32& CDeviceId, bool& CallAddresses, qint32& CAddressId, QString& CDestAddress,
                                     qint32& CForwardMode);
    Q_INVOKABLE void TapiLineGatherDigits(qint32& CDeviceId, qint32& CNumDigits, QString& CTerminationDigits,
                                          qint32& CFirstDigitTimeOut, qint32& CInterDigitTimeOut);
    Q_INVOKABLE void TapiLineGatherDigits(qint32& CDeviceId, qint32& CNumDigits, QString& CTerminationDigits,
                                          qint32& CFirstDigitTimeOut, qint32& CInterDigitTimeOut, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineMonitorDigits(qint32& CDeviceId, qint32& CDigitMode);
    Q_INVOKABLE void TapiLineMonitorDigits(qint32& CDeviceId, qint32& CDigitMode, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineMonitorMedia(qint32& CDeviceId);
    Q_INVOKABLE void TapiLineMonitorMedia(qint32& CDeviceId, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineGenerateDigits(qint32& CDeviceId, QString& CDigits);
    Q_INVOKABLE void TapiLineGenerateDigits(qint32& CDeviceId, QString& CDigits, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineGenerateTone(qint32& CDeviceId, qint32& CToneMode, qint32& CDuration);
    Q_INVOKABLE void TapiLineGenerateTone(qint32& CDeviceId, qint32& CToneMode, qint32& CDuration, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineSetCallData(qint32& CDeviceId, QString& CCallData);
    Q_INVOKABLE void TapiLineSetCallData(qint32& CDeviceId, QString& CCallData, qint32& CCallHandle);
    Q_INVOKABLE void TapiLineSetMessageIndicator(qint32& CDeviceId, qint32& CStatus);
    Q_INVOKABLE void TapiLineCompleteCall(qint32& CDeviceId, qint32& CCompletionMode);
    Q_INVOKABLE void TapiLineCompleteCall(qint32& CDeviceId, qint32& CCompletionMode, qint32& CCallHandle);
    // Written with a lowercase l, unlike the other TapiLine members; since the meta-object matches
    // names case-sensitively, hosts must invoke both overloads with exactly this spelling.
    Q_INVOKABLE void TapilineDeallocCall(qint32& CDeviceId);
    Q_INVOKABLE void TapilineDeallocCall(qint32& CDeviceId, qint32& CCallHandle);

    // Phones: the host's own (PHONE_) and the phone of a line
    Q_INVOKABLE void PHONE_PhoneInit();
    Q_INVOKABLE void PHONE_PhoneShutDown();
    Q_INVOKABLE void PHONE_PhoneOpen(qint32& PDeviceId, qint32& PPhonePrivilege);
    Q_INVOKABLE void PHONE_PhoneClose(qint32& PDeviceId);
    Q_INVOKABLE void PHONE_PhoneSetDisplay(qint32& PDeviceId, qint32& PRow, qint32& PColumn, QString& PText);
    Q_INVOKABLE void PHONE_PhoneSetHookSwitch(qint32& PDeviceId, qint32& PHookSwitchDev, qint32& PHookSwitchMode);
    Q_INVOKABLE void PHONE_PhoneSetLamp(qint32& PDeviceId, qint32& PLampId, qint32& PLampMode);
    Q_INVOKABLE void PHONE_PhoneSetRing(qint32& PDeviceId, qint32& PRingMode, qint32& PRingVolume);
    Q_INVOKABLE void PHONE_PhoneSetVolume(qint32& PDeviceId, qint32& PHookSwitchDev, qint32& PVolume);
    // These two have same-named counterparts without the prefix further down, getPhoneFeatures and
    // getPhoneStates; which one a host calls decides whether the id is read as a PDeviceId or as a
    // line's CDeviceId.
    Q_INVOKABLE qint32 PHONE_getPhoneFeatures(qint32& PDeviceId);
    Q_INVOKABLE qint32 PHONE_getPhoneStates(qint32& PDeviceId);
    Q_INVOKABLE QString PHONE_getPhoneDeviceName(qint32& PDeviceId);
    Q_INVOKABLE void PHONE_setEventLog(qint32& PDeviceId, qint32& PEvents);
    Q_INVOKABLE void TapiPhoneSetDisplay(qint32& CDeviceId, qint32& CRow, qint32& CColumn, QString& CText);
    Q_INVOKABLE void TapiPhoneSetHookSwitch(qint32& CDeviceId, qint32& CHookSwitchDev, qint32& CHookSwitchMode);
    Q_INVOKABLE void TapiPhoneSetLamp(qint32& CDeviceId, qint32& CButtonLampID, qint32& CLampMode);
    Q_INVOKABLE void TapiPhoneSetRing(qint32& CDeviceId, qint32& CRingMode, qint32& CRingVolume);
    Q_INVOKABLE void TapiPhoneSetVolume(qint32& CDeviceId, qint32& CHookSwitchDev, qint32& CVolume);
    Q_INVOKABLE qint32 getPhoneButtonInfo(qint32& CDeviceId, qint32& CButton);
    // CLampState is a QVariant taken by reference, with QVariant reaching this header through
    // QVariantMap, so this member can pass back a value of any variant type besides its qint32
    // result.
    Q_INVOKABLE qint32 getPhoneLamp(qint32& CDeviceId, qint32& CLampId, QVariant& CLampState);
    Q_INVOKABLE qint32 getPhoneDisplay(qint32& CDeviceId, QString& CDisplay);
    Q_INVOKABLE qint32 getPhoneStates(qint32& CDeviceId);
    Q_INVOKABLE qint32 getPhoneFeatures(qint32& CDeviceId);

    // Call-centre agents
    Q_INVOKABLE void ACDagentInit(qint32& CDeviceId, qint32& CAddressId, qint32& ACD_TSP, qint32& CParam1,
                                  qint32& CParam2, QString& CParam3);
    Q_INVOKABLE void ACDsetAgentState(qint32& CDeviceId, qint32& CAddressId, qint32& CAgentState,
                                      qint32& CnextAgentState);
    // This form takes only a device id, while ACDgetAgentStates and the later getters in this
    // group also take an address id.
    Q_INVOKABLE qint32 ACDgetAgentState(qint32& CDeviceId);
    Q_INVOKABLE qint32 ACDgetAgentStates(qint32& CDeviceId, qint32& CAdressId);
    Q_INVOKABLE qint32 ACDgetNextAgentStates(qint32& CDeviceId, qint32& CAddressId);
    Q_INVOKABLE qint32 ACDgetAgentFeatures(qint32& CDeviceId, qint32& CAddressId);
    Q_INVOKABLE qint32 ACDgetStatusMessages(qint32& CDeviceId, qint32& CAddressId);

    // Devices
    Q_INVOKABLE QString getDeviceName(qint32& CDeviceId);
    // The only device member whose input is a name instead of an id; the QString is a non-const
    // reference like every other argument, so a C++ caller cannot pass a string literal directly.
    Q_INVOKABLE qint32 getDeviceIdFromName(QString& CDeviceName);
    Q_INVOKABLE qint32 getMediaModes(qint32& CDeviceId);
    Q_INVOKABLE qint32 getBearerModes(qint32& CDeviceId);
    Q_INVOKABLE qint32 getAddressModes(qint32& CDeviceId);
    Q_INVOKABLE qint32 getNumAddresses(qint32& CDeviceId);
    Q_INVOKABLE qint32 getPermanentLineId(qint32& CDeviceId);
    Q_INVOKABLE QString getProviderInfo(qint32& CDeviceId);
    Q_INVOKABLE QString getSwitchInfo(qint32& CDeviceId);
    Q_INVOKABLE qint32 getCallFeatures(qint32& CDeviceId);
    Q_INVOKABLE qint32 getCallStates(qint32& CDeviceId);
    Q_INVOKABLE qint32 getCallinfoStates(qint32& CDeviceId);
    Q_INVOKABLE qint32 getParkModes(qint32& CDeviceId);
    Q_INVOKABLE qint32 getDialtoneModes(qint32& CDeviceId);
    Q_INVOKABLE qint32 getBusyModes(qint32& CDeviceId);
    Q_INVOKABLE qint32 getDisconnectModes(qint32& CDeviceId);
    Q_INVOKABLE qint32 getCallCompletionModes(qint32& CDeviceId);
    Q_INVOKABLE QString getAddress(qint32& CDeviceId, qint32& CAddressId);
    Q_INVOKABLE qint32 getTapiVersion(qint32& CDeviceId);
    Q_INVOKABLE bool hasPhoneDevice(qint32& CDeviceId);
    Q_INVOKABLE qint32 getCommHandle(qint32& CDeviceId);
    Q_INVOKABLE qint32 getCommHandle(qint32& CDeviceId, qint32& CCallHandle);
    Q_INVOKABLE qint32 getWavePlayDeviceId(qint32& CDeviceId);
    Q_INVOKABLE qint32 getWaveRecDeviceId(qint32& CDeviceId);
    Q_INVOKABLE void TapiLineConfigDialog(qint32& CDeviceId);
    Q_INVOKABLE void TapiLineTranslateDialog(qint32& CDeviceId);
    Q_INVOKABLE QString TapiLineTranslateAddress(QString& INumber, qint32& CDeviceId);
    Q_INVOKABLE void TapiDevSpecificFeature(qint32& CDeviceId, qint32& CFeature, qint32& CParam);
    // The selector devSpecFunc comes first and the device id second, the reverse of most members
    // here, where the device id leads; all eight parameters are qint32 references.
    Q_INVOKABLE qint32 DeviceSpecificSection(qint32& devSpecFunc, qint32& CDeviceId, qint32& CHLineApp,
                                             qint32& CExtensionVer, qint32& CStructPointer, qint32& CTapiVer,
                                             qint32& CParam1, qint32& CParam2);

    // The timer that ends the mute window after a line open.
    QTimer* tmrDoWork() const { return m_tmrDoWork; }
    // Public but declared neither as a slot nor Q_INVOKABLE, so it can be connected to the timer
    // only with the function-pointer form of QObject::connect, because the string-based
    // SIGNAL/SLOT form needs a meta-method.
    void tmrDoWork_Timer();

    // The event bridge: raises the event with the data stored for the device (the open-line count for
    // OnNumLinesOpen).
    void raiseEvent(TelwickEvent event, qint32 device);

signals:
    // A property changed; the container learns it under the persisted key.
    void PropertyChanged(const QString& key);

    // Under a queued connection Qt copies each argument before delivery, so a handler's assignment
    // to a reference parameter reaches the control's stored value only with a direct connection,
    // as the class comment describes.
    void PHONEOnPhoneDisplay(qint32& PDeviceId, QString& PDisplaytext, qint32& PRows, qint32& PCols);
    void PHONEOnPhoneLamp(qint32& PDeviceId, qint32& PLampId, qint32& PLampMode);
    void PHONEOnPhoneHook(qint32& PDeviceId, qint32& PHook, qint32& PMode);
    void PHONEOnPhoneRing(qint32& PDeviceId, qint32& PRingMode);
    void PHONEOnPhoneButton(qint32& PDeviceId, qint32& PPhoneButtonId, qint32& PPhoneButtonMode,
                            qint32& PPhoneButtonState);
    // The phone-side message carries no call handle, whereas OnTapiMessage has one in second
    // place, so a handler written for one signal cannot simply be reused for the other.
    void PHONEOnTapiMessage(qint32& PDeviceId, QString& PMessage, QString& PfromProc, qint32& PerrNumber);
    void OnLineForward(qint32& CDeviceId, qint32& CAddressId);
    void OnLineRequest(qint32& CDeviceId, qint32& CRequestMode, QString& CDestAddress, QString& CAppName,
                       QString& CCalledParty, QString& CComment);
    void OnLineDevState(qint32& CDeviceId, qint32& CDevState);
    void OnCallCenterMessage(qint32& CDeviceId, qint32& CMessage, qint32& CdwParam1, qint32& CdwParam2,
                             qint32& CdwParam3);
    void OnDeviceSpecificFeature(qint32& CDeviceId, qint32& ChDevice, qint32& CdwParam1, qint32& CdwParam2,
                                 qint32& CdwParam3);
    void OnMediaMonitoring(qint32& CDeviceId, qint32& CCallHandle, qint32& CMediaMode);
    void OnDigitGathering(qint32& CDeviceId, qint32& CCallHandle, qint32& CTermination, QString& CDigits);
    // The handle list is a QList reference, so under a direct connection a handler can inspect it
    // and also reorder or resize it in place.
    void OnConferenceChanged(qint32& CDeviceId, qint32& CConfCallHandle, QList<qint32>& CCallHandleList);
    void OnPhoneButton(qint32& CDeviceId, qint32& CPhoneButtonId, qint32& CPhoneButtonMode, qint32& CPhoneButtonState);
    void OnCallInfoDevSpecific(qint32& CDeviceId, qint32& ChCall);
    void OnLineDevSpecific(qint32& CDeviceId, qint32& ChLine);
    void OnLineAddrSpecific(qint32& CDeviceId, qint32& CAddressId, qint32& ChLine);
    void OnDeviceSpecific(qint32& CDeviceId, qint32& ChDevice, qint32& CdwParam1, qint32& CdwParam2, qint32& CdwParam3);
    void OnLineOpen(qint32& CDeviceId, qint32& CHLineApp, qint32& ChLine, qint32& CExtVersion);
    void OnCallPrivilege(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallPrivilege);
    void OnNumCalls(qint32& CDeviceId, qint32& CActiveCalls, qint32& COnHoldCalls, qint32& COnHoldPendCalls);
    void OnNumLinesOpen(qint32& CNum);
    void OnCallData(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, QString& CCallData);
    void OnMessageWait(qint32& CDeviceId, qint32& CStatus);
    // With eleven arguments this is the widest signal; a handler connected with function-pointer
    // syntax may declare fewer parameters, taking only a leading prefix such as the device and
    // address ids.
    void OnAgentStatus(qint32& CDeviceId, qint32& CAddressId, qint32& CAgentStates, qint32& CAgentActivityID,
                       QString& CAgentActivity, QString& CAgentGroupList, qint32& CAgentFeatures,
                       qint32& CAgentNumEntries, qint32& CAgentValidStates, qint32& CAgentState,
                       qint32& CAgentValidNextStates);
    void OnPhoneRing(qint32& CDeviceId, qint32& CRingMode);
    void OnDigitMonitoring(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, QString& CDigit,
                           qint32& CTimeStamp);
    void OnPhoneHook(qint32& CDeviceId, qint32& CHook, qint32& CMode);
    void OnPhoneDisplay(qint32& CDeviceId, QString& CDisplaytext, qint32& CRows, qint32& CCols);
    void OnPhoneLamp(qint32& CDeviceId, qint32& CLampId, qint32& CLampMode);
    void OnRinging(qint32& CDeviceId, qint32& CRingMode, qint32& CRingCount);
    void OnDialtone(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, qint32& CDialtoneMode);
    void OnBusy(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, qint32& CBusyMode);
    void OnSpecialinfo(qint32& CDeviceId, qint32& CSpecialinfo);
    void OnConnected(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, qint32& CConnectedMode);
    void OnRedirectionID(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, QString& CNumber, QString& CName,
                         qint32& CPartyId);
    void OnRedirectingID(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, QString& CNumber, QString& CName,
                         qint32& CPartyId);
    void OnCallOrigin(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, qint32& CCallOrigin);
    void OnCallReason(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, qint32& CCallReason);
    void OnChargeInfo(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, QString& CChargeInfo);
    void OnDisconnected(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, qint32& CDisconnectedMode);
    void OnOffering(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, qint32& COfferingMode);
    void OnTapiMessage(qint32& CDeviceId, qint32& CCallHandle, QString& CMessage, QString& CfromProc,
                       qint32& CErrNumber);
    void OnConnectedID(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, QString& CNumber, QString& CName,
                       qint32& CPartyId);
    void OnCalledID(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, QString& CNumber, QString& CName,
                    qint32& CPartyId);
    void OnCallerID(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, QString& CNumber, QString& CName,
                    qint32& CPartyId);
    void OnCallState(qint32& CDeviceId, qint32& CCallHandle, qint32& CCallId, qint32& CCallState);

private:
    // Every member from here on is private and is neither a slot nor Q_INVOKABLE, so none of it
    // appears in the meta-object; a late-bound host sees only the properties, the invokable
    // members and the signals.
    modTelwick::CallParameterProperties callParameters();
    void initProperties();
    void bindLabels(bool all);
    void bindUnsetLabels();
    // Unlike the public members, this takes its operation name, the IP transport switch and the
    // init flags as plain values, so C++ callers may pass literals to it.
    void startTapi(const QString& operationName, bool withIpTransport, qint32 initFlags);
    void deregisterRequestRecipient();
    // Both helpers take the field to assign by reference together with a key string, the same kind
    // of key that PropertyChanged hands to the container.
    void setLong(qint32& member, qint32 value, const char* key);
    void setText(QString& member, const QString& value, const char* key);

    qint32 m_mediaMode = 0;
    qint32 m_bearerMode = 0;
    qint32 m_addressMode = 0;
    // Every integer property field starts at 0 except this one, which starts at 6.
    qint32 m_callPrivilege = 6;
    qint32 m_addressId = 0;
    // The three text properties have no initialiser and so begin as empty QStrings.
    QString m_logFileName;
    QString m_telVersion;
    qint32 m_debugLevel = 0;
    QString m_debugFileName;
    qint32 m_ignoreEvents = 0;
    qint32 m_deviceCount = 0;
    qint32 m_phoneDeviceCount = 0;
    bool m_eventLog = false; // persisted, read by nothing
    quint32 m_backColor = 0x8000000F;
    // Starts as nullptr, and tmrDoWork() returns whatever is stored here, so callers of the getter
    // receive nullptr until the pointer is assigned.
    QTimer* m_tmrDoWork = nullptr;
};
