#pragma once

class MainForm;

// The main window's menus, tray icon and subscriber-number list as the window, its load and its unload
// use them. Without an implementation the menus do nothing, no icon is put up and the list stays empty.
class PagesLink
{
public:
    virtual ~PagesLink() = default;
    // Connects the window's menus, buttons and links to their commands; called once the controls exist.
    virtual void attach(MainForm& form) { (void)form; }
    virtual void ShowHideTrayIcon(MainForm& form, bool show)
    {
        (void)form;
        (void)show;
    }
    virtual void FillMSNGrid(MainForm& form) { (void)form; }
    // Whether the desktop has a notification area to show the tray icon in; without one a hidden main
    // window could not be shown again.
    virtual bool trayHostAvailable() const { return true; }
};
