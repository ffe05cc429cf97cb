#pragma once
#include <cstdint>

namespace platform {

// The process's memory figures: resident set and its peak, private memory in use
// (anonymous resident and swapped) and the highest seen, and the page faults so far.
struct ProcessMemoryCounters {
    uint64_t workingSet = 0;
    uint64_t peakWorkingSet = 0;
    uint64_t privateUsage = 0;
    uint64_t peakPrivateUsage = 0;
    uint64_t pageFaults = 0;
};
bool ReadProcessMemory(ProcessMemoryCounters& out);

}  // namespace platform
