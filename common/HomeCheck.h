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

// The name a start's boxes give the program that cannot start ("Calindo" unless the program set its own): each of
// the programs that share a home says which of them it is.
QString programName();
void setProgramName(const QString& name);

// "<program> cannot start: <what>", the opening of every box that ends a start.
QString cannotStart(const QString& what);

// The one message for a start that cannot go on because of `problem`: what, where and what to do about its cause.
QString message(const Problem& problem);

// For a program's start, before it takes any lock or reads a setting in the home: true when it may go on; else
// the message has been shown in a critical box.
bool passesAtStart();

} // namespace homecheck
