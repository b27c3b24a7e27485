#pragma once

#include "monitor/automation/AutomationHost.h"
#include "monitor/links/AutomationLink.h"

#include <QDBusConnection>
#include <QHash>
#include <QPointer>
#include <memory>

class Application;
class AutomationBus;
class MainForm;

// The automation API of the running program: the window's automation object, exported on a bus connection
// (the session bus), with the window answering what the object asks of it. Without a bus, or with the
// name taken, the program runs without the API and says so in one log line.
class MainFormAutomation : public AutomationLink, public AutomationHost
{
public:
    explicit MainFormAutomation(QDBusConnection bus);
    ~MainFormAutomation() override;

    // AutomationLink
    void SetMainForm(MainForm& form) override;
    void FireLog(const QString& line) override;
    void FireExit() override;
    Application* application() override;

    // The API is on the bus.
    bool exported() const { return m_exported; }

    // AutomationHost
    void LogStr(QString& text) override;
    bool StartCall(const QString& number) override;
    void incomingCall(const QString& device, const QString& callerId, const QString& callerName,
                      const QString& calledId, const QString& calledName) override;
    void outgoingCall(const QString& device, const QString& callerId, const QString& callerName,
                      const QString& calledId, const QString& calledName) override;
    std::optional<qint32> latestReportedCall() override;
    std::optional<qint32> callInProgress(qint32 id) override;
    void callAnswered(qint32 queueId) override;
    void callDisconnected(qint32 queueId) override;
    QString contactPictureFile(const QString& guid) override;

private:
    MainForm& form() const;
    std::optional<qint32> queued(qint32 queueId) const;
    void removePictures();

    QDBusConnection m_bus;
    QPointer<MainForm> m_form;
    std::unique_ptr<Application> m_app;
    std::unique_ptr<AutomationBus> m_busFront;
    bool m_exported = false;
    // The queue identifier of the latest call a client reported; 0 before the first.
    qint32 m_latestCall = 0;
    // Contact key -> its picture file, written once and removed at exit.
    QHash<QString, QString> m_pictures;
};
