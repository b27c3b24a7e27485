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

} // namespace lookup
