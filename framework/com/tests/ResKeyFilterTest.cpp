/*
 * Tests which keys the resource key filters accept and how their reference counts end. A filter's
 * count starts at zero, so a test either balances AddRef with Release or leaves ownership to a
 * unique_ptr or the stack and never touches the count. The first two tests follow the count down
 * to destruction, the next two compare each kind with matching and near-miss keys, and the last
 * covers the filter that remembers what it has accepted.
 */
#include "framework/com/KRResKeyFilters.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Counts destructions so a test can see a filter die.
class cCountedFilter : public cKRResKeyFilter {
public:
    explicit cCountedFilter(int& deaths) : mDeaths(deaths) {}
    ~cCountedFilter() override { ++mDeaths; }

private:
    // Bound to the test's own counter, which must outlive the filter because the destructor writes
    // to it.
    int& mDeaths;
};

TEST(ResKeyFilter, AnswersOneInterfaceUnderBothIds) {
    int deaths = 0;
    auto* filter = new cCountedFilter(deaths);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_TRUE(filter->QueryInterface(1, &first));
    ASSERT_TRUE(filter->QueryInterface(cIKRResKeyFilter::kIID, &second));
    EXPECT_EQ(first, second);
    // A caller casts the void pointer back to the interface, so it must hold the address of that
    // base subobject, which need not be the address of the whole object.
    EXPECT_EQ(first, static_cast<void*>(static_cast<cIKRResKeyFilter*>(filter)));
    // Each successful query adds one reference: 0 -> 1 -> 2.
    EXPECT_EQ(filter->GetRefCount(), 2u);
    // A non-null sentinel shows that a refused query leaves the out pointer untouched instead of
    // clearing it.
    void* other = reinterpret_cast<void*>(0x1);
    EXPECT_FALSE(filter->QueryInterface(0x12345678, &other));
    EXPECT_EQ(other, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(filter->GetRefCount(), 2u);
    filter->AddRef();
    EXPECT_EQ(filter->Release(), 2u);  // count 3 -> 2
    EXPECT_EQ(filter->Release(), 1u);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(filter->Release(), 0u);
    EXPECT_EQ(deaths, 1);
}

TEST(ResKeyFilter, ReleaseWithoutAddRefDestroys) {
    int deaths = 0;
    auto* filter = new cCountedFilter(deaths);
    // The count is still zero here, so Release must destroy the filter and answer 0 rather than
    // wrap the unsigned count.
    EXPECT_EQ(filter->Release(), 0u);
    EXPECT_EQ(deaths, 1);
}

TEST(ResKeyFilter, KindsAcceptTheirKeys) {
    const cKRResKey zero;
    const cKRResKey typeA(0xAAAA, 7, 1, 9);
    const cKRResKey typeAOtherGroup(0xAAAA, 8, 2);
    const cKRResKey typeBGroup7(0xBBBB, 7, 3);

    struct Case {
        const char* name;
        cKRResKeyFilter* filter;
        std::vector<std::pair<const cKRResKey*, bool>> answers;
    };
    auto* typeSet = new cKRResKeyFilterTypeSet;
    const std::vector<Case> cases = {
        {"all keys", new cKRResKeyFilter, {{&zero, true}, {&typeA, true}}},
        {"one type", new cKRResKeyFilterType(0xAAAA),
         {{&typeA, true}, {&typeAOtherGroup, true}, {&typeBGroup7, false}}},
        {"one group", new cKRResKeyFilterGroup(7),
         {{&typeA, true}, {&typeAOtherGroup, false}, {&typeBGroup7, true}}},
        {"type and group", new cKRResKeyFilterTypeGroup(0xAAAA, 7),
         {{&typeA, true}, {&typeAOtherGroup, false}, {&typeBGroup7, false}}},
        {"empty type set", typeSet, {{&zero, false}, {&typeA, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Raises the count from 0 to 1, which keeps the filter, typeSet included, alive until the
        // Release loop at the end destroys it.
        c.filter->AddRef();
        for (const auto& [key, expected] : c.answers) EXPECT_EQ(c.filter->IsAccepted(key), expected);
    }
    // A repeated type must not disturb the set. 0xAAAA is never added, so typeA stays refused.
    typeSet->AddType(0xBBBB);
    typeSet->AddType(0xBBBB);
    typeSet->AddType(0xCCCC);
    EXPECT_TRUE(typeSet->IsAccepted(&typeBGroup7));
    EXPECT_FALSE(typeSet->IsAccepted(&typeA));
    for (const Case& c : cases) c.filter->Release();
}

TEST(ResKeyFilter, FixedKindsCompareAgainstTheirTypes) {
    struct Case {
        std::unique_ptr<cKRResKeyFilter> filter;
        std::vector<uint32_t> types;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<cKRResKeyFilterObjectTypes>(), {0x4F424A44, 0x4C697E5A, 0x5B12BF90, 0xEBCF3E27}});
    cases.push_back({std::make_unique<cKRResKeyFilterStringSetType>(), {0x53545223}});
    cases.push_back({std::make_unique<cKRResKeyFilterBehaviorTypes>(), {0x42434F4E, 0x42484156, 0x54544142}});
    cases.push_back({std::make_unique<cKRResKeyFilterCatalogTypes>(),
                     {0x6D619378, 0x2CB230B8, 0x4DCADB7E, 0xACA8EA06, 0xCCA8E925}});
    cases.push_back({std::make_unique<cKRResKeyFilterCatalogPartTypes>(),
                     {0x0C1FE246, 0x0C93E3DE, 0x2C1FD8A1, 0x4C158081, 0x6C93B566, 0x8C1580B5, 0x8C93BF6C,
                      0x8C93E35C, 0xEBCF3E27}});
    cases.push_back({std::make_unique<cKRResKeyFilterCatalogObjectType>(), {0x4C697E5A}});
    cases.push_back({std::make_unique<cKRResKeyFilterCharacterType>(), {0x6C4F359D}});
    for (const Case& c : cases) {
        for (uint32_t type : c.types) {
            const cKRResKey key(type, 0x12, 0x34);
            EXPECT_TRUE(c.filter->IsAccepted(&key)) << std::hex << type;
            // Probes the next value: 0x53545223 is accepted, 0x53545224 must not be. The search
            // through c.types allows for a list holding both neighbours, which none of the present
            // ones does.
            const cKRResKey near(type + 1, 0x12, 0x34);
            bool listed = false;
            for (uint32_t t : c.types) listed |= t == type + 1;
            EXPECT_EQ(c.filter->IsAccepted(&near), listed) << std::hex << type + 1;
        }
    }
}

TEST(ResKeyFilter, FirstOccurrenceAcceptsEachKeyOnce) {
    const cKRResKey key(0xAAAA, 1, 5);
    const cKRResKey sameButInstance(0xAAAA, 1, 5, 1);
    const cKRResKey otherType(0xBBBB, 1, 5);

    cKRResKeyFilterFirstOccurrence byType;
    byType.MatchType(0xAAAA);
    EXPECT_TRUE(byType.IsAccepted(&key));
    EXPECT_FALSE(byType.IsAccepted(&key));
    // The fourth key field takes part in the comparison, so a key differing only there counts as
    // new.
    EXPECT_TRUE(byType.IsAccepted(&sameButInstance));
    EXPECT_FALSE(byType.IsAccepted(&otherType));

    cKRResKeyFilterFirstOccurrence byGroup;
    byGroup.MatchGroup(1);
    EXPECT_TRUE(byGroup.IsAccepted(&otherType));
    // The memory belongs to the filter object: byType has already accepted this key, yet it is new
    // to byGroup.
    EXPECT_TRUE(byGroup.IsAccepted(&key));
    EXPECT_FALSE(byGroup.IsAccepted(&otherType));

    cKRResKeyFilterFirstOccurrence byBoth;
    byBoth.MatchType(0xBBBB);
    byBoth.MatchGroup(1);
    EXPECT_FALSE(byBoth.IsAccepted(&key));
    EXPECT_TRUE(byBoth.IsAccepted(&otherType));
    EXPECT_FALSE(byBoth.IsAccepted(&otherType));

    cKRResKeyFilterFirstOccurrence neither;
    // With neither criterion set this filter refuses both keys, unlike the plain base filter,
    // which accepts what it is shown.
    EXPECT_FALSE(neither.IsAccepted(&key));
    EXPECT_FALSE(neither.IsAccepted(&otherType));
}

}  // namespace
