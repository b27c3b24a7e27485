#pragma once

class MainForm;

// The main window's subscription to standby/wake-up and new-taskbar notices.
class StandbyLink
{
public:
    virtual ~StandbyLink() = default;
    virtual void subscribe(MainForm& form) = 0;
    virtual void unsubscribe() = 0;
    // Monitoring started or stopped.
    virtual void monitoringChanged(bool active) = 0;
};
