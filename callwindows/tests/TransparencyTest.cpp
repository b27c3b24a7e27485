#include "callwindows/modTransparentForm.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Records, at every pause of a fade, which percent each watched window shows and how long the pause is.
class FadeRecorder
{
public:
    FadeRecorder()
    {
        modTransparentForm::SetStepWait([this](int delayMs) {
            delays.push_back(delayMs);
            if (during)
                during();
        });
    }
    ~FadeRecorder() { modTransparentForm::SetStepWait({}); }

    std::vector<int> delays;
    std::function<void()> during;
};

std::vector<int> percentsSeen(QWidget& window, FadeRecorder& recorder, const std::function<void()>& fade)
{
    std::vector<int> seen;
    recorder.during = [&] { seen.push_back(modTransparentForm::CurrentPercent(&window)); };
    fade();
    recorder.during = nullptr;
    return seen;
}

TEST(Transparency, AlphaForPercentRoundsHalvesToEven)
{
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
    EXPECT_NEAR(window.windowOpacity(), 178 / 255.0, 0.005);
    modTransparentForm::SetTransparency(&window, 100);
    EXPECT_NEAR(window.windowOpacity(), 0.0, 0.005);
}

TEST(Transparency, FadeInStepsDownFromTheCurrentPercentThenAppliesTheTarget)
{
    FadeRecorder recorder;
    QWidget window;
    modTransparentForm::SetTransparency(&window, 100);
    const auto seen = percentsSeen(window, recorder, [&] { modTransparentForm::FadeIn(&window, 20, 30); });
    EXPECT_EQ(seen, (std::vector<int>{100, 90, 80, 70, 60, 50, 40, 30}));
    EXPECT_EQ(recorder.delays, std::vector<int>(8, 30));
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 20);
    EXPECT_NEAR(window.windowOpacity(), 204 / 255.0, 0.005);
}

TEST(Transparency, FadeOutStepsUpAndEndsOnTheTarget)
{
    FadeRecorder recorder;
    QWidget window;
    modTransparentForm::SetTransparency(&window, 30);
    const auto seen = percentsSeen(window, recorder, [&] { modTransparentForm::FadeOut(&window, 100, 20); });
    EXPECT_EQ(seen, (std::vector<int>{30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(recorder.delays, std::vector<int>(7, 20));
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 100);
}

TEST(Transparency, LastStepBeforeTheTargetMayBeShorterThanTen)
{
    FadeRecorder recorder;
    QWidget window;
    modTransparentForm::SetTransparency(&window, 100);
    const auto seen = percentsSeen(window, recorder, [&] { modTransparentForm::FadeIn(&window, 25, 30); });
    EXPECT_EQ(seen, (std::vector<int>{100, 90, 80, 70, 60, 50, 40, 30}));
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 25);
}

TEST(Transparency, FadeInAtOrBelowTheTargetMakesNoStepsAndAppliesTheTargetOnce)
{
    FadeRecorder recorder;
    QWidget window;
    modTransparentForm::SetTransparency(&window, 20);
    modTransparentForm::FadeIn(&window, 40, 30);
    EXPECT_TRUE(recorder.delays.empty());
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 40);
}

TEST(Transparency, FadeInToZeroGivesBackTheOpacityTheWindowHadBefore)
{
    FadeRecorder recorder;
    QWidget window;
    window.setWindowOpacity(0.5);
    modTransparentForm::SetTransparency(&window, 100);
    modTransparentForm::FadeIn(&window, 0, 10);
    EXPECT_EQ(modTransparentForm::CurrentPercent(&window), 0);
    EXPECT_NEAR(window.windowOpacity(), 0.5, 0.005);
}

TEST(Transparency, EachWindowFadesOnItsOwnWhileAnotherIsTransparent)
{
    FadeRecorder recorder;
    QWidget first;
    QWidget second;
    modTransparentForm::SetTransparency(&first, 100);
    // The second window starts while the first is still invisible, and fades all the same.
    modTransparentForm::SetTransparency(&second, 100);
    EXPECT_NEAR(second.windowOpacity(), 0.0, 0.005);
    // A fade of one window in the middle of the other's fade leaves the other's steps alone.
    std::vector<int> firstSeen;
    bool started = false;
    bool insideSecond = false;
    recorder.during = [&] {
        if (insideSecond)
            return;
        firstSeen.push_back(modTransparentForm::CurrentPercent(&first));
        if (!started) {
            started = true;
            insideSecond = true;
            modTransparentForm::FadeIn(&second, 50, 30);
            insideSecond = false;
        }
    };
    modTransparentForm::FadeIn(&first, 70, 30);
    recorder.during = nullptr;
    EXPECT_EQ(firstSeen, (std::vector<int>{100, 90, 80}));
    EXPECT_EQ(modTransparentForm::CurrentPercent(&first), 70);
    EXPECT_EQ(modTransparentForm::CurrentPercent(&second), 50);
    EXPECT_NEAR(second.windowOpacity(), 128 / 255.0, 0.005);
}

TEST(Transparency, AWindowClosedDuringAFadeEndsTheFade)
{
    FadeRecorder recorder;
    auto* window = new QWidget;
    modTransparentForm::SetTransparency(window, 100);
    recorder.during = [&] {
        delete window;
        window = nullptr;
    };
    modTransparentForm::FadeIn(window, 20, 30);
    EXPECT_EQ(recorder.delays.size(), 1u);
}

} // namespace
