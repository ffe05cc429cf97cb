/*
 * Sums the process's kernel and user time and divides by a factor fixed at construction; when a
 * query fails, the last stored times are used, so the reading does not drop to 0.
 */
#include "framework/log/KRLogCPUTimer.h"

#include "platform/ProcessTimes.h"

cKRLogCPUTimer::cKRLogCPUTimer()
    : mProcessorCount(platform::ProcessorCount()),
      mDivisor(static_cast<uint64_t>(mProcessorCount) * 10000u),
      mAvailable(platform::GetProcessTimes(nullptr, nullptr)) {}

int32_t cKRLogCPUTimer::Read() {
    if (!mAvailable) return 0;
    uint64_t kernel = 0, user = 0;
    if (platform::GetProcessTimes(&kernel, &user)) {
        mKernel.store(kernel, std::memory_order_relaxed);
        mUser.store(user, std::memory_order_relaxed);
    } else {
        kernel = mKernel.load(std::memory_order_relaxed);
        user = mUser.load(std::memory_order_relaxed);
    }
    // Four processors give a divisor of 40000, so 20000000 units read as 500.
    return static_cast<int32_t>((kernel + user) / mDivisor);
}
