#pragma once

#include <QString>

class Application;
class MainForm;

// The automation object ClxApplication as the main window uses it. Without the automation API (tests that
// do without it) the window is bound to nothing and no event reaches anyone.
class AutomationLink
{
public:
    virtual ~AutomationLink() = default;
    // Helper.GetApplication, then SetMainForm with the window.
    virtual void SetMainForm(MainForm& form) { (void)form; }
    virtual void FireLog(const QString& line) { (void)line; }
    virtual void FireExit() {}
    // The object that raises the events; null without the API.
    virtual Application* application() { return nullptr; }
};
