#pragma once
#include <atomic>
#include <cstdint>

// Processor time of the process in milliseconds, averaged over the processors (so a
// process keeping two of four processors busy for a second reads 500).
class cKRLogCPUTimer {
public:
    cKRLogCPUTimer();

    // Refreshes the kernel and user times and answers (kernel + user) / (processors x 10000);
    // 0 when the system cannot tell.
    int32_t Read();

private:
    uint32_t mProcessorCount;
    uint64_t mDivisor;
    bool mAvailable;
    // The last times read, in 100-nanosecond units; several threads may read at once.
    std::atomic<uint64_t> mKernel{0};
    std::atomic<uint64_t> mUser{0};
};
