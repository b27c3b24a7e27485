#pragma once

#include <QByteArray>
#include <QString>

// Paths, files and temporary files. None of these raises: failures answer false (or a fallback name).
namespace m_FileSystem {

// The path with exactly one trailing "/" (two become one).
QString AddBackslash(const QString& path);
// True when the path exists, folders included.
bool FileExists(const QString& path);
// The text after the last ".", without the dot; empty when there is none.
QString GetFileExtension(const QString& name);
// The text before the last "." anywhere in the text; the whole text when there is none.
QString StripExtension(const QString& name);
// Writes the text and CR LF, from scratch or appended; a missing file is created either way.
bool WriteTextFile(const QString& path, const QString& text, bool overwrite);
// Replaces the file's whole content with the bytes.
bool WriteBinaryFile(const QString& path, const QByteArray& bytes);
// Deletes the file even when it is read-only; true when it is gone; false when it did not exist.
bool DeleteFileForced(const QString& path);
// The program's private temporary folder, with a trailing "/".
QString GetTempFolder();
// A fresh name in GetTempFolder() ending in "." and the ending; the file is not created.
QString GetTempFile(const QString& ending);

} // namespace m_FileSystem
