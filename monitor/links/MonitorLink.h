#pragma once

class CallServer;
class MainForm;
class colDevices;

// What the main window's load, save and unload need of the monitored devices, the monitor's start and
// stop and the call server. These come with the device list, the start/stop handler and the call
// server; until then nothing is listed, nothing runs and there are no clients.
class MonitorLink
{
public:
    virtual ~MonitorLink() = default;
    // Creates the (empty) device list; the load calls it before TAPI starts.
    virtual void createDevices(MainForm& form) { (void)form; }
    // Lists the TAPI devices into the device list and the outgoing-device list.
    virtual void FillTapiDevices(MainForm& form) { (void)form; }
    // The one road that starts or stops monitoring.
    virtual void btnStartStop_Click(MainForm& form) { (void)form; }
    // Monitoring runs.
    virtual bool Active() const { return false; }
    // Every device stores its options (the save ignores errors here).
    virtual void saveDevices() {}
    // Closes the line of every device that is a present TAPI line; the first error ends the loop.
    virtual void closeDeviceLines() {}
    // Creates the (empty) list of connected clients.
    virtual void createClientList() {}
    // Enables the server controls according to cbClxServer.
    virtual void cbClxServer_Click(MainForm& form) { (void)form; }
    // Exit: logs "Disconnected: %s" for every client and closes its socket, then the listener.
    virtual void closeServerSockets(MainForm& form) { (void)form; }
    // Releases the device list and the client list.
    virtual void releaseDevices() {}
    virtual void releaseClientList() {}
    // The device list and the call server, for the call roads; null until they exist.
    virtual colDevices* devices() { return nullptr; }
    virtual CallServer* callServer() { return nullptr; }
};
