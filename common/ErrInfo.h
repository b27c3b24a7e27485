#pragma once

#include <QString>
#include <exception>

// What is known about an error that a report is made of: the language's error object of the old code.
struct ErrInfo
{
    QString description;
    int number = 0; // 0 and -1 carry no number of their own
    QString source; // the component that raised it
    int line = 0;   // line number of the failing statement; 0 in code without line numbers
};

// Any raised error as a report shows it: an ErrInfo as it was raised, a COM or database error with its own
// number and source, any other exception with its message and an unknown one as "Unknown error", both
// with the given source. Call it with std::current_exception() inside a catch block.
ErrInfo ErrInfoOf(std::exception_ptr error, const QString& source = QString());
