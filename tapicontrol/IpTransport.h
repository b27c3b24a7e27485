#pragma once

#include <QLibrary>
#include <QString>

// The control's side of the IP event transport: the optional module TelwickIP from the plug-in folder, which
// forwards event texts to a network client. The control never opens a connection itself.
class IpTransport
{
public:
    static IpTransport& instance();

    // Settings of the transport (application "Telwick2", section "TCP").
    static constexpr const char* kSettingsKey = "Software\\VB and VBA Program Settings\\Telwick2\\TCP";
    static constexpr const char* kDefaultAddress = "127.0.0.1";
    static constexpr const char* kDefaultPort = "6790";

    // Starts the transport when use_TCP reads 1 and the module loads; the module is not even looked at
    // otherwise. Address and port go to the module as its settings.
    void startFromSettings();
    // Hands an event text (as ANSI) to the module; nothing while it is not started.
    void send(const QString& text);
    // Takes the status callback back and drops the connection; the module stays loaded for the process.
    void stop();
    bool started() const { return m_started; }

    // What the module reports: kind 1 a code with an operation name, kind 2 the connection (1 up, 0 down).
    static int statusCallback(int kind, int value, int reserved, const char* text);

private:
    IpTransport() = default;
    bool load();

    using Settings = int (*)(int, const char*, const char*, int (*)(int, int, int, const char*));
    using SendText = int (*)(const char*);
    using SetCallBack = int (*)(int (*)(int, int, int, const char*));
    using Drop = int (*)();

    QLibrary m_library;
    Settings m_settings = nullptr;
    SendText m_send = nullptr;
    SetCallBack m_setCallBack = nullptr;
    Drop m_drop = nullptr;
    bool m_started = false;
};
