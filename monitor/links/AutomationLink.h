#pragma once

#include <QString>

class Application;
class MainForm;

// The automation object ClxApplication as the main window uses it.
class AutomationLink
{
public:
    virtual ~AutomationLink() = default;
    // Helper.GetApplication, then SetMainForm with the window.
    virtual void SetMainForm(MainForm& form) = 0;
    virtual void FireLog(const QString& line) = 0;
    virtual void FireExit() = 0;
    // The object that raises the events; null without the API.
    virtual Application* application() = 0;
};
