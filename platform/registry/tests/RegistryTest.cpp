#include "platform/registry/Registry.h"

#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QFile>
#include <QProcess>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace registry;

namespace {

QByteArray sz(const char* text)
{
    return QByteArray(text) + '\0';
}

class RegistryTest : public TempHomeTest
{
};

// A connection of its own to the hive file, as another program has: what it sees is what was committed.
class OtherReader
{
public:
    OtherReader()
    {
        sqlite3_open_v2(hivePath(HKEY_CURRENT_USER).toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~OtherReader() { sqlite3_close_v2(m_db); }
    OtherReader(const OtherReader&) = delete;
    OtherReader& operator=(const OtherReader&) = delete;

    // How many values the hive holds.
    qint64 valueCount() const { return number("SELECT count(*) FROM vals"); }
    // Changes whenever another connection commits a change to the file.
    qint64 dataVersion() const { return number("PRAGMA data_version"); }

private:
    qint64 number(const char* sql) const
    {
        sqlite3_stmt* stmt = nullptr;
        qint64 result = -1;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            result = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return result;
    }

    sqlite3* m_db = nullptr;
};

} // namespace

TEST_F(RegistryTest, NamesInAnotherLetterCaseFindTheSameKeyAndValue)
{
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Software\\Veloran\\Calindo\\Options", "ShowPopup", REG_SZ, sz("1")));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "SOFTWARE\\veloran\\CALINDO\\options"));
    const auto v = queryValue(HKEY_CURRENT_USER, "software\\VELORAN\\calindo\\OPTIONS", "showpopup");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->name, "ShowPopup"); // keeps the case it was created with
    EXPECT_EQ(v->data, sz("1"));

    // Writing under another case changes the one value instead of adding a second.
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "software\\veloran\\calindo\\options", "SHOWPOPUP", REG_SZ, sz("0")));
    const auto all = values(HKEY_CURRENT_USER, "Software\\Veloran\\Calindo\\Options");
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().name, "ShowPopup");
    EXPECT_EQ(all.first().data, sz("0"));
    EXPECT_EQ(subKeys(HKEY_CURRENT_USER, "Software\\Veloran"), QStringList{"Calindo"});
}

TEST_F(RegistryTest, SubkeysSortWithoutRegardToCaseValuesKeepCreationOrder)
{
    for (const char* k : {"beta", "Alpha", "gamma", "Delta"})
        ASSERT_TRUE(createKey(HKEY_CURRENT_USER, QString("K\\") + k));
    EXPECT_EQ(subKeys(HKEY_CURRENT_USER, "K"), (QStringList{"Alpha", "beta", "Delta", "gamma"}));

    for (const char* n : {"zeta", "Alpha", "mid"})
        ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "K", n, REG_SZ, sz(n)));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "K", "zeta", REG_SZ, sz("again"))); // overwrite keeps its place
    QStringList names;
    for (const Value& v : values(HKEY_CURRENT_USER, "K"))
        names << v.name;
    EXPECT_EQ(names, (QStringList{"zeta", "Alpha", "mid"}));
}

TEST_F(RegistryTest, KeepsTypesBytesAndTheDefaultValue)
{
    const QByteArray dword("\x05\x00\x00\x00", 4);
    const QByteArray withNul("abc\0def\0", 8);
    const QByteArray binary("\x00\xff\x10", 3);
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "T", "", REG_SZ, sz("default")));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "T", "d", REG_DWORD, dword));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "T", "s", REG_SZ, withNul));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "T", "b", REG_BINARY, binary));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "T", "e", REG_BINARY, QByteArray()));

    struct Case
    {
        const char* name;
        std::uint32_t type;
        QByteArray data;
    };
    const Case cases[] = {{"", REG_SZ, sz("default")},
                          {"d", REG_DWORD, dword},
                          {"s", REG_SZ, withNul},
                          {"b", REG_BINARY, binary},
                          {"e", REG_BINARY, QByteArray()}};
    for (const Case& c : cases) {
        const auto v = queryValue(HKEY_CURRENT_USER, "T", c.name);
        ASSERT_TRUE(v.has_value()) << c.name;
        EXPECT_EQ(v->type, c.type) << c.name;
        EXPECT_EQ(v->data, c.data) << c.name;
    }
    EXPECT_FALSE(queryValue(HKEY_CURRENT_USER, "T", "missing").has_value());
    EXPECT_FALSE(queryValue(HKEY_CURRENT_USER, "Missing", "d").has_value());
}

