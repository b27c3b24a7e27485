#pragma once

#include <QString>

class QWidget;

// The windows that the main window's menus open and that come with the call windows, the call simulator,
// the device options and the contact sources.
class MenuWindowsLink
{
public:
    virtual ~MenuWindowsLink() = default;
    // The call history window, "Latest calls".
    virtual void ShowCallHistory() = 0;
    // The dial window; an empty number offers the last one dialled.
    virtual void StartCall(const QString& number) = 0;
    // The simulate-call dialog.
    virtual void ShowSimulateCall() = 0;
    // A fresh, unshown instance of the named window for the text export ("frmSimulateCall",
    // "frmNotification", "frmDevice", "frmCallHistory", "frmMSN", "frmCallDetails", "frmStartCall"), without
    // an owner; the export deletes it. Null for any other name.
    virtual QWidget* createWindowForExport(const QString& name) = 0;
};
