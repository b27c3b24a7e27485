#include "callwindows/modTransparentForm.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace modTransparentForm {

namespace {

// The state lives on the window itself, so it goes with the window and never mixes two windows.
constexpr const char* kPercentProperty = "calindoTransparencyPercent";
constexpr const char* kSavedOpacityProperty = "calindoOpacityBeforeFade";

StepWait& stepWaitSlot()
{
    static StepWait wait;
    return wait;
}

void defaultWait(int delayMs)
{
    // Pending events run during the pause: a second popup, a call event or this popup's own unload may
    // happen in the middle of a fade.
    QEventLoop loop;
    QTimer::singleShot(std::max(0, delayMs), &loop, &QEventLoop::quit);
    loop.exec();
}

void waitStep(int delayMs)
{
    if (const StepWait& wait = stepWaitSlot())
        wait(delayMs);
    else
        defaultWait(delayMs);
}

double roundHalfEven(double value)
{
    return std::nearbyint(value); // the default rounding mode sends halves to the even neighbour
}

} // namespace

int AlphaForPercent(int percent)
{
    const int p = std::clamp(percent, 0, 100);
    return static_cast<int>(roundHalfEven((100 - p) * 255.0 / 100.0));
}

int CurrentPercent(const QWidget* window)
{
    return window ? window->property(kPercentProperty).toInt() : 0;
}

void SetTransparency(QWidget* window, qint16 percent)
{
    if (!window)
        return;
    const int p = std::clamp<int>(percent, 0, 100);
    if (CurrentPercent(window) == 0)
        window->setProperty(kSavedOpacityProperty, window->windowOpacity());
    window->setWindowOpacity(AlphaForPercent(p) / 255.0);
    window->setProperty(kPercentProperty, p);
}

void FadeIn(QWidget* window, qint16 percent, qint16 delayMs)
{
    QPointer<QWidget> target(window);
    int p = CurrentPercent(window);
    while (target && p > percent) {
        SetTransparency(target, static_cast<qint16>(p));
        p -= 10;
        waitStep(delayMs);
    }
    // The window may have been closed while the fade let other handlers run.
    if (!target)
        return;
    SetTransparency(target, percent);
    if (percent == 0) {
        const QVariant saved = target->property(kSavedOpacityProperty);
        target->setWindowOpacity(saved.isValid() ? saved.toDouble() : 1.0);
    }
}

void FadeOut(QWidget* window, qint16 percent, qint16 delayMs)
{
    QPointer<QWidget> target(window);
    int p = CurrentPercent(window);
    while (target && p < percent) {
        SetTransparency(target, static_cast<qint16>(p));
        p += 10;
        waitStep(delayMs);
    }
    if (target)
        SetTransparency(target, percent);
}

void SetStepWait(StepWait wait)
{
    stepWaitSlot() = std::move(wait);
}

} // namespace modTransparentForm
