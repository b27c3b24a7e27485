#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// The host's one connection event object: connection plug-ins report calls through its Raise members,
// and the host receives the matching events. It also carries the host's main window, which plug-ins
// call by name.
class ConnectionEvents : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* HostForm READ HostForm WRITE setHostForm)
public:
    static constexpr const char* kClsid = "{DD4143FC-1535-4F42-B349-CB926B85B6DC}";
    static constexpr const char* kIid = "{116C0359-892F-497F-9352-CC170675528B}";

    explicit ConnectionEvents(QObject* parent = nullptr);

    QObject* HostForm() const;
    // Set by the host before it creates any connection plug-in.
    void setHostForm(QObject* form);

    Q_INVOKABLE void RaiseIncomingCall(const QString& strPluginComKey, qint32 CallID, const QString& strCallerID,
                                       const QString& strCallerName, const QString& strCallerExtra,
                                       const QString& strCallerImageFile, const QString& strCalledID,
                                       const QString& strCalledName);
    Q_INVOKABLE void RaiseOutgoingCall(const QString& strPluginComKey, qint32 CallID, const QString& strCallerID,
                                       const QString& strCallerName, const QString& strCallerExtra,
                                       const QString& strCalledID, const QString& strCalledName,
                                       const QString& strCalledExtra, const QString& strCalledImageFile);
    Q_INVOKABLE void RaiseCallDisconnected(const QString& strPluginComKey, qint32 CallID);
    Q_INVOKABLE void RaiseCallAnswered(const QString& strPluginComKey, qint32 CallID);
    Q_INVOKABLE void RaiseDisconnected(const QString& strPluginComKey);
    Q_INVOKABLE void RaiseConnected(const QString& strPluginComKey);
    // The link's attempt is over, but its server is still answering: the rest comes in the background, and the link
    // then reports itself up (or lost). Until then it connects.
    Q_INVOKABLE void RaiseConnecting(const QString& strPluginComKey);

signals:
    void evtCallAnswered(const QString& strPluginComKey, qint32 CallID);
    void evtCallDisconnected(const QString& strPluginComKey, qint32 CallID);
    void evtConnected(const QString& strPluginComKey);
    void evtConnecting(const QString& strPluginComKey);
    void evtDisconnected(const QString& strPluginComKey);
    void evtIncomingCall(const QString& strPluginComKey, qint32 CallID, const QString& strCallerID,
                         const QString& strCallerName, const QString& strCallerExtra, const QString& strCallerImageFile,
                         const QString& strCalledID, const QString& strCalledName);
    void evtOutgoingCall(const QString& strPluginComKey, qint32 CallID, const QString& strCallerID,
                         const QString& strCallerName, const QString& strCallerExtra, const QString& strCalledID,
                         const QString& strCalledName, const QString& strCalledExtra,
                         const QString& strCalledImageFile);

private:
    QPointer<QObject> m_hostForm;
};
