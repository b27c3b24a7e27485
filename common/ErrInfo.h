#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace db {
class DbError;
}

// What is known about an error that a report is made of: the language's error object of the old code.
struct ErrInfo
{
    ErrInfo() = default;
    ErrInfo(QString description, int number, QString source = QString(), int line = 0)
        : description(std::move(description)), number(number), source(std::move(source)), line(line)
    {
    }

    QString description;
    int number = 0; // 0 and -1 carry no number of their own
    QString source; // the component that raised it
    int line = 0;   // line number of the failing statement; 0 in code without line numbers
    // The error was a full disk: the report says so in words, with the folder whose disk it is (empty when not
    // known), instead of the engine's text, its number and advice to restart.
    bool diskFull = false;
    QString diskFullFolder;
    // Another program held the database file locked: the report names the file (empty when not known) and says so in
    // words, instead of the engine's text, its number and advice to restart.
    bool held = false;
    QString heldFile;
};

// Any raised error as a report shows it: an ErrInfo as it was raised, a COM or database error with its own
// number and source, any other exception with its message and an unknown one as "Unknown error", both
// with the given source. Call it with std::current_exception() inside a catch block.
ErrInfo ErrInfoOf(std::exception_ptr error, const QString& source = QString());
ErrInfo ErrInfoOf(const db::DbError& error);
