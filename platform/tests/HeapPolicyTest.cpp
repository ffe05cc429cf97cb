// Freed heap kept for reuse: reading a resource of many mid-sized arrays a second and a
// third time touches no fresh pages.
#include "platform/HeapPolicy.h"
#include "platform/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kArrays = 24;
constexpr size_t kArrayBytes = 800 * 1024;  // above glibc's first mapping threshold
// Faults a round may still take (the vector of pointers, the status file's buffer); a
// round on fresh pages takes about kArrays * kArrayBytes / 4096 = 4800.
constexpr uint64_t kFewFaults = 200;

uint64_t PageFaults() {
    platform::ProcessMemoryCounters counters;
    EXPECT_TRUE(platform::ReadProcessMemory(counters));
    return counters.pageFaults;
}

// Allocates, fills and frees the arrays; answers the page faults it took.
uint64_t ReadRound() {
    const uint64_t before = PageFaults();
    std::vector<std::unique_ptr<uint8_t[]>> arrays;
    arrays.reserve(kArrays);
    for (size_t i = 0; i < kArrays; ++i) {
        arrays.emplace_back(new uint8_t[kArrayBytes]);
        std::memset(arrays.back().get(), int(i), kArrayBytes);
    }
    arrays.clear();
    return PageFaults() - before;
}

TEST(HeapPolicy, RepeatedReadsReuseFreedPages) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator quarantines freed blocks; the policy is the C library's";
#endif
    platform::KeepFreedHeapForReuse();
    ReadRound();
    EXPECT_LT(ReadRound(), kFewFaults);
    EXPECT_LT(ReadRound(), kFewFaults);
}

}  // namespace
