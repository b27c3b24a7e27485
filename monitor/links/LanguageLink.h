#pragma once

#include <QString>

class LocGuru;
class QFileDialog;
class QWidget;

// The language start-up and window translation as the program start and the main window's load call
// them.
class LanguageLink
{
public:
    virtual ~LanguageLink() = default;
    virtual bool SetupDefaultLanguage(LocGuru& loc) = 0;
    virtual bool SetupLanguage(const QString& database, const QString& column, LocGuru& loc) = 0;
    virtual void TranslateForm(QWidget* window) = 0;
    // True when the column of the language database holds at least one translation.
    virtual bool columnHasTexts(const QString& database, const QString& column) = 0;
    // Exports the window's texts for translators: with `ask` into a file the dialog asks for, else into
    // the file chosen before, and the window is then closed, deleted and the reference cleared. False when
    // nothing was written: the dialog was cancelled, the target refused, or the export failed.
    virtual bool ExportTexts(QWidget*& window, QFileDialog* dialog, bool ask) = 0;
};
