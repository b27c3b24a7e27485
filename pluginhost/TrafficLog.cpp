#include "pluginhost/TrafficLog.h"

#include "platform/ansi/PlainText.h"

namespace protocol {

QString fillParams(const QString& templ, const QStringList& params)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        if (templ[i] == QLatin1Char('%') && i + 1 < templ.size() && templ[i + 1] == QLatin1Char('s') &&
            next < params.size()) {
            out += params[next++];
            ++i;
        } else {
            out += templ[i];
        }
    }
    return out;
}

QString shownField(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return plaintext::withoutControls(text);
    return plaintext::outsideText(text, maxLength) + QStringLiteral("...");
}

std::optional<QString> dataFromLogLine(const QString& hostName, const ProtocolMessage& message, const QString& templ)
{
    if (message.word() == QLatin1String("ping"))
        return std::nullopt;
    // What a peer sent is shown cleaned, each field cut to a length a log line can hold.
    QStringList parts;
    parts << shownField(message.word(), kLoggedFieldLength);
    for (const QString& field : message.fields())
        parts << shownField(field, kLoggedFieldLength);
    // The password is masked by its place, so neither a right nor a wrong one reaches the log.
    if (message.word() == QLatin1String("listen") && parts.size() > 2)
        parts[2] = QStringLiteral("*****");
    return fillParams(templ, {hostName, parts.join(QStringLiteral(" | "))});
}

QString sendingLogLine(const QString& hostName, const ProtocolMessage& message, const QString& templ)
{
    // A login's list of missed calls or a call's picture runs to hundreds of kilobytes: the log shows its start.
    QString text = message.text();
    if (text.size() > kLoggedMessageLength) {
        text.truncate(kLoggedMessageLength);
        text += QStringLiteral("...");
    }
    return fillParams(templ, {message.word(), hostName}) + QStringLiteral(": ") + text;
}

QString unableToSendLogLine(const QString& word, const QString& hostName, int state, const QString& templ)
{
    return fillParams(templ, {word, hostName, QString::number(state)});
}

} // namespace protocol
