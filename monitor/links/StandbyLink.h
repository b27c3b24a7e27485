#pragma once

class MainForm;

// The main window's subscription to standby/wake-up and new-taskbar notices. The standby handling comes
// later; until then nothing is subscribed.
class StandbyLink
{
public:
    virtual ~StandbyLink() = default;
    virtual void subscribe(MainForm& form) { (void)form; }
    virtual void unsubscribe() {}
};
