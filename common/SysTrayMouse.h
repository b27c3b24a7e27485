#pragma once

#include <QList>
#include <QSystemTrayIcon>
#include <optional>

// How clicks on the tray icon become the tray window's events. The desktop reports whole gestures (a click, a
// double click, a context request); they are first spelled out as the mouse messages a notification-area icon
// receives for the same gesture, and each message then maps to at most one event.
namespace sysTrayMouse {

enum : int
{
    WM_MOUSEMOVE = 512,
    WM_LBUTTONDOWN = 513,
    WM_LBUTTONUP = 514,
    WM_LBUTTONDBLCLK = 515,
    WM_RBUTTONDOWN = 516,
    WM_RBUTTONUP = 517,
    WM_RBUTTONDBLCLK = 518,
    WM_MBUTTONDOWN = 519,
    WM_MBUTTONUP = 520,
};

enum : int
{
    LeftButton = 1,
    RightButton = 2,
};

struct Event
{
    enum Kind
    {
        MouseDown,
        MouseUp,
        MouseMove,
        DoubleClick,
    };
    Kind kind;
    int button; // 0 for MouseMove

    bool operator==(const Event&) const = default;
};

// The event one mouse message raises, if any. The left button reports MouseDown on its release and never
// MouseUp; the right button reports MouseDown on the press and MouseUp on the release.
std::optional<Event> eventForMessage(int message);

// The mouse messages that make up the gesture behind an activation reason, in order.
QList<int> messagesForActivation(QSystemTrayIcon::ActivationReason reason);

// The events the tray window raises, in order, for one activation.
QList<Event> eventsForActivation(QSystemTrayIcon::ActivationReason reason);

} // namespace sysTrayMouse
