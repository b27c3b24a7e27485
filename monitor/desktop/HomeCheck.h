#pragma once

#include <QString>

// Whether the program can keep its files where CALINDO_HOME points, asked before anything is read from or
// written there: an unusable folder otherwise shows as a silent end or as a flood of follow-up errors.
namespace homecheck {

// Empty when the folder exists (or could be made) and a file can be written into it and into its data
// folder; else what went wrong, naming the folder.
QString problem();

// The one message for a start that cannot go on because of `problem`: what, where and what to do.
QString message(const QString& problem);

} // namespace homecheck
