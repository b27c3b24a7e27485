/*
 * Turns a tray activation into the tray window's events in two steps. messagesForActivation spells
 * the gesture out as mouse messages, and eventsForActivation passes each message through
 * eventForMessage, dropping those that raise nothing.
 */
#include "common/SysTrayMouse.h"

namespace sysTrayMouse {

std::optional<Event> eventForMessage(int message)
{
    switch (message) {
    case WM_MOUSEMOVE:
        return Event{Event::MouseMove, 0};
    case WM_LBUTTONUP:
        // The left button reports MouseDown on its release, so a Trigger (down, then up) raises
        // exactly one MouseDown with button 1.
        return Event{Event::MouseDown, LeftButton};
    case WM_LBUTTONDBLCLK:
        return Event{Event::DoubleClick, LeftButton};
    case WM_RBUTTONDOWN:
        return Event{Event::MouseDown, RightButton};
    case WM_RBUTTONUP:
        return Event{Event::MouseUp, RightButton};
    case WM_RBUTTONDBLCLK:
        return Event{Event::DoubleClick, RightButton};
    default:
        // WM_LBUTTONDOWN and everything else raise nothing.
        return std::nullopt;
    }
}

QList<int> messagesForActivation(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return {WM_LBUTTONDOWN, WM_LBUTTONUP};
    // The desktop reports the second click of a double click as the double click itself; its release follows.
    case QSystemTrayIcon::DoubleClick:
        return {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    case QSystemTrayIcon::Context:
        return {WM_RBUTTONDOWN, WM_RBUTTONUP};
    case QSystemTrayIcon::MiddleClick:
        return {WM_MBUTTONDOWN, WM_MBUTTONUP};
    case QSystemTrayIcon::Unknown:
        // Unknown, and any reason not listed, gives no messages and so no events.
        break;
    }
    return {};
}

QList<Event> eventsForActivation(QSystemTrayIcon::ActivationReason reason)
{
    QList<Event> events;
    // Example: DoubleClick gives LBUTTONDBLCLK then LBUTTONUP, so the events are DoubleClick(1)
    // then MouseDown(1). MiddleClick's two messages map to nothing, so it raises no events.
    for (int message : messagesForActivation(reason)) {
        if (const auto event = eventForMessage(message))
            events.append(*event);
    }
    return events;
}

} // namespace sysTrayMouse
