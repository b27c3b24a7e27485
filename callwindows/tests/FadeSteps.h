#pragma once

#include "callwindows/modTransparentForm.h"

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

// Takes the place of the fade timers for a test: steps wait in a queue until run() takes them in
// order, and the test sees each pause (its window and its length) as it ends.
class FadeSteps
{
public:
    FadeSteps()
    {
        modTransparentForm::SetStepScheduler([this](QObject* window, int delayMs, std::function<void()> step) {
            pending.push_back({QPointer<QObject>(window), delayMs, std::move(step)});
        });
    }
    ~FadeSteps() { modTransparentForm::SetStepScheduler({}); }
    FadeSteps(const FadeSteps&) = delete;
    FadeSteps& operator=(const FadeSteps&) = delete;

    // Ends the pauses one after another, steps scheduled meanwhile included, until none is left. A step
    // of a deleted window is dropped, as its timer would be.
    void run()
    {
        while (!pending.empty()) {
            Pending next = std::move(pending.front());
            pending.pop_front();
            if (!next.window)
                continue;
            delays.push_back(next.delayMs);
            if (during)
                during(next.window);
            next.step();
        }
    }

    struct Pending
    {
        QPointer<QObject> window;
        int delayMs = 0;
        std::function<void()> step;
    };
    std::deque<Pending> pending;
    std::vector<int> delays;
    // Runs at the end of each pause, before the step after it.
    std::function<void(QObject* window)> during;
};
