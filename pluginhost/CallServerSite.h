#pragma once

#include "pluginhost/RejectOutcome.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class CConnection;
class colConnectionPlugins;

// What the call server needs of the main window, the calls database and the TAPI control. The window
// implements it; tests give a fake.
class CallServerSite
{
public:
    virtual ~CallServerSite() = default;

    // The main window's log (LogStr).
    virtual void LogStr(const QString& text) = 0;
    // The translation of a text, each "%s" filled in order from `params`.
    virtual QString getTranslation(const QString& text, const QStringList& params = {}) = 0;

    // cbClxServer is ticked.
    virtual bool serverEnabled() = 0;
    // The text of txtPassword (the server reads the box, not the stored value).
    virtual QString serverPassword() = 0;
    // Whether the subscriber-number list lets the client see calls to the number.
    virtual bool ClientGetsNotification(const QString& sCalledId, const CConnection& oCon) = 0;
    // Where a read of the calls stopped: the CallDate (as the row gave it) and CallID of the last row read.
    struct CallsPosition
    {
        QVariant callDate;
        qint64 callId = 0;
    };
    // At most `limit` rows of table Calls since the moment and after the position, keyed by column name, in the
    // order of CallDate and CallID. Throws on a database error.
    virtual QList<QVariantMap> callsSince(const QDateTime& since, const std::optional<CallsPosition>& after,
                                          int limit) = 0;

    // A client's Reject: the call it names by the identifier it was sent (the call in progress when it names none)
    // is rejected by the same routine as the popup's Reject, so that it is stored not answered and no client hears
    // "answered", and only while it rings: a call answered meanwhile goes on.
    virtual RejectOutcome rejectCall(std::optional<qint32> callId) = 0;
    // The loaded connection plug-ins; nullptr when there are none.
    virtual colConnectionPlugins* connectionPlugins() = 0;
    // Starts an outgoing call on the server's own outgoing device.
    virtual void StartCall(const QString& NumberToDial) = 0;

    // Members of the TAPI control Telwick1.
    virtual qint32 DeviceCount() = 0;
    virtual qint32 getAdvancedFeatures(qint32 deviceId, qint32 addressId, qint32 feature) = 0;
    virtual QString getDeviceName(qint32 deviceId) = 0;

    // Sends the tray icon's tip to the notification area again.
    virtual void refreshTrayTip() = 0;
};
