#include "common/QtSysTrayBackend.h"

QtSysTrayBackend::QtSysTrayBackend(QObject* parent) : SysTrayBackend(parent) {}

QtSysTrayBackend::~QtSysTrayBackend() = default;

bool QtSysTrayBackend::ensureIcon()
{
    if (m_icon)
        return true;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_icon = std::make_unique<QSystemTrayIcon>();
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, &SysTrayBackend::activated);
    return true;
}

void QtSysTrayBackend::apply(const NotifyIconRecord& record, quint32 fields)
{
    if (fields & NotifyIconRecord::NIF_TIP)
        m_shown.szTip = record.szTip;
    if (fields & NotifyIconRecord::NIF_ICON)
        m_shown.hIcon = record.hIcon;
    if (!ensureIcon())
        return;
    m_icon->setToolTip(m_shown.szTip);
    m_icon->setIcon(m_shown.hIcon);
    // Showing an icon without a picture only earns a warning; it appears once it has one.
    m_icon->setVisible(!m_shown.hIcon.isNull());
}

void QtSysTrayBackend::notifyIcon(quint32 message, const NotifyIconRecord& record)
{
    switch (message) {
    case NotifyIconRecord::NIM_ADD:
        m_added = true;
        apply(record, record.uFlags);
        break;
    case NotifyIconRecord::NIM_MODIFY:
        if (m_added)
            apply(record, record.uFlags);
        break;
    case NotifyIconRecord::NIM_DELETE:
        m_added = false;
        m_shown = NotifyIconRecord{};
        if (m_icon)
            m_icon->hide();
        m_icon.reset();
        break;
    default:
        break;
    }
}
