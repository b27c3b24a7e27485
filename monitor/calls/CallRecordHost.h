#pragma once

#include <QString>

class TapiDeviceNames;

// What the call record needs of the main window. The main window implements it and registers itself
// with setCurrent() while it exists; until then a default stands in (settings only, no devices, no
// plug-ins, no history window).
class CallRecordHost
{
public:
    virtual ~CallRecordHost() = default;

    // The check box cbAddToCallHist is ticked: calls are written to the history.
    virtual bool addToCallHistTicked() = 0;
    // The TAPI control Telwick1.
    virtual TapiDeviceNames& Telwick1() = 0;
    // Name of the connection plug-in at this position of colConnectionPlugins (counted from 1); the
    // empty text when there is none.
    virtual QString connectionPluginName(int position) = 0;
    // Refreshes the call history window (ShowCallHistory) when it is open and visible.
    virtual void refreshVisibleCallHistory() = 0;

    static CallRecordHost& current();
    // Null puts the default back.
    static void setCurrent(CallRecordHost* host);
};
