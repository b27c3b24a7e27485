/*
 * Unit tests for modTransparentForm's percent-to-alpha mapping, direct opacity setting and stepped
 * fades, run against plain QWidgets. A FadeSteps recorder holds each fade's pauses in `pending`,
 * logs their lengths in `delays`, and replays them on `run()`. Its `during` hook fires at each
 * pause with the fading window, so a test sees the percent shown for that step. The last test uses
 * no recorder and lets real timers finish the fades from the event loop.
 */
#include "FadeSteps.h"
#include "callwindows/modTransparentForm.h"

#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Returns the percents shown at the pauses of the given window only, so pauses of other windows
// are ignored.
std::vector<int> percentsSeen(QWidget& window, FadeSteps& steps, const std::function<void()>& fade)
{
    std::vector<int> seen;
    steps.during = [&](QObject* w) {
        if (w == &window)
            seen.push_back(modTransparentForm::CurrentPercent(&window));
    };
    // The fade starts first, because a fade can apply its first step before any pause. `run()`
    // then replays the pauses it queued.
    fade();
    steps.run();
    // The hook captures the local `seen` by reference, so it is cleared before `seen` goes out of
    // scope.
    steps.during = nullptr;
    return seen;
}

TEST(Transparency, AlphaForPercentRoundsHalvesToEven)
{
    // Alpha is 255 × (100 − percent) / 100, with halves rounded to even: 30 gives 178.5 → 178, 70
    // gives 76.5 → 76, 50 gives 127.5 → 128 and 10 gives 229.5 → 230.
    const std::vector<std::pair<int, int>> table = {{0, 255},  {10, 230}, {20, 204}, {30, 178},
                                                    {50, 128}, {70, 76},  {90, 26},  {100, 0}};
    for (const auto& [percent, alpha] : table)
        EXPECT_EQ(modTransparentForm::AlphaForPercent(percent), alpha) << percent;
    // Outside the range the nearest end holds, never an undefined opacity.
    EXPECT_EQ(modTransparentForm::AlphaForPercent(-20), 255);
    EXPECT_EQ(modTransparentForm::AlphaForPercent(130), 0);
}

TEST(Transparency, SetTransparencyAppliesTheOpacity)
{
    QWidget window;
    modTransparentForm::SetTransparency(&window, 30);
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 30);
    // Opacity is alpha / 255, so 30 percent gives 178 / 255 ≈ 0.698.
    EXPECT_NEAR(window.windowOpacity(), 178 / 255.0, 0.005);
    modTransparentForm::SetTransparency(&window, 100);
    EXPECT_NEAR(window.windowOpacity(), 0.0, 0.005);
}

TEST(Transparency, FadeInStepsDownFromTheCurrentPercentThenAppliesTheTarget)
{
    FadeSteps recorder;
    QWidget window;
    modTransparentForm::SetTransparency(&window, 60);
    const auto seen = percentsSeen(window, recorder, [&] { modTransparentForm::FadeIn(&window, 20, 30); });
    // From 60 toward 20, the fade steps down by ten and pauses at 60, 50, 40 and 30. The target 20
    // is applied after the fourth 30 ms pause.
    EXPECT_EQ(seen, (std::vector<int>{60, 50, 40, 30}));
    EXPECT_EQ(recorder.delays, std::vector<int>(4, 30));
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 20);
    EXPECT_NEAR(window.windowOpacity(), 204 / 255.0, 0.005);
}

TEST(Transparency, FadeInFromInvisibleShowsItsFirstStepAtOnce)
{
    FadeSteps recorder;
    QWidget window;
    modTransparentForm::SetTransparency(&window, 100);
    modTransparentForm::FadeIn(&window, 20, 30);
    // Before any pause the window is already at the first step's opacity.
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 90);
    EXPECT_NEAR(window.windowOpacity(), 26 / 255.0, 0.005);
    // The fade already began at FadeIn above, so the lambda is empty and only the queued pauses
    // are replayed.
    const auto seen = percentsSeen(window, recorder, [] {});
    EXPECT_EQ(seen, (std::vector<int>{90, 80, 70, 60, 50, 40, 30}));
    EXPECT_EQ(recorder.delays, std::vector<int>(7, 30));
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 20);
    EXPECT_NEAR(window.windowOpacity(), 204 / 255.0, 0.005);
}

TEST(Transparency, FadeOutStepsUpAndEndsOnTheTarget)
{
    FadeSteps recorder;
    QWidget window;
    modTransparentForm::SetTransparency(&window, 30);
    const auto seen = percentsSeen(window, recorder, [&] { modTransparentForm::FadeOut(&window, 100, 20); });
    // From 30 up to 100 there are seven pauses, at 30 through 90, and then 100 is applied.
    EXPECT_EQ(seen, (std::vector<int>{30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(recorder.delays, std::vector<int>(7, 20));
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 100);
}

TEST(Transparency, LastStepBeforeTheTargetMayBeShorterThanTen)
{
    FadeSteps recorder;
    QWidget window;
    modTransparentForm::SetTransparency(&window, 100);
    const auto seen = percentsSeen(window, recorder, [&] { modTransparentForm::FadeIn(&window, 25, 30); });
    // At 30 the next step of ten would pass the target 25, so the last step is 30 → 25.
    EXPECT_EQ(seen, (std::vector<int>{90, 80, 70, 60, 50, 40, 30}));
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 25);
}

TEST(Transparency, FadeInAtOrBelowTheTargetMakesNoStepsAndAppliesTheTargetOnce)
{
    FadeSteps recorder;
    QWidget window;
    modTransparentForm::SetTransparency(&window, 20);
    bool done = false;
    modTransparentForm::FadeIn(&window, 40, 30, [&] { done = true; });
    // The start is already at or below the target, so no pause is queued and the callback runs
    // before FadeIn returns.
    EXPECT_TRUE(recorder.pending.empty());
    EXPECT_TRUE(done);
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 40);
}

