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

bool isFormatting(QChar c)
{
    switch (c.unicode()) {
    case '-':
    case '(':
    case ')':
    case '[':
    case ']':
    case '.':
    case '/':
        return true;
    default:
        return c.isSpace();
    }
}

// The number's digits, with its leading "+" kept; empty when the text holds anything else or no digit.
QString writtenDigits(const QString& text)
{
    // An international number may show its national trunk "0" in brackets ("+49 (0)30 1234567"): it is not
    // dialled from abroad, so it is no part of the number.
    QString number = text.trimmed();
    if (number.startsWith(QLatin1Char('+')) || number.startsWith(QLatin1String("00")))
        number.remove(QLatin1String("(0)"));
    QString digits;
    bool digit = false;
    for (const QChar c : number) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += c;
            digit = true;
        } else if (c == QLatin1Char('+') && digits.isEmpty()) {
            digits += c;
        } else if (!isFormatting(c)) {
            return QString();
        }
    }
    return digit ? digits : QString();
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
        // North America), it still is one.
        if (!m_region.empty())
            parsed = parse(digits, m_region, number);
        if (parsed != Parsed::International) {
            digits.replace(0, 2, QLatin1String("+"));
            parsed = parse(digits, std::string(), number);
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
