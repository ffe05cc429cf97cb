// The window's property table against std::map as the oracle: puts over filed ids, takes of
// filed and missing ids, and the entries kept in ascending id order.
#include "windows/KRWinPropertyTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

cIKRUnknown* Object(uintptr_t value) { return reinterpret_cast<cIKRUnknown*>(value); }

TEST(WinPropertyTable, AnswersAsAMapThroughPutsAndTakes) {
    std::mt19937 random(7);
    // Ids near each other, far apart and at both ends of the range.
    const std::vector<uint32_t> ids = {0, 1, 2, 3, 0x100, 0x101, 0xdaa3b860, 0xdaa3b861, 0xe85eebde, 0xffffffff};
    cKRWinPropertyTable table;
    std::map<uint32_t, cIKRUnknown*> oracle;
    for (uintptr_t round = 1; round < 4000; ++round) {
        const uint32_t id = ids[random() % ids.size()];
        if (random() % 3 != 0) {
            table.Put(id, Object(round * 16));
            oracle[id] = Object(round * 16);
        } else {
            const auto found = oracle.find(id);
            EXPECT_EQ(table.Take(id), found == oracle.end() ? nullptr : found->second);
            if (found != oracle.end()) oracle.erase(found);
        }
        using tPairs = std::vector<std::pair<uint32_t, cIKRUnknown*>>;
        const tPairs expected(oracle.begin(), oracle.end());
        const tPairs entries(table.Entries().begin(), table.Entries().end());
        ASSERT_EQ(entries, expected);
        for (const uint32_t asked : ids) {
            const auto found = oracle.find(asked);
            EXPECT_EQ(table.Find(asked), found == oracle.end() ? nullptr : found->second);
        }
    }
    EXPECT_EQ(table.TakeAll().size(), oracle.size());
    EXPECT_TRUE(table.Entries().empty());
}

}  // namespace
