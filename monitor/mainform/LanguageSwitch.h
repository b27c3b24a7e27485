#pragma once

#include <QString>

class MainForm;

// Switching the user-interface language while the program runs.
namespace languageswitch {

// Opens langdata.mdb in the install folder with the column, stores it as LanguageColumn, re-translates
// the main window from the language shown so far and tells the user. False (nothing changed) when the
// column cannot be opened; the language set-up has then shown its own message.
bool ChangeLanguage(MainForm& form, const QString& sColumn);
// Shows in the Language menu the source language and every language whose column in langdata.mdb holds
// texts; the others are hidden, as choosing one would change nothing.
void offerLanguagesWithTexts(MainForm& form);

} // namespace languageswitch
