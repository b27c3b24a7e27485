#pragma once

#include "monitor/links/MenuWindowsLink.h"

// The windows the main window's menus open: the call history ("Latest calls", main and tray menus) and
// the dial dialog; the call history also takes part in the text export. The simulate-call dialog is not
// among them yet.
class MainMenuWindows : public MenuWindowsLink
{
public:
    void ShowCallHistory() override;
    void StartCall(const QString& number) override;
    QWidget* createWindowForExport(const QString& name) override;
};
