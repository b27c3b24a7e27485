#include "common/QtSysTrayBackend.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

// A box waiting for its answer blocks the input of every other window of the program, and where the panel embeds the
// tray icon as a window of the program (XEmbed, as tint2 and most X panels do), the icon's clicks are dropped with
// the rest: a box whose window was minimised could then not be reached from the icon at all. Such a click is seen
// here, before it is dropped, and told as the icon's activation, so that the owner can bring the box up. A click
// that is not blocked goes its usual way and is not seen twice; a panel that activates the icon over the session
// bus is not blocked at all.
class QtSysTrayBackend::BlockedClicks : public QAbstractNativeEventFilter
{
public:
    explicit BlockedClicks(QtSysTrayBackend& backend) : m_backend(backend), m_inputOpcode(inputExtensionOpcode()) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t" || !m_backend.m_icon)
            return false;
        xcb_window_t window = XCB_WINDOW_NONE;
        quint32 button = 0;
        if (!buttonPress(static_cast<const xcb_generic_event_t*>(message), &window, &button))
            return false;
        const QWidget* box = QApplication::activeModalWidget();
        if (!box || box->windowModality() != Qt::ApplicationModal || !isTrayWindow(window))
            return false;
        QSystemTrayIcon::ActivationReason reason;
        switch (button) {
        case 1:
            reason = QSystemTrayIcon::Trigger;
            break;
        case 2:
            reason = QSystemTrayIcon::MiddleClick;
            break;
        case 3:
            reason = QSystemTrayIcon::Context;
            break;
        default:
            return false;
        }
        // Told from the event loop, as the icon tells its own clicks, never from inside the event's handling.
        QMetaObject::invokeMethod(
            &m_backend,
            [backend = QPointer<QtSysTrayBackend>(&m_backend), reason] {
                if (backend)
                    emit backend->activated(reason);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    // The X input extension's events (Qt takes the pointer through it where the server has it) are generic events
    // of its major opcode; 0 without it.
    static quint8 inputExtensionOpcode()
    {
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c)
            return 0;
        static const char kName[] = "XInputExtension";
        xcb_query_extension_reply_t* reply =
            xcb_query_extension_reply(c, xcb_query_extension(c, sizeof kName - 1, kName), nullptr);
        const quint8 opcode = reply && reply->present ? reply->major_opcode : 0;
        std::free(reply);
        return opcode;
    }

    // A press of a pointer button, as the core protocol or the input extension (version 2) tells it: the window it
    // is for and the button.
    bool buttonPress(const xcb_generic_event_t* event, xcb_window_t* window, quint32* button) const
    {
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
            *window = press->event;
            *button = press->detail;
            return true;
        }
        if (type != XCB_GE_GENERIC || m_inputOpcode == 0)
            return false;
        // The extension's device events: its event type at byte 8, the button at 16, the event window at 24.
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        constexpr quint16 kInputButtonPress = 4;
        if (generic->extension != m_inputOpcode || generic->event_type != kInputButtonPress)
            return false;
        const auto* bytes = reinterpret_cast<const char*>(event);
        std::memcpy(button, bytes + 16, sizeof *button);
        std::memcpy(window, bytes + 24, sizeof *window);
        return true;
    }

    // The window that shows this backend's icon: Qt's own top-level widget for an icon, in the icon's place.
    bool isTrayWindow(xcb_window_t window) const
    {
        for (const QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("QSystemTrayIconSys") && widget->internalWinId() == window)
                return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()) == m_backend.m_icon->geometry();
        return false;
    }

    QtSysTrayBackend& m_backend;
    const quint8 m_inputOpcode;
};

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
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !m_blockedClicks) {
        m_blockedClicks = std::make_unique<BlockedClicks>(*this);
        QCoreApplication::instance()->installNativeEventFilter(m_blockedClicks.get());
    }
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
