#pragma once

#include <QString>

class MainForm;

// The main window's status display: the status line, the Start/Stop caption, the options that may only
// change while monitoring is stopped, the client time-out check and the menu entries that need a
// running monitor.
namespace statusdisplay {

void RefreshShowStatus(MainForm& form);
// The tray icon's tip: what the status says, once RefreshShowStatus has set it.
QString TrayTip(MainForm& form);

} // namespace statusdisplay
