#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

class QObject;
class QWidget;

// Partial transparency of top-level windows and fading them in and out in steps of 10 percent. A
// percent is the transparency: 0 opaque, 100 invisible. Each window keeps its own state (the percent
// last applied to it and the opacity it had before it was first made transparent), so several popups
// can fade at the same time without disturbing one another.
//
// Fades run on timers: a fade returns at once and goes on from the event loop, so one window's fade
// never runs inside another's (a burst of calls used to stack one nested loop per popup).
namespace modTransparentForm {

// The opacity byte for a percent: (100 - percent) * 255 / 100, halves to the even number. Percents
// outside 0-100 are taken as the nearest end of that range.
int AlphaForPercent(int percent);

// Applies the transparency to the window; a window that was opaque (percent 0) keeps its previous
// opacity so that fading in to 0 can give it back.
void SetTransparency(QWidget* window, qint16 percent);

// Called once a fade has reached its target; never when the window went or another fade of the same
// window took its place first.
using FadeDone = std::function<void()>;
// Steps the window's transparency down from its current percent to the target (each applied step
// followed by a pause of delayMs), then applies the target; at 0 the window gets its previous opacity
// back. From invisible (100) the first step is 90, applied at once: no step shows nothing. A window already at or below
// the target gets the target at once and done runs before the call returns.
void FadeIn(QWidget* window, qint16 percent, qint16 delayMs, FadeDone done = {});
// Steps the transparency up from the current percent to the target, then applies the target.
void FadeOut(QWidget* window, qint16 percent, qint16 delayMs, FadeDone done = {});
// Ends a running fade of the window where it stands; its done never runs.
void StopFade(QWidget* window);
bool IsFading(const QWidget* window);

// The percent last applied to the window (0 for a window never touched).
int CurrentPercent(const QWidget* window);

// Runs the next step of a fade after the pause. By default a single-shot timer owned by the window
// (so a deleted window's steps never run); tests put their own in to step fades by hand. An empty
// function brings the default back.
using StepScheduler = std::function<void(QObject* window, int delayMs, std::function<void()> step)>;
void SetStepScheduler(StepScheduler scheduler);

} // namespace modTransparentForm
