/*
 * Reads the soft and hard limits of open files and sets the soft one to the hard; a failed read or
 * set gives false.
 */
#include "pluginhost/OpenFilesLimit.h"

#include <sys/resource.h>

bool raiseOpenFilesLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}
