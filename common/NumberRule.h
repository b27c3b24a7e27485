#pragma once

#include <QLocale>
#include <QString>
#include <optional>
#include <string>

// When two telephone numbers are the same number: when their full international forms are equal, read
// under the user's country calling code (Options\CountryCode). Every lookup of a caller (the contact
// database, the address book, its buffer) and the contact imports' "match by number" ask this one rule.
//
// A number written with "+", "00" or the home country's own international prefix (011 in North America) is
// international. A national number takes the home country code in place of its trunk prefix: with home 49,
// 040/7654321 is +49407654321. A number too short to be a national number (an extension) stays as written,
// digits only, and so does every national number when no country code is set: no country is guessed.
// A decimal digit of any script is that digit. Blanks, dashes, brackets, dots and slashes of any script, as Unicode
// tells them (by category, by look-alike: a full stop that looks like no dot is none), and the invisible format
// characters that copied text brings along, are no part of a number, nor an international number's bracketed trunk
// "(0)" where that country's numbers drop it abroad (Italy's keep it). Any other character makes the text no number,
// and so does a text longer than any number. Countries' prefixes, trunk prefixes and number lengths come from
// libphonenumber.
//
// The home country is looked up once, when the rule is made; a rule is cheap to copy and may be used on
// any thread.
class NumberRule
{
public:
    // `homeCountryCode` is the user's country calling code (49, 1, 44, ...); 0, or a code no country has,
    // sets none.
    explicit NumberRule(int homeCountryCode = 0);
    // The rule under the setting Options\CountryCode.
    static NumberRule fromSettings();

    // The calling code a setting's text names ("49", "0049" or "+49" name 49); 0 when it names none.
    static int countryCodeOf(const QString& text);
    // The calling code of a territory; 0 when it has none (or is no territory, as in the "C" locale).
    static int countryCodeOf(QLocale::Territory territory);
    // The calling code of the desktop's locale (its territory), where nobody chose one; 0 when none.
    static int desktopCountryCode();
    // Whether the territory is the one a calling code is first of all (the USA for 1, not Canada): a list of
    // countries that has only that one serves the territory's numbers under its name alone.
    static bool isMainTerritoryOf(QLocale::Territory territory, int code);

    // The digits 0-9 of a text written as a number (digits of any script, with the blanks, dashes, brackets and
    // marks the rule passes over, and a leading "+", which is left out); empty when the text is no number.
    static QString digitsOf(const QString& text);

    // 0 when no country is set.
    int homeCountryCode() const { return m_countryCode; }

    // A number as numbers are compared.
    struct Form
    {
        // The full international form ("+49407654321") where the number has one, else the digits as
        // written, with "+" for an international prefix ("22", "0407654321" without a home country), in the
        // digits 0-9 whatever script they were written in. Empty when the text is no number (letters, a "+"
        // inside, no digit, more than a number can hold); such a text costs no more than its length to tell.
        QString key;
        // The last digits of the national number (at most six), which every text of this key ends with,
        // formatting aside: a stored number that does not end with them needs no closer look.
        QString tail;
    };
    Form form(const QString& text) const;
    QString key(const QString& text) const { return form(text).key; }
    // Whether a stored text is the number `wanted` is the form of; never for a text that is no number. For
    // one number compared with many.
    bool matches(const QString& stored, const Form& wanted) const;
    // Whether both texts are the same number.
    bool same(const QString& a, const QString& b) const { return matches(a, form(b)); }

    // The text in at most maxLength characters (a column's size), read as the whole text is, under every country
    // code: the text itself where it fits; else with each run of formatting squeezed to its first character that
    // shows; else without formatting; else, for a number, in the digits 0-9 and "+" the rule reads. A cut would
    // make another number of it, or a number of a text that is none. None where no such form fits, or the text
    // is longer than any number.
    static std::optional<QString> fitted(const QString& text, int maxLength);

    // A LIKE pattern (wildcard "%") that every ASCII text with the key of `wanted` matches, and many more: the
    // tail's digits 0-9, in order, with the wildcard around and between them. A text written with another
    // script's digits does not match it, so a query it narrows must keep every text that is not ASCII. It only
    // narrows a query; matches() decides. Empty when the text is no number.
    static QString likePattern(const Form& wanted);

private:
    // form() of a text's digits, as writtenDigits() gives them.
    Form formOfDigits(QString digits) const;

    int m_countryCode = 0;
    std::string m_region;      // the home country's main region ("DE", "US"); empty when none is set
    std::string m_trunkPrefix; // the home country's ("0", "1"); empty when it has none
};
