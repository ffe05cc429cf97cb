/*
 * Reads the memory figures from /proc/self/status line by line and the page faults from getrusage.
 * The peak of private memory is kept here in an atomic that each call raises, so it covers only
 * the moments at which somebody asked.
 */
#include "platform/ProcessMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace platform {
namespace {

std::atomic<uint64_t> gPeakPrivate{0};

// A "Key:   123 kB" line of /proc/self/status, in bytes.
bool ParseKilobytes(const char* line, const char* key, uint64_t& out) {
    const size_t keyLength = std::strlen(key);
    if (std::strncmp(line, key, keyLength) != 0) return false;
    unsigned long long kilobytes = 0;
    if (std::sscanf(line + keyLength, " %llu", &kilobytes) != 1) return false;
    out = uint64_t(kilobytes) * 1024u;
    return true;
}

}  // namespace

bool ReadProcessMemory(ProcessMemoryCounters& out) {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return false;
    out = {};
    uint64_t anonymous = 0, swapped = 0;
    bool any = false;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        // The result depends on the VmRSS line alone; other figures stay 0 when their line is
        // absent.
        any |= ParseKilobytes(line, "VmRSS:", out.workingSet);
        ParseKilobytes(line, "VmHWM:", out.peakWorkingSet);
        ParseKilobytes(line, "RssAnon:", anonymous);
        ParseKilobytes(line, "VmSwap:", swapped);
    }
    std::fclose(status);
    out.privateUsage = anonymous + swapped;
    uint64_t peak = gPeakPrivate.load();
    // A failed exchange loads the current value into peak, so the loop ends once another thread
    // has stored a figure at least as high.
    while (out.privateUsage > peak && !gPeakPrivate.compare_exchange_weak(peak, out.privateUsage)) {}
    out.peakPrivateUsage = std::max(peak, out.privateUsage);
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0) out.pageFaults = uint64_t(usage.ru_minflt + usage.ru_majflt);
    return any;
}

}  // namespace platform
