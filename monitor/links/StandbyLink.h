#pragma once

class MainForm;

// The main window's subscription to standby/wake-up and new-taskbar notices. Without the standby handling
// (tests that do without it) nothing is subscribed.
class StandbyLink
{
public:
    virtual ~StandbyLink() = default;
    virtual void subscribe(MainForm& form) { (void)form; }
    virtual void unsubscribe() {}
    // Monitoring started or stopped.
    virtual void monitoringChanged(bool active) { (void)active; }
};
