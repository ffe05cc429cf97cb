/*
 * Reads the monotonic clock in nanoseconds, cuts the coarser units down from that, and sleeps for
 * the full time even when signals interrupt.
 */
#include "platform/Clock.h"

#include <ctime>
#include <sched.h>

namespace platform {

uint64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

uint64_t MonotonicMicroseconds() { return MonotonicNanoseconds() / 1000u; }

uint64_t MonotonicMilliseconds() { return MonotonicNanoseconds() / 1000000u; }

void SleepMicroseconds(uint64_t micros) {
    if (micros == 0) {
        sched_yield();
        return;
    }
    timespec ts{time_t(micros / 1000000u), long(micros % 1000000u) * 1000};
    // nanosleep writes the unslept rest back into ts, so each retry continues the same sleep.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace platform
