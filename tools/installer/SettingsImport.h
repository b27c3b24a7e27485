#pragma once

#include "platform/registry/Registry.h"

#include <QString>
#include <QStringList>

// `calindo-install --import`: merges a settings file into this home. It takes Calindo's own key and the few
// keys of other programs that Calindo reads, nothing else. A backup may come from another home, on this computer
// or another: this home keeps its own install folder (InstallDir), a value naming a file in the backup's install
// folder names the same file in this home's, and a file setting naming a place that does not exist here is left
// as this home has it.
namespace settingsimport {

// The keys an import may change.
registry::ImportScopes scopes();

struct Outcome
{
    registry::ImportResult result;
    // One line for each value the import changed (set, changed, moved onto this home's file) or left as this home has
    // it, naming the value and why; none for a value that held the same already. Passwords are never shown.
    QStringList changed;
};

Outcome importFile(const QString& fileName);

} // namespace settingsimport
