/*
 * Tests a map from resource keys to variants in which each value carries a stamp and is returned
 * only for that same stamp. Values go in with Store and come out with Lookup, while Save and Load
 * move the whole map through an in-memory record. The helpers build the stored bytes by hand, so
 * the layout is checked independently of Save and damaged records can be put together piece by
 * piece. A dirty flag follows the changes and is cleared by a successful save.
 */
#include "MemoryTestRecord.h"

#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "framework/text/KRVariant.h"
#include "resdb/packagesets/NQStampedValueMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kLittleEndian = 1;
const cKRResKey kKeyA{0x53545223, 7, 0x1000, 0};
const cKRResKey kKeyB{0x53545223, 7, 0x1000, 5};  // differs from A only in the high word

// Without bytes this is an empty record to save into, with bytes it is a prepared one to load
// from.
cKRAutoRef<cMemoryTestRecord> MakeRecord(Bytes bytes = {}) {
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(kLittleEndian, std::move(bytes)));
    return record;
}

// Writes the low byte first: 0xA0B0C0D0 becomes D0 C0 B0 A0.
void Put32(Bytes& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
}

// One entry's stored bytes: key words, high instance, stamp, then a value's bytes.
void PutEntry(Bytes& bytes, const cKRResKey& key, uint32_t stamp, const Bytes& value) {
    // Five words make 20 bytes ahead of the value, so an entry holding kUint32Value takes 28.
    for (uint32_t word : {key.mType, key.mGroup, key.mInstance, key.mHighInstance, stamp}) Put32(bytes, word);
    bytes.insert(bytes.end(), value.begin(), value.end());
}

const Bytes kUint32Value = {3, 0, 0, 0, 0x2A, 0, 0, 0};  // code 3, then 42

// Returns 0 on a miss, so only found can tell a miss from a stored zero.
uint32_t LookupUint32(cNQStampedValueMap& map, const cKRResKey& key, uint32_t stamp, bool& found) {
    cKRAutoRef<cIKRVariant> value;
    found = map.Lookup(key, stamp, value.Receive());
    return found ? value->GetUint32() : 0;
}

TEST(StampedValueMap, AnswersOnlyTheStoredStampAndDropsAnotherStamp) {
    cNQStampedValueMap map;
    EXPECT_FALSE(map.IsDirty());
    map.Store(kKeyA, 10, cKRVariant(uint32_t(1)));
    map.Store(kKeyB, 20, cKRVariant(uint32_t(2)));
    EXPECT_TRUE(map.IsDirty());
    EXPECT_EQ(map.GetCount(), 2u);

    bool found = false;
    EXPECT_EQ(LookupUint32(map, kKeyA, 10, found), 1u);
    EXPECT_TRUE(found);
    EXPECT_EQ(LookupUint32(map, kKeyB, 20, found), 2u) << "all four key words tell entries apart";
    EXPECT_TRUE(found);

    // Another stamp means the source changed: the entry goes, even for its old stamp.
    LookupUint32(map, kKeyA, 11, found);
    EXPECT_FALSE(found);
    LookupUint32(map, kKeyA, 10, found);
    EXPECT_FALSE(found);
    // Only A was dropped by the lookup with the wrong stamp; B must be untouched.
    EXPECT_EQ(map.GetCount(), 1u);

    LookupUint32(map, cKRResKey{1, 2, 3, 0}, 10, found);
    EXPECT_FALSE(found);
}

TEST(StampedValueMap, StoresACopyAndHandsOutAReference) {
    cNQStampedValueMap map;
    cKRVariant original(uint32_t(5));
    map.Store(kKeyA, 1, original);
    original.SetUint32(6);  // the map kept its own copy
    cKRAutoRef<cIKRVariant> first;
    cKRAutoRef<cIKRVariant> second;
    ASSERT_TRUE(map.Lookup(kKeyA, 1, first.Receive()));
    ASSERT_TRUE(map.Lookup(kKeyA, 1, second.Receive()));
    EXPECT_EQ(first->GetUint32(), 5u);
    // Lookups share one stored object and do not copy it each time.
    EXPECT_EQ(first.Get(), second.Get());

    map.Store(kKeyA, 2, cKRVariant(uint32_t(7)));  // replaces value and stamp
    EXPECT_EQ(first->GetUint32(), 5u) << "a handed-out value outlives its replacement";
    bool found = false;
    EXPECT_EQ(LookupUint32(map, kKeyA, 2, found), 7u);
}

TEST(StampedValueMap, RemoveAndSaveMoveTheDirtyFlag) {
    cNQStampedValueMap map;
    map.Remove(kKeyA);
    EXPECT_TRUE(map.IsDirty()) << "removing marks dirty even when nothing was there";
    auto record = MakeRecord();
    ASSERT_TRUE(map.Save(*record));
    EXPECT_FALSE(map.IsDirty());

    map.Store(kKeyA, 1, cKRVariant(uint32_t(1)));
    auto closed = MakeRecord();
    // With access mode 0 the record refuses the save, which lets the test see what a failure does
    // to the flag.
    closed->SetAccessMode(0);
    EXPECT_FALSE(map.Save(*closed));
    EXPECT_TRUE(map.IsDirty()) << "a failed save leaves the map to be saved again";
}

