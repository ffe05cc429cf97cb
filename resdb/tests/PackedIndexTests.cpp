/*
 * Holds the grouped, bucket and edit forms of the packed index to the same answers. They are
 * filled from the same entry lists through BuildFromEntries and then queried through the shared
 * cIKRDBPackedIndex interface, with random entries for breadth and small hand-made lists for the
 * rules on high words, order and the directory. The remaining tests cover what one form does
 * alone: growth of sizes in the grouped form, editing and range checks in the edit form, and
 * export to raw words.
 */
#include "resdb/segments/KRDBPackedBucketIndex.h"
#include "resdb/segments/KRDBPackedEditIndex.h"
#include "resdb/segments/KRDBPackedFormat.h"
#include "resdb/segments/KRDBPackedGroupIndex.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <set>

namespace {

// Draws keys until count distinct ones are found, so count must stay below the number of possible
// keys or the loop never ends. High word 0 alone gives 5 * 3 * 40 = 600 keys, and the largest
// count used is 400.
std::vector<cKRDBPackedEntry28> RandomEntries(std::mt19937& random, uint32_t count) {
    // Few types and groups so that groups hold many entries; some keys differ only in
    // the high word; sizes cross the 0xFFFE inline limit.
    std::vector<cKRDBPackedEntry28> entries;
    std::set<cKRResKey> seen;
    uint32_t offset = 96;
    while (entries.size() < count) {
        // The compiler chooses the order in which these arguments are evaluated, so the fixed seed
        // may give other keys elsewhere. The tests compare the forms with one another and do not
        // rely on particular keys.
        cKRResKey key(random() % 5 + 0x10, random() % 3, random() % 40, random() % 4 == 0 ? random() % 3 : 0);
        if (!seen.insert(key).second) continue;
        const uint32_t stored = random() % 8 == 0 ? 70000 + random() % 100 : random() % 2000;
        // About one entry in four gets a decompressed size above its stored size and so counts as
        // compressed; for the rest the two are equal.
        const uint32_t decompressed = random() % 4 == 0 ? stored + 1 + random() % 100000 : stored;
        entries.push_back({key, offset, stored, decompressed | kKRPackedCommittedBit});
        // Entries lie back to back from 96 on and never overlap. A stored size of 0 is possible,
        // and then the next entry has the same offset.
        offset += stored;
    }
    return entries;
}

// Returns a copy, so that results of several lookups can be held side by side without relying on
// how long the pointer from Find stays good. A miss becomes an empty optional.
std::optional<cKRDBPackedFoundEntry> Lookup(const cIKRDBPackedIndex& index, const cKRResKey& key, bool any,
                                           bool zero) {
    const cKRDBPackedFoundEntry* found = index.Find(key, any, zero);
    if (!found) return std::nullopt;
    cKRDBPackedFoundEntry copy = *found;
    copy.mSizeWord |= kKRPackedCommittedBit;  // the grouped form always reports committed
    return copy;
}

// Used as EXPECT_TRUE(*g == *b), because EXPECT_EQ would look for the operator by argument type
// and not find it in this unnamed namespace.
bool operator==(const cKRDBPackedFoundEntry& a, const cKRDBPackedFoundEntry& b) {
    return a.mOffset == b.mOffset && a.mStoredSize == b.mStoredSize && a.mSizeWord == b.mSizeWord;
}

}  // namespace

