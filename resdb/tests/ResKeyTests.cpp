/*
 * Covers the ordering and text form of resource keys, and the chain of translators that turns a
 * key into its stored form. The chain tests follow one chain as mappers are added, identity is
 * switched on and the chain is destroyed, watching the mappers' reference counts. Type modes are a
 * separate setting on the same chain.
 */
#include "framework/types/KRResKey.h"
#include "resdb/managers/KRResKeyTranslatorChain.h"
#include "resdb/tests/TestGroupMapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

TEST(ResKey, OrdersByTypeGroupThenWholeInstance) {
    // The high word is compared before the low instance word.
    EXPECT_TRUE(cKRResKey(1, 2, 5, 0) < cKRResKey(1, 2, 3, 1));
    EXPECT_FALSE(cKRResKey(1, 2, 3, 1) < cKRResKey(1, 2, 5, 0));
    // Unsigned comparison of every word.
    EXPECT_TRUE(cKRResKey(0x7FFFFFFF, 0, 0) < cKRResKey(0x80000000, 0, 0));
    EXPECT_TRUE(cKRResKey(1, 0xFFFFFFFF, 0) < cKRResKey(2, 0, 0));
    EXPECT_TRUE(cKRResKey(1, 1, 0xFFFFFFFF) < cKRResKey(1, 2, 0));
    EXPECT_EQ(cKRResKey(1, 2, 3, 4), cKRResKey(1, 2, 3, 4));
    EXPECT_FALSE(cKRResKey(1, 2, 3, 4) == cKRResKey(1, 2, 3, 5));
    const cKRResKey zero;
    EXPECT_EQ(zero, cKRResKey(0, 0, 0, 0));

    std::set<cKRResKey, cKRResKeyLess> keys{{1, 2, 5, 0}, {1, 2, 3, 1}, {0x80000000, 0, 0}, {1, 2, 3, 0}};
    std::vector<cKRResKey> ordered(keys.begin(), keys.end());
    // Type is compared first, then group, then the two instance words as one number. The high word
    // 1 therefore puts {1, 2, 3, 1} after {1, 2, 5, 0}, although its low word is smaller.
    const std::vector<cKRResKey> expected{{1, 2, 3, 0}, {1, 2, 5, 0}, {1, 2, 3, 1}, {0x80000000, 0, 0}};
    EXPECT_EQ(ordered, expected);
}

TEST(ResKey, TextFormKeepsTheTrailingU) {
    EXPECT_EQ(KRResKeyText(cKRResKey(0x53545223, 0x7F000001, 0x81)),
              "group ID = 7f000001u, instance ID = 81u, type = 53545223u");
    // The instance is printed as one number: high word ab, then the low word padded to eight
    // digits. With a high word of 0 there is no padding, as in 81u above.
    EXPECT_EQ(KRResKeyText(cKRResKey(1, 2, 3, 0xAB)), "group ID = 2u, instance ID = ab00000003u, type = 1u");
    EXPECT_EQ(KRResKeyText(cKRResKey(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)),
              "group ID = ffffffffu, instance ID = ffffffffffffffffu, type = ffffffffu");
}

TEST(ResKeyTranslatorChain, LastAddedIsAskedFirstAndEmptyChainCopies) {
    // Declared outside the inner block so that they outlive the chain and their counts can be
    // checked after it is gone.
    cTestGroupMapper first(5, 100), second(5, 200);
    {
        cKRResKeyTranslatorChain chain;
        cKRResKey out;
        EXPECT_FALSE(chain.ToStored(cKRResKey(1, 5, 3), out));
        EXPECT_EQ(out, cKRResKey(1, 5, 3));

        chain.AddToStored(&first);
        chain.AddToStored(&second);
        // The chain takes a reference of its own when a mapper is added.
        EXPECT_EQ(first.mCount, 1u);
        EXPECT_TRUE(chain.ToStored(cKRResKey(1, 5, 3), out));
        // Both mappers accept group 5; the second was added last, so its 200 wins over 100.
        EXPECT_EQ(out.mGroup, 200u);
        // Neither mapper handles group 6, so the result is false, but out still receives a copy of
        // the key.
        EXPECT_FALSE(chain.ToStored(cKRResKey(1, 6, 3), out));
        EXPECT_EQ(out, cKRResKey(1, 6, 3));
        // The mappers were added for the stored direction alone, so the way back finds none.
        EXPECT_FALSE(chain.FromStored(cKRResKey(1, 5, 3), out));

        chain.SetIdentity(true);
        // With identity on, the mappers are passed over: the key comes out unchanged, yet the
        // result is true, unlike the plain copy from an empty chain.
        EXPECT_TRUE(chain.ToStored(cKRResKey(1, 5, 3), out));
        EXPECT_EQ(out, cKRResKey(1, 5, 3));
    }
    // Destroying the chain gave back the reference it took on each mapper.
    EXPECT_EQ(first.mCount, 0u);
    EXPECT_EQ(second.mCount, 0u);
}

TEST(ResKeyTranslatorChain, TypeModes) {
    cKRResKeyTranslatorChain chain;
    EXPECT_EQ(chain.GetTypeMode(0x53545223), -1);
    EXPECT_TRUE(chain.SetTypeMode(0x53545223, 2));
    EXPECT_EQ(chain.GetTypeMode(0x53545223), 2);
    EXPECT_TRUE(chain.SetTypeMode(0x53545223, -1));
    EXPECT_EQ(chain.GetTypeMode(0x53545223), -1);
    // -1 stands for no mode, so setting it removes the entry. The first removal succeeds, and this
    // second one returns false because nothing is left to remove.
    EXPECT_FALSE(chain.SetTypeMode(0x53545223, -1));
}
