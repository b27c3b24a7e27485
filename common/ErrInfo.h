#pragma once

#include <QString>

// What is known about an error that a report is made of: the language's error object of the old code.
struct ErrInfo
{
    QString description;
    int number = 0; // 0 and -1 carry no number of their own
    QString source; // the component that raised it
    int line = 0;   // line number of the failing statement; 0 in code without line numbers
};