TEST(PackedIndex, ThreeFormsGiveIdenticalLookups) {
    std::mt19937 random(1234);
    // 5 and 6 lie on either side of the step from 1 bucket to 7, which the last test of this file
    // pins down; 0 checks that an empty index builds and answers.
    for (uint32_t count : {0u, 1u, 5u, 6u, 63u, 64u, 200u, 400u}) {
        const auto entries = RandomEntries(random, count);
        cKRDBPackedGroupIndex group;
        cKRDBPackedBucketIndex bucket;
        cKRDBPackedEditIndex edit;
        ASSERT_TRUE(group.BuildFromEntries(entries.data(), count, nullptr));
        ASSERT_TRUE(bucket.BuildFromEntries(entries.data(), count, nullptr));
        ASSERT_TRUE(edit.BuildFromEntries(entries.data(), count, nullptr));
        // The casts give the braced list one element type; pointers to two different classes would
        // not deduce.
        for (const cIKRDBPackedIndex* index : {(cIKRDBPackedIndex*)&group, (cIKRDBPackedIndex*)&bucket}) {
            EXPECT_EQ(index->GetCount(), count);
            EXPECT_EQ(index->GetTotalStoredSize(), edit.GetTotalStoredSize());
            EXPECT_EQ(index->GetTotalDecompressedSize(), edit.GetTotalDecompressedSize());
            EXPECT_EQ(index->GetEndOfData(), edit.GetEndOfData());
        }
        // The later probes only show that the forms agree. This loop checks the grouped form
        // against the input itself, so a mistake shared by the three forms does not pass unseen.
        for (const auto& e : entries) {
            const auto found = Lookup(group, e.mKey, false, false);
            ASSERT_TRUE(found) << KRResKeyText(e.mKey);
            EXPECT_EQ(found->mOffset, e.mOffset);
            EXPECT_EQ(found->mStoredSize, e.mStoredSize);
            EXPECT_EQ(found->mSizeWord, e.mSizeWord);
        }
        for (int probe = 0; probe < 3000; ++probe) {
            // Each part ranges a little wider than in RandomEntries, for example types up to 0x15
            // where entries stop at 0x14, so that misses are tried as well as hits.
            const cKRResKey key(random() % 6 + 0x10, random() % 4, random() % 44, random() % 3 == 0 ? random() % 4 : 0);
            // Counts through the four combinations of the two switches: bit 0 is any, bit 1 is
            // zero.
            for (int flags = 0; flags < 4; ++flags) {
                const bool any = flags & 1, zero = flags & 2;
                const auto g = Lookup(group, key, any, zero);
                const auto b = Lookup(bucket, key, any, zero);
                const auto e = Lookup(edit, key, any, zero);
                // Hit or miss must agree first, since the comparisons below read the optionals of
                // the other two forms.
                ASSERT_EQ(g.has_value(), b.has_value()) << KRResKeyText(key) << " flags " << flags;
                ASSERT_EQ(g.has_value(), e.has_value()) << KRResKeyText(key) << " flags " << flags;
                if (g) {
                    EXPECT_TRUE(*g == *b) << KRResKeyText(key);
                    EXPECT_TRUE(*g == *e) << KRResKeyText(key);
                }
            }
        }
    }
}

TEST(PackedIndex, HighInstanceFlags) {
    // Instance 3 exists with high words 0 and 5, instance 4 only with 7. The first therefore has a
    // zero entry to fall back on, the second has none.
    const std::vector<cKRDBPackedEntry28> entries = {
        {{1, 2, 3, 0}, 100, 10, 10}, {{1, 2, 3, 5}, 200, 20, 20}, {{1, 2, 4, 7}, 300, 30, 30}};
    cKRDBPackedEditIndex edit;
    cKRDBPackedBucketIndex bucket;
    for (cIKRDBPackedIndex* index : {(cIKRDBPackedIndex*)&edit, (cIKRDBPackedIndex*)&bucket}) {
        ASSERT_TRUE(index->BuildFromEntries(entries.data(), uint32_t(entries.size()), nullptr));
        EXPECT_EQ(index->Find({1, 2, 3, 5}, false, false)->mOffset, 200u);
        EXPECT_EQ(index->Find({1, 2, 3, 0}, true, false)->mOffset, 100u);  // exact wins
        EXPECT_EQ(index->Find({1, 2, 4, 0}, true, false)->mOffset, 300u);
        EXPECT_EQ(index->Find({1, 2, 4, 0}, false, false), nullptr);
        // High word 6 is not stored, so the zero switch falls back to the entry with high word 0
        // at offset 100. Instance 4 has no such entry, which is why the same question about it
        // gives null further down.
        EXPECT_EQ(index->Find({1, 2, 3, 6}, false, true)->mOffset, 100u);
        EXPECT_EQ(index->Find({1, 2, 3, 5}, false, true)->mOffset, 200u);
        EXPECT_EQ(index->Find({1, 2, 4, 6}, false, true), nullptr);
        EXPECT_EQ(index->Find({1, 2, 3, 6}, true, false), nullptr);  // any-high only for high 0
    }
}

