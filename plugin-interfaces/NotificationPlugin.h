#pragma once

#include <QObject>
#include <QString>
#include <QtPlugin>

// The interface of a notification plug-in: told of incoming and answered calls, it may add actions to
// the popup. Members keep the order of the shared contract; the three that no caller uses hold their
// places with empty defaults.
class NotificationPlugin
{
public:
    virtual ~NotificationPlugin() = default;

    // Called once after creation with the caller's main window, which the plug-in reaches by name.
    virtual bool Init(QObject* HostForm) = 0;
    virtual bool HasSettings() const = 0;
    virtual void ShowAbout() = 0;
    virtual void Reserved4() {}
    // ActionLinks: the plug-in's popup actions for the call, several joined by "|".
    virtual bool OnIncomingCall(qint32 CallID, QString& ActionLinks) = 0;
    virtual bool OnCallAnswered(qint32 CallID) = 0;
    virtual void Reserved7() {}
    virtual void Reserved8() {}
    virtual void ShowSettings() = 0;
    // Asked with "DataConnection" and "EditContacts"; True locks that feature of the host.
    virtual bool DisablesFeature(const QString& FeatureName) = 0;
    // The user clicked one of the plug-in's actions; the plug-in may change the text shown.
    virtual void ExecuteAction(QString& ActionText) = 0;
};

#define CALINDO_IID_NOTIFICATIONPLUGIN "{1FAE08CD-C12C-44BA-8E84-52B9F031491C}"
Q_DECLARE_INTERFACE(NotificationPlugin, CALINDO_IID_NOTIFICATIONPLUGIN)
