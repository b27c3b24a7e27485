#pragma once

#include "monitor/links/LanguageLink.h"

// The language start-up and window translation of the common runtime, as the program start and the main
// window call them.
class MainFormLanguage : public LanguageLink
{
public:
    bool SetupDefaultLanguage(LocGuru& loc) override;
    bool SetupLanguage(const QString& database, const QString& column, LocGuru& loc) override;
    // Translates with the program's own localisation object.
    void TranslateForm(QWidget* window) override;
    // Read as the program's localisation object reads its table: rows marked to skip do not count.
    bool columnHasTexts(const QString& database, const QString& column) override;
    bool ExportTexts(QWidget*& window, QFileDialog* dialog, bool ask) override;
};