TEST(StampedValueMap, SavedLayoutAndRoundTrip) {
    cNQStampedValueMap map;
    map.Store(kKeyB, 0xA0B0C0D0, cKRVariant(uint32_t(42)));
    auto one = MakeRecord();
    ASSERT_TRUE(map.Save(*one));
    Bytes expected;
    // The first word is the version and the second the number of entries. With one 28-byte entry
    // the whole record is 36 bytes.
    Put32(expected, 1);
    Put32(expected, 1);
    PutEntry(expected, kKeyB, 0xA0B0C0D0, kUint32Value);
    EXPECT_EQ(one->Bytes(), expected);

    const double doubles[] = {1.5, -2.25};
    map.Store(kKeyA, 3, cKRVariant(cKRString("text")));
    map.Store(cKRResKey{9, 0, 9, 0}, 4, [&] {
        cKRVariant v;
        v.SetFloat64Array(doubles, 2);
        return v;
    }());
    auto record = MakeRecord();
    ASSERT_TRUE(map.Save(*record));

    cNQStampedValueMap loaded;
    loaded.Store(cKRResKey{1, 1, 1, 1}, 1, cKRVariant(true));  // Load starts from empty
    // Saving moved through the record, so it is rewound before being read back.
    ASSERT_TRUE(record->SeekAbsolute(0));
    ASSERT_TRUE(loaded.Load(*record));
    EXPECT_EQ(loaded.GetCount(), 3u);
    cKRAutoRef<cIKRVariant> value;
    ASSERT_TRUE(loaded.Lookup(kKeyB, 0xA0B0C0D0, value.Receive()));
    EXPECT_EQ(value->GetUint32(), 42u);
    ASSERT_TRUE(loaded.Lookup(kKeyA, 3, value.Receive()));
    EXPECT_EQ(value->GetType(), kKRVariantString);
    // Built from pointer and count, so the test does not rely on an ending zero.
    EXPECT_EQ(std::string(static_cast<const char*>(value->GetArrayData()), value->GetCount()), "text");
    ASSERT_TRUE(loaded.Lookup(cKRResKey{9, 0, 9, 0}, 4, value.Receive()));
    ASSERT_EQ(value->GetCount(), 2u);
    EXPECT_EQ(value->GetArrayAs<double>()[1], -2.25);
    cKRAutoRef<cIKRVariant> none;
    EXPECT_FALSE(loaded.Lookup(cKRResKey{1, 1, 1, 1}, 1, none.Receive()));
}

// Damaged or foreign records are refused before anything is sized from them; entries read
// whole before the fault stay.
TEST(StampedValueMap, LoadRefusesDamagedRecords) {
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t entriesKept;
    };
    auto header = [](uint32_t version, uint32_t count) {
        Bytes bytes;
        Put32(bytes, version);
        Put32(bytes, count);
        return bytes;
    };
    // The code below completes cases 4, 5 and 6 by their position, so a new case belongs at the
    // end, or those indexes must change too.
    std::vector<Case> cases = {
        {"empty record", {}, 0},
        {"shorter than the header", {1, 0, 0, 0, 0, 0, 0}, 0},
        {"version 2", header(2, 0), 0},
        {"count beyond the record", header(1, 0xFFFFFFFF), 0},
        {"count of two with room for one", header(1, 2), 0},
        {"value overruns the record", header(1, 1), 0},
        {"second value's array count overruns", header(1, 2), 1},
    };
    // The header promises two entries, but 28 bytes follow and two keys with their stamps alone
    // need 40. Load refuses before reading the first entry, so none is kept.
    PutEntry(cases[4].bytes, kKeyA, 1, kUint32Value);
    // Enough bytes for the count check, but the value is cut short.
    PutEntry(cases[5].bytes, kKeyA, 1, {3, 0, 0, 0});
    // Adds only two of the four bytes that the number after the type code needs.
    cases[5].bytes.resize(cases[5].bytes.size() + 2);
    PutEntry(cases[6].bytes, kKeyA, 1, kUint32Value);
    // The first entry is whole and stays. The second claims 100 numbers, or 400 bytes, and the
    // record ends right after that count.
    PutEntry(cases[6].bytes, kKeyB, 2, {0x03, 0x80, 0, 0, 100, 0, 0, 0});  // 100 u32s, none there

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cNQStampedValueMap map;
        // This entry must vanish even though the load fails; otherwise the counts below would be
        // one too high.
        map.Store(cKRResKey{5, 5, 5, 5}, 5, cKRVariant(uint32_t(5)));
        auto record = MakeRecord(c.bytes);
        EXPECT_FALSE(map.Load(*record));
        EXPECT_EQ(map.GetCount(), c.entriesKept);
        if (c.entriesKept) {
            bool found = false;
            EXPECT_EQ(LookupUint32(map, kKeyA, 1, found), 42u);
        }
    }
}

}  // namespace
