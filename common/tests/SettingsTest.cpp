/*
 * Exercises the registry-backed settings: SaveRegSetting and GetRegSetting under the product key,
 * scrambled secrets, key and value listing, key deletion, and the rewriting of places in the home
 * a copy was made from. Each TEST_F runs in the home that TempHomeTest provides. stored() reads
 * the raw registry type and bytes, so each test can compare what a setter wrote with what the
 * getter returns. Text data is compared in the 8-bit ansi encoding with its trailing NUL.
 */
#include "common/Settings.h"

#include "common/RegistryWrappers.h"
#include "platform/ansi/Ansi.h"
#include "platform/outlook/Store.h"
#include "platform/paths/HomePaths.h"
#include "testsupport/TempHome.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace basCalindo;
using namespace basRegistry;

namespace {

// Sections given to the setting functions are relative to kProductKey, but stored() needs the full
// path.
const QString kOptions = kProductKey + "\\Options";

std::optional<registry::Value> stored(const QString& path, const QString& name)
{
    return registry::queryValue(registry::HKEY_CURRENT_USER, path, name);
}

class SettingsTest : public TempHomeTest
{
};

} // namespace

TEST_F(SettingsTest, EmptySectionIsTheProductKeyItself)
{
    // An empty section writes directly under kProductKey, with no separator added.
    SaveRegSetting("", "Debug", "1");
    EXPECT_EQ(stored(kProductKey, "Debug")->data, QByteArray("1") + '\0');
    EXPECT_EQ(GetRegSetting("", "Debug", "0").toString(), "1");
}

TEST_F(SettingsTest, SaveStoresTrimmedTextAsRegSz)
{
    struct Case
    {
        QString value;
        QByteArray bytes;
    };
    // Text is stored in the 8-bit encoding with one NUL appended. An empty value is therefore the
    // single byte NUL, and ü takes one byte.
    const Case cases[] = {
        {"  abc  ", QByteArray("abc") + '\0'},
        {"", QByteArray(1, '\0')},
        {"0049", QByteArray("0049") + '\0'},
        {"5773", QByteArray("5773") + '\0'},
        {QString::fromUtf8("\tM\u00fcller "), QByteArray("\tM\xfcller") + '\0'}, // only blanks are trimmed
    };
    for (const Case& c : cases) {
        SaveRegSetting("Options", "Value", c.value);
        const auto v = stored(kOptions, "Value");
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->type, registry::REG_SZ) << c.value.toStdString();
        EXPECT_EQ(v->data, c.bytes) << c.value.toStdString();
    }
}

TEST_F(SettingsTest, ReadsEachStoredTypeOrTheDefault)
{
    // These values are written through the lower-level calls so that the getter meets each type: a
    // DWORD, an expand string, text with an inner NUL, text with no terminator, and binary.
    SetRegValue(HKEY_CURRENT_USER, kOptions, "Dword", 5, REG_DWORD);
    registry::setValue(HKEY_CURRENT_USER, kOptions, "Expand", registry::REG_EXPAND_SZ, QByteArray("x") + '\0');
    registry::setValue(HKEY_CURRENT_USER, kOptions, "Nul", registry::REG_SZ, QByteArray("abc\0def\0", 8));
    registry::setValue(HKEY_CURRENT_USER, kOptions, "NoNul", registry::REG_SZ, QByteArray("abc"));
    SetRegValue(HKEY_CURRENT_USER, kOptions, "Bin", QString::fromLatin1("a\xe4"), REG_BINARY);
    SaveRegSetting("Options", "One", "1");

    struct Case
    {
        const char* name;
        QVariant defaultValue;
        QVariant expected;
    };
    // The result takes the stored type, not the default's. A DWORD reads as the number 5, text
    // stops at the first NUL or at its end, and binary reads as 8-bit text. An expand string is
    // not read and gives the default, as a missing name does, in the default's own type.
    const Case cases[] = {
        {"Dword", "0", 5},
        {"Expand", "dflt", "dflt"},
        {"Nul", "", "abc"},
        {"NoNul", "", "abc"},
        {"Bin", "", QString::fromLatin1("a\xe4")},
        {"One", 0, "1"}, // a number default does not convert: the text comes back
        {"One", "0", "1"},
        {"Missing", 10, 10},
        {"Missing", "x", "x"},
    };
    for (const Case& c : cases) {
        const QVariant v = GetRegSetting("Options", c.name, c.defaultValue);
        EXPECT_EQ(v, c.expected) << c.name << ": " << v.toString().toStdString();
        EXPECT_EQ(v.typeId(), c.expected.typeId()) << c.name;
    }
    // A section that does not exist also reads as the default.
    EXPECT_EQ(GetRegSetting("No\\Such\\Section", "x", "d").toString(), "d");
}