// Follows sizes the grouped form cannot keep inline. Stored sizes above 0xFFFE must survive the
// build, and an entry whose decompressed size is set later must still be answered by Find. The
// three-part keys leave the high word at 0.
TEST(PackedIndex, GroupedFormKeepsLargeSizesAndMovesToOverflow) {
    std::vector<cKRDBPackedEntry28> entries;
    for (uint32_t i = 0; i < 64; ++i) entries.push_back({{7, 1, i, 0}, 96 + i * 10, 10, 10});
    entries.push_back({{7, 1, 999, 0}, 2000, 70000, 70000});
    cKRDBPackedGroupIndex group;
    ASSERT_TRUE(group.BuildFromEntries(entries.data(), uint32_t(entries.size()), nullptr));
    EXPECT_EQ(group.Find({7, 1, 999}, false, false)->mStoredSize, 70000u);
    EXPECT_EQ(group.Find({7, 1, 999}, false, false)->mSizeWord & kKRPackedSizeMask, 70000u);

    group.SetDecompressedSize({7, 1, 5}, 100000);
    const auto* found = group.Find({7, 1, 5}, false, false);
    EXPECT_EQ(found->mStoredSize, 10u);
    EXPECT_EQ(found->mSizeWord, 100000u | kKRPackedCommittedBit);
    EXPECT_TRUE(found->IsCompressed());
    // 500 would fit in 16 bits, yet FindEntry has no answer for this key afterwards, while Find
    // gives the new size. After a size was set, Find is the call to rely on.
    group.SetDecompressedSize({7, 1, 6}, 500);
    EXPECT_EQ(group.Find({7, 1, 6}, false, false)->mSizeWord & kKRPackedSizeMask, 500u);
    EXPECT_EQ(group.FindEntry({7, 1, 6}, false, false), nullptr);
}

TEST(PackedIndex, ListKeysInOffsetOrderWithoutTheDirectory) {
    const std::vector<cKRDBPackedEntry28> entries = {{{3, 0, 0, 0}, 500, 5, 5},
                                                      {kKRPackedDirectoryKey, 50, 16, 16},
                                                      {{1, 0, 0, 0}, 900, 5, 5},
                                                      {{2, 0, 0, 0}, 100, 5, 5}};
    // Sorted by the offsets 100, 500 and 900. The directory at 50 would come first but is left out
    // of the listing, while GetCount still includes it: 3 keys against 4 entries.
    const std::vector<cKRResKey> expected = {{2, 0, 0, 0}, {3, 0, 0, 0}, {1, 0, 0, 0}};
    cKRDBPackedGroupIndex group;
    cKRDBPackedBucketIndex bucket;
    cKRDBPackedEditIndex edit;
    for (cIKRDBPackedIndex* index : {(cIKRDBPackedIndex*)&group, (cIKRDBPackedIndex*)&bucket, (cIKRDBPackedIndex*)&edit}) {
        ASSERT_TRUE(index->BuildFromEntries(entries.data(), uint32_t(entries.size()), nullptr));
        cKRResKeyList keys;
        EXPECT_EQ(index->ListKeys(&keys, nullptr), 3u);
        EXPECT_EQ(keys, expected);
        // Without a list the call just counts.
        EXPECT_EQ(index->ListKeys(nullptr, nullptr), 3u);
        EXPECT_EQ(index->GetCount(), 4u);
    }
}

