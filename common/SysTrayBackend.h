#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QtGlobal>

// The notification-icon record that the tray window hands to its backend whole with every request,
// and the request and field numbers of the shell's notification-icon interface.
struct NotifyIconRecord
{
    static constexpr quint32 NIM_ADD = 0;
    static constexpr quint32 NIM_MODIFY = 1;
    static constexpr quint32 NIM_DELETE = 2;

    static constexpr quint32 NIF_MESSAGE = 1;
    static constexpr quint32 NIF_ICON = 2;
    static constexpr quint32 NIF_TIP = 4;

    // Mouse messages are reported through the mouse-move message, as the shell does.
    static constexpr quint32 CallbackMessage = 512;
    // Room for the tip, its terminating NUL not counted. The desktop's notification area has no such limit: the room
    // holds every status and latest-call line whole (a tip cut in mid-word says nothing), and cuts only a runaway
    // text.
    static constexpr int MaxTipLength = 1023;

    quint32 uFlags = 0;
    quint32 uCallbackMessage = CallbackMessage;
    QIcon hIcon;
    QString szTip;
};

// Where the tray window's icon requests go: the desktop's notification area in the program, a counting fake in
// tests. Clicks on the icon come back as activation reasons.
class SysTrayBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SysTrayBackend() override;

    // One request (NIM_ADD, NIM_MODIFY or NIM_DELETE) with the whole record; the outcome is not reported, an icon
    // that cannot be shown simply does not appear.
    virtual void notifyIcon(quint32 message, const NotifyIconRecord& record) = 0;

signals:
    void activated(QSystemTrayIcon::ActivationReason reason);
};
