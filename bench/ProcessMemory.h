#pragma once
// The process's resident memory as the kernel counts it, for the memory benchmarks.

#include <cstring>
#include <fstream>
#include <string>

namespace ProcessMemory {

// Kilobytes of a /proc/self/status line ("VmRSS", "VmHWM"); -1 when there is none.
inline long StatusKb(const char* name)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(name);
    while (std::getline(in, line))
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':')
            return std::stol(line.substr(n + 1));
    return -1;
}

// VmHWM counts the peak from here on.
inline void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace ProcessMemory
