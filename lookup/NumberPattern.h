#pragma once

#include <QString>

// How the lookups compare a caller's number with stored numbers.
namespace lookup {

// A telephone number as numbers are compared: its digits, without the formatting people write into it
// (blanks, dashes, brackets, dots, slashes), "+" for the international prefix whether written "+" or "00".
// Empty when the text holds anything else (letters, a "+" inside) or no digit: such a text is no number.
// An international number's bracketed trunk "0" is no part of it. "00-1-212-555-7777" gives +12125557777,
// "+49 (0)30 1234567" +49301234567, "(030) 123 45-67" 0301234567.
QString numberKey(const QString& text);

// Whether a stored number is the caller's number (digits with a leading "+" kept): the same number, its
// formatting aside. A national number of 8 or more characters with its trunk "0" is also the same as an
// international one that writes it after a country code of 1 to 3 digits (0301234567 is +49 30 1234567).
bool sameNumber(const QString& stored, const QString& number);

// A LIKE pattern (wildcard "%") that every stored number the caller's number is the same as matches, and
// a few more: the digits that must appear, in order, with the wildcard around and between them. It only
// narrows a query; sameNumber decides. Empty when the number is no number.
QString buildNumberPattern(const QString& number);

// SQL LIKE with "%" (any run) and "_" (one character), ASCII letters without regard to case, on UTF-8.
bool sqlLike(const char* value, qsizetype valueSize, const QByteArray& pattern);

// The system database's connection text, from the root setting InstallDir.
QString systemConnectionString();

} // namespace lookup
