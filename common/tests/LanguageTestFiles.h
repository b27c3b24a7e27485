#pragma once

#include <QList>
#include <QString>
#include <utility>

// Language databases for the window-translation and language start-up tests.
namespace langtest {

struct Phrase
{
    QString native;
    QString german;
};

// A language table made from the shipped schema at `path`, filled with the phrases (bIsUsed 0).
void makeLanguageTable(const QString& path, const QList<Phrase>& phrases);
// A valid SQLite file without a language table.
void makeEmptyDatabase(const QString& path);
// Rows of the table as (Native, bIsUsed), in table order.
QList<std::pair<QString, int>> tableRows(const QString& path);
// A text language database with the native texts and one language section; the native texts must
// be in ascending ordinal order.
void makeTextDatabase(const QString& path, const QString& language, const QList<Phrase>& phrases);

} // namespace langtest