TEST_F(RegistryTest, DeleteKeyRefusesKeysWithSubkeysAndMissingKeys)
{
    ASSERT_TRUE(createKey(HKEY_CURRENT_USER, "P\\Leaf"));
    ASSERT_TRUE(createKey(HKEY_CURRENT_USER, "P\\Branch\\Twig"));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "P\\Leaf", "v", REG_SZ, sz("x")));

    EXPECT_FALSE(deleteKey(HKEY_CURRENT_USER, "P", "Branch"));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "P\\Branch\\Twig"));
    EXPECT_TRUE(deleteKey(HKEY_CURRENT_USER, "p", "LEAF"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "P\\Leaf"));
    EXPECT_FALSE(deleteKey(HKEY_CURRENT_USER, "P", "Leaf"));
    EXPECT_FALSE(deleteKey(HKEY_CURRENT_USER, "Nowhere", "Leaf"));

    EXPECT_TRUE(deleteTree(HKEY_CURRENT_USER, "P"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "P"));
}

TEST_F(RegistryTest, HiveFileIsPrivateToTheUser)
{
    ASSERT_TRUE(createKey(HKEY_CURRENT_USER, "Software"));
    const auto perms = QFile::permissions(hivePath(HKEY_CURRENT_USER));
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    EXPECT_FALSE(perms &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

TEST_F(RegistryTest, AWriteInOneProcessIsSeenByTheNextReadInAnother)
{
    // Read first, so this process holds an open hive when the other one writes.
    EXPECT_FALSE(queryValue(HKEY_CURRENT_USER, "Shared", "w0").has_value());
    QProcess writer;
    writer.start(testpaths::program("registry_test_writer"), {"Shared", "w", "1"});
    ASSERT_TRUE(writer.waitForFinished(30000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().constData();
    const auto v = queryValue(HKEY_CURRENT_USER, "Shared", "w0");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->data, sz("0"));
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kCount = 1000;
    QProcess a;
    QProcess b;
    a.start(testpaths::program("registry_test_writer"), {"Busy", "a", QString::number(kCount)});
    b.start(testpaths::program("registry_test_writer"), {"Busy", "b", QString::number(kCount)});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().constData();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().constData();

    const auto all = values(HKEY_CURRENT_USER, "Busy");
    EXPECT_EQ(all.size(), 2 * kCount);
    QSet<QString> names;
    for (const Value& v : all)
        names.insert(v.name);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_TRUE(names.contains("a" + QString::number(i))) << i;
        EXPECT_TRUE(names.contains("b" + QString::number(i))) << i;
    }
}

TEST_F(RegistryTest, BatchCommitsItsCallsTogetherAtItsEnd)
{
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Options", "Before", REG_SZ, sz("0")));
    OtherReader other;
    ASSERT_EQ(other.valueCount(), 1);
    {
        Batch batch(HKEY_CURRENT_USER);
        ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Options", "ShowPopup", REG_SZ, sz("1")));
        {
            Batch inner(HKEY_CURRENT_USER); // joins the outer one
            ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Options\\Server", "Port", REG_SZ, sz("1234")));
        }
        // A failing call inside changes nothing and does not end the batch.
        EXPECT_FALSE(deleteKey(HKEY_CURRENT_USER, QString(), "Options"));
        EXPECT_FALSE(deleteValue(HKEY_CURRENT_USER, "Options", "Missing"));
        ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Options", "AutoHide", REG_DWORD, QByteArray("\x01\0\0\0", 4)));
        // This thread reads its own changes at once; another program sees none of them yet.
        EXPECT_EQ(queryValue(HKEY_CURRENT_USER, "Options\\Server", "Port")->data, sz("1234"));
        EXPECT_EQ(other.valueCount(), 1);
    }
    EXPECT_EQ(other.valueCount(), 4);
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Options\\Server"));
    // After the batch every call is its own transaction again.
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Options", "After", REG_SZ, sz("1")));
    EXPECT_EQ(other.valueCount(), 5);
}

namespace {

// Runs SQL on the hive file through a connection of its own, as another program does.
int otherProgramRuns(const char* sql)
{
    sqlite3* other = nullptr;
    if (sqlite3_open_v2(hivePath(HKEY_CURRENT_USER).toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        return SQLITE_CANTOPEN;
    sqlite3_busy_timeout(other, 10000);
    const int rc = sqlite3_exec(other, sql, nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
    return rc;
}

} // namespace

TEST_F(RegistryTest, ReadBatchReadsTheFileAsItWasAtItsStartAndWritesGoByTheFile)
{
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Data", "DBTable", REG_SZ, sz("Contacts")));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Data", "Number1", REG_SZ, sz("Phone")));
    {
        ReadBatch batch(HKEY_CURRENT_USER);
        EXPECT_EQ(queryValue(HKEY_CURRENT_USER, "Data", "DBTable")->data, sz("Contacts"));
        // "Phone2"
        ASSERT_EQ(otherProgramRuns("UPDATE vals SET data = x'50686f6e653200' WHERE name = 'Number1'"), SQLITE_OK);
        EXPECT_EQ(queryValue(HKEY_CURRENT_USER, "Data", "Number1")->data, sz("Phone"));
        EXPECT_FALSE(queryValue(HKEY_CURRENT_USER, "Data", "Missing").has_value());
        // Saving what this process saw last is a change to what the other program wrote since.
        ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Data", "Number1", REG_SZ, sz("Phone")));
        // "People"
        ASSERT_EQ(otherProgramRuns("UPDATE vals SET data = x'50656f706c6500' WHERE name = 'DBTable'"), SQLITE_OK);
        // After a write the reads go by the file again.
        EXPECT_EQ(queryValue(HKEY_CURRENT_USER, "Data", "DBTable")->data, sz("People"));
    }
    EXPECT_EQ(queryValue(HKEY_CURRENT_USER, "Data", "Number1")->data, sz("Phone"));
    {
        ReadBatch batch(HKEY_CURRENT_USER);
        {
            ReadBatch inner(HKEY_CURRENT_USER); // joins the outer one
            EXPECT_EQ(queryValue(HKEY_CURRENT_USER, "Data", "DBTable")->data, sz("People"));
        }
        ASSERT_EQ(otherProgramRuns("UPDATE vals SET data = x'50686f6e653200' WHERE name = 'Number1'"), SQLITE_OK);
        EXPECT_EQ(queryValue(HKEY_CURRENT_USER, "Data", "Number1")->data, sz("Phone"));
    }
    // Once the batch has ended, the next read sees the other program's commit.
    EXPECT_EQ(queryValue(HKEY_CURRENT_USER, "Data", "Number1")->data, sz("Phone2"));
}

TEST_F(RegistryTest, WritingTheStoredValueAgainWritesNothing)
{
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Options", "Transparency", REG_SZ, sz("20")));
    OtherReader other;
    const qint64 version = other.dataVersion();
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "options", "TRANSPARENCY", REG_SZ, sz("20")));
    EXPECT_EQ(other.dataVersion(), version);

    // Another type or other bytes are a change.
    struct Change
    {
        std::uint32_t type;
        QByteArray data;
    };
    for (const Change& change :
         {Change{REG_EXPAND_SZ, sz("20")}, Change{REG_EXPAND_SZ, sz("30")}, Change{REG_BINARY, QByteArray("30")}}) {
        const qint64 before = other.dataVersion();
        ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Options", "Transparency", change.type, change.data));
        EXPECT_NE(other.dataVersion(), before) << change.type;
        const auto stored = queryValue(HKEY_CURRENT_USER, "Options", "Transparency");
        EXPECT_EQ(stored->type, change.type);
        EXPECT_EQ(stored->data, change.data);
    }
}

namespace {

// A change another program commits to the hive file behind this process's back.
struct ForeignChange
{
    const char* name;
    const char* sql;
    std::optional<Value> expected; // what this process must read afterwards
};

class RegistryForeignChangeTest : public TempHomeTest, public testing::WithParamInterface<ForeignChange>
{
};

} // namespace

TEST_P(RegistryForeignChangeTest, ReadAndWriteSeeTheOtherProgramsChange)
{
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Options\\Server", "Port", REG_SZ, sz("1")));
    // Read once more, so that what this process knows of the value is at its newest.
    ASSERT_EQ(queryValue(HKEY_CURRENT_USER, "Options\\Server", "Port")->data, sz("1"));

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(hivePath(HKEY_CURRENT_USER).toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(other, 10000);
    const int rc = sqlite3_exec(other, GetParam().sql, nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
    ASSERT_EQ(rc, SQLITE_OK);

    const auto read = queryValue(HKEY_CURRENT_USER, "options\\server", "PORT");
    ASSERT_EQ(read.has_value(), GetParam().expected.has_value());
    if (read) {
        EXPECT_EQ(read->name, GetParam().expected->name);
        EXPECT_EQ(read->type, GetParam().expected->type);
        EXPECT_EQ(read->data, GetParam().expected->data);
    }

    // Saving what this process wrote before is a change again, and reaches the file.
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Options\\Server", "Port", REG_SZ, sz("1")));
    OtherReader reader;
    const auto stored = queryValue(HKEY_CURRENT_USER, "Options\\Server", "Port");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, REG_SZ);
    EXPECT_EQ(stored->data, sz("1"));
    EXPECT_EQ(reader.valueCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    OtherProgram, RegistryForeignChangeTest,
    testing::Values(ForeignChange{"DataChanged", "UPDATE vals SET data = x'3200'", Value{"Port", REG_SZ, sz("2")}},
                    ForeignChange{"TypeChanged", "UPDATE vals SET type = 3, data = x'31'",
                                  Value{"Port", REG_BINARY, QByteArray("1")}},
                    ForeignChange{"NameRecased", "UPDATE vals SET name = 'PORT'", Value{"PORT", REG_SZ, sz("1")}},
                    ForeignChange{"ValueDeleted", "DELETE FROM vals", std::nullopt},
                    ForeignChange{"KeyDeleted", "DELETE FROM vals; DELETE FROM keys WHERE id <> 1", std::nullopt}),
    [](const testing::TestParamInfo<ForeignChange>& info) { return std::string(info.param.name); });

namespace {

// A key and value name, and what the hive file must hold as its folded form: files written before keep
// being found, whatever letters the name is made of.
struct FoldedName
{
    const char* label;
    const char16_t* name;
};

class RegistryFoldedNameTest : public TempHomeTest, public testing::WithParamInterface<FoldedName>
{
protected:
    // The folded form stored beside the given name in the table, as another program reads it.
    static QString storedFold(const char* table, const QString& name)
    {
        sqlite3* db = nullptr;
        QString folded;
        sqlite3_open_v2(hivePath(HKEY_CURRENT_USER).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray sql = QByteArray("SELECT folded FROM ") + table + " WHERE name = ?";
        sqlite3_stmt* stmt = nullptr;
        const QByteArray utf8 = name.toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            folded = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
        return folded;
    }

    // The name with its ASCII letters in the other case, the rest as it is.
    static QString swappedAscii(const QString& name)
    {
        QString swapped = name;
        for (QChar& c : swapped) {
            if (c.unicode() < 0x80 && c.isLetter())
                c = c.isUpper() ? c.toLower() : c.toUpper();
        }
        return swapped;
    }
};

} // namespace

TEST_P(RegistryFoldedNameTest, StoresTheUnicodeFoldAndFindsTheNameInAnyAsciiCase)
{
    const QString name = QString::fromUtf16(GetParam().name);
    const QString key = "Options\\" + name;
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, key, name, REG_SZ, sz("1")));

    EXPECT_EQ(storedFold("keys", name), name.toCaseFolded());
    EXPECT_EQ(storedFold("vals", name), name.toCaseFolded());

    for (const QString& asked : {name.toCaseFolded(), swappedAscii(name)}) {
        const auto read = queryValue(HKEY_CURRENT_USER, "Options\\" + asked, asked);
        ASSERT_TRUE(read.has_value()) << asked.toStdString();
        EXPECT_EQ(read->name, name);
        // Written again under that name, it is still the one value.
        ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Options\\" + asked, asked, REG_SZ, sz("2")));
        EXPECT_EQ(values(HKEY_CURRENT_USER, key).size(), 1);
    }
    EXPECT_FALSE(queryValue(HKEY_CURRENT_USER, key, name + "x").has_value());
}

INSTANTIATE_TEST_SUITE_P(Names, RegistryFoldedNameTest,
                         testing::Values(FoldedName{"Lower", u"showpopup"}, FoldedName{"Upper", u"SHOWPOPUP"},
                                         FoldedName{"MixedWithDigitsAndMarks", u"Last-Call_2.Time"},
                                         FoldedName{"UmlautFirst", u"\u00C4rger\u00D6l"},
                                         FoldedName{"AsciiUpperThenUmlautAndSharpS", u"ABC\u00C4\u00DFe"},
                                         FoldedName{"AsciiLowerThenGreekCapitals", u"abc\u03A3\u0391\u03A3"},
                                         FoldedName{"UpperThenDottedCapitalI", u"Ort\u0130stanbul"}),
                         [](const testing::TestParamInfo<FoldedName>& info) { return std::string(info.param.label); });

namespace {

// A read after three values were written whose path and name differ only in where a separator or the end of
// the path falls: "Options\Server" : "Port" = "1", "Options" : "Server\Port" = "2" and "Options\ServerP" :
// "ort" = "3".
struct SpelledRead
{
    const char* label;
    const char* path;
    const char* name;
    const char* expected; // null: no such value
};

class RegistrySpelledPathTest : public TempHomeTest, public testing::WithParamInterface<SpelledRead>
{
};

} // namespace

TEST_P(RegistrySpelledPathTest, ReadsTheValueTheKeyPathAndNameMean)
{
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Options\\Server", "Port", REG_SZ, sz("1")));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Options", "Server\\Port", REG_SZ, sz("2")));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Options\\ServerP", "ort", REG_SZ, sz("3")));
    // Asked twice: first as the writes left it known, then as this read left it.
    for (int round = 0; round < 2; ++round) {
        const auto read = queryValue(HKEY_CURRENT_USER, GetParam().path, GetParam().name);
        ASSERT_EQ(read.has_value(), GetParam().expected != nullptr) << "round " << round;
        if (read) {
            EXPECT_EQ(read->data, sz(GetParam().expected)) << "round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Spellings, RegistrySpelledPathTest,
                         testing::Values(SpelledRead{"AsWritten", "Options\\Server", "Port", "1"},
                                         SpelledRead{"LeadingSeparator", "\\Options\\Server", "Port", "1"},
                                         SpelledRead{"TrailingSeparator", "Options\\Server\\", "Port", "1"},
                                         SpelledRead{"DoubledSeparator", "Options\\\\Server", "Port", "1"},
                                         SpelledRead{"AllAtOnceInCapitals", "\\OPTIONS\\\\SERVER\\", "PORT", "1"},
                                         SpelledRead{"SeparatorInTheName", "Options", "Server\\Port", "2"},
                                         SpelledRead{"SeparatorInTheNameInCapitals", "\\options\\", "SERVER\\PORT",
                                                     "2"},
                                         SpelledRead{"PathEndingInsideTheName", "Options\\ServerP", "ort", "3"},
                                         SpelledRead{"NameSplitDifferently", "Options\\Server\\Port", "", nullptr},
                                         SpelledRead{"PathPartInTheNameOnly", "Options", "Port", nullptr}),
                         [](const testing::TestParamInfo<SpelledRead>& info) { return std::string(info.param.label); });

// A tree far deeper than a thread's stack (stored before imports were bounded, or made through the API) is
// still removed whole, by a deletion and by an import's deletion line, and keeps its siblings.
TEST_F(RegistryTest, TreesDeeperThanTheStackAreRemovedWhole)
{
    constexpr int kDepth = 200000;
    QString deep;
    deep.reserve(2 * kDepth);
    for (int i = 0; i < kDepth; ++i)
        deep += QStringLiteral("k\\");
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Deep\\" + deep, "leaf", REG_SZ, sz("1")));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Deep\\k", "top", REG_SZ, sz("1")));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Beside", "kept", REG_SZ, sz("1")));

    ASSERT_TRUE(deleteTree(HKEY_CURRENT_USER, "Deep\\k"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Deep\\k"));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Deep"));
    EXPECT_TRUE(queryValue(HKEY_CURRENT_USER, "Beside", "kept").has_value());
    // Nothing of the tree stays behind, keys or values.
    OtherReader other;
    EXPECT_EQ(other.valueCount(), 1);

    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Deep\\" + deep, "leaf", REG_SZ, sz("1")));
    const ImportResult removed = importText("Windows Registry Editor Version 5.00\n[-HKEY_CURRENT_USER\\Deep]\n");
    ASSERT_TRUE(removed.ok) << removed.error.toStdString();
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Deep"));
    EXPECT_EQ(other.valueCount(), 1);
}

