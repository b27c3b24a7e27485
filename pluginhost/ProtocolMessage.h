#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One message of the call-server protocol: the word (field 0), then each field preceded by CR LF, then
// one NUL. The text goes as UTF-8, the code page of a Linux system, so names in every script arrive whole;
// see MessageReader for reading. Nothing is escaped, so a writer must keep CR, LF and NUL out of the fields.
class ProtocolMessage
{
public:
    ProtocolMessage() = default;
    ProtocolMessage(const QString& word, const QStringList& fields);

    // Splits a message text (without its NUL) at every CR LF.
    static ProtocolMessage parse(const QString& text);

    const QString& word() const { return m_word; }
    // Field n (0 is the word); a field beyond the last one sent reads as the empty text.
    QString field(int n) const;
    // Number of fields after the word.
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const QStringList& fields() const { return m_fields; }
    // The message as text, without its NUL.
    QString text() const;
    // The bytes to send: the text as UTF-8 and one NUL.
    QByteArray encode() const;

    // A field as it can be carried: CR LF becomes one blank, then every other CR, LF and NUL a blank.
    static QString frameSafe(const QString& value);
    // A call value as it can be carried inside a message and a list record: like frameSafe, and "|"
    // and the character 255 become blanks too.
    static QString cleanField(const QString& value);

private:
    QString m_word;
    QStringList m_fields;
};
