#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The X server's and the window manager's view of top-level windows, also of another program's, for the window tests
// that run under a window manager. Windows are named by their X ids (a widget's winId()). Each call asks the server
// on a connection of the test program's own.
namespace xtest {

// The names in an atom-list property of the window (_NET_WM_STATE, _NET_WM_ALLOWED_ACTIONS); empty when it has none.
QStringList atomNames(quint64 window, const char* property);

// The ICCCM state the window manager gives a window it manages: 1 normal, 3 iconic; 0 when it carries none (never
// mapped, withdrawn by a hide, or not managed).
long wmState(quint64 window);

enum class Title
{
    BeginsWith,
    Is,
};

// The first window the window manager manages (it carries a state) whose title begins with, or is, `title`; with
// `viewableOnly`, only one that is on the screen now. 0 when there is none.
quint64 managedWindowTitled(const QString& title, bool viewableOnly, Title match = Title::BeginsWith);

// Every window the window manager manages whose title begins with `title`, viewable or not.
QList<quint64> managedWindowsTitled(const QString& title);

// What the window shows now, its own area without the frame, as the server holds it; null when it cannot be read.
QImage windowImage(quint64 window);

// The window the window manager holds active (_NET_ACTIVE_WINDOW); 0 for none.
quint64 activeWindow();

// Asks the window manager to make the window the active one as a task bar does on a click on its entry
// (_NET_ACTIVE_WINDOW from a pager): a minimised window is restored.
bool activateFromTaskBar(quint64 window);

// Asks the window manager to close the window as its close box does (_NET_CLOSE_WINDOW).
bool closeFromTitleBar(quint64 window);

// Asks the window manager to minimise the window as its title bar's button does (the ICCCM iconic state).
bool minimiseFromTitleBar(quint64 window);

// Whether the program that made the window has taken in everything the server sent it until now (its focus changes,
// its maps, the window manager's messages): asked with the window manager's ping (_NET_WM_PING), which the program
// answers in the order its events came. A user acts on what the program has shown once it is shown; a test acting
// before the program took in its own last change races requests it still makes on it (a dialog's owner that loses
// the focus asks for its dialog to be made active again). Waits at most `timeoutMs`, this program's own events
// handled meanwhile.
bool caughtUp(quint64 window, int timeoutMs = 30000);

} // namespace xtest
