/*
 * Tests the .reg text import and export against a temporary home given by TempHomeTest. A tree is
 * written, exported to a file, deleted and imported again, and its flattened listing is compared
 * with the one taken before. Other tests feed Windows-style text with continuations and deletions,
 * malformed texts that must be refused at the right line with nothing written, a UTF-16 file, keys
 * at and past kMaxKeyDepth, and a deep export on a small stack.
 */
#include "platform/ansi/Ansi.h"
#include "platform/registry/Registry.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace registry;

namespace {

class RegFileTest : public TempHomeTest
{
protected:
    // Every key with its values, in order, with types and bytes.
    static void walk(const QString& path, QStringList& out)
    {
        // The path is lowercased because key names compare without regard to case, so a key that
        // comes back with a different spelling still matches.
        out << "[" + path.toLower() + "]";
        for (const Value& v : values(HKEY_CURRENT_USER, path))
            out << v.name + "|" + QString::number(v.type) + "|" + QString::fromLatin1(v.data.toHex());
        for (const QString& sub : subKeys(HKEY_CURRENT_USER, path))
            walk(path + "\\" + sub, out);
    }
    static QStringList tree(const QString& path)
    {
        QStringList out;
        walk(path, out);
        return out;
    }
};

const char* kBase = "Software\\Veloran\\Calindo";

} // namespace

TEST_F(RegFileTest, ExportThenImportReproducesTheTreeWithItsTypes)
{
    const QString base = kBase;
    // These values cover the cases export must keep byte for byte: quotes and backslashes, a NUL
    // inside a REG_SZ, non-ASCII ANSI text, CRLF, EXPAND_SZ, MULTI_SZ, a 62-byte binary, a default
    // value and a nested key with a space in its name.
    setValue(HKEY_CURRENT_USER, base, "", REG_SZ, QByteArray("root default") + '\0');
    setValue(HKEY_CURRENT_USER, base, "InstallDir", REG_SZ, QByteArray("C:\\Pro \"gram\"\\") + '\0');
    setValue(HKEY_CURRENT_USER, base + "\\Options", "Port", REG_DWORD, QByteArray("\x8d\x16\x00\x00", 4));
    setValue(HKEY_CURRENT_USER, base + "\\Options", "Pic", REG_BINARY,
             QByteArray(60, '\x7f') + QByteArray("\x00\x01", 2));
    setValue(HKEY_CURRENT_USER, base + "\\Options", "Nul", REG_SZ, QByteArray("abc\0def\0", 8));
    setValue(HKEY_CURRENT_USER, base + "\\Options", "Umlaut", REG_SZ,
             ansi::fromUnicode(QString::fromUtf8("Müller €")) + '\0');
    setValue(HKEY_CURRENT_USER, base + "\\Options", "Lines", REG_SZ, QByteArray("a\r\nb") + '\0');
    setValue(HKEY_CURRENT_USER, base + "\\Options", "Exp", REG_EXPAND_SZ, QByteArray("%HOME%\\x") + '\0');
    setValue(HKEY_CURRENT_USER, base + "\\Options", "Multi", REG_MULTI_SZ, QByteArray("one\0two\0\0", 9));
    setValue(HKEY_CURRENT_USER, base + "\\Options\\Devices\\ISDN Line 1", "Monitor", REG_SZ, QByteArray("1") + '\0');
    // A key without values must come back as well, so the export has to write keys that hold
    // nothing.
    createKey(HKEY_CURRENT_USER, base + "\\Empty");
    const QStringList before = tree(base);

    const QString file = home.file("backup.reg");
    ASSERT_TRUE(exportFile(HKEY_CURRENT_USER, base, file));
    // Deleting the tree first means only the import can make the second listing match the first.
    ASSERT_TRUE(deleteTree(HKEY_CURRENT_USER, base));
    ASSERT_FALSE(keyExists(HKEY_CURRENT_USER, base));

    const ImportResult r = importFile(file);
    ASSERT_TRUE(r.ok) << r.errorLine << ": " << r.error.toStdString();
    EXPECT_EQ(tree(base), before);
}

TEST_F(RegFileTest, ImportUnderstandsWindowsFormsAndDeletions)
{
    // The text covers a CRLF file, a comment line, a dword in hex, a hex list continued by a
    // trailing backslash onto an indented line, hex(1) for UTF-16 text, "=-" to delete a value and
    // "[-key]" to delete a key.
    const QString text = QString::fromUtf8("Windows Registry Editor Version 5.00\r\n"
                                           "\r\n"
                                           "; pre-configured by the administrator\r\n"
                                           "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options]\r\n"
                                           "\"ShowPopup\"=\"1\"\r\n"
                                           "\"Port\"=dword:0000168d\r\n"
                                           "\"Bin\"=hex:01,02,\\\r\n"
                                           "  03\r\n"
                                           "\"Wide\"=hex(1):41,00,e4,00,00,00\r\n"
                                           "\"Gone\"=-\r\n"
                                           "\r\n"
                                           "[-HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Old]\r\n");
    setValue(HKEY_CURRENT_USER, QString(kBase) + "\\Options", "Gone", REG_SZ, QByteArray("x") + '\0');
    // Old gets a subkey so that "[-...]" has to remove a whole tree, not just one empty key.
    createKey(HKEY_CURRENT_USER, QString(kBase) + "\\Old\\Deeper");

    const ImportResult r = importText(text);
    ASSERT_TRUE(r.ok) << r.errorLine << ": " << r.error.toStdString();
    const QString opts = QString(kBase) + "\\Options";
    EXPECT_EQ(queryValue(HKEY_CURRENT_USER, opts, "ShowPopup")->data, QByteArray("1") + '\0');
    EXPECT_EQ(queryValue(HKEY_CURRENT_USER, opts, "Port")->data, QByteArray("\x8d\x16\x00\x00", 4));
    EXPECT_EQ(queryValue(HKEY_CURRENT_USER, opts, "Bin")->data, QByteArray("\x01\x02\x03"));
    // The hex(1) bytes 41,00,e4,00,00,00 are UTF-16LE for "Aä" with its NUL. They are stored as
    // ANSI, as REG_SZ data is: 'A', 0xe4 and the terminating NUL, 3 bytes in all.
    EXPECT_EQ(queryValue(HKEY_CURRENT_USER, opts, "Wide")->data, QByteArray("A\xe4\0", 3));
    EXPECT_FALSE(queryValue(HKEY_CURRENT_USER, opts, "Gone").has_value());
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, QString(kBase) + "\\Old"));
}

