/*
 * Builds, splits and encodes call-server messages: the constructor runs every field through
 * frameSafe so that text() can join them with CR LF and parse() can split them back, and encode()
 * adds the NUL that ends a message.
 */
#include "pluginhost/ProtocolMessage.h"

namespace {
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

ProtocolMessage::ProtocolMessage(const QString& word, const QStringList& fields) : m_word(word)
{
    m_fields.reserve(fields.size());
    for (const QString& f : fields)
        m_fields << frameSafe(f);
}

ProtocolMessage ProtocolMessage::parse(const QString& text)
{
    ProtocolMessage message;
    // split always yields at least one part, so takeFirst has something to take; empty text gives
    // an empty word and no fields, and "a\r\nb" gives the word "a" and the one field "b".
    QStringList parts = text.split(kCrLf);
    message.m_word = parts.takeFirst();
    message.m_fields = parts;
    return message;
}

QString ProtocolMessage::field(int n) const
{
    if (n == 0)
        return m_word;
    if (n < 1 || n > m_fields.size())
        return QString();
    return m_fields[n - 1];
}

QString ProtocolMessage::text() const
{
    QString out = m_word;
    for (const QString& f : m_fields)
        out += kCrLf + f;
    return out;
}

QByteArray ProtocolMessage::encode() const
{
    QByteArray bytes = text().toUtf8();
    bytes.append('\0');
    return bytes;
}

QString ProtocolMessage::frameSafe(const QString& value)
{
    QString out = value;
    // CR LF is replaced first, so a two-character line break becomes one blank, not two.
    out.replace(kCrLf, QStringLiteral(" "));
    for (QChar& c : out)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            c = QLatin1Char(' ');
    return out;
}

QString ProtocolMessage::cleanField(const QString& value)
{
    QString out = frameSafe(value);
    for (QChar& c : out)
        if (c == QLatin1Char('|') || c == QChar(0xFF))
            c = QLatin1Char(' ');
    return out;
}
