/*
 * Pins down the byte layout of a record, using one kept in memory, in both byte orders. Values are
 * written and compared with the expected bytes, or raw bytes are supplied and read. Reading and
 * writing share one position, so a test seeks back to 0 before it reads what it wrote. Much of the
 * table data is for ReadString, which accepts several string layouts and must tell them apart by
 * the leading bytes and by how much of the record is left.
 */
#include "MemoryTestRecord.h"

#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

// Adopt takes over a reference without adding one, so the returned handle is the record's owner
// and frees it at the end of the test.
cKRAutoRef<cMemoryTestRecord> MakeRecord(uint8_t littleEndian, Bytes bytes = {}) {
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(littleEndian, std::move(bytes)));
    return record;
}

// The text is built from Data and Length rather than from a C string, so a stray zero inside it
// would count as a difference.
std::string ReadText(const Bytes& bytes, uint8_t littleEndian = 1, bool* ok = nullptr) {
    auto record = MakeRecord(littleEndian, bytes);
    cKRString text;
    const bool result = record->ReadString(text);
    if (ok) *ok = result;
    return std::string(text.Data(), text.Length());
}

// Takes the head by value and appends the text without a closing zero, so the bytes hold just what
// the case spells out.
Bytes Concat(Bytes a, const std::string& text) {
    a.insert(a.end(), text.begin(), text.end());
    return a;
}

}  // namespace

TEST(RecordStream, IntegersFollowTheFlagFloatsNever) {
    struct Case {
        uint8_t littleEndian;
        Bytes expected;
    };
    const float f = 1.5f;  // 00 00 C0 3F in memory
    // Flag 1 stores integers low byte first and flag 0 high byte first, while the float's four
    // bytes are the same in both rows. Each row is 4 + 4 + 8 + 2 = 18 bytes.
    for (const Case& c : {Case{1, {0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0xC0, 0x3F, 0x08, 0x07, 0x06, 0x05,
                                   0x04, 0x03, 0x02, 0x01, 0x34, 0x12}},
                          Case{0, {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0xC0, 0x3F, 0x01, 0x02, 0x03, 0x04,
                                   0x05, 0x06, 0x07, 0x08, 0x12, 0x34}}}) {
        auto record = MakeRecord(c.littleEndian);
        ASSERT_TRUE(record->WriteUint32(0x01020304));
        ASSERT_TRUE(record->WriteFloat(f));
        ASSERT_TRUE(record->WriteUint64(0x0102030405060708ull));
        ASSERT_TRUE(record->WriteInt16(0x1234));
        EXPECT_EQ(record->Bytes(), c.expected) << "flag " << int(c.littleEndian);

        ASSERT_TRUE(record->SeekAbsolute(0));
        uint32_t u32 = 0;
        float fl = 0;
        uint64_t u64 = 0;
        int16_t i16 = 0;
        EXPECT_TRUE(record->ReadUint32(u32));
        EXPECT_TRUE(record->ReadFloat(fl));
        EXPECT_TRUE(record->ReadUint64(u64));
        EXPECT_TRUE(record->ReadInt16(i16));
        EXPECT_EQ(u32, 0x01020304u);
        EXPECT_EQ(fl, f);
        EXPECT_EQ(u64, 0x0102030405060708ull);
        EXPECT_EQ(i16, 0x1234);
        // The four reads above used up all 18 bytes, so one more must fail. i16 just lends a byte
        // to read into.
        EXPECT_FALSE(record->ReadUint8(*reinterpret_cast<uint8_t*>(&i16)));  // nothing left
    }
}

TEST(RecordStream, LargeSwappedArrayMatchesSingleWritesAndKeepsTheCallersArray) {
    std::vector<uint16_t> values(257);
    // Runs from 0x0100 to 0x0400, and nearly every value has two different bytes, so a missing
    // swap changes the output.
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint16_t(0x0100 + i * 3);
    // Copied before the write, so that swapping in place in the caller's array would be noticed.
    const auto original = values;
    auto arrays = MakeRecord(0);
    auto singles = MakeRecord(0);
    ASSERT_TRUE(arrays->WriteUint16Array(values.data(), uint32_t(values.size())));
    for (uint16_t v : values) ASSERT_TRUE(singles->WriteUint16(v));
    EXPECT_EQ(arrays->Bytes(), singles->Bytes());
    EXPECT_EQ(values, original);
    // Two outputs could agree and both be unswapped; the first value, 0x0100, must begin with 01
    // when the high byte comes first.
    EXPECT_EQ(arrays->Bytes()[0], 0x01);

    std::vector<uint16_t> back(257);
    ASSERT_TRUE(arrays->SeekAbsolute(0));
    ASSERT_TRUE(arrays->ReadUint16Array(back.data(), 257));
    EXPECT_EQ(back, original);
}

