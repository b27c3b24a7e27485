#pragma once

// Keeping a benchmark's server and its clients on cores of their own, as a server and the PCs of its clients
// are. Sharing cores, the system woke a client on the server's core, where the server's writes paid for the
// client's turns and the client waited for the server to finish whatever it did next.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <vector>

namespace benchcores {

// The cores the calling thread may run on.
inline std::vector<int> allowed()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

// Keeps the calling thread, and the threads and processes it starts from now on, to the cores given (none:
// left as it is).
inline void keepTo(const std::vector<int>& cpus)
{
    if (cpus.empty())
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus)
        CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        std::fprintf(stderr, "cannot keep to the chosen cores: %s\n", std::strerror(errno));
}

struct Split
{
    std::vector<int> server;
    // Empty when the cores were not split: the clients go wherever the system puts them.
    std::vector<int> clients;
};

// The larger half of the cores for the server, the rest for the clients; all for the server when there are
// fewer than two or `apart` is false.
inline Split split(const std::vector<int>& cpus, bool apart)
{
    if (!apart || cpus.size() < 2)
        return Split{cpus, {}};
    const auto middle = cpus.begin() + static_cast<std::ptrdiff_t>(cpus.size() - cpus.size() / 2);
    return Split{{cpus.begin(), middle}, {middle, cpus.end()}};
}

} // namespace benchcores
