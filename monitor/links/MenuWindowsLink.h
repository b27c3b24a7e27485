#pragma once

#include <QString>

class QWidget;

// The windows that the main window's menus open and that come with the call windows, the call simulator,
// the device options and the contact sources. Until those exist the entries open nothing and their
// windows are left out of the text export.
class MenuWindowsLink
{
public:
    virtual ~MenuWindowsLink() = default;
    // The call history window, "Latest calls".
    virtual void ShowCallHistory() {}
    // The dial window; an empty number offers the last one dialled.
    virtual void StartCall(const QString& number) { (void)number; }
    // The simulate-call dialog.
    virtual void ShowSimulateCall() {}
    // A fresh, unshown instance of the named window for the text export ("frmSimulateCall",
    // "frmNotification", "frmDevice", "frmDataConnection", "frmOutlookSettings", "frmCallHistory"); the
    // export deletes it. Null leaves that window out.
    virtual QWidget* createWindowForExport(const QString& name)
    {
        (void)name;
        return nullptr;
    }
};
