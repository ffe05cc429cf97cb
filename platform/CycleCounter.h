#pragma once
#include <cstdint>

// The processor's cycle counter and the system's high-resolution counter.
namespace platform {

// Cycle counter read after a serialising instruction, so earlier work cannot drift past
// the read. Falls back to the high-resolution counter where there is no cycle counter.
uint64_t ReadCycleCounter();
// The high-resolution counter (CLOCK_MONOTONIC, nanoseconds) and its frequency.
uint64_t ReadPerformanceCounter();
uint64_t PerformanceFrequency();

}  // namespace platform
