#pragma once

#include <QtGlobal>
#include <functional>

class QWidget;

// Partial transparency of top-level windows and fading them in and out in steps of 10 percent. A
// percent is the transparency: 0 opaque, 100 invisible. Each window keeps its own state (the percent
// last applied to it and the opacity it had before it was first made transparent), so several popups
// can fade at the same time without disturbing one another.
namespace modTransparentForm {

// The opacity byte for a percent: (100 - percent) * 255 / 100, halves to the even number. Percents
// outside 0-100 are taken as the nearest end of that range.
int AlphaForPercent(int percent);

// Applies the transparency to the window; a window that was opaque (percent 0) keeps its previous
// opacity so that fading in to 0 can give it back.
void SetTransparency(QWidget* window, qint16 percent);
// Steps the window's transparency down from its current percent to the target (each applied step
// followed by the wait), then applies the target; at 0 the window gets its previous opacity back.
void FadeIn(QWidget* window, qint16 percent, qint16 delayMs);
// Steps the transparency up from the current percent to the target, then applies the target.
void FadeOut(QWidget* window, qint16 percent, qint16 delayMs);

// The percent last applied to the window (0 for a window never touched).
int CurrentPercent(const QWidget* window);

// The pause between two steps. By default pending events are handled for the delay (a nested event
// loop), so other handlers run in the middle of a fade; tests put their own in. An empty function
// brings the default back.
using StepWait = std::function<void(int delayMs)>;
void SetStepWait(StepWait wait);

} // namespace modTransparentForm
