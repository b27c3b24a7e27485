#pragma once

#include <QString>

// Whether the program can keep its files where CALINDO_HOME points, asked before anything is read from or
// written there: an unusable folder otherwise shows as a silent end or as a flood of follow-up errors.
namespace homecheck {

struct Problem
{
    // What went wrong, naming the folder and the system's reason; empty when nothing did.
    QString what;
    // The system's error number: what to do depends on it (a full disk wants space, not permissions).
    int error = 0;

    bool isEmpty() const { return what.isEmpty(); }
};

// Empty when the folder exists (or could be made) and a file can be written into it and into its data
// folder; else what went wrong.
Problem problem();

// The one message for a start that cannot go on because of `problem`: what, where and what to do about its cause.
QString message(const Problem& problem);

} // namespace homecheck
