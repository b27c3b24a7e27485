/*
 * Relays calls from connection plug-ins to the host. Each Raise member emits its matching evt
 * signal with the same arguments in the same order, so host slots connected to those signals
 * receive exactly what the plug-in passed. The host form is held through a QPointer, so HostForm
 * gives nullptr once the form is destroyed, and this object never owns the form.
 */
#include "plugin-interfaces/ConnectionEvents.h"

ConnectionEvents::ConnectionEvents(QObject* parent) : QObject(parent) {}

QObject* ConnectionEvents::HostForm() const
{
    // QPointer::data is null once the form object has been destroyed.
    return m_hostForm.data();
}

void ConnectionEvents::setHostForm(QObject* form)
{
    // Only watched, not owned.
    m_hostForm = form;
}

void ConnectionEvents::RaiseIncomingCall(const QString& strPluginComKey, qint32 CallID, const QString& strCallerID,
                                         const QString& strCallerName, const QString& strCallerExtra,
                                         const QString& strCallerImageFile, const QString& strCalledID,
                                         const QString& strCalledName)
{
    // The caller's image file comes before the called ID here, while the outgoing event puts the
    // called image file last; slots must follow each signal's own order.
    emit evtIncomingCall(strPluginComKey, CallID, strCallerID, strCallerName, strCallerExtra, strCallerImageFile,
                         strCalledID, strCalledName);
}

void ConnectionEvents::RaiseOutgoingCall(const QString& strPluginComKey, qint32 CallID, const QString& strCallerID,
                                         const QString& strCallerName, const QString& strCallerExtra,
                                         const QString& strCalledID, const QString& strCalledName,
                                         const QString& strCalledExtra, const QString& strCalledImageFile)
{
    // Unlike the incoming event, this one carries the called party's extra text and image file,
    // not the caller's image.
    emit evtOutgoingCall(strPluginComKey, CallID, strCallerID, strCallerName, strCallerExtra, strCalledID,
                         strCalledName, strCalledExtra, strCalledImageFile);
}

void ConnectionEvents::RaiseCallDisconnected(const QString& strPluginComKey, qint32 CallID)
{
    emit evtCallDisconnected(strPluginComKey, CallID);
}

void ConnectionEvents::RaiseCallAnswered(const QString& strPluginComKey, qint32 CallID)
{
    emit evtCallAnswered(strPluginComKey, CallID);
}

void ConnectionEvents::RaiseDisconnected(const QString& strPluginComKey)
{
    emit evtDisconnected(strPluginComKey);
}

void ConnectionEvents::RaiseConnected(const QString& strPluginComKey)
{
    emit evtConnected(strPluginComKey);
}

void ConnectionEvents::RaiseConnecting(const QString& strPluginComKey)
{
    emit evtConnecting(strPluginComKey);
}
