#include "common/NumberRule.h"

#include "common/Settings.h"
#include "platform/ansi/PlainText.h"

#include <QList>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/uchar.h>
#include <unicode/uspoof.h>
#include <unicode/utf16.h>

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// How many digits of a national number narrow a query: enough to leave few rows, and never more than the
// shortest national numbers have.
constexpr int kTailDigits = 6;
// libphonenumber's name for "no region": only numbers with "+" parse under it.
const std::string kNoRegion = "ZZ";

const PhoneNumberUtil& util()
{
    return *PhoneNumberUtil::GetInstance();
}

// libphonenumber reads no longer text as a number, and no national number has more than 17 digits; with a
// country code (3 digits) and the longest international prefix as dialled (5, Finland's 99511), a text with more
// digits is no number either.
constexpr qsizetype kLongestText = 250;
constexpr int kMostDigits = 17 + 3 + 5;

// What Unicode's confusables (UTS #39) take a character for, where that is one character; 0 where it is none.
char32_t lookalikeOf(char32_t c)
{
    struct Close
    {
        void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
    };
    // Only read once made: the checker may be asked from several threads at once.
    static const std::unique_ptr<USpoofChecker, Close> checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<USpoofChecker, Close> opened(uspoof_open(&status));
        return U_SUCCESS(status) ? std::move(opened) : nullptr;
    }();
    if (!checker)
        return 0;
    UChar in[2];
    int32_t inLength = 0;
    U16_APPEND_UNSAFE(in, inLength, UChar32(c));
    UChar out[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t outLength = uspoof_getSkeleton(checker.get(), 0, in, inLength, out, 8, &status);
    if (U_FAILURE(status) || outLength <= 0)
        return 0;
    UChar32 first = 0;
    int32_t at = 0;
    U16_NEXT(out, at, outLength, first);
    return at == outLength ? char32_t(first) : 0;
}

// Punctuation (but dashes and brackets, which are told apart by their category) or a mathematical symbol: what may
// stand for a dot, a slash or a dash by its look.
bool isPunctuationOrMathSymbol(char32_t c)
{
    const int8_t type = u_charType(UChar32(c));
    return type == U_OTHER_PUNCTUATION || type == U_INITIAL_PUNCTUATION || type == U_FINAL_PUNCTUATION ||
           type == U_CONNECTOR_PUNCTUATION || type == U_MATH_SYMBOL;
}

// A full stop, a middle dot or a slash of any script, as Unicode's confusables (UTS #39) tell what a character
// looks like: punctuation or a mathematical symbol that they take for ".", the middle dot or "/" (the Syriac and Vai
// full stops, the one dot leader, the Greek ano teleia, the katakana middle dot, the bullet operator, the
// hyphenation point, the fraction and division slashes). A character named a full stop that looks like something
// else is none: the Armenian and Mongolian ones look like a colon, the ideographic one like a small ring, the
// Canadian syllabics, stenographic and Duployan ones like an "x". A letter never is one, however alike it looks (the
// katakana "no" looks like a slash). Several dots in one character (the ellipsis) are none.
bool isDotOrSlash(char32_t c)
{
    const auto dotOrSlash = [](char32_t x) { return x == U'.' || x == U'/' || x == 0x00B7; };
    if (dotOrSlash(c))
        return true;
    return isPunctuationOrMathSymbol(c) && dotOrSlash(lookalikeOf(c));
}

// A dash of another kind than Unicode's dash punctuation, as the confusables tell it: punctuation or a mathematical
// symbol they take for "-" (the Arabic full stop, which is written as a short dash, the hyphen bullet).
bool looksLikeADash(char32_t c)
{
    return isPunctuationOrMathSymbol(c) && lookalikeOf(c) == U'-';
}

// An opening or closing bracket of any script, as Unicode says; never a quotation mark, though Unicode files the
// low ones among the opening and closing punctuation: U+201A and U+201E look like a comma, which dials a pause.
bool isBracket(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return (category == QChar::Punctuation_Open || category == QChar::Punctuation_Close) &&
           !u_hasBinaryProperty(UChar32(c), UCHAR_QUOTATION_MARK);
}

