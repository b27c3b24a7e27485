#include "monitor/mainform/LanguageSwitch.h"

#include "common/LocGuru.h"
#include "common/Settings.h"
#include "monitor/mainform/MainForm.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/paths/HomePaths.h"

#include <QAction>
#include <QMenu>

namespace languageswitch {

namespace {

QString languageDatabase()
{
    return paths::inFolder(basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), QString()).toString(),
                           QStringLiteral("langdata.mdb"));
}

} // namespace

void offerLanguagesWithTexts(MainForm& form)
{
    const QString database = languageDatabase();
    const QString source = QStringLiteral("Native");
    for (QAction* entry : form.mnuLanguage->actions()) {
        const QString column = entry->data().toString();
        entry->setVisible(column.compare(source, Qt::CaseInsensitive) == 0 ||
                          form.links().language->columnHasTexts(database, column));
    }
}

bool ChangeLanguage(MainForm& form, const QString& sColumn)
{
    LocGuru& loc = ProgramLocGuru();
    LanguageLink& language = *form.links().language;
    const QString shown = loc.sForeignColumnName();
    const QString source = loc.sNativeColumnName();
    const QString database = languageDatabase();
    const bool wasOpen = loc.bDbIsOpen();
    const QString previousDb = loc.sLanguageDB();
    const int previousType = loc.eOpenDbType();
    if (!language.SetupLanguage(database, sColumn, loc)) {
        // The failed open has closed the language that was shown; without it every later text would
        // appear untranslated until a restart, so it is opened again (quietly: the failure was shown).
        loc.setSForeignColumnName(shown);
        if (wasOpen)
            loc.OpenLanguageDatabase(previousDb, true, previousType);
        return false;
    }
    basCalindo::SaveRegSetting(QString(), QStringLiteral("LanguageColumn"), sColumn);

    // The window's captions are in the language shown until now, so they are looked up in that column.
    // The texts are held in memory by the column they are searched in, so the database is read once with
    // that column as the source and then again with the real source column: every later lookup must find
    // the program's own texts in the new language at once, not only after a restart.
    bool translated = false;
    if (loc.bDbIsOpen() && shown.compare(source, Qt::CaseInsensitive) != 0) {
        const QString openedDb = loc.sLanguageDB();
        const int type = loc.eOpenDbType();
        loc.setSNativeColumnName(shown);
        if (loc.OpenLanguageDatabase(openedDb, true, type)) {
            language.TranslateForm(&form);
            translated = true;
        }
        loc.setSNativeColumnName(source);
        if (!loc.OpenLanguageDatabase(openedDb, true, type))
            language.SetupLanguage(database, sColumn, loc);
    }
    if (!translated)
        language.TranslateForm(&form);

    MsgBox::show(loc.getTranslation(QStringLiteral("Language changed")), msgbox::vbInformation, QString(), &form);
    return true;
}

} // namespace languageswitch
