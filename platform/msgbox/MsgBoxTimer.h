#pragma once

#include <functional>
#include <memory>

// The one-shot timer that closes a self-closing box. Tests put in their own so that they can fire it
// when they like instead of waiting.
class MsgBoxTimer
{
public:
    virtual ~MsgBoxTimer() = default;
    virtual void start(int milliseconds, std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
};

using MsgBoxTimerFactory = std::function<std::unique_ptr<MsgBoxTimer>()>;