TEST_F(SettingsTest, BooleanDefaultReadsTheTextAsBoolean)
{
    struct Case
    {
        const char* stored; // nullptr: no value
        bool defaultValue;
        bool expected;
    };
    // With a bool default, the text becomes a bool. Here only False, Falsch, 0 and empty read
    // false, so lower-case false and FALSE read true. A missing value gives the default.
    const Case cases[] = {
        {nullptr, true, true}, {nullptr, false, false}, {"False", true, false}, {"Falsch", true, false},
        {"0", true, false},    {"", true, false},       {"false", false, true}, {"FALSE", false, true},
        {"1", false, true},    {"-1", false, true},     {"True", false, true},  {"yes", false, true},
    };
    for (const Case& c : cases) {
        // All rows share the name Flag, so the value is removed first and a row with nullptr
        // really finds no value.
        registry::deleteValue(HKEY_CURRENT_USER, kOptions, "Flag");
        if (c.stored)
            SaveRegSetting("Options", "Flag", c.stored);
        const QVariant v = GetRegSetting("Options", "Flag", c.defaultValue);
        EXPECT_EQ(v.typeId(), QMetaType::Bool);
        EXPECT_EQ(v.toBool(), c.expected) << (c.stored ? c.stored : "(missing)");
    }
}

TEST(TextToBoolean, NumbersAndBooleans)
{
    // For input that is not text, false, 0 and an empty variant read false, while true and -1 read
    // true.
    EXPECT_FALSE(basFuncs::TextToBoolean(QVariant(false)));
    EXPECT_FALSE(basFuncs::TextToBoolean(QVariant(0)));
    EXPECT_FALSE(basFuncs::TextToBoolean(QVariant()));
    EXPECT_TRUE(basFuncs::TextToBoolean(QVariant(true)));
    EXPECT_TRUE(basFuncs::TextToBoolean(QVariant(-1)));
}

TEST_F(SettingsTest, MissingScrambledValueReadsEmptyOrDefaultByComponent)
{
    // A missing scrambled value reads empty unless MissingScrambled::ReadsDefault is passed.
    EXPECT_EQ(GetRegSetting("Options\\Server", "Password", "dflt", true).toString(), "");
    EXPECT_EQ(GetRegSetting("Options\\Server", "Password", "dflt", true, MissingScrambled::ReadsDefault).toString(),
              "dflt");
}

TEST_F(SettingsTest, ScrambledSecretsReadBackAsWritten)
{
    QString allBytes;
    // Every byte value except 0, each as one 8-bit character.
    for (int b = 1; b < 256; ++b)
        allBytes += ansi::toChar(static_cast<unsigned char>(b));
    const QString cases[] = {
        "secret",
        QString(300, QChar(0xff)), // shifts past the end of the 8-bit range
        "  blanks at both ends  ", // a secret keeps its own blanks
        allBytes,                  // somewhere the scrambler produces a blank at the ends
        QString::fromUtf8("\u00e4\u20ac"),
    };
    for (const QString& secret : cases) {
        SaveRegSetting("Options\\Server", "Password", secret, true);
        const auto raw = stored(kProductKey + "\\Options\\Server", "Password");
        ASSERT_TRUE(raw.has_value());
        // Without their terminator, the stored bytes differ from the secret and hold no NUL, and
        // both read modes give the secret back.
        EXPECT_NE(ansi::toUnicode(raw->data.left(raw->data.size() - 1)), secret);
        EXPECT_FALSE(raw->data.left(raw->data.size() - 1).contains('\0'));
        EXPECT_EQ(GetRegSetting("Options\\Server", "Password", "", true).toString(), secret);
        EXPECT_EQ(GetRegSetting("Options\\Server", "Password", "", true, MissingScrambled::ReadsDefault).toString(),
                  secret);
    }
}

TEST(Scrambler, KeepsLengthAndInvertsForEveryPosition)
{
    QString text;
    // The 600 characters cycle through bytes 1 to 255, so positions past 255 are covered too.
    for (int i = 0; i < 600; ++i)
        text += ansi::toChar(static_cast<unsigned char>(1 + i % 255));
    const QString scrambled = ScrambleText(text);
    EXPECT_EQ(scrambled.size(), text.size());
    EXPECT_FALSE(ansi::fromUnicode(scrambled).contains('\0'));
    EXPECT_EQ(UnscrambleText(scrambled), text);
    EXPECT_EQ(ScrambleText(""), "");
}

