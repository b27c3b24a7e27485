#pragma once

#include "monitor/calls/CallRecordHost.h"
#include "monitor/devices/TapiDeviceNames.h"

class MainForm;

// The main window as the host of the call records: its history check box, the names of its TAPI
// control's lines and of its connection plug-ins.
class MainFormCallHost : public CallRecordHost
{
public:
    explicit MainFormCallHost(MainForm& form);

    bool addToCallHistTicked() override;
    // The control's line names once the hosted control offers them; until then no line is known.
    TapiDeviceNames& Telwick1() override;
    QString connectionPluginName(int position) override;
    // The call history window, when it is open and visible, shows the calls stored since.
    void refreshVisibleCallHistory() override;

private:
    class NoDevices : public TapiDeviceNames
    {
    public:
        QString getDeviceName(qint32) override { return QString(); }
        qint32 getDeviceIdFromName(const QString&) override { return -1; }
    };

    MainForm& m_form;
    NoDevices m_noDevices;
};
