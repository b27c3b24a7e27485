#pragma once

#include "pluginhost/ProtocolMessage.h"

#include <QString>
#include <optional>

// The server's log lines about the traffic. Templates are passed in translated; "%s" is filled in order.
namespace protocol {

// "Data from %s: %s" for a message read from a client, nothing for "ping". The message's fields are
// cleaned, cut to kLoggedFieldLength characters and "..." when longer, and joined by " | "; the password of a
// "listen" (field 2) is always shown as "*****".
constexpr int kLoggedFieldLength = 256;
std::optional<QString> dataFromLogLine(const QString& hostName, const ProtocolMessage& message,
                                       const QString& templ = QStringLiteral("Data from %s: %s"));
// "Sending "%s" to %s" (word, host name), ": " and the message text without its NUL, cut to
// kLoggedMessageLength characters and "..." when longer.
constexpr int kLoggedMessageLength = 1024;
QString sendingLogLine(const QString& hostName, const ProtocolMessage& message,
                       const QString& templ = QStringLiteral("Sending \"%s\" to %s"));
// A message that could not be written because the socket was not connected.
QString unableToSendLogLine(const QString& word, const QString& hostName, int state,
                            const QString& templ = QStringLiteral("Unable to send \"%s\" to %s. State: %s"));

// A text from a peer as a log line shows it: cleaned, and cut to maxLength characters followed by "..." when it is
// longer.
QString shownField(const QString& text, int maxLength);

// Replaces each "%s" in order by the next parameter.
QString fillParams(const QString& templ, const QStringList& params);

} // namespace protocol