TEST_F(SettingsTest, EnumeratesKeysAndValuesWithAnEmptyFirstElement)
{
    registry::createKey(HKEY_CURRENT_USER, "E\\A");
    registry::createKey(HKEY_CURRENT_USER, "E\\B");
    // The lists start with an empty element, even for a missing key. Values come in the order they
    // were written, not sorted, and the 1000-character one is included.
    EXPECT_EQ(EnumRegKeys(HKEY_CURRENT_USER, "E"), (QStringList{"", "A", "B"}));
    EXPECT_EQ(EnumRegKeys(HKEY_CURRENT_USER, "Missing"), QStringList{""});

    SetRegValue(HKEY_CURRENT_USER, "E", "", "default");
    SetRegValue(HKEY_CURRENT_USER, "E", "X", "1");
    SetRegValue(HKEY_CURRENT_USER, "E", "Long", QString(1000, 'l')); // long data is listed too
    SetRegValue(HKEY_CURRENT_USER, "E", "Y", "2");
    EXPECT_EQ(EnumRegValues(HKEY_CURRENT_USER, "E"), (QStringList{"", "X", "Long", "Y"}));
    EXPECT_EQ(EnumRegValues(HKEY_CURRENT_USER, "Missing"), QStringList{""});
}

TEST_F(SettingsTest, DeleteRegKeyOfAMissingParentChangesNothing)
{
    SaveRegSetting("Warnings", "StopServer", "1");
    // With a parent that does not exist, nothing is deleted and false comes back. With the right
    // parent the key goes and true comes back.
    EXPECT_FALSE(DeleteRegKey(HKEY_CURRENT_USER, kProductKey + "\\Nowhere", "Warnings"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, kProductKey + "\\Warnings"));
    EXPECT_TRUE(DeleteRegKey(HKEY_CURRENT_USER, kProductKey, "Warnings"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kProductKey + "\\Warnings"));
    // A value under a deleted key reads as an empty QVariant.
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kProductKey + "\\Warnings", "StopServer"), QVariant());
}

// A home copied whole, its original gone since: every setting naming a place in the original's home (the install
// folder, the databases of the connection strings, a ring sound, the address-book store) reads as the same place
// in this home, a place chosen outside it as chosen; each reads back in the form it was stored in, and InstallDir
// itself is written as given.
TEST_F(SettingsTest, PlacesOfTheHomeACopyWasMadeFromReadAsTheCopysOwn)
{
    QTemporaryDir elsewhere;
    // gone is a path inside a temporary folder, and the path itself is never created.
    const QString gone = elsewhere.path() + "/gone-home";
    const QString jet = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";
    const QString ours = home.dataDir();
    const struct
    {
        const char* section;
        const char* name;
        QString stored;
        QString read;
    } cases[] = {
        {"Data", "ConnectString", jet + gone + "/data/contacts.mdb;Persist Security Info=False",
         jet + ours + "contacts.mdb;Persist Security Info=False"},
        {"Options", "CallsConnection", jet + "/srv/calls/data.mdb;Mode=Share Deny None",
         jet + "/srv/calls/data.mdb;Mode=Share Deny None"},
        {"Options\\Devices\\ISDN Line 1", "Sound", gone + "/data/ring.wav", ours + "ring.wav"},
        {"Options", "NotifyUnknownImage", "/usr/share/pixmaps/caller.png", "/usr/share/pixmaps/caller.png"},
        {"Outlook", "StoreRoot", gone + "/pim/", home.path() + "/pim/"},
        {"Options", "CountryCode", "49", "49"},
        // Last: written as this home's, it leaves nothing to read elsewhere.
        {"", "InstallDir", gone + "/data/", ours},
    };
    // Values are written raw, in the 8-bit encoding with a NUL, so nothing rewrites them on the
    // way in.
    for (const auto& c : cases)
        registry::setValue(registry::HKEY_CURRENT_USER, kProductKey + (*c.section ? "\\" : "") + c.section, c.name,
                           registry::REG_SZ, ansi::fromUnicode(c.stored) + '\0');
    // The copy keeps its original's record of where that was set up.
    registry::setValue(registry::HKEY_CURRENT_USER, kProductKey, QLatin1String(paths::kSetUpHomeValue),
                       registry::REG_SZ, ansi::fromUnicode(gone) + '\0');
    // The store's root already reads as a place under this home.
    EXPECT_EQ(outlook::Store::configuredRoot(), home.path() + "/pim/");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = kProductKey + (*c.section ? "\\" : "") + c.section;
        // Reading turns places in gone's home into the same places in this home. Saving the value
        // read stores gone's form again, so the bytes stay as they were written. The exception is
        // InstallDir, which is stored as read.
        EXPECT_EQ(GetRegSetting(c.section, c.name, QString()).toString(), c.read);
        SaveRegSetting(c.section, c.name, c.read);
        if (QLatin1String(c.name) == "InstallDir")
            EXPECT_EQ(stored(path, c.name)->data, ansi::fromUnicode(c.read) + '\0');
        else
            EXPECT_EQ(stored(path, c.name)->data, ansi::fromUnicode(c.stored) + '\0');
    }
}
