#include "common/NumberSearch.h"

#include "platform/db/TextFunctions.h"

#include <memory>
#include <sqlite3.h>

namespace {

// The decimal digits of a text, each as its digit 0-9 whatever script wrote it, everything else left out.
std::string decimalDigitsOf(const QString& text)
{
    std::string digits;
    for (const char32_t c : text.toUcs4())
        if (QChar::category(c) == QChar::Number_DecimalDigit)
            digits.push_back(char('0' + QChar::digitValue(c)));
    return digits;
}

// The same of UTF-8 bytes; plain ASCII, the common case, is read without converting anything.
std::string decimalDigitsOfUtf8(std::string_view bytes)
{
    std::string digits;
    digits.reserve(bytes.size());
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return decimalDigitsOf(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    return digits;
}

// What calindo_number_finds keeps of its arguments while a statement runs.
struct PreparedSearch
{
    int countryCode;
    NumberSearch search;
};

// calindo_number_finds(value, typed, countryCode). The search is made once per statement: SQLite keeps it with the
// typed text's argument, which stays the same until the statement is run anew.
void sqlNumberFinds(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 3 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* value = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!value) {
        sqlite3_result_null(context);
        return;
    }
    const std::string_view stored(value, size_t(sqlite3_value_bytes(argv[0])));
    const int countryCode = sqlite3_value_int(argv[2]);
    const auto* kept = static_cast<const PreparedSearch*>(sqlite3_get_auxdata(context, 1));
    if (kept && kept->countryCode == countryCode) {
        sqlite3_result_int(context, kept->search.findsUtf8(stored) ? 1 : 0);
        return;
    }
    const auto* typed = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    auto made = std::make_unique<PreparedSearch>(PreparedSearch{
        countryCode, NumberSearch(NumberRule(countryCode), QString::fromUtf8(typed, sqlite3_value_bytes(argv[1])))});
    sqlite3_result_int(context, made->search.findsUtf8(stored) ? 1 : 0);
    // SQLite owns it from here, also when it cannot keep it and lets it go at once.
    sqlite3_set_auxdata(context, 1, made.release(), [](void* search) { delete static_cast<PreparedSearch*>(search); });
}

} // namespace

NumberSearch::NumberSearch(const NumberRule& rule, const QString& typed)
    : m_rule(rule), m_digits(NumberRule::digitsOf(typed).toStdString())
{
    if (m_digits.empty())
        return;
    m_form = m_rule.form(typed);
    m_tail = m_form.tail.toStdString();
}

bool NumberSearch::findsDigits(std::string_view digits, std::string_view utf8) const
{
    if (m_digits.empty())
        return false;
    if (digits.find(m_digits) != std::string_view::npos)
        return true;
    // The same number ends with the same digits of its national number, however it is written: only such a text is
    // read by the rule, which costs far more than this pass.
    if (m_form.key.isEmpty() || !digits.ends_with(m_tail))
        return false;
    std::string text(utf8);
    if (const auto known = m_ruled.find(text); known != m_ruled.end())
        return known->second;
    const bool same = m_rule.matches(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), m_form);
    if (m_ruled.size() < kMostRuled)
        m_ruled.emplace(std::move(text), same);
    return same;
}

bool NumberSearch::finds(const QString& stored) const
{
    const QByteArray utf8 = stored.toUtf8();
    return findsDigits(decimalDigitsOf(stored), std::string_view(utf8.constData(), size_t(utf8.size())));
}

bool NumberSearch::findsUtf8(std::string_view stored) const
{
    return findsDigits(decimalDigitsOfUtf8(stored), stored);
}

void NumberSearch::registerOn(db::Connection& connection)
{
    db::registerFunction(connection, "calindo_number_finds", 3, &sqlNumberFinds);
}
