#pragma once
#include <cstdint>

namespace platform {

// Monotonic time since an arbitrary fixed point; never goes backwards.
uint64_t MonotonicNanoseconds();
uint64_t MonotonicMicroseconds();
uint64_t MonotonicMilliseconds();

// Sleeps the calling thread; 0 yields.
void SleepMicroseconds(uint64_t micros);

}  // namespace platform
