#include "common/MainFormHook.h"

#include <exception>

namespace mainform {

namespace {
MainFormHook* g_hook = nullptr;
}

void setHook(MainFormHook* hook)
{
    g_hook = hook;
}

MainFormHook* hook()
{
    return g_hook;
}

bool DoLogStr(const QString& text)
{
    if (!g_hook)
        return false;
    try {
        g_hook->DoLogStr(text);
    } catch (...) {
        // The log must never take its caller down with it.
    }
    return true;
}

} // namespace mainform
