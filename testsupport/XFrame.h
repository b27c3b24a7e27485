#pragma once

#include <QList>
#include <QRect>
#include <functional>

class QWidget;

// What the X server itself shows of a window, for the window tests that run under a window manager. Qt keeps its
// own idea of a window's frame, learnt from the events of the moment the window was framed; under load it can keep
// the frame it saw before the window manager framed the window (none) for as long as the window stays where it is.
// These ask the server instead.
namespace xtest {

struct OnScreen
{
    bool viewable = false;
    // The window's own area and the frame the window manager put around it, in root coordinates; the same
    // rectangle when it has no frame.
    QRect inner;
    QRect outer;

    bool framed() const { return viewable && outer.contains(inner) && outer != inner; }
};

OnScreen onScreen(const QWidget* window);

// The outer rectangle on the screen (the frame included).
inline QRect outerOnScreen(const QWidget* window)
{
    return onScreen(window).outer;
}

// Waits until the window is shown with a frame around it and the window manager has stopped moving it (the same
// rectangles over 100 ms), and `alsoDone`, when given, holds. False when that does not happen within the time,
// which only bounds a failure: under load a window manager may take long to frame a window. The window is looked
// at every few milliseconds; `places`, when given, gets each outer rectangle it showed while viewable, in order.
bool settleFramed(const QWidget* window, const std::function<bool()>& alsoDone = {}, int timeoutMs = 60000,
                  QList<QRect>* places = nullptr);

} // namespace xtest
