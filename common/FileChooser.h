#pragma once

#include <QString>

class QFileDialog;

namespace basFuncs {

// The folder a file chooser opens in: that of the current file when the folder is there, else the data folder,
// so that the user starts beside what is chosen now rather than wherever the program was started.
QString ChooserFolder(const QString& currentFile);

// A file chooser of the program's own (not the desktop's) completes a typed path in a list of its own window, which
// Qt leaves standing when the chooser closes while the list is open: it would lie over the window below and eat
// that window's next click. Every such chooser closes its completion list as it closes.
void CloseCompletionsWithChooser(QFileDialog* dialog);

} // namespace basFuncs
