#pragma once

#include <QString>

namespace lookup {

// No telephone number is longer than what libphonenumber reads (250 characters): a longer text of a number
// column or a card is no number. Wherever the lookups take numbers in, it is passed over unread, so that it
// costs a call nothing.
constexpr int kLongestNumber = 250;

inline bool mayBeNumber(const QString& text)
{
    return !text.isEmpty() && text.size() <= kLongestNumber;
}

// The condition of a query that narrows the rows of a number column (an SQL name, checked) to those that may hold
// a number, with one parameter: NumberRule::likePattern() of the number wanted. An ASCII text holding the number
// has the pattern's digits in it; one with any other character (digits of another script among them) is kept
// whatever its digits, since only the rule reads those. Which row holds the number, the rule decides.
inline QString numberCondition(const QString& column)
{
    // A text whose UTF-8 takes more bytes than it has characters has a character outside ASCII.
    return QStringLiteral("(length(%1) <= %2 AND (%1 LIKE ? OR length(CAST(%1 AS BLOB)) > length(%1)))")
        .arg(column, QString::number(kLongestNumber));
}

} // namespace lookup