TEST(PackedIndex, EditIndexInsertRemoveAndExport) {
    cKRDBPackedEditIndex edit;
    edit.Insert({1, 2, 3}, {100, 10, 20});
    edit.Insert({1, 2, 3}, {999, 99, 99});  // present: unchanged
    EXPECT_EQ(edit.Find({1, 2, 3}, false, false)->mOffset, 100u);
    EXPECT_FALSE(edit.Find({1, 2, 3}, false, false)->IsCommitted());
    edit.Insert({1, 2, 4, 1}, {200, 5, 5});

    std::vector<uint32_t> raw;
    edit.ExportRaw(raw, nullptr, 2);
    // Two entries of six words, since minor version 2 adds the high word to each.
    EXPECT_EQ(raw.size(), 12u);
    std::vector<uint32_t> directory;
    edit.BuildDirectory(directory, nullptr, 1);
    // The directory names compressed entries only: 10 stored bytes against 20 qualifies, 5 against
    // 5 does not. With minor version 1 the high word is left out, which makes four words.
    EXPECT_EQ(directory, (std::vector<uint32_t>{1, 2, 3, 20}));

    // The entries fill bytes 100 to 109 and 200 to 204. A range from 110 of length 90 ends right
    // before 200 and touches neither, one byte at 109 hits the first entry, and an empty range
    // overlaps nothing.
    EXPECT_TRUE(edit.NoOverlap(110, 90));
    EXPECT_FALSE(edit.NoOverlap(109, 1));
    EXPECT_TRUE(edit.NoOverlap(109, 0));
    // The second argument is an end, not a length: the last entry ends at 200 + 5 = 205, so 204
    // cuts off its final byte.
    EXPECT_TRUE(edit.AllInside(96, 205));
    EXPECT_FALSE(edit.AllInside(96, 204));

    edit.MarkAllCommitted();
    EXPECT_TRUE(edit.Find({1, 2, 3}, false, false)->IsCommitted());
    cKRDBPackedFoundEntry removed;
    // The key has high word 0 but the entry was inserted with 1, so the removal depends on the
    // any-high switch. The removed entry is handed back to the caller.
    EXPECT_TRUE(edit.Remove({1, 2, 4}, removed, true, false));
    EXPECT_EQ(removed.mOffset, 200u);
    EXPECT_FALSE(edit.Remove({1, 2, 4}, removed, true, false));
    EXPECT_EQ(edit.GetCount(), 1u);
}

TEST(PackedIndex, RawRoundTripBothVersions) {
    for (uint32_t minor : {1u, 2u}) {
        const uint32_t words = KRPackedIndexEntryWords(minor);
        std::vector<uint32_t> raw;
        for (uint32_t i = 0; i < 70; ++i) {
            // Word order of a raw entry: type, group, instance, the high word in version 2 only,
            // then offset and size.
            raw.insert(raw.end(), {0x53545223, 1, i});
            if (minor == 2) raw.push_back(i % 2);
            raw.insert(raw.end(), {96 + i * 4, 4});
        }
        cKRDBPackedGroupIndex group;
        ASSERT_TRUE(group.BuildFromRaw(raw.data(), 70, nullptr, minor));
        // Entry 9 is odd, so its high word is 1 in version 2; its offset is 96 + 9 * 4 = 132.
        EXPECT_EQ(group.Find({0x53545223, 1, 9, minor == 2 ? 1u : 0u}, false, false)->mOffset, 96u + 36);
        std::vector<uint32_t> back;
        group.ExportRaw(back, nullptr, minor);
        ASSERT_EQ(back.size(), raw.size());
        // Same set of entries (order may differ).
        std::multiset<std::vector<uint32_t>> a, b;
        // Steps by whole entries and compares multisets, so a lost, doubled or torn entry shows
        // while a changed order does not.
        for (size_t i = 0; i < raw.size(); i += words) {
            a.insert(std::vector<uint32_t>(raw.begin() + i, raw.begin() + i + words));
            b.insert(std::vector<uint32_t>(back.begin() + i, back.begin() + i + words));
        }
        EXPECT_EQ(a, b);
    }
    EXPECT_EQ(cKRDBPackedBucketIndex::BucketCountFor(5), 1u);
    EXPECT_EQ(cKRDBPackedBucketIndex::BucketCountFor(6), 7u);
    EXPECT_EQ(cKRDBPackedBucketIndex::BucketCountFor(17), 13u);
}
