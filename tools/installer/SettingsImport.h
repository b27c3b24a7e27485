#pragma once

#include "platform/registry/Registry.h"

#include <QString>
#include <QStringList>

// `calindo-install --import`: merges a settings file into this home. It takes Calindo's own key and the few
// keys of other programs that Calindo reads, nothing else. A backup made in another home names that home's
// folders; a value pointing at a file or folder that does not exist here is left as this home has it.
namespace settingsimport {

// The keys an import may change.
registry::ImportScopes scopes();

struct Outcome
{
    registry::ImportResult result;
    // One line for each value left as this home has it, naming the value and the missing place.
    QStringList left;
};

Outcome importFile(const QString& fileName);

} // namespace settingsimport
