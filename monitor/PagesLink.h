#pragma once

class MainForm;

// The main window's tray icon and subscriber-number list as the load and the unload use them. They come
// with the window's menus, tray and pages; until then no icon is put up and the list stays empty.
class PagesLink
{
public:
    virtual ~PagesLink() = default;
    virtual void ShowHideTrayIcon(MainForm& form, bool show)
    {
        (void)form;
        (void)show;
    }
    virtual void FillMSNGrid(MainForm& form) { (void)form; }
};
