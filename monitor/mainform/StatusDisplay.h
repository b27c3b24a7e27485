#pragma once

class MainForm;

// The main window's status display: the status line, the Start/Stop caption, the options that may only
// change while monitoring is stopped, the client time-out check and the menu entries that need a
// running monitor.
namespace statusdisplay {

void RefreshShowStatus(MainForm& form);

} // namespace statusdisplay
