#pragma once

#include "monitor/links/MenuWindowsLink.h"

// The windows the main window's menus open: the call history ("Latest calls", main and tray menus) and
// the dial dialog and the call simulator; these and the program's other call and device windows also take
// part in the text export.
class MainMenuWindows : public MenuWindowsLink
{
public:
    void ShowCallHistory() override;
    void StartCall(const QString& number) override;
    void ShowSimulateCall() override;
    QWidget* createWindowForExport(const QString& name) override;
};