// What is no part of a number, told from Unicode's data: blanks (space separators and the other white space),
// dashes (and what looks like one), opening and closing brackets of any script, and full stops, middle dots and
// slashes (isDotOrSlash); a compatibility form (half-width, full-width, small) as what it stands for. Besides those,
// what libphonenumber reads as formatting between the digits (the tildes, the swung dash, the minus sign and the
// prolonged sound mark that Japanese numbers write as their dash), and the invisible marks that a copied number brings
// along (plaintext::isInvisibleFormat: what the cleaning of a number takes out). Never "*", "#" or "+", which dial or
// mean something, nor a quotation mark, nor a digit, nor a letter but the prolonged sound mark.
bool isFormattingCharacter(char32_t c)
{
    switch (c) {
    case U'~':
    case 0x2053: // swung dash
    case 0x2212: // minus sign
    case 0x223C: // tilde operator
    case 0x30FC: // katakana-hiragana prolonged sound mark
        return true;
    default:
        break;
    }
    if (plaintext::isInvisibleFormat(c))
        return true;
    if (QChar::isSpace(c))
        return true;
    if (QChar::category(c) == QChar::Punctuation_Dash || isBracket(c))
        return true;
    if (isDotOrSlash(c) || looksLikeADash(c))
        return true;
    const QChar::Decomposition tag = QChar::decompositionTag(c);
    if (tag != QChar::NoDecomposition && tag != QChar::Canonical) {
        const QString stands = QChar::decomposition(c);
        const QList<uint> points = stands.toUcs4();
        if (points.size() == 1 && points.first() != c)
            return isFormattingCharacter(points.first());
    }
    return false;
}

// isFormattingCharacter(), each answer kept: the rule reads every stored number, and Unicode's names and
// confusables are slow to ask.
bool isFormatting(char32_t c)
{
    // Past the first plane a character is too rare in a number to keep.
    if (c > 0xFFFF)
        return isFormattingCharacter(c);
    // 0 not asked yet, 1 no, 2 yes; any thread may fill in an answer, all write the same.
    static std::array<std::atomic<std::uint8_t>, 0x10000> known{};
    std::uint8_t answer = known[c].load(std::memory_order_relaxed);
    if (answer == 0) {
        answer = isFormattingCharacter(c) ? 2 : 1;
        known[c].store(answer, std::memory_order_relaxed);
    }
    return answer == 2;
}

bool isPlus(char32_t c)
{
    return c == U'+' || c == 0xFF0B; // the full-width plus sign
}

// The character at `at`, which then moves past it (past both halves of a surrogate pair).
char32_t nextCharacter(const QString& text, qsizetype& at)
{
    const QChar first = text.at(at++);
    if (first.isHighSurrogate() && at < text.size() && text.at(at).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(at++));
    return first.unicode();
}

// The number's digits (a decimal digit of any script as its digit 0-9), with "+" for a leading plus sign; empty
// when the text holds anything else, no digit, or more than a number can hold. The text is read whole: a
// character the rule does not know makes it no number, never a shorter one.
QString writtenDigits(const QString& text)
{
    // Too long to be a number: answered before anything is copied.
    if (text.size() > kLongestText)
        return QString();
    QString digits;
    digits.reserve(text.size());
    int count = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = nextCharacter(text, i);
        if (QChar::category(c) == QChar::Number_DecimalDigit) {
            if (++count > kMostDigits)
                return QString();
            digits += QLatin1Char(static_cast<char>('0' + QChar::digitValue(c)));
        } else if (isPlus(c) && digits.isEmpty()) {
            digits += QLatin1Char('+');
        } else if (!isFormatting(c)) {
            return QString();
        }
    }
    // An international number may show its national trunk prefix in brackets ("+49 (0)30 1234567"); it is read
    // as a digit, and libphonenumber drops it where that country's numbers drop it when dialled from abroad. Italy's
    // numbers keep it: "+39 (0)6 1234 5678" is Rome's 06 1234 5678.
    return count > 0 ? digits : QString();
}

