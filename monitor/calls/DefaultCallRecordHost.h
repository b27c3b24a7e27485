#pragma once

#include "monitor/calls/CallRecordHost.h"
#include "monitor/devices/TapiDeviceNames.h"

// Stands in for the main window while there is none: reads Options\AddToCallHist (default 1), knows no
// line device and no connection plug-in, and has no history window to refresh.
class DefaultCallRecordHost : public CallRecordHost, private TapiDeviceNames
{
public:
    bool addToCallHistTicked() override;
    TapiDeviceNames& Telwick1() override { return *this; }
    QString connectionPluginName(int) override { return QString(); }
    void refreshVisibleCallHistory() override {}

private:
    QString getDeviceName(qint32) override { return QString(); }
    qint32 getDeviceIdFromName(const QString&) override { return -1; }
};
