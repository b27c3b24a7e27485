#include "common/NumberRule.h"

#include "common/Settings.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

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

// What libphonenumber reads as formatting between the digits (its punctuation, without the "x" that starts an
// extension), every blank and dash of any script, and the invisible marks that a copied number brings along
// (direction marks, embeddings, isolates, zero width spaces, the soft hyphen): none of them is part of a number.
bool isFormatting(char32_t c)
{
    switch (c) {
    case U'-':
    case U'(':
    case U')':
    case U'[':
    case U']':
    case U'.':
    case U'/':
    case U'~':
    case 0x00AD: // soft hyphen
    case 0x061C: // Arabic letter mark
    case 0x2053: // swung dash
    case 0x2060: // word joiner
    case 0x2212: // minus sign
    case 0x223C: // tilde operator
    case 0x30FC: // katakana prolonged sound mark, the dash of Japanese numbers
    case 0xFEFF: // zero width no-break space
    case 0xFF08: // full-width brackets, full stop, slash and tilde
    case 0xFF09:
    case 0xFF0E:
    case 0xFF0F:
    case 0xFF3B:
    case 0xFF3D:
    case 0xFF5E:
        return true;
    default:
        break;
    }
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return true;
    return QChar::isSpace(c) || QChar::category(c) == QChar::Punctuation_Dash;
}

bool isPlus(char32_t c)
{
    return c == U'+' || c == 0xFF0B; // the full-width plus sign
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
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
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