TEST(Transparency, FadeInToZeroGivesBackTheOpacityTheWindowHadBefore)
{
    FadeSteps recorder;
    QWidget window;
    // The 0.5 set here is what percent 0 restores after the window was made invisible, rather than
    // full opacity.
    window.setWindowOpacity(0.5);
    modTransparentForm::SetTransparency(&window, 100);
    modTransparentForm::FadeIn(&window, 0, 10);
    recorder.run();
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 0);
    EXPECT_NEAR(window.windowOpacity(), 0.5, 0.005);
}

TEST(Transparency, EachWindowFadesOnItsOwnWhileAnotherIsTransparent)
{
    FadeSteps recorder;
    QWidget first;
    QWidget second;
    modTransparentForm::SetTransparency(&first, 100);
    // The second window starts while the first is still invisible, and fades all the same.
    modTransparentForm::SetTransparency(&second, 100);
    EXPECT_NEAR(second.windowOpacity(), 0.0, 0.005);
    // A fade of one window started in the middle of the other's runs beside it and leaves the other's
    // steps alone.
    std::vector<int> firstSeen;
    std::vector<int> secondSeen;
    recorder.during = [&](QObject* window) {
        if (window == &first) {
            firstSeen.push_back(modTransparentForm::CurrentPercent(&first));
            // The second window's fade starts in the first window's first pause. The first window
            // still pauses only at 90 and 80 before 70, and the second goes 90, 80, 70, 60 before
            // 50.
            if (firstSeen.size() == 1)
                modTransparentForm::FadeIn(&second, 50, 30);
        } else {
            secondSeen.push_back(modTransparentForm::CurrentPercent(&second));
        }
    };
    modTransparentForm::FadeIn(&first, 70, 30);
    recorder.run();
    EXPECT_EQ(firstSeen, (std::vector<int>{90, 80}));
    EXPECT_EQ(secondSeen, (std::vector<int>{90, 80, 70, 60}));
    EXPECT_EQ(modTransparentForm::CurrentPercent(&first), 70);
    EXPECT_EQ(modTransparentForm::CurrentPercent(&second), 50);
    EXPECT_NEAR(second.windowOpacity(), 128 / 255.0, 0.005);
}

TEST(Transparency, AWindowClosedDuringAFadeEndsTheFade)
{
    FadeSteps recorder;
    auto* window = new QWidget;
    modTransparentForm::SetTransparency(window, 100);
    bool done = false;
    // The window is deleted in the fade's first pause. Exactly one delay is logged and the
    // callback never runs, so the fade ends there.
    recorder.during = [&](QObject*) {
        delete window;
        window = nullptr;
    };
    modTransparentForm::FadeIn(window, 20, 30, [&] { done = true; });
    recorder.run();
    EXPECT_EQ(recorder.delays.size(), 1u);
    EXPECT_FALSE(done);
}

TEST(Transparency, ANewFadeOrAStopTakesThePlaceOfTheRunningOne)
{
    FadeSteps recorder;
    QWidget window;
    modTransparentForm::SetTransparency(&window, 100);
    bool inDone = false;
    bool outDone = false;
    modTransparentForm::FadeIn(&window, 0, 30, [&] { inDone = true; });
    bool turned = false;
    recorder.during = [&](QObject*) {
        // When the fade-in reaches 70, a fade-out replaces it. The replaced fade's callback is
        // dropped, so inDone stays false while the fade-out finishes at 100.
        if (!turned && modTransparentForm::CurrentPercent(&window) == 70) {
            turned = true;
            modTransparentForm::FadeOut(&window, 100, 20, [&] { outDone = true; });
        }
    };
    recorder.run();
    EXPECT_FALSE(inDone);
    EXPECT_TRUE(outDone);
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 100);
    EXPECT_FALSE(modTransparentForm::IsFading(&window));

    recorder.during = nullptr;
    modTransparentForm::FadeIn(&window, 0, 30, [&] { inDone = true; });
    EXPECT_TRUE(modTransparentForm::IsFading(&window));
    // The fade-in from 100 has already shown 90, so stopping it leaves 90 and its callback never
    // runs, even after `run()`.
    modTransparentForm::StopFade(&window);
    recorder.run();
    EXPECT_FALSE(inDone);
    EXPECT_FALSE(modTransparentForm::IsFading(&window));
    // Stopped where it stood: at its first step, which a fade-in from invisible shows at once.
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 90);
}

// The fades of a burst of windows go on side by side from the event loop: each call returns at once, so
// none runs inside another's pause however many start.
TEST(Transparency, ManyFadesStartedAtOnceAllFinishOnTheirOwnTimers)
{
    // 200 fades with 1 ms steps run on real timers. `finished` stays 0 after each FadeIn, which
    // shows every call returns before any step. qWaitFor then spins the event loop for up to 5 s
    // until all 200 callbacks have run.
    constexpr int kWindows = 200;
    std::vector<std::unique_ptr<QWidget>> windows;
    int finished = 0;
    for (int i = 0; i < kWindows; ++i) {
        windows.push_back(std::make_unique<QWidget>());
        modTransparentForm::SetTransparency(windows.back().get(), 100);
        modTransparentForm::FadeIn(windows.back().get(), 0, 1, [&] { ++finished; });
        EXPECT_EQ(finished, 0);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == kWindows; }, 5000));
    for (const auto& window : windows)
        EXPECT_EQ(modTransparentForm::CurrentPercent(window.get()), 0);
}

} // namespace
