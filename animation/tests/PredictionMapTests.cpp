/*
 * Checks a map that remembers, for each animation key, up to eight successors with the newest
 * first, and the binary block it is stored in. The helpers turn a map into plain vectors and
 * bytes, so the tests can compare whole entries, damage single fields of a written block and read
 * it back. Recording is tested first, then writing and reading, merging into a filled map, refusal
 * of damaged blocks and the older block version.
 */
#include "animation/system/AnimPredictionMap.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using tSlots = cAnimPredictionMap::tSlots;

// For n above 0 the two words differ, so a map that compared or stored only one of them, or
// swapped them, would give other results.
sAnimResourceKey K(uint32_t n) { return {n, n * 16}; }

tSlots SlotsOf(const cAnimPredictionMap& map, sAnimResourceKey key) {
    tSlots slots;
    // Reads a full set of slots from the returned pointer, so GetSuccessors has to point at eight
    // slots even for an unknown key. The copy does not change when the map does.
    std::memcpy(slots.data(), map.GetSuccessors(key), sizeof slots);
    return slots;
}

// The leading used slots' first words.
std::vector<uint32_t> Successors(const cAnimPredictionMap& map, sAnimResourceKey key) {
    std::vector<uint32_t> out;
    for (const sAnimResourceKey& slot : SlotsOf(map, key)) {
        // Stops at the first empty slot, so a successor behind a gap would be missing from the
        // result and the comparison would fail.
        if (slot.IsEmpty()) break;
        out.push_back(slot.instance);
    }
    return out;
}

// Every entry as (key, slots), for comparing maps without regard to order.
std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> Entries(const cAnimPredictionMap& map,
                                                                      const std::vector<sAnimResourceKey>& keys) {
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> out;
    for (const sAnimResourceKey& key : keys)
        for (const sAnimResourceKey& slot : SlotsOf(map, key)) {
            // Empty slots are included, which gives 16 numbers for each key and makes their
            // positions count as well. A key must appear only once in the list, or its slots are
            // appended twice.
            out[{key.instance, key.instanceHigh}].push_back(slot.instance);
            out[{key.instance, key.instanceHigh}].push_back(slot.instanceHigh);
        }
    return out;
}

std::vector<uint8_t> Block(const cAnimPredictionMap& map) {
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(map.Write(stream));
    return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetSize());
}

bool ReadBlock(cAnimPredictionMap& map, const std::vector<uint8_t>& bytes) {
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    // An empty vector may answer null for its data, so nothing is written and the map reads from a
    // new, empty stream.
    if (!bytes.empty()) stream->WriteBytes(bytes.data(), uint32_t(bytes.size()));
    return map.Read(stream);
}

void PutInt32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    // Writes the lowest byte first. The conversion to unsigned keeps the bit pattern of negative
    // numbers: -8 becomes F8 FF FF FF. The caller must leave four bytes from the given position.
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(uint32_t(value) >> (8 * i));
}

