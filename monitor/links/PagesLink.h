#pragma once

#include <QString>

class MainForm;

// The main window's menus, tray icon and subscriber-number list as the window, its load and its unload
// use them.
class PagesLink
{
public:
    virtual ~PagesLink() = default;
    // Connects the window's menus, buttons and links to their commands; called once the controls exist.
    virtual void attach(MainForm& form) = 0;
    virtual void ShowHideTrayIcon(MainForm& form, bool show) = 0;
    virtual void FillMSNGrid(MainForm& form) = 0;
    // Whether the desktop has a notification area to show the tray icon in; without one a hidden main
    // window could not be shown again.
    virtual bool trayHostAvailable() const = 0;
    // The tray icon's tip; nothing while no icon is shown.
    virtual void setTrayToolTip(const QString& text) = 0;
    // Hands the tip the icon has to the notification area again.
    virtual void refreshTrayTip() = 0;
};
