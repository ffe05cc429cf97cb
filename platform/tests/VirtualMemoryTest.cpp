/*
 * Exercises the page-level memory calls in two tests. The first takes one reservation through
 * commit, decommit, a second commit and release, and reads the resident bytes and the counters
 * between the steps, so the order of its calls matters. The second asks for blocks that are
 * committed and aligned in one call.
 */
#include "platform/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(VirtualMemory, ReserveCommitDecommitRelease) {
    const size_t page = platform::VirtualPageSize();
    ASSERT_GE(page, 4096u);
    // A power of two shares no bit with the number below it: 0x1000 & 0x0FFF is 0.
    ASSERT_EQ(page & (page - 1), 0u);
    const size_t size = 64 * page;
    // The tests compare differences from this snapshot, so earlier reservations in the process do
    // not count.
    auto before = platform::GetVirtualMemoryCounters();
    auto* base = static_cast<char*>(platform::VirtualReserve(size));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(platform::VirtualResidentBytes(base, size), 0u);
    ASSERT_TRUE(platform::VirtualCommit(base, 8 * page));
    // The write touches all eight pages, so that they are resident when counted next.
    std::memset(base, 0x5A, 8 * page);
    EXPECT_EQ(platform::VirtualResidentBytes(base, size), 8 * page);
    ASSERT_TRUE(platform::VirtualDecommit(base + 4 * page, 4 * page));
    EXPECT_EQ(platform::VirtualResidentBytes(base, size), 4 * page);
    // Committed again, the pages read as zero.
    ASSERT_TRUE(platform::VirtualCommit(base + 4 * page, 4 * page));
    EXPECT_EQ(base[4 * page], 0);
    EXPECT_EQ(base[0], 0x5A);
    auto during = platform::GetVirtualMemoryCounters();
    EXPECT_EQ(during.reservations - before.reservations, 1u);
    ASSERT_TRUE(platform::VirtualRelease(base, size));
    auto after = platform::GetVirtualMemoryCounters();
    EXPECT_EQ(after.releases - before.releases, 1u);
    EXPECT_EQ(platform::VirtualReserve(0), nullptr);
    EXPECT_FALSE(platform::VirtualCommit(nullptr, page));
}

TEST(VirtualMemory, AlignedCommittedReservation) {
    for (size_t alignment : {size_t(4096), size_t(64 * 1024), size_t(512 * 1024), size_t(2 * 1024 * 1024)}) {
        auto* p = static_cast<char*>(platform::VirtualReserveCommittedAligned(512 * 1024, alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uintptr_t(p) % alignment, 0u);
        // Writing the first and last byte shows that both ends are usable without a VirtualCommit
        // call.
        p[0] = p[512 * 1024 - 1] = 1;
        EXPECT_TRUE(platform::VirtualRelease(p, 512 * 1024));
    }
    // 3000 is neither a power of two nor a multiple of 4096, and null is the expected answer.
    EXPECT_EQ(platform::VirtualReserveCommittedAligned(4096, 3000), nullptr);
    EXPECT_GT(platform::ProcessResidentBytes(), 0u);
}

}  // namespace