enum class Parsed
{
    National,        // under the home country
    International,   // with "+", "00" or the home country's international prefix
    CountryCodeOnly, // the home country's code in front, without an international prefix
    Failed,
};

Parsed parse(const QString& digits, const std::string& region, PhoneNumber& number)
{
    const std::string text = digits.toStdString();
    if (util().ParseAndKeepRawInput(text, region.empty() ? kNoRegion : region, &number) !=
        PhoneNumberUtil::NO_PARSING_ERROR)
        return Parsed::Failed;
    switch (number.country_code_source()) {
    case PhoneNumber::FROM_NUMBER_WITH_PLUS_SIGN:
    case PhoneNumber::FROM_NUMBER_WITH_IDD:
        return Parsed::International;
    case PhoneNumber::FROM_NUMBER_WITHOUT_PLUS_SIGN:
        return Parsed::CountryCodeOnly;
    default:
        return Parsed::National;
    }
}

} // namespace

NumberRule::NumberRule(int homeCountryCode)
{
    if (homeCountryCode <= 0)
        return;
    // A calling code shared by several countries (1, 44, 7) reads as its main country's: they share the
    // trunk and international prefixes that matter here.
    std::string region;
    util().GetRegionCodeForCountryCode(homeCountryCode, &region);
    if (region.empty() || region == kNoRegion)
        return;
    m_countryCode = homeCountryCode;
    m_region = region;
    util().GetNddPrefixForRegion(region, true, &m_trunkPrefix);
}

NumberRule NumberRule::fromSettings()
{
    return NumberRule(countryCodeOf(
        basCalindo::GetRegSetting(QStringLiteral("Options"), QStringLiteral("CountryCode"), QString()).toString()));
}

int NumberRule::countryCodeOf(const QString& text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    // Calling codes have at most three digits.
    if (digits.isEmpty() || digits.size() > 3)
        return 0;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    return NumberRule(digits.toInt()).homeCountryCode();
}

int NumberRule::countryCodeOf(QLocale::Territory territory)
{
    if (territory == QLocale::AnyTerritory)
        return 0;
    const QString code = QLocale::territoryToCode(territory);
    if (code.size() != 2)
        return 0;
    return util().GetCountryCodeForRegion(code.toStdString());
}

int NumberRule::desktopCountryCode()
{
    return countryCodeOf(QLocale().territory());
}

bool NumberRule::isMainTerritoryOf(QLocale::Territory territory, int code)
{
    if (code <= 0 || territory == QLocale::AnyTerritory)
        return false;
    std::string region;
    util().GetRegionCodeForCountryCode(code, &region);
    return QString::fromStdString(region) == QLocale::territoryToCode(territory);
}

std::optional<QString> NumberRule::fitted(const QString& text, int maxLength)
{
    if (maxLength <= 0 || text.size() <= maxLength)
        return text;
    // Squeezed, a text too long to be a number could become one.
    if (text.size() > kLongestText)
        return std::nullopt;
    // Everything but formatting is kept, in its order, so each form reads as the text does: the same digits, the
    // same "+", the same letters of a text that is no number.
    QString squeezed; // each run of formatting as its first character that shows, or none where none shows
    QString bare;     // without formatting
    bool inRun = false;
    bool runShown = false;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype from = i;
        const char32_t c = nextCharacter(text, i);
        const QStringView character = QStringView(text).mid(from, i - from);
        if (QChar::category(c) == QChar::Number_DecimalDigit || !isFormatting(c)) {
            squeezed += character;
            bare += character;
            inRun = false;
            continue;
        }
        if (!inRun) {
            inRun = true;
            runShown = false;
        }
        if (!runShown && QChar::category(c) != QChar::Other_Format) {
            squeezed += character;
            runShown = true;
        }
    }
    for (const QString& form : {squeezed, bare, writtenDigits(text)})
        if (!form.isEmpty() && form.size() <= maxLength)
            return form;
    return std::nullopt;
}

