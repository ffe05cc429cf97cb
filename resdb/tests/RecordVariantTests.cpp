/*
 * Checks how variants are stored in a record and what happens when one cannot be stored or read.
 * Values go through WriteVariant, are compared byte for byte in both byte orders, and come back
 * through ReadVariant as a new object that the caller must release. Other cases feed in damaged
 * bytes directly. A failed read must leave the caller's pointer null, so there is nothing to
 * release.
 */
#include "MemoryTestRecord.h"

#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "framework/text/KRVariant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

cKRAutoRef<cMemoryTestRecord> MakeRecord(uint8_t littleEndian, Bytes bytes = {}) {
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(littleEndian, std::move(bytes)));
    return record;
}

// The stored bytes of one value in both byte orders, and that it reads back equal.
TEST(RecordVariant, StoredLayoutsInBothByteOrders) {
    struct Case {
        const char* what;
        std::function<void(cKRVariant&)> make;
        Bytes little, big;
    };
    // Two of the cases below capture these arrays by reference and use them when make is called in
    // the loop, so they must live as long as the cases do.
    const uint16_t shorts[] = {0x0102, 0x0304};
    const bool flags[] = {true, false};
    // A value starts with a 32-bit code in the record's byte order, and arrays add 0x8000 to the
    // code of their kind: uint32 is 3 and an array of them 0x8003, stored as 03 80 00 00. An array
    // then has a 32-bit count and its elements. Strings are stored in the array form too. The
    // count is in elements, not bytes, so the wide array of one unit has count 1 and two bytes of
    // data.
    const std::vector<Case> cases = {
        {"empty", [](cKRVariant&) {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"bool", [](cKRVariant& v) { v.SetBool(true); }, {0x0B, 0, 0, 0, 1}, {0, 0, 0, 0x0B, 1}},
        {"uint32", [](cKRVariant& v) { v.SetUint32(0x01020304); }, {3, 0, 0, 0, 4, 3, 2, 1}, {0, 0, 0, 3, 1, 2, 3, 4}},
        {"sint16", [](cKRVariant& v) { v.SetSint16(-2); }, {6, 0, 0, 0, 0xFE, 0xFF}, {0, 0, 0, 6, 0xFF, 0xFE}},
        {"float32 never swapped", [](cKRVariant& v) { v.SetFloat32(1.5f); }, {9, 0, 0, 0, 0, 0, 0xC0, 0x3F},
         {0, 0, 0, 9, 0, 0, 0xC0, 0x3F}},
        {"string character", [](cKRVariant& v) { v.SetStringChar('x'); }, {0x0C, 0, 0, 0, 'x'}, {0, 0, 0, 0x0C, 'x'}},
        {"uint16 array", [&](cKRVariant& v) { v.SetUint16Array(shorts, 2); },
         {2, 0x80, 0, 0, 2, 0, 0, 0, 2, 1, 4, 3}, {0, 0, 0x80, 2, 0, 0, 0, 2, 1, 2, 3, 4}},
        {"bool array", [&](cKRVariant& v) { v.SetBoolArray(flags, 2); }, {0x0B, 0x80, 0, 0, 2, 0, 0, 0, 1, 0},
         {0, 0, 0x80, 0x0B, 0, 0, 0, 2, 1, 0}},
        {"string", [](cKRVariant& v) { v.SetString(cKRString("ab")); }, {0x0C, 0x80, 0, 0, 2, 0, 0, 0, 'a', 'b'},
         {0, 0, 0x80, 0x0C, 0, 0, 0, 2, 'a', 'b'}},
        {"character array", [](cKRVariant& v) { v = cKRVariant("hi"); }, {0x11, 0x80, 0, 0, 2, 0, 0, 0, 'h', 'i'},
         {0, 0, 0x80, 0x11, 0, 0, 0, 2, 'h', 'i'}},
        {"raw bytes", [](cKRVariant& v) { v.SetBytes("\x01\x02", 2); }, {0, 0x80, 0, 0, 2, 0, 0, 0, 1, 2},
         {0, 0, 0x80, 0, 0, 0, 0, 2, 1, 2}},
        {"wide array", [](cKRVariant& v) { const char16_t w[] = {u'A'}; v.SetWideCharArray(w, 1); },
         {0x10, 0x80, 0, 0, 1, 0, 0, 0, 'A', 0}, {0, 0, 0x80, 0x10, 0, 0, 0, 1, 0, 'A'}},
        {"empty uint32 array", [](cKRVariant& v) { v.SetUint32Array(nullptr, 0); }, {3, 0x80, 0, 0, 0, 0, 0, 0},
         {0, 0, 0x80, 3, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (uint8_t littleEndian : {uint8_t(1), uint8_t(0)}) {
            cKRVariant value;
            c.make(value);
            // A new record for each order, so the stored bytes can be compared from position 0.
            auto record = MakeRecord(littleEndian);
            ASSERT_TRUE(record->WriteVariant(value)) << c.what;
            EXPECT_EQ(record->Bytes(), littleEndian ? c.little : c.big) << c.what;
            ASSERT_TRUE(record->SeekAbsolute(0));
            cIKRVariant* read = nullptr;
            ASSERT_TRUE(record->ReadVariant(&read)) << c.what;
            EXPECT_EQ(read->GetType(), value.GetType()) << c.what;
            // Raw bytes are left out of the IsEqual check and compared by size and content below.
            if (value.GetType() != kKRVariantBytes) {
                EXPECT_TRUE(read->IsEqual(value)) << c.what;
            }
            // Goes in as the room in the buffer, 8, and comes out as the number of bytes held, 2.
            uint32_t size = 8;
            uint8_t bytes[8] = {};
            if (value.GetType() == kKRVariantBytes) {
                EXPECT_TRUE(read->GetBytes(bytes, size));
                EXPECT_EQ(size, 2u);
                EXPECT_EQ(bytes[1], 2);
            }
            // Reaching 0 shows that ReadVariant handed over the one reference to the new object
            // and kept none itself.
            EXPECT_EQ(read->Release(), 0u);
        }
    }
}

TEST(RecordVariant, KindsWithoutAStoredForm) {
    // Pointers write their code and fail; characters and wide characters are written but
    // not read back.
    int target = 0;
    cKRVariant pointer(static_cast<void*>(&target));
    auto record = MakeRecord(1);
    EXPECT_FALSE(record->WriteVariant(pointer));
    // The code is already in the record when the write fails, so a false result does not mean the
    // record is unchanged.
    EXPECT_EQ(record->Bytes(), (Bytes{0x12, 0, 0, 0}));

    cKRVariant character;
    character.SetChar('c');
    cKRVariant wide;
    wide.SetWideChar(u'w');
    for (const cKRVariant* value : {&character, &wide}) {
        auto r = MakeRecord(1);
        EXPECT_TRUE(r->WriteVariant(*value));
        ASSERT_TRUE(r->SeekAbsolute(0));
        cIKRVariant* read = nullptr;
        // The writes succeed, so a caller learns that these kinds cannot be restored only when
        // reading them.
        EXPECT_FALSE(r->ReadVariant(&read));
        EXPECT_EQ(read, nullptr);
    }
}

TEST(RecordVariant, DamagedCountsFailBeforeAllocating) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each case breaks off or overstates a size. An array of 2^32-1 uint64 would need
    // 34,359,738,360 bytes, more than 32 bits can express, so its size must not be worked out in
    // 32 bits; three bytes are present. The string's count is 200,001, one over the limit, and the
    // scalar has two of its four bytes.
    const std::vector<Case> cases = {
        {"no code", {1, 0}},
        {"uint64 array of 2^32-1", {4, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}},
        {"raw bytes longer than the record", {0, 0x80, 0, 0, 9, 0, 0, 0, 1}},
        {"string over the limit", {0x0C, 0x80, 0, 0, 0x41, 0x0D, 0x03, 0, 'a'}},
        {"scalar cut short", {3, 0, 0, 0, 1, 2}},
        {"unknown code", {0x13, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto record = MakeRecord(1, c.bytes);
        cIKRVariant* read = nullptr;
        EXPECT_FALSE(record->ReadVariant(&read)) << c.what;
        EXPECT_EQ(read, nullptr) << c.what;
    }
}

}  // namespace
