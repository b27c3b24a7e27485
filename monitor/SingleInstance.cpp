#include "monitor/SingleInstance.h"

#include "platform/paths/Paths.h"

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFilePath()
{
    return paths::runtimeDir() + '/' + kName;
}

bool SingleInstance::tryAcquire()
{
    if (isHeld())
        return true;
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // Never declare a living holder's lock stale by its age; QLockFile still takes over the lock of a
    // holder whose process is gone.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    m_lock.reset();
    return false;
}

bool SingleInstance::isHeld() const
{
    return m_lock && m_lock->isLocked();
}
