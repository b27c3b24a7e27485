// The readers of the variable parts of TAPI structures and the test for optional libraries.

#include "tapicontrol/TelwickModule.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

namespace {

// Passing the size keeps embedded NULs, which QByteArray's single-argument char* constructor would
// stop at.
QByteArray bytes(const char* data, int size)
{
    return QByteArray(data, size);
}

TEST(VariablePartReaders, ReadTextsNumbersAndRecords)
{
    using namespace modTelwick;
    // cut is what readText returns, stopping at the first NUL; withoutNuls is what
    // readTextWithoutNuls returns, dropping every NUL and keeping the rest. An empty part gives an
    // empty string for both.
    struct TextCase
    {
        QByteArray part;
        const char* cut;
        const char* withoutNuls;
    } texts[] = {
        {bytes("0301234\0", 8), "0301234", "0301234"},
        {bytes("0301\0xy\0", 8), "0301", "0301xy"},
        {QByteArray(), "", ""},
        {bytes("\0abc", 4), "", "abc"},
        {bytes("M\xfcller\0", 7), "M\u00fcller", "M\u00fcller"},
        {bytes("\xc5\x81ukasz \xe6\x9d\x8e\0", 12), "\u0141ukasz \u674e", "\u0141ukasz \u674e"},
    };
    for (const TextCase& c : texts) {
        EXPECT_EQ(readText(c.part), QString(c.cut));
        EXPECT_EQ(readTextWithoutNuls(c.part), QString(c.withoutNuls));
    }

    // readFirstByte reads byte 0 only and gives 0 for an empty part.
    EXPECT_EQ(readFirstByte(bytes("\x05\x01\0\0", 4)), 5u);
    EXPECT_EQ(readFirstByte(QByteArray()), 0u);
    // readDword reads little-endian, so 05 01 00 00 gives 0x105, and a one-byte part is read as if
    // padded with zeros.
    EXPECT_EQ(readDword(bytes("\x05\x01\0\0", 4)), 0x105u);
    EXPECT_EQ(readDword(bytes("\x07", 1)), 7u);
    // Nine bytes hold only two whole dwords, and the incomplete third reads as 0, unlike
    // readDword's padding of a short part.
    EXPECT_EQ(readDwordArray(bytes("\x01\0\0\0\x02\0\0\0\x03", 9), 3), QList<qint32>({1, 2, 0}));
    // readRecord12 pads a short part with NULs up to 12 bytes and cuts a long one to 12.
    EXPECT_EQ(readRecord12(bytes("abc", 3)), bytes("abc\0\0\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(readRecord12(QByteArray(20, 'x')), QByteArray(12, 'x'));
    EXPECT_EQ(cutAtNul(QString::fromLatin1("ab\0cd", 5)), "ab");
}

TEST(VariablePartReaders, TextIntoByteBufferStopsBeforeTheBufferEnd)
{
    // The fields are text, buffer size, start index, expected buffer contents, returned count and
    // the end index written back.
    struct Case
    {
        const char* text;
        int bufferSize;
        int start;
        const char* buffer;
        int result;
        int end;
    } cases[] = {
        {"123", 10, 0, "123\0\0\0\0\0\0\0", 3, 4},
        {"123456", 4, 0, "123\0", 3, 7}, // up to the upper bound - 1
        {"123", 10, 1,
         "\0"
         "12\0\0\0\0\0\0\0",
         3, 4}, // indices start to length - 1
        {"", 10, 0, "\0\0\0\0\0\0\0\0\0\0", 0, 0},
        {"12", 4, 3, "\0\0\0\0", 0, 2},
    };
    // A text longer than the buffer writes at most bufferSize - 1 bytes, so the last byte stays
    // NUL, as the "123456" case into 4 bytes shows.
    for (const Case& c : cases) {
        QByteArray buffer(c.bufferSize, '\0');
        // end starts at -1, so a case that never writes it fails.
        int end = -1;
        EXPECT_EQ(modTelwick::textIntoByteBuffer(c.text, buffer, c.start, end), c.result) << c.text;
        EXPECT_EQ(buffer, QByteArray(c.buffer, c.bufferSize)) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
}

TEST(OptionalLibraries, OnlyInstalledPluginModulesCount)
{
    TempHome home;
    // The build puts the IP transport module into the plug-in folder; nothing outside that folder counts.
    EXPECT_TRUE(modTelwick::IsDLLAvailable("TelwickIP.dll"));
    // A relative path climbing out of the folder, bare system library names, an absolute path, a
    // missing name and the empty name are all refused.
    for (const char* name : {"../../lib/x86_64-linux-gnu/libc.so.6", "libc.so.6", "/usr/lib/x86_64-linux-gnu/libz.so.1",
                             "nothere.dll", ""})
        EXPECT_FALSE(modTelwick::IsDLLAvailable(name)) << name;
}

} // namespace
