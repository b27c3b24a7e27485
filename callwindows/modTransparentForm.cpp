#include "callwindows/modTransparentForm.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cmath>
#include <xcb/xcb.h>

namespace modTransparentForm {

namespace {

// The state lives on the window itself, so it goes with the window and never mixes two windows.
constexpr const char* kPercentProperty = "calindoTransparencyPercent";
constexpr const char* kSavedOpacityProperty = "calindoOpacityBeforeFade";
// Each fade of a window takes the next number; a step whose number is no longer the window's belongs
// to a fade that was stopped or replaced.
constexpr const char* kFadeProperty = "calindoFadeNumber";
constexpr const char* kFadingProperty = "calindoFading";

StepScheduler& schedulerSlot()
{
    static StepScheduler scheduler;
    return scheduler;
}

void schedule(QWidget* window, int delayMs, std::function<void()> step)
{
    if (const StepScheduler& scheduler = schedulerSlot())
        scheduler(window, std::max(0, delayMs), std::move(step));
    else
        QTimer::singleShot(std::max(0, delayMs), window, std::move(step));
}

// Qt hands a window's opacity to the X server only when it next sends its buffered requests, which an idle
// event loop does not do: the steps of a fade would pile up and reach the screen together at its end.
void sendToServerNow()
{
    if (!qGuiApp)
        return;
    if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* connection = x11->connection())
            xcb_flush(connection);
    }
}

double roundHalfEven(double value)
{
    return std::nearbyint(value); // the default rounding mode sends halves to the even neighbour
}

qulonglong beginFade(QWidget* window)
{
    const qulonglong number = window->property(kFadeProperty).toULongLong() + 1;
    window->setProperty(kFadeProperty, number);
    window->setProperty(kFadingProperty, true);
    return number;
}

bool stillCurrent(const QPointer<QWidget>& window, qulonglong number)
{
    return window && window->property(kFadeProperty).toULongLong() == number;
}

struct Fade
{
    QPointer<QWidget> window;
    qulonglong number = 0;
    int target = 0;
    int delayMs = 0;
    int direction = 0; // -10 fading in, +10 fading out
    FadeDone done;
};

void finish(const Fade& fade)
{
    QWidget* window = fade.window;
    window->setProperty(kFadingProperty, false);
    SetTransparency(window, static_cast<qint16>(fade.target));
    if (fade.direction < 0 && fade.target == 0) {
        const QVariant saved = window->property(kSavedOpacityProperty);
        window->setWindowOpacity(saved.isValid() ? saved.toDouble() : 1.0);
        sendToServerNow();
    }
    if (fade.done)
        fade.done();
}

bool beforeTarget(const Fade& fade, int percent)
{
    return fade.direction < 0 ? percent > fade.target : percent < fade.target;
}

void step(std::shared_ptr<Fade> fade, int percent)
{
    if (!stillCurrent(fade->window, fade->number))
        return;
    if (!beforeTarget(*fade, percent)) {
        finish(*fade);
        return;
    }
    SetTransparency(fade->window, static_cast<qint16>(percent));
    schedule(fade->window, fade->delayMs, [fade, next = percent + fade->direction] { step(fade, next); });
}

void startFade(QWidget* window, qint16 percent, qint16 delayMs, int direction, FadeDone done)
{
    if (!window)
        return;
    auto fade = std::make_shared<Fade>();
    fade->window = window;
    fade->number = beginFade(window);
    fade->target = percent;
    fade->delayMs = delayMs;
    fade->direction = direction;
    fade->done = std::move(done);
    // A window fading in from invisible would spend its first step showing nothing (a popup is mapped
    // invisible while it is filled): it starts at the first step that can be seen.
    int first = CurrentPercent(window);
    if (direction < 0 && first >= 100)
        first += direction;
    step(fade, first);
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
    sendToServerNow();
    window->setProperty(kPercentProperty, p);
}

void FadeIn(QWidget* window, qint16 percent, qint16 delayMs, FadeDone done)
{
    startFade(window, percent, delayMs, -10, std::move(done));
}

void FadeOut(QWidget* window, qint16 percent, qint16 delayMs, FadeDone done)
{
    startFade(window, percent, delayMs, +10, std::move(done));
}

void StopFade(QWidget* window)
{
    if (!window || !IsFading(window))
        return;
    beginFade(window);
    window->setProperty(kFadingProperty, false);
}

bool IsFading(const QWidget* window)
{
    return window && window->property(kFadingProperty).toBool();
}

void SetStepScheduler(StepScheduler scheduler)
{
    schedulerSlot() = std::move(scheduler);
}

} // namespace modTransparentForm
