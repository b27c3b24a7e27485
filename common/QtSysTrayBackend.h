#pragma once

#include "common/SysTrayBackend.h"

#include <memory>

// The desktop's notification area through QSystemTrayIcon. Where the desktop has no tray (or no display, as under
// the offscreen platform) it keeps nothing on screen and reports nothing; a tray that appears later is used from
// the next request on.
class QtSysTrayBackend : public SysTrayBackend
{
    Q_OBJECT
public:
    explicit QtSysTrayBackend(QObject* parent = nullptr);
    ~QtSysTrayBackend() override;

    void notifyIcon(quint32 message, const NotifyIconRecord& record) override;

private:
    class BlockedClicks;

    bool ensureIcon();
    void apply(const NotifyIconRecord& record, quint32 fields);

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<BlockedClicks> m_blockedClicks;
    NotifyIconRecord m_shown;
    bool m_added = false;
};
