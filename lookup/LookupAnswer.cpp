/*
 * Packs LookupNumber's output arguments and boolean result into one LookupAnswer, with the asked
 * number as the start value.
 */
#include "lookup/LookupAnswer.h"

namespace lookup {

LookupAnswer answerAtOnce(const QString& number, const LookUpAtOnce& lookUp)
{
    LookupAnswer answer;
    answer.number = number;
    answer.found = lookUp(answer.number, answer.key, answer.name, answer.picture, answer.extra, answer.contact);
    return answer;
}

} // namespace lookup
