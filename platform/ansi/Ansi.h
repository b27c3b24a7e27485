#pragma once

#include <QByteArray>
#include <QString>

// The ANSI code page of the protocol, the scrambler and the settings' binary values: Windows-1252.
// Every byte maps to one character and back (the five bytes that Windows-1252 leaves undefined map to
// the C1 control of the same value), so bytes survive a round trip through text unchanged.
namespace ansi {

// One character per byte.
QString toUnicode(const QByteArray& bytes);
// One byte per UTF-16 code unit; a character the code page cannot hold becomes '?'.
QByteArray fromUnicode(const QString& text);
// The byte of one character, '?' when it has none.
unsigned char toByte(QChar c);
QChar toChar(unsigned char b);

// Text from a source that speaks UTF-8, as Linux telephony does, but may still hand over code-page bytes:
// the bytes as UTF-8 when they are valid UTF-8, else one character per byte as above.
QString fromUtf8OrAnsi(const QByteArray& bytes);

} // namespace ansi
