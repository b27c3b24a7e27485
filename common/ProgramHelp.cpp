/*
 * Detects a help switch among the arguments and writes help text, turning a failed write or flush
 * into exit status 1.
 */
#include "common/ProgramHelp.h"

#include <cstdio>
#include <cstring>

namespace programhelp {

bool asked(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

int print(const char* text)
{
    return std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
}

} // namespace programhelp
