#pragma once

class QWidget;

// What a top-level window tells an X window manager about itself beyond what Qt's window flags say. Nothing happens
// on another platform (offscreen, Wayland).
namespace windowhints {

// Keeps the window out of the desktop's task bar (_NET_WM_STATE_SKIP_TASKBAR) on every showing: the state is written
// on the window before it is mapped, where the window manager reads it, and asked of the window manager when the
// window is already on the screen.
void keepOutOfTaskbar(QWidget* window);

// Has the window mapped in the state it is in whenever it is shown again: Qt leaves the hint that a window starts
// minimised (ICCCM WM_HINTS initial state) as it was when it was last set, also after the window manager restored
// the window, so a window first shown minimised and later restored through the task bar would come back minimised
// after a hide. Before each showing of a window that is not minimised, that hint says "normal" again.
void mapInItsOwnState(QWidget* window);

// Has the window's title bar offer closing only, under every window manager. Qt's window flags say so in the Motif
// hints, but openbox keeps minimise and maximise for every kind of window other than a toolbar or a menu, whatever
// those hints say: the window is mapped as a toolbar-type window (a utility window where toolbars are not known),
// which window managers frame with a title and a close button and keep out of the task bar.
void closeButtonOnly(QWidget* window);

} // namespace windowhints
