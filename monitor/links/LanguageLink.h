#pragma once

#include <QString>

class LocGuru;
class QFileDialog;
class QWidget;

// The language start-up and window translation as the program start and the main window's load call
// them. They come with the language start-up; until then the texts stay in their source language and
// both set-ups succeed without opening anything.
class LanguageLink
{
public:
    virtual ~LanguageLink() = default;
    virtual bool SetupDefaultLanguage(LocGuru& loc)
    {
        (void)loc;
        return true;
    }
    virtual bool SetupLanguage(const QString& database, const QString& column, LocGuru& loc)
    {
        (void)database;
        (void)column;
        (void)loc;
        return true;
    }
    virtual void TranslateForm(QWidget* window) { (void)window; }
    // True when the column of the language database holds at least one translation.
    virtual bool columnHasTexts(const QString& database, const QString& column)
    {
        (void)database;
        (void)column;
        return true;
    }
    // Exports the window's texts for translators: with `ask` into a file the dialog asks for, else into
    // the file chosen before, and the window is then closed, deleted and the reference cleared.
    virtual void ExportTexts(QWidget*& window, QFileDialog* dialog, bool ask)
    {
        (void)window;
        (void)dialog;
        (void)ask;
    }
};
