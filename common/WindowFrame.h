#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// A window's outer rectangle (the frame the window manager draws included) as the one that is stored and
// restored. Qt sizes a window's inner area, and under X the frame only becomes known some time after the
// window was mapped; placing by the outer rectangle through these keeps a window's size and place whatever
// the frame, on its first showing and every later one.
namespace windowframe {

// The frame around the window: its own once the window manager has framed it, else the one last seen on a
// window of the same kind, else the one the window manager says it will draw (asked once per kind), else none.
QMargins margins(QWidget* window);

// The outer rectangle in pixels. While a placement still waits for the window's frame, that placement.
QRect outerGeometry(QWidget* window);

// Places the window so that its outer rectangle is `outer`. When the frame used turns out to differ from the
// one the window manager draws, the window is placed again as soon as that frame is known.
void setOuterGeometry(QWidget* window, const QRect& outer);

// Places the window so that its outer rectangle's top-left corner is at `topLeft`, keeping the window's own
// size whatever frame the window manager turns out to draw.
void setOuterPosition(QWidget* window, const QPoint& topLeft);

// The window's placements never ask the window manager which frame it will draw, since the answer may take
// long (a window manager busy framing another window): until a frame of its kind has been seen, the window is
// placed as if it had none and placed again once its own frame is known. For windows that come up while a
// call is on its way.
void neverAskWindowManager(QWidget* window);

// True while a placement of the window waits for its frame.
bool placementPending(const QWidget* window);

// Forgets the frames seen so far, as a new process starts without them (for tests of a restart).
void forgetKnownFrames();

} // namespace windowframe
