/*
 * Tests the map that rewrites the group of a resource key. Mappings and a default group are set on
 * the map, and keys are then passed through the mapper it exposes; type and both instance words
 * must come out unchanged. The second test checks that the two interfaces belong to one object
 * with one reference count.
 */
#include "framework/com/KRAutoRef.h"
#include "resdb/managers/KRResKeyGroupMap.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t T = 0x53545223, I = 0x1234, H = 0xabcd;

TEST(ResKeyGroupMap, RewritesGroupsByTableThenDefault) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> mappings;
        // 0 means there is no default, so group 6 stays 6 and MapKey returns false. A table entry
        // that maps to 0 still counts as a mapping: 5 becomes 0 even with default 7.
        uint32_t defaultGroup;
        uint32_t group;
        bool mapped;
        uint32_t expected;
    } cases[] = {
        {"mapped group", {{5, 9}}, 0, 5, true, 9},
        {"unmapped group stays", {{5, 9}}, 0, 6, false, 6},
        {"default for an unmapped group", {}, 7, 6, true, 7},
        {"table before default", {{5, 9}}, 7, 5, true, 9},
        {"later mapping replaces", {{5, 9}, {5, 3}}, 0, 5, true, 3},
        {"mapping to group 0", {{5, 0}}, 7, 5, true, 0},
        {"first of two mappings", {{5, 9}, {6, 8}}, 0, 5, true, 9},
        {"second of two mappings", {{5, 9}, {6, 8}}, 0, 6, true, 8},
        {"neither of two mappings", {{5, 9}, {6, 8}}, 7, 4, true, 7},
        {"first mapping replaced after a second", {{5, 9}, {6, 8}, {5, 1}}, 0, 5, true, 1},
        {"second mapping replaced", {{5, 9}, {6, 8}, {6, 2}}, 0, 6, true, 2},
    };
    for (const Case& c : cases) {
        cKRAutoRef<cIKRResKeyGroupMap> map;
        ASSERT_TRUE(cKRResKeyGroupMap::Create()->QueryInterface(cIKRResKeyGroupMap::kIID, map.ReceiveVoid()));
        // Applied in the order listed, since a later mapping for the same group replaces the
        // earlier one.
        for (auto [from, to] : c.mappings) map->SetMapping(from, to);
        map->SetDefaultGroup(c.defaultGroup);
        // Filled with other values, so the comparison below shows that MapKey writes the whole key
        // even when it returns false.
        cKRResKey out{1, 2, 3, 4};
        EXPECT_EQ(map->GetMapper()->MapKey({T, c.group, I, H}, out), c.mapped) << c.name;
        EXPECT_EQ(out, cKRResKey(T, c.expected, I, H)) << c.name;
    }
}

TEST(ResKeyGroupMap, AnswersBothInterfacesOnOneCount) {
    cKRAutoRef<cIKRResKeyGroupMap> map;
    ASSERT_TRUE(cKRResKeyGroupMap::Create()->QueryInterface(cIKRUnknown::kIID, map.ReceiveVoid()));
    cKRAutoRef<cIKRResKeyGroupMapper> mapper;
    ASSERT_TRUE(KRQueryInterface(map.Get(), mapper.Receive()));
    EXPECT_EQ(mapper.Get(), map->GetMapper());
    void* none = nullptr;
    EXPECT_FALSE(map->QueryInterface(0x12345678, &none));
    // map and mapper hold one reference each, so AddRef gives 3. Releasing through the other
    // interface gives 2 because the count is shared, and leaves the two references that the
    // handles drop themselves.
    EXPECT_EQ(map->AddRef(), 3u);
    EXPECT_EQ(mapper->Release(), 2u);
}

}  // namespace