QString NumberRule::digitsOf(const QString& text)
{
    QString digits = writtenDigits(text);
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    return digits;
}

NumberRule::Form NumberRule::form(const QString& text) const
{
    return formOfDigits(writtenDigits(text));
}

NumberRule::Form NumberRule::formOfDigits(QString digits) const
{
    if (digits.isEmpty())
        return {};

    PhoneNumber number;
    Parsed parsed = Parsed::Failed;
    if (digits.startsWith(QLatin1Char('+'))) {
        parsed = parse(digits, m_region, number);
    } else if (digits.startsWith(QLatin1String("00")) && digits.size() > 2) {
        // "00" is the international prefix of most countries; where the home country's is another (011 in
        // North America), it still is one. Where the home country's is "00" and a carrier's digit (Thailand's
        // 001, Singapore's 001 to 003, Brazil's 0014), "0066 2 123 4567" reads both as +66 2 123 4567 and, through
        // the carrier 006, as +62 1234567: the reading that is a valid number holds, the plain "00" where both are.
        QString plainDigits = digits;
        plainDigits.replace(0, 2, QLatin1String("+"));
        PhoneNumber plainNumber;
        const Parsed plain = parse(plainDigits, std::string(), plainNumber);
        if (!m_region.empty())
            parsed = parse(digits, m_region, number);
        const bool homeReading =
            parsed == Parsed::International &&
            (plain == Parsed::Failed || (util().IsValidNumber(number) && !util().IsValidNumber(plainNumber)));
        if (!homeReading) {
            digits = plainDigits;
            number = plainNumber;
            parsed = plain;
        }
    } else if (!m_region.empty()) {
        parsed = parse(digits, m_region, number);
    }

    // libphonenumber takes "49301234567" for +49301234567 at home in Germany; no prefix says so, so it is
    // taken as written. In North America the trunk prefix is the country code: "13125550199" is national.
    if (parsed == Parsed::CountryCodeOnly &&
        (m_trunkPrefix.empty() || !digits.startsWith(QString::fromStdString(m_trunkPrefix))))
        parsed = Parsed::Failed;

    if (parsed != Parsed::Failed) {
        const PhoneNumberUtil::ValidationResult possible = util().IsPossibleNumberWithReason(number);
        // An extension or an internal number has no international form.
        if (possible != PhoneNumberUtil::TOO_SHORT && possible != PhoneNumberUtil::IS_POSSIBLE_LOCAL_ONLY) {
            std::string international;
            std::string national;
            util().Format(number, PhoneNumberUtil::E164, &international);
            util().GetNationalSignificantNumber(number, &national);
            const QString nationalDigits = QString::fromStdString(national);
            return {QString::fromStdString(international), nationalDigits.right(kTailDigits)};
        }
    }
    // As written: digits, "+" for an international prefix.
    const QString plain = digits.startsWith(QLatin1Char('+')) ? digits.mid(1) : digits;
    return {digits, plain.right(kTailDigits)};
}

bool NumberRule::matches(const QString& stored, const Form& wanted) const
{
    if (wanted.key.isEmpty())
        return false;
    // The end of a number's digits is the end of its national number whichever way it is written: most
    // stored numbers are ruled out here, without the cost of reading them whole.
    const QString digits = writtenDigits(stored);
    if (!digits.endsWith(wanted.tail))
        return false;
    return formOfDigits(digits).key == wanted.key;
}

QString NumberRule::likePattern(const Form& wanted)
{
    if (wanted.key.isEmpty())
        return QString();
    QString pattern = QStringLiteral("%");
    for (const QChar c : wanted.tail) {
        pattern += c;
        pattern += QLatin1Char('%');
    }
    return pattern;
}
