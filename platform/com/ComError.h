#pragma once

#include <QString>
#include <exception>
#include <string>

// An error as COM and automation report it: a number, a text and the component that raised it. Errors of
// created objects and of late-bound calls cross layers as this type.
class ComError : public std::exception
{
public:
    ComError(long number, const QString& description, const QString& source = QString());

    long number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    const char* what() const noexcept override;

    // The errors this layer raises, with their automation numbers.
    static constexpr long kInvalidClassString = -2147221005; // CO_E_CLASSSTRING, 0x800401F3
    static constexpr long kObjectRequired = 91;
    static constexpr long kTypeMismatch = 13;
    static constexpr long kMemberNotFound = 438;
    static constexpr long kWrongArgumentCount = 450;

    static ComError invalidClassString(const QString& progId);
    static ComError memberNotFound(const QString& member);

private:
    long m_number;
    QString m_description;
    QString m_source;
    std::string m_what;
};
