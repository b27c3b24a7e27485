#pragma once

#include <QString>

class MainForm;

// The members of the TAPI control Telwick1 that the main window's load and unload call. These calls do
// nothing; MainFormTelwick makes them on the window's control.
class TelwickLink
{
public:
    virtual ~TelwickLink() = default;
    // The window hands over its control once it has created it.
    virtual void attach(MainForm& form) { (void)form; }
    // The file the control's event log shares with the main window's log lines.
    virtual void setLogFileName(const QString& file) { m_logFileName = file; }
    QString LogFileName() const { return m_logFileName; }
    virtual void TapiLineInitEx(int initFlags, int cParam1)
    {
        (void)initFlags;
        (void)cParam1;
    }
    virtual void TapiLineClose(int deviceId) { (void)deviceId; }
    virtual void shutdownControl() {}

private:
    QString m_logFileName;
};