// A damaged file whose keys form a ring (the root's parent is one of its own descendants): deleting a key of the
// ring and exporting the tree end, and what lies outside the deleted key stays. Run in a child process with a
// memory and time limit, since a walk that never ends would otherwise take the machine's memory with it.
TEST_F(RegistryTest, KeysInARingAreWalkedOnceByDeletionAndExport)
{
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Software\\Veloran\\Calindo\\Ring", "inside", REG_SZ, sz("1")));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Software\\Veloran", "kept", REG_SZ, sz("1")));
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, "Beside", "kept", REG_SZ, sz("1")));
    closeHives();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(hivePath(HKEY_CURRENT_USER).toUtf8().constData(), &db), SQLITE_OK);
        const int damaged = sqlite3_exec(db,
                                         "UPDATE keys SET parent = (SELECT id FROM keys WHERE name = 'Ring') "
                                         "WHERE id = 1",
                                         nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(damaged, SQLITE_OK);
    }

    const struct
    {
        const char* label;
        std::function<bool()> run;
    } walks[] = {
        {"export", [] { return exportText(HKEY_CURRENT_USER, "Software").count(QStringLiteral("[HKEY")) == 4; }},
        {"deletion", [] { return deleteTree(HKEY_CURRENT_USER, "Software\\Veloran\\Calindo"); }},
    };
    for (const auto& walk : walks) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit memory{1u << 30, 1u << 30};
            setrlimit(RLIMIT_AS, &memory);
            _exit(walk.run() ? 0 : 1);
        }
        int status = -1;
        for (int waited = 0; waited < 300 && waitpid(child, &status, WNOHANG) == 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << walk.label << " never ended";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << walk.label << " status " << status;
    }
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\Veloran\\Calindo"));
    EXPECT_TRUE(queryValue(HKEY_CURRENT_USER, "Software\\Veloran", "kept").has_value());
    EXPECT_TRUE(queryValue(HKEY_CURRENT_USER, "Beside", "kept").has_value());
}

// A program that used the registry and ended leaves nothing behind that LeakSanitizer counts as lost.
TEST_F(RegistryTest, AProgramEndsWithoutLeakingItsHives)
{
    QProcess check;
    check.start(testpaths::program("registry_leak_check"), {});
    ASSERT_TRUE(check.waitForFinished(60000));
    const QByteArray report = check.readAllStandardError();
    EXPECT_EQ(check.exitCode(), 0) << report.constData();
    EXPECT_FALSE(report.contains("LeakSanitizer")) << report.constData();
}
