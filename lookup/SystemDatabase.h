#pragma once

#include <QString>

namespace lookup {

// The system database's connection text (cdsystem.mdb in the install folder, the root setting InstallDir):
// the address book's number buffer lives there.
QString systemConnectionString();

} // namespace lookup
