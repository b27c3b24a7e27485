/*
 * Wraps the optional TelwickIP module as a process-wide singleton. startFromSettings reads the TCP
 * settings from the current user's registry key. If use_TCP is set, it loads the module, resolves
 * its four entry points, and hands over the address, the port and statusCallback. send forwards
 * ANSI text only after a start. stop removes the callback and drops the connection. statusCallback
 * turns the module's reports into TAPI messages.
 */
#include "tapicontrol/IpTransport.h"

#include "common/RegistryWrappers.h"
#include "platform/ansi/Ansi.h"
#include "platform/paths/Paths.h"
#include "tapicontrol/TelwickModule.h"

#include <QDir>

namespace {

// Only a missing value falls back to the default. A value that exists but is empty is returned as
// an empty string.
QString setting(const char* name, const QString& defaultValue)
{
    const QVariant v = basRegistry::GetRegValue(
        basRegistry::HKEY_CURRENT_USER, QString::fromLatin1(IpTransport::kSettingsKey), QString::fromLatin1(name));
    return v.isNull() ? defaultValue : v.toString();
}

} // namespace

IpTransport& IpTransport::instance()
{
    static IpTransport transport;
    return transport;
}

bool IpTransport::load()
{
    // A later call does not load again. It only reports whether all four entry points were found
    // the first time.
    if (m_library.isLoaded())
        return m_settings && m_send && m_setCallBack && m_drop;
    if (!modTelwick::IsDLLAvailable(QStringLiteral("TelwickIP.dll")))
        return false;
    // The name is given without a suffix, so QLibrary adds the platform's library suffix itself.
    m_library.setFileName(QDir(paths::pluginDir()).filePath(QStringLiteral("TelwickIP")));
    if (!m_library.load())
        return false;
    m_settings = reinterpret_cast<Settings>(m_library.resolve("setEventIP_settings"));
    m_send = reinterpret_cast<SendText>(m_library.resolve("sendEventIP_String"));
    m_setCallBack = reinterpret_cast<SetCallBack>(m_library.resolve("setCallBackProc"));
    m_drop = reinterpret_cast<Drop>(m_library.resolve("dropEventIP_connection"));
    return m_settings && m_send && m_setCallBack && m_drop;
}

void IpTransport::startFromSettings()
{
    // The setting must be exactly "1" after trimming. " 1 " starts the transport, "true" or "01"
    // does not.
    if (setting("use_TCP", QStringLiteral("0")).trimmed() != QLatin1String("1"))
        return;
    if (!load())
        return;
    const QByteArray address = ansi::fromUnicode(setting("ClientIP_CS", QString::fromLatin1(kDefaultAddress)));
    const QByteArray port = ansi::fromUnicode(setting("ClientPort_CS", QString::fromLatin1(kDefaultPort)));
    m_started = true;
    m_settings(0, address.constData(), port.constData(), &IpTransport::statusCallback);
}

void IpTransport::send(const QString& text)
{
    if (!m_started || !m_send)
        return;
    const QByteArray bytes = ansi::fromUnicode(text);
    m_send(bytes.constData());
}

void IpTransport::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_setCallBack(nullptr);
    m_drop();
}

// For kind 1 the value is passed on as the message code, with the ANSI text as the operation name.
// Kind 2 with values other than 0 and 1, and any other kind, is ignored. The module always gets 0
// back.
int IpTransport::statusCallback(int kind, int value, int, const char* text)
{
    using modTelwick::reportTapiMessage;
    if (kind == 1) {
        reportTapiMessage(value, text ? ansi::toUnicode(QByteArray(text)) : QString(), 0, 0);
    } else if (kind == 2 && (value == 0 || value == 1)) {
        reportTapiMessage(value == 1 ? TapiMessageCode::TCP_CONNECTED : TapiMessageCode::TCP_DISCONNECTED,
                          QStringLiteral("TCP Events"), 0, 0);
    }
    return 0;
}
