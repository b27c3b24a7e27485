/*
 * Checks that ErrInfoOf turns whatever was thrown into an ErrInfo. ErrInfo itself, ComError and
 * db::DbError keep their description, number and source. Any other std::exception gives its
 * message with the caller's source, and anything else, or nothing thrown at all, gives "Unknown
 * error". Each case throws from a lambda, and raised() catches it as an exception_ptr.
 */
#include "common/ErrInfo.h"

#include "platform/com/ComError.h"
#include "platform/db/DbError.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>

namespace {

struct RaisedCase
{
    const char* name;
    std::function<void()> raise;
    ErrInfo expected;
};
// gtest prints a parameter with this overload, so a failing case is shown by its name rather than
// as raw bytes.
void PrintTo(const RaisedCase& c, std::ostream* os)
{
    *os << c.name;
}

class ErrInfoOfRaised : public ::testing::TestWithParam<RaisedCase>
{
};

// Returns the exception the callable threw, or a null exception_ptr when it returned normally; the
// last case relies on that null.
std::exception_ptr raised(const std::function<void()>& raise)
{
    try {
        raise();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST_P(ErrInfoOfRaised, KeepsWhatTheErrorCarries)
{
    const RaisedCase& c = GetParam();
    // "Caller" is the fallback source: it shows up in the expected values only for the cases whose
    // error carries no source of its own.
    const ErrInfo info = ErrInfoOf(raised(c.raise), QStringLiteral("Caller"));
    EXPECT_EQ(info.description, c.expected.description);
    EXPECT_EQ(info.number, c.expected.number);
    EXPECT_EQ(info.source, c.expected.source);
    EXPECT_EQ(info.line, c.expected.line);
}

// The last argument turns each case's name into the test's name; gtest requires these names to be
// unique and made of valid identifier characters.
INSTANTIATE_TEST_SUITE_P(
    Errors, ErrInfoOfRaised,
    ::testing::Values(RaisedCase{"ErrInfoAsRaised",
                                 [] {
                                     throw ErrInfo{QStringLiteral("Disk full"), 61, QStringLiteral("Io"), 120};
                                 },
                                 ErrInfo{QStringLiteral("Disk full"), 61, QStringLiteral("Io"), 120}},
                      RaisedCase{"ComErrorWithItsNumberAndSource",
                                 [] {
                                     // The expected number 438 is the value ErrInfoOf reports for
                                     // this ComError code; the description and source pass through
                                     // unchanged, and the line becomes 0.
                                     throw ComError(ComError::kMemberNotFound, QStringLiteral("No member"),
                                                    QStringLiteral("Obj"));
                                 },
                                 ErrInfo{QStringLiteral("No member"), 438, QStringLiteral("Obj"), 0}},
                      RaisedCase{"DbErrorWithItsNumberAndSource",
                                 [] { throw db::DbError(QStringLiteral("Locked"), 5, QStringLiteral("Calindo.Db")); },
                                 ErrInfo{QStringLiteral("Locked"), 5, QStringLiteral("Calindo.Db"), 0}},
                      RaisedCase{"OtherExceptionWithItsMessage", [] { throw std::runtime_error("Bad \xc3\xa4 value"); },
                                 ErrInfo{QStringLiteral("Bad \u00e4 value"), 0, QStringLiteral("Caller"), 0}},
                      RaisedCase{"AnythingElseAsUnknown", [] { throw 42; },
                                 ErrInfo{QStringLiteral("Unknown error"), 0, QStringLiteral("Caller"), 0}},
                      RaisedCase{"NothingRaisedAsUnknown", [] {},
                                 ErrInfo{QStringLiteral("Unknown error"), 0, QStringLiteral("Caller"), 0}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