TEST_F(RegFileTest, MalformedFileIsRefusedWithItsLineAndWritesNothing)
{
    struct Case
    {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"REGEDIT5\n[HKEY_CURRENT_USER\\A]\n", 1},
        {"Windows Registry Editor Version 5.00\n\"v\"=\"before any key\"\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"ok\"=\"1\"\n\"bad\"=dword:xyz\n", 4},
        {"Windows Registry Editor Version 5.00\n[HKEY_NOWHERE\\A]\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"open=\"1\"\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"h\"=hex:1,zz\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A\n", 2},
        {"", 1},
    };
    for (const Case& c : cases) {
        const ImportResult r = importText(QString::fromUtf8(c.text));
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.errorLine, c.line) << c.text;
        EXPECT_FALSE(r.error.isEmpty()) << c.text;
        // Key A must not exist even when valid lines come before the error, since the whole text
        // is parsed before anything is written.
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "A")) << c.text;
    }
}

TEST_F(RegFileTest, ImportReadsUtf16Files)
{
    const QString text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\U]\r\n\"n\"=\"\u00fc\"\r\n";
    // Builds a UTF-16LE file: the BOM FF FE, then each character low byte first. For ü, U+00FC,
    // that gives fc 00.
    QByteArray raw("\xff\xfe");
    for (QChar c : text) {
        raw.append(static_cast<char>(c.unicode() & 0xff));
        raw.append(static_cast<char>(c.unicode() >> 8));
    }
    const QString file = home.file("wide.reg");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(raw);
    f.close();
    ASSERT_TRUE(importFile(file).ok);
    EXPECT_EQ(queryValue(HKEY_CURRENT_USER, "U", "n")->data, QByteArray("\xfc\0", 2));
}

// A key nested past any settings tree is refused at its line, with nothing of the file written; a key at the
// bound is taken, and the text that deletes it again works.
TEST_F(RegFileTest, ImportRefusesKeysNestedDeeperThanTheBound)
{
    const auto keyOfDepth = [](int depth) {
        QStringList parts;
        for (int i = 0; i < depth; ++i)
            parts << "k";
        return parts.join('\\');
    };
    const QString header = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Before]\n\"v\"=\"1\"\n";

    const ImportResult deep = importText(header + "[-HKEY_CURRENT_USER\\" + keyOfDepth(kMaxKeyDepth + 1) + "]\n");
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.errorLine, 4);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Before"));
    EXPECT_FALSE(importText(header + "[HKEY_CURRENT_USER\\" + keyOfDepth(kMaxKeyDepth + 1) + "]\n").ok);

    const QString atBound = keyOfDepth(kMaxKeyDepth);
    // A key at exactly kMaxKeyDepth levels is taken.
    const ImportResult made = importText(header + "[HKEY_CURRENT_USER\\" + atBound + "]\n\"x\"=\"1\"\n");
    ASSERT_TRUE(made.ok) << made.errorLine << ": " << made.error.toStdString();
    EXPECT_TRUE(queryValue(HKEY_CURRENT_USER, atBound, "x").has_value());
    // Deleting the top key "k" removes the whole 512-level chain beneath it, while the unrelated
    // key Before stays.
    ASSERT_TRUE(importText("Windows Registry Editor Version 5.00\n[-HKEY_CURRENT_USER\\k]\n").ok);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "k"));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Before"));
}

// Export walks the tree without calling itself once per level: a deep tree exported on a thread with a small
// stack (a fraction of what a program's threads have) comes out whole, each key once, the deepest last.
TEST_F(RegFileTest, ExportOfADeepTreeNeedsNoStackPerLevel)
{
    // 1000 levels is past kMaxKeyDepth, but that bound applies only to import; setValue here
    // creates the chain.
    constexpr int kDepth = 1000;
    QString deep = "Deep";
    for (int i = 0; i < kDepth; ++i)
        deep += "\\k";
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, deep, "leaf", REG_SZ, QByteArray("1") + '\0'));

    QString text;
    std::unique_ptr<QThread> exporter(QThread::create([&text] { text = exportText(HKEY_CURRENT_USER, "Deep"); }));
    // 128 KiB is the small stack that the export has to fit in.
    exporter->setStackSize(128 * 1024);
    exporter->start();
    // The timeout turns a hang into a test failure instead of a blocked run.
    ASSERT_TRUE(exporter->wait(QDeadlineTimer(120000)));
    // There are 1001 headers: Deep itself plus its 1000 nested k keys.
    EXPECT_EQ(text.count("\n[HKEY_CURRENT_USER\\Deep"), kDepth + 1);
    // The deepest key must come last, together with its value.
    EXPECT_TRUE(text.endsWith("[HKEY_CURRENT_USER\\" + deep + "]\n\"leaf\"=\"1\"\n"));
}
