#include "platform/ansi/Ansi.h"
#include "platform/registry/Registry.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace registry;

namespace {

class RegFileTest : public TempHomeTest
{
protected:
    // Every key with its values, in order, with types and bytes.
    static void walk(const QString& path, QStringList& out)
    {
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
    createKey(HKEY_CURRENT_USER, base + "\\Empty");
    const QStringList before = tree(base);

    const QString file = home.file("backup.reg");
    ASSERT_TRUE(exportFile(HKEY_CURRENT_USER, base, file));
    ASSERT_TRUE(deleteTree(HKEY_CURRENT_USER, base));
    ASSERT_FALSE(keyExists(HKEY_CURRENT_USER, base));

    const ImportResult r = importFile(file);
    ASSERT_TRUE(r.ok) << r.errorLine << ": " << r.error.toStdString();
    EXPECT_EQ(tree(base), before);
}

TEST_F(RegFileTest, ImportUnderstandsWindowsFormsAndDeletions)
{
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
    createKey(HKEY_CURRENT_USER, QString(kBase) + "\\Old\\Deeper");

    const ImportResult r = importText(text);
    ASSERT_TRUE(r.ok) << r.errorLine << ": " << r.error.toStdString();
    const QString opts = QString(kBase) + "\\Options";
    EXPECT_EQ(queryValue(HKEY_CURRENT_USER, opts, "ShowPopup")->data, QByteArray("1") + '\0');
    EXPECT_EQ(queryValue(HKEY_CURRENT_USER, opts, "Port")->data, QByteArray("\x8d\x16\x00\x00", 4));
    EXPECT_EQ(queryValue(HKEY_CURRENT_USER, opts, "Bin")->data, QByteArray("\x01\x02\x03"));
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
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "A")) << c.text;
    }
}

TEST_F(RegFileTest, ImportReadsUtf16Files)
{
    const QString text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\U]\r\n\"n\"=\"\u00fc\"\r\n";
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
