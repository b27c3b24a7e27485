/*
 * Forwards language start-up, window translation and text export to the common runtime, passing
 * the localisation object by address. columnHasTexts checks a column with its own probe object, so
 * the program's current language stays untouched.
 */
#include "monitor/mainform/MainFormLanguage.h"

#include "common/FormTranslator.h"
#include "common/LanguageStartup.h"
#include "common/LocGuru.h"

bool MainFormLanguage::SetupDefaultLanguage(LocGuru& loc)
{
    return LocGuruP_BAS::SetupDefaultLanguage(&loc);
}

bool MainFormLanguage::SetupLanguage(const QString& database, const QString& column, LocGuru& loc)
{
    return LocGuruP_BAS::SetupLanguage(database, column, &loc);
}

void MainFormLanguage::TranslateForm(QWidget* window)
{
    FormTranslator(ProgramLocGuru()).TranslateForm(window);
}

bool MainFormLanguage::columnHasTexts(const QString& database, const QString& column)
{
    const LocGuru& program = ProgramLocGuru();
    // The probe copies the program's table name, password and native column, and differs only in
    // the foreign column being checked.
    LocGuru probe;
    probe.setSLanguageTableName(program.sLanguageTableName());
    probe.setSDBPassword(program.sDBPassword());
    probe.setSNativeColumnName(program.sNativeColumnName());
    probe.setSForeignColumnName(column);
    if (!probe.OpenLanguageDatabase(database, true, LocGuru::AccessDb))
        return false;
    // Phrases are numbered from 1; a column of only blank or whitespace texts counts as empty, as
    // does a database that fails to open.
    for (int i = 1; i <= probe.lNumTextPhrases(); ++i)
        if (!probe.sForeignText(i).trimmed().isEmpty())
            return true;
    return false;
}

bool MainFormLanguage::ExportTexts(QWidget*& window, QFileDialog* dialog, bool ask)
{
    return LocGuruP_BAS::ExportTexts(window, dialog, ask);
}
