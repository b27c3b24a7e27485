#pragma once

#include <QString>

// A small command-string interface to sound playback in the manner of MCI: a file is opened under an
// alias, played, stopped and closed by commands naming the alias. Each command returns 0 or an error code,
// and every code has a text. Playback is asynchronous; an alias stays open until it is closed.
namespace mci {

enum ErrorCode
{
    MCIERR_NONE = 0,
    MCIERR_UNRECOGNIZED_COMMAND = 261,
    MCIERR_INVALID_DEVICE_NAME = 263,
    MCIERR_MISSING_PARAMETER = 273,
    MCIERR_FILE_NOT_FOUND = 275,
    MCIERR_DUPLICATE_ALIAS = 289,
};

// The commands understood, words and aliases without regard to case:
//   open <file> alias <alias>   (a file with blanks in double quotes)
//   play <alias>, stop <alias>, close <alias>
// `returnString`, when given, is emptied (no command here returns a value).
int mciSendString(const QString& command, QString* returnString = nullptr);
// The text of an error code; an unknown code has a text too.
QString mciGetErrorString(int code);

// The path that goes into an open command: the absolute path of an existing file or folder; the empty
// text when nothing exists there or the result would not fit the 255 characters the callers allow.
QString GetShortPathName(const QString& path);
// Quotes a path that holds a blank, so that the open command reads it whole.
QString commandPath(const QString& path);

// Closes every alias (at the end of the program, or when a test changes the backend).
void closeAll();
// Whether an alias is open.
bool isOpen(const QString& alias);

} // namespace mci
