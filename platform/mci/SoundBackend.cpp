#include "platform/mci/SoundBackend.h"

#include "platform/mci/Mci.h"

namespace mci {

namespace {
SoundBackend* g_installed = nullptr;
} // namespace

SoundBackend& backend()
{
    if (g_installed)
        return *g_installed;
    static const std::unique_ptr<SoundBackend> qtBackend = makeQtSoundBackend();
    return *qtBackend;
}

void setBackend(SoundBackend* replacement)
{
    // Devices of the old backend must not outlive it.
    closeAll();
    g_installed = replacement;
}

} // namespace mci
