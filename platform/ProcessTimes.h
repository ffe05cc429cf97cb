#pragma once
#include <cstdint>

// Processor time used by the process, in the 100-nanosecond units the framework counts in.
namespace platform {

// Kernel and user time of the whole process so far; false when the system cannot tell.
bool GetProcessTimes(uint64_t* kernel100ns, uint64_t* user100ns);

// Processors available to the process (at least 1).
uint32_t ProcessorCount();

}  // namespace platform
