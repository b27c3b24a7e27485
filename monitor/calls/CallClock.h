#pragma once

#include <QDateTime>
#include <functional>

// "Now" for the call record and the queue; tests put their own clock in.
namespace callclock {

QDateTime now();

// Replaces the clock while it exists.
class Override
{
public:
    explicit Override(std::function<QDateTime()> source);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    std::function<QDateTime()> m_previous;
};

} // namespace callclock
