#include "common/FileChooser.h"

#include "platform/paths/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace basFuncs {

QString ChooserFolder(const QString& currentFile)
{
    const QString file = currentFile.trimmed();
    if (!file.isEmpty()) {
        const QFileInfo info(file);
        // A relative name says nothing about where it lies.
        if (info.isAbsolute() && info.absoluteDir().exists())
            return info.absolutePath();
    }
    return paths::dataDir();
}

} // namespace basFuncs
