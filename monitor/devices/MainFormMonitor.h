#pragma once

#include "monitor/devices/colDevices.h"
#include "monitor/links/MonitorLink.h"
#include "pluginhost/CallServerSite.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class CallServer;
class MainForm;
class frmDevice;

// The monitored devices, the start and stop of monitoring and the call server of the main window. The
// window's load creates the device list, lists the TAPI lines and creates the client list; the Start/Stop
// button, the load, the exit, a lost plug-in link and the reconnect timer all start and stop through
// btnStartStop_Click.
class MainFormMonitor : public MonitorLink
{
public:
    // What the call server reaches of the call roads; until they are wired, no call is rejected and StartCall is
    // called on the window by name.
    struct CallHooks
    {
        std::function<RejectOutcome(std::optional<qint32>)> rejectCall;
        std::function<void(const QString&)> startCall;
    };

    // The open parameters of a monitored line.
    static constexpr qint32 kLineOpenFlags = 27;
    static constexpr qint32 kEventLogMask = 0x40A09087;

    MainFormMonitor();
    ~MainFormMonitor() override;

    void setCallHooks(CallHooks hooks) { m_hooks = std::move(hooks); }
    // Edits a device's options; the device dialog unless a test replaces it.
    std::function<bool(const std::shared_ptr<CDevice>&)> editDevice;

    void createDevices(MainForm& form) override;
    void FillTapiDevices(MainForm& form) override;
    void btnStartStop_Click(MainForm& form) override;
    bool Active() const override { return m_active; }
    bool linesOpen() const override { return m_active && (m_linesOpen || !m_openedLines.isEmpty()); }
    // A connection plug-in's link came up: the monitor counts as running without opening any line.
    void setActive(bool running) { m_active = running; }
    void saveDevices() override;
    void closeDeviceLines() override;
    void createClientList() override;
    void cbClxServer_Click(MainForm& form) override;
    void closeServerSockets(MainForm& form) override;
    void releaseDevices() override;
    void releaseClientList() override;
    colDevices* devices() override { return &m_devices; }
    CallServer* callServer() override { return m_server.get(); }

    void lstTapiDevices_ItemCheck(MainForm& form, int Item);
    void btnEditDevice_Click(MainForm& form);
    // Closes every listed line and opens the ticked ones.
    void StartListen(MainForm& form);

private:
    class ServerSite;

    void startSequence(MainForm& form);
    void stopSequence(MainForm& form);
    void commonEnd(MainForm& form);
    // Undoes what a start opened when the start fails, so that the window's state is the truth.
    void rollBackStart(MainForm& form);
    bool anyTicked(const MainForm& form) const;
    void log(MainForm& form, const QString& text);

    colDevices m_devices;
    QPointer<MainForm> m_form;
    std::unique_ptr<ServerSite> m_site;
    std::unique_ptr<CallServer> m_server;
    QPointer<frmDevice> m_dialog;
    CallHooks m_hooks;
    bool m_active = false;
    bool m_wired = false;
    // The last start opened lines of this machine: they bring calls while links are away.
    bool m_linesOpen = false;
    // What the running start has opened, for its roll-back.
    QList<qint32> m_openedLines;
    QStringList m_connectedPlugins;
    // The links the running start could not connect while this machine's lines were open: away from the start on.
    QStringList m_linksAwayAtStart;
    // What a failed start says before its error, where the error alone does not tell what to do.
    QString m_startFailureContext;
};