TEST(RecordStream, ReadStringLayouts) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint8_t littleEndian;
        bool ok;
        std::string text;
    };
    // A u32 count may carry 0x10 in its top byte to mark 16-bit units: 02 00 00 10 means two
    // units, which are turned into UTF-8. Bytes 41 0D 03 00 make 200,001, one over the limit. A
    // seven-bit count takes seven bits from each byte, low ones first, and goes on while the top
    // bit is set: 82 00 is 2 + 0 = 2, 90 01 is 16 + 128 = 144, and 81 01 is 1 + 128 = 129. The
    // last two exceed the bytes left and fail.
    const Case cases[] = {
        {"two bytes of bare text", {'h', 'i'}, 1, true, "hi"},
        {"u32 count, narrow", Concat({3, 0, 0, 0}, "abc"), 1, true, "abc"},
        {"u32 count big-endian", Concat({0, 0, 0, 3}, "abc"), 0, true, "abc"},
        {"u32 count one byte", Concat({1, 0, 0, 0}, "z"), 1, true, "z"},
        {"utf-16 units", {2, 0, 0, 0x10, 'o', 0, 'k', 0}, 1, true, "ok"},
        {"utf-16 big-endian", {0x10, 0, 0, 2, 0, 'o', 0, 'k'}, 0, true, "ok"},
        {"utf-16 non-ascii", {1, 0, 0, 0x10, 0xE9, 0x00}, 1, true, "\xC3\xA9"},
        // Top byte 0 with a zero second byte: n bytes are read and only n/2 units exist.
        {"narrow count, wide text", {4, 0, 0, 0, 'a', 0, 'b', 0}, 1, true, "ab"},
        {"empty", {0, 0, 0, 0}, 1, true, ""},
        {"count above 200,000", {0x41, 0x0D, 0x03, 0x00}, 1, false, ""},
        {"count past the record end", Concat({9, 0, 0, 0}, "abc"), 1, false, ""},
        {"seven-bit count", Concat({3}, "abc"), 1, true, "abc"},
        {"seven-bit two-byte count", Concat({0x82, 0x00}, "qr"), 1, true, "qr"},
        {"seven-bit count past the end", Concat({0x90, 0x01}, "abc"), 1, false, ""},
        {"seven-bit count of 129", Concat({0x81, 0x01}, "abcd"), 1, false, ""},
        {"plain text", Concat({}, "Hello, world"), 1, true, "Hello, world"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const std::string text = ReadText(c.bytes, c.littleEndian, &ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        // For a rejected case only the result counts; what the string holds after a failure is not
        // fixed here.
        if (c.ok) {
            EXPECT_EQ(text, c.text) << c.name;
        }
    }
}

// A string in a record's last one to three bytes is read from where it starts: a short
// seven-bit-counted string or a bare text, never the whole record again.
TEST(RecordStream, AShortStringAtTheEndIsReadFromWhereItStarts) {
    const struct {
        const char* name;
        Bytes tail;
        std::string text;
    } cases[] = {
        {"seven-bit count", {2, 'h', 'i'}, "hi"},
        {"empty seven-bit string", {0}, ""},
        {"bare text", {'h', 'i'}, "hi"},
    };
    for (const auto& c : cases) {
        // The first string takes 4 + 3 = 7 bytes, so the tail starts at position 7 with at most
        // three bytes, too few for a u32 count.
        Bytes bytes = Concat({3, 0, 0, 0}, "abc");
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        auto record = MakeRecord(1, bytes);
        cKRString first, second;
        ASSERT_TRUE(record->ReadString(first)) << c.name;
        EXPECT_TRUE(record->ReadString(second)) << c.name;
        EXPECT_EQ(std::string(second.Data(), second.Length()), c.text) << c.name;
        // Ending exactly at the record's end shows that the second read used the tail alone. For
        // the tail of three bytes that is 7 + 3 = 10.
        EXPECT_EQ(record->GetPosition(), uint32_t(bytes.size())) << c.name;
    }
}

TEST(RecordStream, OversizedCountFailsWithoutReadingFurther) {
    auto record = MakeRecord(1, Concat({0x41, 0x0D, 0x03, 0x00}, "abcdef"));
    cKRString text;
    EXPECT_FALSE(record->ReadString(text));
    // Only the four count bytes are used up; 200,001 is refused before the text after it is
    // touched.
    EXPECT_EQ(record->GetPosition(), 4u);
}

TEST(RecordStream, WriteStringRoundTripsInBothOrders) {
    for (uint8_t flag : {uint8_t(0), uint8_t(1)}) {
        auto record = MakeRecord(flag);
        ASSERT_TRUE(record->WriteString(cKRString("caf\xC3\xA9")));
        ASSERT_TRUE(record->WriteString(cKRString("")));
        // The count is in bytes of UTF-8, not characters: the accented letter takes two, so four
        // letters give 5.
        const Bytes expectedHead = flag ? Bytes{5, 0, 0, 0} : Bytes{0, 0, 0, 5};
        EXPECT_EQ(Bytes(record->Bytes().begin(), record->Bytes().begin() + 4), expectedHead);
        ASSERT_TRUE(record->SeekAbsolute(0));
        // b starts with text in it, so reading the empty string has to clear it rather than leave
        // it alone.
        cKRString a, b("x");
        EXPECT_TRUE(record->ReadString(a));
        EXPECT_TRUE(record->ReadString(b));
        EXPECT_STREQ(a.CStr(), "caf\xC3\xA9");
        EXPECT_EQ(b.Length(), 0u);
    }
}

TEST(RecordStream, ResKeyLeavesTheHighWordAlone) {
    auto record = MakeRecord(1);
    ASSERT_TRUE(record->WriteResKey(cKRResKey(1, 2, 3, 99)));
    // Three words of four bytes: the high instance word, 99, is not stored.
    EXPECT_EQ(record->Bytes().size(), 12u);
    ASSERT_TRUE(record->SeekAbsolute(0));
    // ReadResKey leaves the high word as it finds it, so the 7 survives. A caller must set that
    // word itself before relying on the whole key.
    cKRResKey key(0, 0, 0, 7);
    ASSERT_TRUE(record->ReadResKey(key));
    EXPECT_EQ(key, cKRResKey(1, 2, 3, 7));
}

// The stream interfaces are views of one record. They follow its byte order and its position, so
// seeking the record also moves the input stream.
TEST(RecordStream, FrameworkStreamPartsShareTheRecord) {
    auto record = MakeRecord(0);
    cKRAutoRef<cIKROStream> out;
    ASSERT_TRUE(record->QueryInterface(cIKROStream::kIID, out.ReceiveVoid()));
    EXPECT_EQ(out.Get(), record->GetOStream());
    ASSERT_TRUE(out->WriteUint32(0xA0B0C0D0));
    // A C string through the stream part takes the record's string layout.
    ASSERT_TRUE(out->WriteCString("ab"));
    // The count 2 follows the record's order, high byte first, and no closing zero is stored after
    // the text.
    EXPECT_EQ(record->Bytes(), (Bytes{0xA0, 0xB0, 0xC0, 0xD0, 0, 0, 0, 2, 'a', 'b'}));

    cKRAutoRef<cIKRIStream> in;
    ASSERT_TRUE(record->QueryInterface(cIKRIStream::kIID, in.ReceiveVoid()));
    ASSERT_TRUE(record->SeekAbsolute(0));
    uint32_t value = 0;
    ASSERT_TRUE(in->ReadUint32(value));
    EXPECT_EQ(value, 0xA0B0C0D0u);
    cKRString text;
    ASSERT_TRUE(in->ReadString(text));
    EXPECT_STREQ(text.CStr(), "ab");
    EXPECT_FALSE(in->HasFailed());

    cKRAutoRef<cIKRDBRecordStream> stream;
    ASSERT_TRUE(in->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid()));
    // The cast makes both sides pointers to the same base; an object with several bases can have a
    // different address for each of them.
    EXPECT_EQ(stream->GetRecord(), static_cast<cIKRDBRecord*>(record.Get()));
}

// Four bytes are supplied, so the failures come from Detach and not from an empty record.
// Afterwards the size is 0 and even Close reports failure.
TEST(RecordStream, DetachedRecordRefusesData) {
    auto record = MakeRecord(1, {1, 2, 3, 4});
    record->Detach();
    uint32_t value = 0;
    EXPECT_FALSE(record->ReadUint32(value));
    EXPECT_FALSE(record->Read(&value, 1));
    EXPECT_EQ(record->GetSize(), 0u);
    EXPECT_FALSE(record->Close());
}
