// Only a whole argument asks a program for its switches: a value that holds one (a caller's name handed to the
// contact manager) asks for nothing.
#include "common/ProgramHelp.h"

#include <gtest/gtest.h>
#include <vector>

TEST(ProgramHelpAsked, OnlyByAWholeArgument)
{
    struct Case
    {
        std::vector<const char*> arguments; // after the program's path
        bool asked;
    };
    const Case cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"/command=new", "/number=\"0301234567\"", "-h"}, true},
        {{}, false},
        {{"/command=new", "/name=\"-h\""}, false},
        {{"/name=\"Ann --help\""}, false},
        {{"--helpful"}, false},
        {{"-H"}, false},
        {{"- h"}, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"calindo-contactmanager"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(programhelp::asked(int(argv.size()), argv.data()), c.asked)
            << (c.arguments.empty() ? "" : c.arguments.back());
    }
}
