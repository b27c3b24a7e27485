#pragma once

#include "common/NumberRule.h"

#include <QString>
#include <string>
#include <string_view>
#include <unordered_map>

namespace db {
class Connection;
}

// What a number typed into a search (the call history's filter) finds among stored numbers: every stored number
// that is the same number under the rule, however it is written ("0301234567" finds "+49 30 1234567" and
// "0049-30-1234567" with the home 49, "+49301234567" finds "030 1234567"), and every stored text whose decimal digits,
// read in order with everything between them left out, hold the typed digits as one run ("1234" finds
// "030 1234567"). A typed text that is no number finds nothing.
//
// The same as an SQL function, calindo_number_finds(value, typed, countryCode), so that a query filters its rows
// without handing them to the program: 1 when `value` is found by `typed` under the country calling code, 0 when
// not, Null for a Null value. Only a stored number whose digits end as the typed number's national number ends is
// read by the rule, and each such text once (a frequent caller's many calls); every other row costs a pass over its
// bytes. One search is asked from one thread at a time.
class NumberSearch
{
public:
    NumberSearch(const NumberRule& rule, const QString& typed);

    // Whether the typed text is a number; a search for a text that is none finds nothing.
    bool isNumber() const { return !m_digits.empty(); }
    bool finds(const QString& stored) const;

    // Adds calindo_number_finds to an open connection. Registering again is harmless. DbError when it is closed.
    static void registerOn(db::Connection& connection);

    // finds() of a stored text given as its UTF-8 bytes.
    bool findsUtf8(std::string_view stored) const;

private:
    // `digits` are the stored text's decimal digits in 0-9, `utf8` the text itself.
    bool findsDigits(std::string_view digits, std::string_view utf8) const;
    // How many stored texts the search remembers the rule's answer for.
    static constexpr size_t kMostRuled = 10000;

    NumberRule m_rule;
    std::string m_digits; // the typed number's digits in 0-9
    NumberRule::Form m_form;
    std::string m_tail; // the form's tail in 0-9
    // What the rule said of the stored texts it has read (their UTF-8), up to a bound.
    mutable std::unordered_map<std::string, bool> m_ruled;
};
