// The window registry against std::unordered_map as the oracle: random inserts and erases
// of addresses laid out as windows are (16-byte steps, runs of neighbours, far apart), so
// that probes run long and erases move entries back over each other.
#include "windows/KRWinRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// The result is only a key to store and compare; no window lives at that address, so nothing may
// dereference it.
cIKRWin* Address(uintptr_t value) {
    return reinterpret_cast<cIKRWin*>(value);
}

TEST(WinRegistry, AnswersAsAMapThroughInsertsAndErases) {
    // The fixed seed repeats the same sequence each run, so the round printed on a failure can be
    // reached again.
    std::mt19937_64 random(183);
    std::vector<cIKRWin*> addresses;
    for (uintptr_t i = 0; i < 3000; ++i) addresses.push_back(Address(0x10000 + 16 * i));
    for (uintptr_t i = 0; i < 1000; ++i) addresses.push_back(Address(0x7f0000000000 + 4096 * i));
    // The mask clears the low four bits and the 0x10 keeps the address from being null, which the
    // registry refuses but the map would accept.
    for (uintptr_t i = 0; i < 1000; ++i) addresses.push_back(Address((random() & 0xffffffffff0ull) | 0x10));
    cKRWinRegistry registry;
    std::unordered_map<cIKRWin*, uint64_t> oracle;
    // Starts at 1 because Find answers 0 for an absent window.
    uint64_t next = 1;
    for (int round = 0; round < 40000; ++round) {
        cIKRWin* window = addresses[random() % addresses.size()];
        if (random() % 3 != 0) {
            const bool fresh = !oracle.count(window);
            ASSERT_EQ(registry.Insert(window, next), fresh) << round;
            if (fresh) oracle[window] = next;
            // Advances after a refused insert too, so a registry that wrongly overwrote the old
            // value would differ from the oracle at the next full comparison.
            ++next;
        } else {
            ASSERT_EQ(registry.Erase(window), oracle.erase(window) == 1) << round;
        }
        ASSERT_EQ(registry.Size(), oracle.size()) << round;
        // Looking up all 5000 addresses is slow, so it happens in 40 of the 40000 rounds, from
        // round 0 to round 39000.
        if (round % 1000 == 0) {
            for (cIKRWin* any : addresses) {
                const auto it = oracle.find(any);
                ASSERT_EQ(registry.Find(any), it == oracle.end() ? 0 : it->second) << round;
            }
            std::vector<std::pair<cIKRWin*, uint64_t>> seen;
            registry.ForEach([&](cIKRWin* w, uint64_t r) { seen.emplace_back(w, r); });
            std::vector<std::pair<cIKRWin*, uint64_t>> expected(oracle.begin(), oracle.end());
            // Neither side promises an order, so both are sorted; an entry visited twice or
            // skipped still shows.
            std::sort(seen.begin(), seen.end());
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(seen, expected) << round;
        }
    }
}

TEST(WinRegistry, NoWindowIsNeverThere) {
    cKRWinRegistry registry;
    EXPECT_EQ(registry.Find(nullptr), 0u);
    EXPECT_FALSE(registry.Insert(nullptr, 1));
    EXPECT_FALSE(registry.Erase(nullptr));
    EXPECT_FALSE(registry.Erase(Address(0x1000)));
    EXPECT_TRUE(registry.Insert(Address(0x1000), 7));
    EXPECT_EQ(registry.Find(nullptr), 0u);
    // A second insert is refused and leaves the first value, 7, in place.
    EXPECT_FALSE(registry.Insert(Address(0x1000), 8));
    EXPECT_EQ(registry.Find(Address(0x1000)), 7u);
}

}  // namespace
