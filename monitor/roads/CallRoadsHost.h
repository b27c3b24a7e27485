#pragma once

#include "lookup/LookupAnswer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class CallForwarding;
class CCall;
class ColNotificationPlugins;
class colCalls;
class colConnectionPlugins;

// The options of a call's device as the roads use them (a line device of the device list, or the
// options stored under a connection plug-in's ProgID).
struct DeviceOptions
{
    QString DeviceName;
    QString CutIncoming;
    QString PrependIncoming;
    QString CutCalled;
    QString PrependCalled;
    QString CutOutgoing;
    QString PrependOutgoing;
    QString SoundFile;
    bool GetCallerIDInOnCallerID = false;
    qint16 iCallerIDMinLength = 0;
    bool bCheckMinLength = false;
};

// What the call roads need of the main window: its controls, the TAPI control, the devices, the plug-in
// holders, the call server, the contact lookup, the automation events and the tray icon. The main window
// implements it; tests give a fake.
class CallRoadsHost
{
public:
    virtual ~CallRoadsHost() = default;

    // The main window's LogStr.
    virtual void LogStr(const QString& text) = 0;
    // The translation of a text, each "%s" filled in order.
    virtual QString getTranslation(const QString& text, const QStringList& params = {}) = 0;
    // Writes the main window's settings back (nothing before the load has finished).
    virtual void SaveSettings() = 0;

    // The queue of calls in progress.
    virtual colCalls& calls() = 0;
    // colDevices.Item: throws for a device the list does not hold.
    virtual std::shared_ptr<DeviceOptions> deviceItem(qint32 deviceId) = 0;
    // A new device record of that name with its stored options (Options\Devices\<name>).
    virtual DeviceOptions loadDevice(const QString& deviceName) = 0;
    // The loaded plug-in holders; null while none are loaded.
    virtual colConnectionPlugins* connectionPlugins() = 0;
    virtual ColNotificationPlugins* notificationPlugins() = 0;
    // Row `row` (from 0) of lstNotificationPlugins / lstConnectionPlugins is ticked.
    virtual bool notificationPluginTicked(int row) = 0;
    virtual bool connectionPluginTicked(int row) = 0;
    // GetConnectionPluginIndex: 1000 + the position of the holder with exactly this ProgID, else -1.
    virtual qint32 GetConnectionPluginIndex(const QString& ComKey) = 0;

    // Controls of the main window.
    virtual QString acceptedNumbers() = 0;          // txtAcceptedNumber
    virtual bool serverEnabled() = 0;               // cbClxServer is 1
    virtual bool popupEnabled() = 0;                // cbPopup is 1
    virtual bool hideNotificationOnEndOfCall() = 0; // cbHideNotificationOnEndOfCall is 1
    virtual int contactSource() = 0;                // cmbDataConnection's index: 2 is Outlook
    // The item data of cmbOutgoingDevice's selected entry; none when nothing is selected.
    virtual std::optional<qint32> outgoingDeviceId() = 0;
    // The subscriber number's name, else `sDefault`.
    virtual QString getNameForMSN(const QString& number, const QString& sDefault) = 0;

    // The TAPI control Telwick1.
    virtual QString getCallRelevantInfos(qint32 deviceId, qint32 callHandle, qint32 item) = 0;
    virtual QString getStrFromValue(qint32 type, qint32 value) = 0;
    virtual qint32 getActiveCallFeatures(qint32 deviceId, qint32 callHandle) = 0;
    virtual QString getDeviceName(qint32 deviceId) = 0;
    virtual void TapiLineAnswer(qint32 deviceId, qint32 callHandle) = 0;
    virtual void TapiLineDrop(qint32 deviceId, qint32 callHandle) = 0;
    // Sets TAPI_LINEMEDIAMODE, TAPI_LINEBEARERMODE and TAPI_LINEADDRESSMODE, then TapiLineDial.
    virtual void TapiLineDial(qint32 deviceId, const QString& number, qint32 addressId, qint32 mediaMode,
                              qint32 bearerMode, qint32 addressMode) = 0;
    // Runs the step from the event loop after the pause, unless the main window has gone by then (the reject of a
    // TAPI call pauses between answer and drop, and the road goes on meanwhile).
    virtual void later(int milliseconds, std::function<void()> step) = 0;

    // The call server's forwarding; null while there is no call server.
    virtual CallForwarding* forwarding() = 0;
    // Plays the sound file under the alias.
    virtual void PlaySoundFile(const QString& file, const QString& alias) = 0;

    // The monitor's running flag and its display.
    virtual bool Active() = 0;
    // A plug-in's link is up: it is no longer away, and the monitor counts as running.
    virtual void linkUp(const QString& comKey) = 0;
    // A plug-in's link is down while monitoring runs: the other lines and links stay monitored, the link counts
    // as away and its reconnection may be armed.
    virtual void linkLost(const QString& comKey) = 0;

    // Contact lookup: the chosen contact source, then reverse lookup. The road goes on when done is called:
    // within this call, or later from the event loop while a reverse-lookup plug-in asks its directory.
    virtual void LookupNumberLater(const QString& number, std::function<void(const LookupAnswer&)> done) = 0;
    // The call's Outlook journal entry when so configured.
    virtual void AddJournalEntry(qint32 dbCallId, CCall& call) = 0;
    // A new, unsaved contact of Outlook's contacts folder (lastName, HomeTelephoneNumber, EntryID,
    // Display, Save); null while Outlook cannot be reached.
    virtual QObject* newOutlookContact() = 0;
    // The automation events, each raised by its own asynchronous-event window after the handler returns.
    virtual void RaiseIncomingCall(qint32 dbCallId) = 0;
    virtual void RaiseOutgoingCall(qint32 dbCallId) = 0;
    virtual void RaiseCallAnswered(qint32 dbCallId) = 0;
    virtual void RaiseCallDisconnected(qint32 dbCallId) = 0;
    // The tray icon's tip.
    virtual void setTrayToolTip(const QString& text) = 0;
};
