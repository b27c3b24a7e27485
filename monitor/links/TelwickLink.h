#pragma once

#include <QString>

class MainForm;

// The members of the TAPI control Telwick1 that the main window's load and unload call; MainFormTelwick makes
// them on the window's control.
class TelwickLink
{
public:
    virtual ~TelwickLink() = default;
    // The window hands over its control once it has created it.
    virtual void attach(MainForm& form) = 0;
    // The file the control's event log shares with the main window's log lines.
    virtual void setLogFileName(const QString& file) = 0;
    virtual QString LogFileName() const = 0;
    virtual void TapiLineInitEx(int initFlags, int cParam1) = 0;
    virtual void TapiLineClose(int deviceId) = 0;
    virtual void shutdownControl() = 0;
};
