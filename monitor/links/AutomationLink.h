#pragma once

#include <QString>

class MainForm;

// The automation object ClxApplication as the main window uses it. The automation API comes later;
// until then the window is bound to nothing and no event reaches anyone.
class AutomationLink
{
public:
    virtual ~AutomationLink() = default;
    // Helper.GetApplication, then SetMainForm with the window.
    virtual void SetMainForm(MainForm& form) { (void)form; }
    virtual void FireLog(const QString& line) { (void)line; }
    virtual void FireExit() {}
};
