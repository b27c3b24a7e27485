#include "common/FileChooser.h"

#include "platform/paths/Paths.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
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

void CloseCompletionsWithChooser(QFileDialog* dialog)
{
    if (!dialog)
        return;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        // Asked at each closing: the chooser makes its completers as it builds its widgets.
        for (QCompleter* completer : dialog->findChildren<QCompleter*>()) {
            if (QAbstractItemView* list = completer->popup(); list && list->isVisible())
                list->hide();
        }
    });
}

} // namespace basFuncs
