/*
 * Takes processor times from getrusage and the processor count from sysconf.
 */
#include "platform/ProcessTimes.h"

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

uint64_t To100ns(const timeval& time) {
    // Widened before multiplying; 1 s and 500000 µs give 10000000 + 5000000 = 15000000 units.
    return static_cast<uint64_t>(time.tv_sec) * 10000000u + static_cast<uint64_t>(time.tv_usec) * 10u;
}

}  // namespace

bool GetProcessTimes(uint64_t* kernel100ns, uint64_t* user100ns) {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return false;
    if (kernel100ns) *kernel100ns = To100ns(usage.ru_stime);
    if (user100ns) *user100ns = To100ns(usage.ru_utime);
    return true;
}

uint32_t ProcessorCount() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 on failure, which becomes 1.
    return count > 0 ? static_cast<uint32_t>(count) : 1u;
}

}  // namespace platform
