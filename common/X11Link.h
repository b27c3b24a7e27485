#pragma once

// The program's connection to its X server, as far as its end needs it: whether the display is still there, and an
// end that goes on when it is not.
namespace x11link {

// Qt's connection to the X server has broken (the server went away or the connection failed). False on other
// platforms and before the application exists.
bool broken();

// From now on Xlib finding a broken connection returns to its caller with a failure instead of ending the process:
// an end that has begun runs to its own status even where one of its steps still touches the display.
void quietBreaks();

// From now on a shown window that no window manager has taken is asked for again: when a window manager announces
// itself, and every few seconds for a while after a window is shown. A program started beside a window manager that
// is still starting (a desktop session's autostart) could lose its first window to it: the request to map it was
// dropped, and the program ran with no window and no way to reach it. Nothing on other platforms.
void showWindowsToAWindowManagerThatComes();

} // namespace x11link
