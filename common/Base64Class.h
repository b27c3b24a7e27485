#pragma once

#include <QByteArray>
#include <QString>
#include <array>

// Base64 with the standard alphabet and '=' padding, in lines of 76 characters joined by CR LF.
// Texts pass through the ANSI code page, one byte per character.
class Base64Class
{
public:
    Base64Class();

    QString EncodeString(const QString& text) const;
    QString EncodeByteArray(const QByteArray& bytes) const;
    QString DecodeToString(const QString& text) const;
    QByteArray DecodeToByteArray(const QString& text) const;

private:
    std::array<char, 64> m_encode{};
    std::array<unsigned char, 256> m_decode{};
};
