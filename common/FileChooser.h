#pragma once

#include <QString>

namespace basFuncs {

// The folder a file chooser opens in: that of the current file when the folder is there, else the data folder,
// so that the user starts beside what is chosen now rather than wherever the program was started.
QString ChooserFolder(const QString& currentFile);

} // namespace basFuncs
