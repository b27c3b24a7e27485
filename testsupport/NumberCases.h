#pragma once

#include <ostream>
#include <string>
#include <vector>

// Whether a caller is named by a card, by its number: a table written out by hand, shared by the tests of
// the number rule, of every lookup (the contact database and the address book, buffered and direct) and of
// the contact imports. Each row is one card number and one caller under one home country calling code
// (0: none set). The texts are UTF-8.
struct NumberCase
{
    const char* name;
    int home;
    const char* card;
    const char* caller;
    bool named;
};

inline void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << '"' << c.card << "\" and \"" << c.caller << "\" under " << c.home;
}

// Every row: the rule and every lookup take them all, since every lookup hands the rule a caller's number as it came
// and reads this table's texts as UTF-8.
inline const std::vector<NumberCase>& numberCases()
{
    // More dashes than a number's column holds, between digits that are all the number's.
    static const std::string dashed = "0407654321" + std::string(60, '-') + "99";
    // Longer than any text libphonenumber reads as a number, with nothing but one number's digits in it.
    static const std::string blanked = "0407654321" + std::string(250, ' ');
    static const std::vector<NumberCase> cases{
        // A card written internationally is called from the same number in every form the network sends it.
        {"GermanCardNationalCaller", 49, "+49 40 7654321", "0407654321", true},
        {"GermanCardPlusCaller", 49, "+49 40 7654321", "+49407654321", true},
        {"GermanCardDoubleZeroCaller", 49, "+49 40 7654321", "0049407654321", true},
        {"GermanMobileNationalCaller", 49, "+49 (171) 234-5678", "01712345678", true},
        // A card written nationally is found when the network sends the number internationally.
        {"NationalCardPlusCaller", 49, "040/7654321", "+49407654321", true},
        {"NationalCardDoubleZeroCaller", 49, "040/7654321", "0049407654321", true},
        {"BracketedTrunkZeroOnTheCard", 49, "+49 (0)89 123456", "089123456", true},
        // Area codes differ in length: the digits of one number may end another.
        {"HamburgCallerIsNotBrake", 49, "+49 4401 234567", "0401234567", false},
        {"BerlinCallerIsNotOranienburg", 49, "+49 3301 234567", "030 1234567", false},
        {"AachenCallerIsNotSiegburg", 49, "+49 2241 234567", "0241 234567", false},
        // Without a prefix, the country code's digits are part of the number.
        {"CountryCodeWithoutPrefix", 49, "+49 30 1234567", "49301234567", false},
        // A national number never names a card of another country.
        {"GermanCallerIsNotParis", 49, "+33 1 23 45 67 89", "0123456789", false},
        {"GermanCallerIsNotAFrenchMobile", 49, "+33 6 12 34 56 78", "0612345678", false},
        {"GermanCallerIsNotNorthCarolina", 49, "+1-919-676-9515", "09196769515", false},
        {"GermanCallerIsNotLebanon", 49, "+961 23456789", "0123456789", false},
        {"ParisCalledFromAbroad", 49, "+33 1 23 45 67 89", "+33123456789", true},
        // At home in France, the same caller is Paris.
        {"FrenchCallerIsParis", 33, "+33 1 23 45 67 89", "0123456789", true},
        {"FrenchNationalCardPlusCaller", 33, "01 23 45 67 89", "+33123456789", true},
        // North America: ten digits, the trunk "1" or none, and 011 as the international prefix.
        {"TenDigits", 1, "+1 (312) 555-0199", "3125550199", true},
        {"TrunkOneAndTenDigits", 1, "+1 (312) 555-0199", "13125550199", true},
        {"PlusOne", 1, "+1 (312) 555-0199", "+13125550199", true},
        {"DottedCardPlusCaller", 1, "312.555.0199", "+13125550199", true},
        {"LeadingZeroIsAnotherNumber", 1, "+1 (312) 555-0199", "03125550199", false},
        {"CanadaSharesTheCallingCode", 1, "+1 416 555 0123", "4165550123", true},
        {"ElevenOnTheCard", 1, "011 49 40 7654321", "+49407654321", true},
        {"ElevenOnTheLine", 1, "+49 40 7654321", "01149407654321", true},
        {"DoubleZeroStillInternational", 1, "+49 40 7654321", "0049407654321", true},
        {"AmericanCallerIsNotHamburg", 1, "+49 40 7654321", "0407654321", false},
        // The United Kingdom, Italy (its numbers keep their "0"), Russia (trunk 8, international 810) and
        // Australia (international 0011).
        {"LondonNationalCardPlusCaller", 44, "020 7946 0991", "+442079460991", true},
        {"BritishMobile", 44, "+44 7700 900123", "07700900123", true},
        {"BritishCallerIsNotGerman", 44, "+49 20 7946 0991", "02079460991", false},
        {"RomeKeepsItsZero", 39, "+39 06 1234 5678", "0612345678", true},
        {"MoscowTrunkEight", 7, "+7 495 123-45-67", "84951234567", true},
        {"RussianInternationalPrefix", 7, "+49 40 7654321", "81049407654321", true},
        {"SydneyNationalCard", 61, "(02) 9876 5432", "+61298765432", true},
        {"AustralianInternationalPrefix", 61, "+49 40 7654321", "0011 49 40 7654321", true},
        // National forms that differ from the international one at the front: Argentina's mobile "15" and "9",
        // Mexico's former mobile prefixes.
        {"ArgentineMobileDialledNationally", 54, "+54 9 11 2345-6789", "011 15 2345-6789", true},
        {"MexicanMobileOldAndNewForms", 52, "+52 1 55 1234 5678", "044 55 1234 5678", true},
        // Without a country code no country is guessed: a national number is only itself.
        {"NoCountryNationalCardPlusCaller", 0, "040 7654321", "+49407654321", false},
        {"NoCountryPlusCardNationalCaller", 0, "+49 40 7654321", "0407654321", false},
        {"NoCountrySameNationalNumber", 0, "(040) 765 43-21", "0407654321", true},
        {"NoCountryPlusAndDoubleZero", 0, "+49 40 7654321", "0049407654321", true},
        {"NoCountryBracketedTrunkZero", 0, "+49 (0)40 7654321", "+49407654321", true},
        // An extension is compared as written, under any country code.
        {"ExtensionGerman", 49, "22", "22", true},
        {"ExtensionNotTheEndOfALonger", 49, "22", "122", false},
        {"ExtensionNotTheStartOfALonger", 49, "22", "221", false},
        {"ExtensionAmerican", 1, "22", "22", true},
        {"ExtensionAmericanLonger", 1, "22", "122", false},
        {"ExtensionNoCountry", 0, "22", "22", true},
        {"ExtensionNoCountryLonger", 0, "22", "221", false},
        // A text with letters is no number.
        {"LettersAreNoNumber", 49, "Tel 22", "22", false},
        // Digits of other scripts are digits, and count: one more is another number.
        {"ArabicIndicDigitAfterTheNumber", 49, "030 1234567", "0301234567\u0660", false},
        {"ArabicIndicDigitsOnTheLine", 49, "030 1234567",
         "\u0660\u0663\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667", true},
        {"ArabicIndicDigitsOnTheCard", 49, "\u0660\u0663\u0660 \u0661\u0662\u0663\u0664\u0665\u0666\u0667",
         "+49301234567", true},
        {"PersianDigitsOnTheCard", 49, "\u06f0\u06f3\u06f0 \u06f1\u06f2\u06f3\u06f4\u06f5\u06f6\u06f7", "0301234567",
         true},
        {"FullWidthDigitsOnTheCard", 49, "\uff10\uff13\uff10\uff17\uff16\uff15\uff14\uff13\uff12\uff11", "0307654321",
         true},
        {"FullWidthDigitsOnTheLine", 49, "+49 30 7654321",
         "\uff10\uff13\uff10\uff17\uff16\uff15\uff14\uff13\uff12\uff11", true},
        {"FullWidthPlusAndDigits", 49, "030 7654321",
         "\uff0b\uff14\uff19\uff13\uff10\uff17\uff16\uff15\uff14\uff13\uff12\uff11", true},
        // Dashes, blanks and invisible marks of any script are formatting.
        {"EnDashOnTheCard", 49, "030 \u2013 7654321", "0307654321", true},
        {"HyphenOnTheCard", 49, "030\u20107654321", "+49307654321", true},
        {"NonBreakingHyphenOnTheCard", 49, "030\u2011765\u20114321", "0307654321", true},
        {"MinusSignOnTheCard", 49, "030\u22127654321", "0307654321", true},
        {"EnDashOnTheLine", 49, "030 7654321", "030\u20137654321", true},
        {"JapaneseProlongedSoundMark", 81, "03\u30fc1234\u30fc5678", "0312345678", true},
        {"JapaneseFullWidthHyphen", 81, "03\uff0d1234\uff0d5678", "+81312345678", true},
        {"IdeographicSpace", 81, "03\u30001234\u30005678", "0312345678", true},
        {"NarrowNoBreakSpaces", 49, "+49\u202f40\u202f7654321", "0407654321", true},
        {"EmbeddingAroundTheCard", 49, "\u202a+49 40 7654321\u202c", "0407654321", true},
        {"MarksInsideTheCard", 49, "\u200e040\u200b765\u200f4321", "+49407654321", true},
        {"LettersOfAnotherScriptAreNoNumber", 49, "030 7654321 \u0436", "0307654321", false},
        // A blank before the "+" leaves it international.
        {"BlankBeforePlus", 49, "040 7654321", " +49 40 7654321", true},
        {"TabBeforePlus", 49, "040 7654321", "\t+49407654321", true},
        {"BlankBeforePlusOfAnotherCountry", 49, "+33 1 23 45 67 89", " +33123456789", true},
        // The whole text is the number: formatting does not shorten it, and no number is longer than a few digits.
        {"DashesDoNotEndTheNumber", 49, "040 7654321", dashed.c_str(), false},
        {"LongerThanAnyNumber", 49, "040 7654321", blanked.c_str(), false},
        {"MoreDigitsThanAnyNumber", 49, "040 7654321", "040765432104076543210407654321", false},
        // Italy's numbers keep their "0" abroad, bracketed or not; Germany's drop it.
        {"RomeBracketedZeroNationalCaller", 39, "+39 (0)6 1234 5678", "0612345678", true},
        {"RomeBracketedZeroPlusCaller", 39, "+39 (0)6 1234 5678", "+390612345678", true},
        {"RomeWithoutItsZeroIsAnotherNumber", 39, "+39 (0)6 1234 5678", "+39612345678", false},
        {"RomeCalledFromGermany", 49, "+39 (0)6 1234 5678", "0039 06 1234 5678", true},
        {"BracketedZeroOfAGermanDoubleZero", 49, "0049 (0)40 7654321", "0407654321", true},
        // Homes whose international prefixes are "00" and a carrier's digit: "00" followed by a country code is
        // still that country, unless only the carrier's reading is a valid number.
        {"ThaiDoubleZeroIsThailand", 66, "0066 2 123 4567", "+66 2 123 4567", true},
        {"ThaiDoubleZeroIsNotIndonesia", 66, "0066 2 123 4567", "+62 1234567", false},
        {"ThaiDoubleZeroGermany", 66, "0049 40 7654321", "+49 40 7654321", true},
        {"ThaiCarrierPrefix", 66, "+49 40 7654321", "001 49 40 7654321", true},
        {"SingaporeDoubleZeroGermany", 65, "0049 40 7654321", "+49 40 7654321", true},
        {"CambodiaDoubleZeroGermany", 855, "0049 40 7654321", "+49 40 7654321", true},
        {"KoreanCarrierPrefix", 82, "+49 40 7654321", "001 49 40 7654321", true},
        {"BrazilianCarrierPrefix", 55, "+49 40 7654321", "0014 49 40 7654321", true},
        // Dots, slashes and brackets of any script are formatting, and so is the half-width prolonged sound mark.
        {"HalfWidthProlongedSoundMark", 81, "03\uff701111\uff700002", "0311110002", true},
        {"MiddleDotOnTheCard", 49, "030\u00b71234567", "0301234567", true},
        {"MiddleDotOnTheLine", 49, "030 1234567", "030\u00b71234567", true},
        {"KatakanaMiddleDots", 81, "03\u30fb1111\u30fb0002", "+81311110002", true},
        {"HalfWidthKatakanaMiddleDots", 81, "03\uff651111\uff650002", "0311110002", true},
        {"SyriacFullStop", 49, "030\u07011234567", "0301234567", true},
        {"ArabicFullStopLooksLikeADash", 49, "030\u06d41234567", "0301234567", true},
        {"OneDotLeader", 49, "030\u20241234567", "0301234567", true},
        {"HyphenationPoint", 49, "030\u20271234567", "+49301234567", true},
        {"BulletOperator", 49, "030\u22191234567", "0301234567", true},
        {"FractionSlash", 49, "030\u20441234567", "0301234567", true},
        {"DivisionSlash", 49, "030\u22151234567", "0301234567", true},
        {"BlackLenticularBrackets", 81, "\u301003\u30111111-0002", "0311110002", true},
        {"FullWidthCurlyBrackets", 49, "\uff5b030\uff5d 1234567", "0301234567", true},
        {"MathematicalAngleBrackets", 49, "\u27e8030\u27e9 1234567", "0301234567", true},
        {"ParenthesisOrnaments", 49, "\u2768030\u2769 1234567", "0301234567", true},
        {"TortoiseShellBrackets", 81, "\u301403\u3015 1111 0002", "0311110002", true},
        // What dials or means something, and what is written between words, is no formatting.
        {"AsteriskIsNoFormatting", 49, "030*1234567", "0301234567", false},
        {"NumberSignIsNoFormatting", 49, "030#1234567", "0301234567", false},
        {"FullWidthAsteriskIsNoFormatting", 49, "030\uff0a1234567", "0301234567", false},
        {"ExtensionWordIsNoFormatting", 49, "030 1234567 ext 12", "0301234567", false},
        {"TatweelIsNoFormatting", 49, "030\u06401234567", "0301234567", false},
        {"IdeographicCommaIsNoFormatting", 81, "03\u30011111\u30010002", "0311110002", false},
        {"KatakanaNoIsNoSlash", 49, "030\u30ce1234567", "0301234567", false},
        // A full stop that looks like no dot is none: an "x" would merge an extension into the number, and so would
        // a low quotation mark, which looks like a comma (a pause); the ideographic full stop is a small ring.
        {"CanadianSyllabicsFullStopIsNoDot", 1, "312 555\u166e0199", "3125550199", false},
        {"StenographicFullStopIsNoDot", 49, "030 1234567\u2e3c12", "0301234567", false},
        {"DuployanFullStopIsNoDot", 49, "030\U0001bc9f1234567", "0301234567", false},
        {"IdeographicFullStopsAreNoDots", 81, "03\u30021111\u30020002", "0311110002", false},
        {"HalfWidthIdeographicFullStopsAreNoDots", 81, "03\uff611111\uff610002", "0311110002", false},
        {"ArmenianFullStopLooksLikeAColon", 49, "030\u05891234567", "0301234567", false},
        {"LowQuotationMarkIsNoBracket", 49, "030\u201a1234567", "0301234567", false},
        {"LowDoubleQuotationMarkIsNoBracket", 49, "030\u201e1234567", "0301234567", false},
        // Direction overrides and isolates are formatting to the rule: what the call keeps of them, the lookups say.
        {"RightToLeftOverrideBeforeTheCard", 49, "\u202e0301234567", "0301234567", true},
        {"LeftToRightOverrideInsideTheCard", 49, "030\u202d1234567\u202c", "+49301234567", true},
        {"IsolatesAroundTheCard", 49, "\u2067030 1234567\u2069", "0301234567", true},
        // So is every invisible format character: joiners and non-joiners, the word joiner, the soft hyphen.
        {"ZeroWidthNonJoinerInTheCaller", 49, "0301234567", "0 30\u200c1234567", true},
        {"InvisibleMarksInTheCard", 49, "\u200d030\u20601234\u00ad567", "+49301234567", true},
    };
    return cases;
}
