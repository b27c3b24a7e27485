#pragma once

#include <QDateTime>
#include <QString>

// The log file protocol.log in the data folder, one line per event, written only while the program-wide
// switches Debug or Log are on.
namespace basFuncs {

struct LogFlags
{
    bool debug = false;
    bool log = false;
};
// The program-wide switches; set once at start.
LogFlags& logFlags();
// Sets the switches from the root settings Debug and Log: each is on when it reads as the number 1.
void LoadLogFlags();

// InstallDir's protocol.log.
QString LogFilePath();
// Short date, a blank, the time; the date alone at exactly midnight.
QString GeneralDate(const QDateTime& when);
// Appends "<general date>: <text>" and CR LF, the text without control characters: its line breaks become
// CR LF, a tab becomes a blank, any other control is dropped; every failure is swallowed.
void LogToFile(const QString& text);

} // namespace basFuncs
