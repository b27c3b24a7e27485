#pragma once

#include <QString>

class QObject;

// What both directory plug-ins share: where the directory is, the picture they name, how long a lookup
// may take, their log line and their boxes.
namespace reverselookup {

// A lookup runs on the incoming call's road, whose popup waits for it: it gives up after this long.
constexpr int kLookupLimitMs = 5000;

// The directory's address: the value BaseURL in the settings section named after the plug-in's
// ProgID, else the directory's public address. Surrounding blanks and trailing slashes are dropped.
QString DirectoryAddress(const QString& progId, const QString& publicAddress);
// True for an absolute http or https address.
bool IsWebAddress(const QString& address);

// The plug-in's fixed picture: the root setting InstallDir (the data folder when it is missing)
// followed by the file name.
QString PictureFile(const QString& fileName);

// Reads the root switches Debug and Log, which decide whether LogLine writes anything.
void LoadLogSwitches();
// One line "<plug-in>: <text>" in the log; never a box, since lookups run while a call comes in.
void LogLine(const QString& plugin, const QString& text);

// A plain box with an OK button, no icon and the plug-in's title, owned by frmParent when that is a
// window.
void ShowPluginBox(QObject* frmParent, const QString& prompt, const QString& title);
inline const QString kNoHelpText = QStringLiteral("Sorry, no help available...");

} // namespace reverselookup
