#include "pluginhost/TrafficLog.h"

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

std::optional<QString> dataFromLogLine(const QString& hostName, const ProtocolMessage& message, const QString& templ)
{
    if (message.word() == QLatin1String("ping"))
        return std::nullopt;
    QStringList parts{message.word()};
    parts << message.fields();
    // The password is masked by its place, so neither a right nor a wrong one reaches the log.
    if (message.word() == QLatin1String("listen") && parts.size() > 2)
        parts[2] = QStringLiteral("*****");
    return fillParams(templ, {hostName, parts.join(QStringLiteral(" | "))});
}

QString sendingLogLine(const QString& hostName, const ProtocolMessage& message, const QString& templ)
{
    return fillParams(templ, {message.word(), hostName}) + QStringLiteral(": ") + message.text();
}

QString unableToSendLogLine(const QString& word, const QString& hostName, int state, const QString& templ)
{
    return fillParams(templ, {word, hostName, QString::number(state)});
}

} // namespace protocol
