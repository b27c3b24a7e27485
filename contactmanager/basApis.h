#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>

namespace db {
class Recordset;
}

// Moving a contact's picture between the editor and the table's picture column, always in pieces of
// 10,000 bytes, and the key of new contacts.
namespace basApis {

inline constexpr int kPictureChunk = 10000;

// Receives the pieces of one long binary value in order; the first piece replaces what the column held.
using AppendChunk = std::function<void(const QByteArray& piece)>;

// Creates a new empty file in the program's private temporary folder and returns its full path; empty
// when no file could be made.
QString TempFileName();

// A new GUID as 38 characters: braces, upper-case hexadecimal digits, hyphens.
QString NewGuidString();

// Hands the file's bytes to the column in pieces of 10,000 bytes (the last one shorter). The file is read
// whole before the first piece goes out, so a file that cannot be read is reported once and leaves the
// column as it was. An empty file writes nothing. True when the pieces were handed over.
bool FileToField(const QString& fileName, const AppendChunk& appendChunk);

// Stores the picture as a Windows bitmap file through FileToField; the temporary file is removed again.
bool SavePictureToField(const QImage& picture, const AppendChunk& appendChunk);

// Reads the column of the record's current row in pieces of 10,000 bytes and loads it as a picture.
// A null image for Null, an empty value, a value that is no picture or any other failure; nothing is
// reported. The temporary file is removed again.
QImage LoadPictureFromField(db::Recordset& record, const QString& column);

// Loads picture bytes through the program's picture reader (common/PictureReader), read at most at the size of
// the picture canvas. A null image when the bytes give no picture.
QImage LoadPictureBytes(const QByteArray& bytes);

// Loads a picture file the same way.
QImage LoadPictureFile(const QString& fileName);

} // namespace basApis
