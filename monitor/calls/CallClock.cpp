/*
 * now() asks the installed source, or the system clock when none is set; each Override swaps its
 * source in and restores the previous one when destroyed, so overrides nest in reverse order.
 */
#include "monitor/calls/CallClock.h"

namespace callclock {

namespace {

std::function<QDateTime()>& source()
{
    static std::function<QDateTime()> current;
    return current;
}

} // namespace

QDateTime now()
{
    return source() ? source()() : QDateTime::currentDateTime();
}

Override::Override(std::function<QDateTime()> s) : m_previous(std::move(source()))
{
    source() = std::move(s);
}

Override::~Override()
{
    source() = std::move(m_previous);
}

} // namespace callclock
