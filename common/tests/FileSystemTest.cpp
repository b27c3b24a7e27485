/*
 * Checks the m_FileSystem helpers in two groups: path-only helpers (separators, extensions) as
 * plain tests, and helpers that touch the disk (text and binary writes, existence, forced
 * deletion, temporary names) through the TempHomeTest fixture. The disk tests build their paths
 * with home.file(). The two local helpers read and write whole files straight through QFile, so
 * the checks do not lean on the functions under test.
 */
#include "common/FileSystem.h"

#include "platform/paths/Paths.h"
#include "testsupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace m_FileSystem;

namespace {

// Returns the whole content, or an empty array when the file cannot be opened, so a missing file
// compares equal to an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from this helper, not from the calling test. Truncate
// makes a shorter write replace longer old content.
void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Adds nothing: it only gives these tests TempHomeTest's home under a fixture name of their own.
class FileSystemTest : public TempHomeTest
{
};

} // namespace

TEST(FileSystemNames, AddBackslashLeavesExactlyOneSeparator)
{
    // Any run of trailing separators collapses to one, and a bare relative name with none gains
    // one.
    const std::pair<QString, QString> cases[] = {
        {"/tmp/Temp", "/tmp/Temp/"},
        {"/tmp/Temp/", "/tmp/Temp/"},
        {"/tmp/Temp//", "/tmp/Temp/"},
        {"a", "a/"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AddBackslash(in), out) << in.toStdString();
}

TEST(FileSystemNames, ExtensionAndItsStrippedName)
{
    struct Case
    {
        QString name;
        QString extension;
        QString stripped;
    };
    // A trailing dot yields no extension yet is itself stripped, and an empty name yields empty
    // results for both functions.
    const Case cases[] = {
        {"/home/u/Pics/photo.jpg", "jpg", "/home/u/Pics/photo"},
        {"/home/u/Pics/photo", "", "/home/u/Pics/photo"},
        // The last dot is searched in the whole text, folders included.
        {"/home/my.dir/file", "dir/file", "/home/my"},
        {"archive.tar.gz", "gz", "archive.tar"},
        {"trailing.", "", "trailing"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Both checks share one loop, so the trace tags each failure with the name that caused it.
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(GetFileExtension(c.name), c.extension);
        EXPECT_EQ(StripExtension(c.name), c.stripped);
    }
}

TEST_F(FileSystemTest, WriteTextFileAppendsOrStartsAfresh)
{
    const QString path = home.file("lines.txt");
    EXPECT_TRUE(WriteTextFile(path, "one", false)); // missing file, overwrite off: created
    // Each line written ends in CR LF whatever the platform, so "one" becomes five bytes.
    EXPECT_EQ(readAll(path), "one\r\n");
    // With overwrite off, an existing file gains the new line after its old ones.
    EXPECT_TRUE(WriteTextFile(path, "two", false));
    EXPECT_EQ(readAll(path), "one\r\ntwo\r\n");
    // Overwrite on drops both earlier lines.
    EXPECT_TRUE(WriteTextFile(path, "three", true));
    EXPECT_EQ(readAll(path), "three\r\n");
    EXPECT_TRUE(WriteTextFile(home.file("fresh.txt"), "x", true));
    // A missing parent folder is not created, and the call reports failure.
    EXPECT_FALSE(WriteTextFile(home.file("no/such/folder/x.txt"), "x", false));
}

TEST_F(FileSystemTest, WriteBinaryFileReplacesTheWholeContent)
{
    const QString path = home.file("picture.jpg");
    // Ten bytes first, so a write that kept the old tail would leave seven 'o' bytes after the
    // three new ones and fail the next check.
    write(path, QByteArray(10, 'o'));
    ASSERT_TRUE(WriteBinaryFile(path, QByteArray("\x01\x02\x03", 3)));
    EXPECT_EQ(readAll(path), QByteArray("\x01\x02\x03", 3));
    // An empty array still creates the file.
    EXPECT_TRUE(WriteBinaryFile(home.file("new.bin"), QByteArray()));
    EXPECT_TRUE(QFileInfo::exists(home.file("new.bin")));
    EXPECT_FALSE(WriteBinaryFile(home.file("no/such/folder/x.bin"), "x"));
}

TEST_F(FileSystemTest, FileExistsForFilesAndFolders)
{
    write(home.file("f"), "x");
    EXPECT_TRUE(FileExists(home.file("f")));
    // A folder counts as existing too.
    EXPECT_TRUE(FileExists(home.path()));
    EXPECT_FALSE(FileExists(home.file("missing")));
    EXPECT_FALSE(FileExists(QString()));
}

TEST_F(FileSystemTest, DeleteFileForcedRemovesReadOnlyFilesAndAnswersForMissingOnes)
{
    const QString readOnly = home.file("protected.log");
    write(readOnly, "x");
    // With only owner-read left, the file has no write permission, which DeleteFileForced must get
    // past.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    EXPECT_TRUE(DeleteFileForced(readOnly));
    EXPECT_FALSE(QFileInfo::exists(readOnly));

    // A missing file gives false rather than counting as already deleted.
    EXPECT_FALSE(DeleteFileForced(home.file("missing.log")));

    ASSERT_TRUE(QDir(home.path()).mkdir("folder"));
    // A folder is refused and left in place.
    EXPECT_FALSE(DeleteFileForced(home.file("folder")));
    EXPECT_TRUE(QFileInfo(home.file("folder")).isDir());
}

TEST_F(FileSystemTest, TempFilesAreFreshNamesInThePrivateFolderAndLeaveNothingBehind)
{
    const QString folder = GetTempFolder();
    EXPECT_TRUE(folder.endsWith('/'));
    EXPECT_FALSE(folder.endsWith("//"));
    // Absolute forms are compared, so separator and relative-part differences in
    // paths::privateTempDir() do not matter.
    EXPECT_EQ(QFileInfo(folder).absoluteFilePath(), QFileInfo(paths::privateTempDir() + "/").absoluteFilePath());
    // No group or other read bits may be set on the folder.
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // Taken before the calls, to show that GetTempFile only hands out names and creates no file.
    const QStringList before = QDir(folder).entryList(QDir::Files);
    const QString a = GetTempFile("jpg");
    const QString b = GetTempFile("jpg");
    // A leading dot in the extension is kept, and another is put before it: ".tmp" gives a name
    // ending "..tmp".
    const QString dotted = GetTempFile(".tmp");
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(folder));
    EXPECT_TRUE(a.endsWith(".jpg"));
    EXPECT_TRUE(dotted.endsWith("..tmp"));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
    // A name handed out can be written, and is not handed out again while the file exists.
    ASSERT_TRUE(WriteBinaryFile(a, "x"));
    EXPECT_NE(GetTempFile("jpg"), a);
}
