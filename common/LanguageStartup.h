#pragma once

#include <QString>
#include <cstdint>

class LocGuru;
class QFileDialog;
class QObject;
class QWidget;

// The procedures around the localisation object that depend on the settings and the windows: which
// language database and column to open at start and when the user picks another language, and the
// export of a window's texts into a language database the user chooses.
namespace LocGuruP_BAS {

// The name that switches the localisation object into its text-width test mode instead of opening a
// database (compared trimmed, without regard to case).
inline const QString kTestWidthName = QStringLiteral("<TESTWIDTH>");

// Opens the language that LangOptions\DefaultLanguage names (with its LanguageDB and LanguageColumn).
// False without a message when DefaultLanguage is no number; other failures are shown. The object is
// reached by member name only.
bool SetupDefaultLanguage(QObject* object);

// Opens the database (".MDB" anywhere in its name: the language table, else a text language
// database) with the column, or switches on the test mode for "<TESTWIDTH>"; an empty database or
// column closes the database and succeeds. An open failure is shown and gives false.
bool SetupLanguage(const QString& database, const QString& column, QObject* object);

// Exports the window's texts into a language table. With `ask`, the dialog asks for the file, the
// user confirms and every phrase of the table starts as unused; without it the dialog's earlier choice
// is the target, the window's texts join that run and the window is closed and deleted afterwards
// (and the reference cleared). Failures are shown; the localisation object is
// then back on the database it had. Works on the program's own localisation object unless given one.
// True when the texts were written: false after a cancelled dialog, a refused target or a failure, so
// that the windows meant to follow into the same file are not exported into a file nobody chose.
bool ExportTexts(QWidget*& window, QFileDialog* dialog, bool ask, LocGuru* loc = nullptr);

// Says, once the export has written every window, how many texts the chosen file now marks as used (the texts of
// this run: the run starts with every phrase unused). The box waits its turn in the program's box queue.
void ReportExportedTexts(QFileDialog* dialog, LocGuru* loc = nullptr);

// The text followed by the number in decimal.
QString AppendNumber(std::int32_t number, const QString& text);

} // namespace LocGuruP_BAS
