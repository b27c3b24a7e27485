#pragma once

#include <ostream>
#include <string>
#include <vector>

// Whether a caller is named by a card, by its number: a table written out by hand, shared by the tests of
// the number rule, of every lookup (the contact database and the address book, buffered and direct) and of
// the contact imports. Each row is one card number and one caller under one home country calling code
// (0: none set).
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

inline const std::vector<NumberCase>& numberCases()
{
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
    };
    return cases;
}
