/*
 * Reads the monotonic clock as one nanosecond count, and the processor's cycle counter on x86.
 */
#include "platform/CycleCounter.h"

#include <time.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace platform {

uint64_t ReadPerformanceCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying: 2 s and 5 ns give 2000000005.
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

uint64_t PerformanceFrequency() { return 1000000000u; }

uint64_t ReadCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    (void)a; (void)b; (void)c; (void)d;
    return __rdtsc();
#else
    return ReadPerformanceCounter();
#endif
}

}  // namespace platform
