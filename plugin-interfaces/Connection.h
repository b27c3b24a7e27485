#pragma once

#include <QString>
#include <QVariant>
#include <QtPlugin>

class ConnectionEvents;
class OutgoingDeviceList;

// The interface of a connection plug-in: calls come from somewhere other than a local line and are
// reported through the host's ConnectionEvents object. Members keep the order of the shared contract.
class Connection
{
public:
    virtual ~Connection() = default;

    // Called once after creation; the plug-in keeps the object. True: the plug-in is taken into the list.
    virtual bool Init(ConnectionEvents* EventObject) = 0;
    virtual bool IsConnected() const = 0;
    virtual bool HasSettings() const = 0;
    // Whether the call reported last can be rejected.
    virtual bool CanReject() const = 0;
    // The devices on which the plug-in can start calls, owned by the plug-in; nullptr for none.
    virtual OutgoingDeviceList* OutgoingCallDevices() = 0;
    virtual bool Connect() = 0;
    virtual bool Disconnect() = 0;
    virtual void ShowSettings() = 0;
    virtual void ShowHelp() = 0;
    virtual void ShowAbout() = 0;
    virtual bool RejectCall(qint32& CallID) = 0;
    virtual bool DropCall(qint32& CallID) = 0;
    // DeviceID is the plug-in's 1-based position in the host's list; CallID carries the number to dial.
    virtual bool StartCall(qint32& DeviceID, QString& CallID) = 0;
    // The caller's extra text of the call reported last.
    virtual QString CallerExtra() const = 0;
    virtual QVariant vntUniversal(QString& sKey, const QVariant& Params) = 0;
};

#define CALINDO_IID_CONNECTION "{F889854D-9FDE-4FE5-9E39-4955140157EE}"
Q_DECLARE_INTERFACE(Connection, CALINDO_IID_CONNECTION)