TEST(AnimPredictionMap, RecordsTheNewestDistinctSuccessorsFirst) {
    struct Case {
        const char* name;
        std::vector<uint32_t> recorded;
        std::vector<uint32_t> slots;
        int32_t dropped;
    } cases[] = {
        {"A, B, A", {1, 2, 1}, {1, 2}, 0},
        {"a repeat of slot 0 changes nothing", {1, 2, 2}, {2, 1}, 0},
        {"a successor deeper down moves up", {1, 2, 3, 4, 2}, {2, 4, 3, 1}, 0},
        {"nine distinct keep the newest eight", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2}, 1},
        {"eight distinct drop nothing", {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cAnimPredictionMap map;
        for (uint32_t s : c.recorded) map.Record(K(100), K(s));
        EXPECT_EQ(Successors(map, K(100)), c.slots);
        // Repeats count as recorded too, even when they leave the slots unchanged.
        EXPECT_EQ(map.GetRecordedCount(), int32_t(c.recorded.size()));
        EXPECT_EQ(map.GetDroppedCount(), c.dropped);
        EXPECT_EQ(map.GetCount(), 1);
    }
}

TEST(AnimPredictionMap, CountsHistogramAndForgetting) {
    cAnimPredictionMap map;
    EXPECT_TRUE(Successors(map, K(5)).empty()) << "an unknown key has eight empty slots";
    for (uint32_t n = 1; n <= 10; ++n) map.Record(K(1), K(n));
    map.Record(K(2), K(1));
    map.Record(K(3), K(1));
    map.Record(K(3), K(2));
    int32_t histogram[8];
    EXPECT_EQ(map.GetHistogram(histogram), 3);
    // Bucket i counts the keys with i + 1 successors: key 2 has one, key 3 has two and key 1 has
    // the full eight. The two that key 1 lost out of ten are the dropped count below.
    EXPECT_EQ(std::vector<int32_t>(histogram, histogram + 8), (std::vector<int32_t>{1, 1, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(map.GetDroppedCount(), 2);
    map.Forget(K(1));
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_TRUE(Successors(map, K(1)).empty());
    map.ResetCounts();
    EXPECT_EQ(map.GetRecordedCount(), 0);
    EXPECT_EQ(map.GetDroppedCount(), 0);
    map.Clear();
    EXPECT_EQ(map.GetHistogram(histogram), 0);
}

TEST(AnimPredictionMap, AWrittenBlockReadsBackToTheSameEntries) {
    cAnimPredictionMap map;
    std::vector<sAnimResourceKey> keys;
    for (uint32_t k = 1; k <= 30; ++k) {
        keys.push_back(K(k));
        // The number of successors runs from 0 to 10, so the block holds partly filled entries,
        // full ones and ones that have already dropped their oldest.
        for (uint32_t s = 0; s < k % 11; ++s) map.Record(K(k), {k * 1000 + s, s});
    }
    const std::vector<uint8_t> bytes = Block(map);
    // The last byte, 0x20, is the length of the 32-character name that follows, so the name takes
    // bytes 9 to 40 and the counts begin at 41.
    const uint8_t head[] = {0x4B, 0xA1, 0xC0, 0x8C, 0x02, 0x00, 0x00, 0x00, 0x20};
    ASSERT_GT(bytes.size(), sizeof head + 32 + 8);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + sizeof head), std::vector<uint8_t>(head, head + sizeof head));
    EXPECT_EQ(std::string(bytes.begin() + 9, bytes.begin() + 41), "cSceneDBAnimSystem_PredictiveMap");
    EXPECT_EQ(map.GetCount(), 28) << "keys 11 and 22 recorded nothing";
    // An entry is an 8-byte key and eight 8-byte slots, 72 bytes; unused slots are written too. In
    // all 41 + 8 + 2016 = 2065 bytes.
    EXPECT_EQ(bytes.size(), 41u + 8 + 28 * 72) << "count, slots, and 72 bytes per entry";

    cAnimPredictionMap copy;
    ASSERT_TRUE(ReadBlock(copy, bytes));
    EXPECT_EQ(copy.GetCount(), map.GetCount());
    EXPECT_EQ(Entries(copy, keys), Entries(map, keys));
}

// A read merges: a known key's successors go in front of those it had, with no empty
// slot between them, and new keys are added.
TEST(AnimPredictionMap, ASecondReadMerges) {
    cAnimPredictionMap stored;
    stored.Record(K(1), K(20));
    stored.Record(K(1), K(10));
    stored.Record(K(2), K(30));
    const std::vector<uint8_t> bytes = Block(stored);

    cAnimPredictionMap map;
    map.Record(K(1), K(40));
    // Key 1 now holds 10, 40 here and 10, 20 in the block. The block's successors go first and the
    // shared 10 is kept once, which gives 10, 20, 40.
    map.Record(K(1), K(10));
    ASSERT_TRUE(ReadBlock(map, bytes));
    EXPECT_EQ(Successors(map, K(1)), (std::vector<uint32_t>{10, 20, 40}));
    EXPECT_EQ(Successors(map, K(2)), (std::vector<uint32_t>{30}));
    ASSERT_TRUE(ReadBlock(map, bytes));
    EXPECT_EQ(Successors(map, K(1)), (std::vector<uint32_t>{10, 20, 40})) << "the same block again changes nothing";
    EXPECT_EQ(map.GetCount(), 2);
}

// Damaged blocks are refused before anything is merged; the map keeps what it had.
TEST(AnimPredictionMap, DamagedBlocksStopCleanly) {
    cAnimPredictionMap stored;
    for (uint32_t k = 1; k <= 3; ++k) stored.Record(K(k), K(k + 10));
    const std::vector<uint8_t> whole = Block(stored);
    // The name ends at byte 40, so the entry count takes bytes 41 to 44 and the slot count 45 to
    // 48.
    constexpr size_t kEntryCountAt = 41;
    constexpr size_t kSlotCountAt = 45;

    struct Case {
        const char* name;
        size_t at;
        int32_t value;
    } cases[] = {
        {"entry count 0x7fffffff", kEntryCountAt, 0x7fffffff}, {"entry count 4", kEntryCountAt, 4},
        {"negative entry count", kEntryCountAt, -1},         {"slot count 0x7fffffff", kSlotCountAt, 0x7fffffff},
        {"slot count 1000000", kSlotCountAt, 1000000},       {"slot count 9", kSlotCountAt, 9},
        {"negative slot count", kSlotCountAt, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = whole;
        PutInt32(bytes, c.at, c.value);
        cAnimPredictionMap map;
        // The map starts with an entry of its own, so the counts below show both that it survived
        // and that nothing was added.
        map.Record(K(50), K(51));
        EXPECT_FALSE(ReadBlock(map, bytes));
        EXPECT_EQ(map.GetCount(), 1);
        EXPECT_EQ(map.GetRecordedCount(), 1);
    }
    // Tries every length short of the whole block. Cuts inside the last entry matter most: the
    // entries before it are complete, yet none of them may reach the map.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        cAnimPredictionMap map;
        EXPECT_FALSE(ReadBlock(map, std::vector<uint8_t>(whole.begin(), whole.begin() + length)));
        EXPECT_EQ(map.GetCount(), 0);
    }
}

TEST(AnimPredictionMap, VersionOneBlocksAreReadOverWithoutEntries) {
    std::vector<uint8_t> bytes = {0x4B, 0xA1, 0xC0, 0x8C, 0x01, 0x00, 0x00, 0x00, 0x00, 2, 0, 0, 0, 3, 0, 0, 0};
    // Two entries of a 4-byte key and three 4-byte slots, 32 bytes in all. The filler is not zero,
    // so entries taken from it would not look empty.
    bytes.resize(bytes.size() + 2 * (4 + 3 * 4), 0x11);
    cAnimPredictionMap map;
    EXPECT_TRUE(ReadBlock(map, bytes));
    EXPECT_EQ(map.GetCount(), 0);
    bytes.pop_back();
    EXPECT_FALSE(ReadBlock(map, bytes)) << "one byte short";
}

}  // namespace
