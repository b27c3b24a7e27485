#pragma once

#include <QString>

// A full disk said in the user's words: which disk, what it means for what was being written, and what to do.
// A full disk is nothing the program did wrong: the report carries no engine text, no error number and no advice to
// restart.
namespace basFuncs {

// "The disk that holds Calindo's data (<folder>) is full." with the consequence (a whole sentence, translated
// already) and what to do; `folder` is where the data that could not be written lives.
QString DiskFullReport(const QString& folder, const QString& consequence);

// A database file another program holds locked (a backup, a database browser), said as a full disk is: which file
// (`file`; the report leaves it out when empty), that another program holds it, the consequence (a whole sentence,
// translated already) and what to do.
QString DatabaseHeldReport(const QString& file, const QString& consequence);

} // namespace basFuncs
