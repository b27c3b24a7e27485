/*
 * Keeps the registered host in a function-local static; current() returns it, or a
 * DefaultCallRecordHost built on first use when none is registered.
 */
#include "monitor/calls/CallRecordHost.h"

#include "monitor/calls/DefaultCallRecordHost.h"

namespace {

CallRecordHost*& registered()
{
    static CallRecordHost* host = nullptr;
    return host;
}

} // namespace

CallRecordHost& CallRecordHost::current()
{
    static DefaultCallRecordHost fallback;
    return registered() ? *registered() : fallback;
}

void CallRecordHost::setCurrent(CallRecordHost* host)
{
    registered() = host;
}
