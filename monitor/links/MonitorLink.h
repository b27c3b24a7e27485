#pragma once

class CallServer;
class MainForm;
class colDevices;

// What the main window's load, save and unload need of the monitored devices, the monitor's start and
// stop and the call server.
class MonitorLink
{
public:
    virtual ~MonitorLink() = default;
    // Creates the (empty) device list; the load calls it before TAPI starts.
    virtual void createDevices(MainForm& form) = 0;
    // Lists the TAPI devices into the device list and the outgoing-device list.
    virtual void FillTapiDevices(MainForm& form) = 0;
    // The one road that starts or stops monitoring.
    virtual void btnStartStop_Click(MainForm& form) = 0;
    // Monitoring runs.
    virtual bool Active() const = 0;
    // Monitoring runs with a line of this machine open.
    virtual bool linesOpen() const = 0;
    // Every device stores its options (the save ignores errors here).
    virtual void saveDevices() = 0;
    // Closes the line of every device that is a present TAPI line; the first error ends the loop.
    virtual void closeDeviceLines() = 0;
    // Creates the (empty) list of connected clients.
    virtual void createClientList() = 0;
    // Enables the server controls according to cbClxServer.
    virtual void cbClxServer_Click(MainForm& form) = 0;
    // Exit: logs "Disconnected: %s" for every client and closes its socket, then the listener.
    virtual void closeServerSockets(MainForm& form) = 0;
    // Releases the device list and the client list.
    virtual void releaseDevices() = 0;
    virtual void releaseClientList() = 0;
    // The device list and the call server, for the call roads; null until they exist.
    virtual colDevices* devices() = 0;
    virtual CallServer* callServer() = 0;
};
