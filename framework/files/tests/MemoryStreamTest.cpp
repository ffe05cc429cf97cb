/*
 * Checks the memory stream, the null streams and the text stream through the interfaces their
 * callers use. Most cases write typed values or raw bytes into a cKRMemoryStream, compare the
 * buffer with bytes spelled out by hand, then read the same object back from its start. Other
 * cases feed it damaged or short data and look at the failed flag, or count references across its
 * interfaces. Expected bytes for the native order are little-endian, so the tests assume such a
 * host.
 */
#include "framework/files/KRMemoryStream.h"
#include "framework/files/KRNullStream.h"
#include "framework/files/KRStreamText.h"
#include "framework/text/KRString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Returns a copy, so the bytes outlive the stream, which Written destroys on return.
Bytes Contents(cKRMemoryStream& stream) {
    return Bytes(stream.GetData(), stream.GetData() + stream.GetSize());
}

// Writes with one byte order and returns what the stream holds.
template <class Writer>
Bytes Written(bool native, Writer write) {
    cKRMemoryStream stream(native);
    // The cast selects the writing interface, which is the parameter type of the function pointers
    // in the case table.
    write(static_cast<cIKROStream&>(stream));
    return Contents(stream);
}

TEST(BinaryStream, TypedValuesInBothByteOrders) {
    // The lambdas capture nothing, so they convert to the plain function pointer held here.
    struct Case {
        const char* name;
        void (*write)(cIKROStream&);
        Bytes native;
        Bytes swapped;
    };
    // Integers reverse with the byte order: 258 is 0x0102, stored as 02 01 natively and 01 02
    // swapped. Float and double rows expect identical bytes in both columns, because the order
    // setting does not touch them. Strings are a count followed by the characters, with no closing
    // zero.
    const std::vector<Case> cases = {
        {"int8", [](cIKROStream& s) { s.WriteInt8(-2); }, {0xFE}, {0xFE}},
        {"int16", [](cIKROStream& s) { s.WriteInt16(258); }, {0x02, 0x01}, {0x01, 0x02}},
        {"uint16", [](cIKROStream& s) { s.WriteUint16(0xBEEF); }, {0xEF, 0xBE}, {0xBE, 0xEF}},
        {"int32", [](cIKROStream& s) { s.WriteInt32(1); }, {1, 0, 0, 0}, {0, 0, 0, 1}},
        {"uint32", [](cIKROStream& s) { s.WriteUint32(0x01020304); }, {4, 3, 2, 1}, {1, 2, 3, 4}},
        {"int64", [](cIKROStream& s) { s.WriteInt64(0x0102030405060708); },
         {8, 7, 6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"uint64", [](cIKROStream& s) { s.WriteUint64(~0ull - 1); },
         {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"float", [](cIKROStream& s) { s.WriteFloat(1.0f); }, {0, 0, 0x80, 0x3F}, {0, 0, 0x80, 0x3F}},
        {"double", [](cIKROStream& s) { s.WriteDouble(2.0); },
         {0, 0, 0, 0, 0, 0, 0, 0x40}, {0, 0, 0, 0, 0, 0, 0, 0x40}},
        {"c string", [](cIKROStream& s) { s.WriteCString("abc"); }, {3, 'a', 'b', 'c'}, {3, 'a', 'b', 'c'}},
        {"empty c string", [](cIKROStream& s) { s.WriteCString(""); }, {0}, {0}},
        {"framework string", [](cIKROStream& s) { s.WriteString(cKRString("hi")); }, {2, 'h', 'i'}, {2, 'h', 'i'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Written(true, c.write), c.native);
        EXPECT_EQ(Written(false, c.write), c.swapped);
    }
}

// Uses negative values and unsigned values above the signed range, so a wrong sign extension or
// width shows up after the round trip.
TEST(BinaryStream, TypedValuesReadBackInBothByteOrders) {
    for (bool native : {true, false}) {
        cKRMemoryStream stream(native);
        cIKROStream& out = stream;
        out.WriteInt8(-5);
        out.WriteUint8(250);
        out.WriteInt16(-300);
        out.WriteUint16(60000);
        out.WriteInt32(-70000);
        out.WriteUint32(4000000000u);
        out.WriteInt64(-5000000000ll);
        out.WriteUint64(0xFEDCBA9876543210ull);
        out.WriteFloat(-1.5f);
        out.WriteDouble(3.25);
        out.WriteCString("name");
        out.WriteString(cKRString("value"));

        // Reading has its own position, so the same object can be read from the first byte without
        // rewinding after the writes.
        cIKRIStream& in = stream;
        int8_t i8; uint8_t u8; int16_t i16; uint16_t u16; int32_t i32; uint32_t u32;
        int64_t i64; uint64_t u64; float f; double d;
        char name[16];
        cKRString value;
        // The && chain reads in the order of writing and stops at the first failure. ASSERT then
        // leaves the test before an unset variable is compared.
        ASSERT_TRUE(in.ReadInt8(i8) && in.ReadUint8(u8) && in.ReadInt16(i16) && in.ReadUint16(u16));
        ASSERT_TRUE(in.ReadInt32(i32) && in.ReadUint32(u32) && in.ReadInt64(i64) && in.ReadUint64(u64));
        ASSERT_TRUE(in.ReadFloat(f) && in.ReadDouble(d));
        // The limit of 15 excludes the closing zero, which takes the last place in the 16-byte
        // buffer.
        ASSERT_TRUE(in.ReadCString(name, 15) && in.ReadString(value));
        EXPECT_EQ(i8, -5); EXPECT_EQ(u8, 250); EXPECT_EQ(i16, -300); EXPECT_EQ(u16, 60000);
        EXPECT_EQ(i32, -70000); EXPECT_EQ(u32, 4000000000u); EXPECT_EQ(i64, -5000000000ll);
        EXPECT_EQ(u64, 0xFEDCBA9876543210ull); EXPECT_EQ(f, -1.5f); EXPECT_EQ(d, 3.25);
        EXPECT_STREQ(name, "name");
        EXPECT_STREQ(value.CStr(), "value");
        // Everything written has been consumed by now, so even a single byte more must fail.
        EXPECT_FALSE(in.ReadUint8(u8));
        EXPECT_TRUE(in.HasFailed());
    }
}

// A count is stored in groups of seven bits, lowest first, with the top bit set when another group
// follows. 300 gives 0x2C with the top bit set, AC, then 300 >> 7 = 2. The largest count needs
// five bytes, the last holding only four bits.
TEST(BinaryStream, StringCountGroups) {
    const std::vector<std::pair<uint32_t, Bytes>> cases = {
        {0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {130, {0x82, 0x01}}, {300, {0xAC, 0x02}},
        {16384, {0x80, 0x80, 0x01}}, {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const auto& [count, bytes] : cases) {
        SCOPED_TRACE(count);
        cKRMemoryStream stream;
        ASSERT_TRUE(stream.WriteStringCount(count));
        EXPECT_EQ(Contents(stream), bytes);
        // Starts at 1 so that the case with count 0 proves the value was really stored.
        uint32_t read = 1;
        ASSERT_TRUE(stream.ReadStringCount(read));
        EXPECT_EQ(read, count);
    }
    // A 130-byte string is preceded by 82 01.
    cKRMemoryStream stream;
    stream.WriteString(cKRString(std::string(130, 'x')));
    // Two count bytes plus 130 characters.
    EXPECT_EQ(stream.GetSize(), 132u);
    EXPECT_EQ(stream.GetData()[0], 0x82);
    EXPECT_EQ(stream.GetData()[1], 0x01);
}

TEST(BinaryStream, DamagedStringCountsFailWithoutAllocating) {
    // In the second case the fifth byte, 0x1F, has a bit that would land at position 32. The last
    // two cases hold well-formed counts, but fewer bytes follow than they promise.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"six groups", {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
        {"beyond 32 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0x1F}},
        {"cut short", {0x80, 0x80}},
        {"count above what remains", {0x05, 'a', 'b'}},
        {"huge count", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        cKRMemoryStream forString;
        forString.WriteBytes(bytes.data(), uint32_t(bytes.size()));
        // Starts non-empty, so the check below shows that a failed read clears the old text.
        cKRString text("old");
        EXPECT_FALSE(forString.ReadString(text));
        EXPECT_TRUE(forString.HasFailed());
        EXPECT_TRUE(text.IsEmpty());

        cKRMemoryStream forChars;
        forChars.WriteBytes(bytes.data(), uint32_t(bytes.size()));
        // A fresh stream is needed because the failed read above may have consumed bytes. The old
        // content must again give way to an empty string.
        char buffer[8] = "old";
        EXPECT_FALSE(forChars.ReadCString(buffer, 7));
        EXPECT_STREQ(buffer, "");
    }
}

// A text longer than the limit is cut, but its remaining characters are still consumed. The
// position becomes 7, one count byte plus six characters, so the next value is read from the right
// place.
TEST(BinaryStream, ReadCStringCutsAndStaysAligned) {
    cKRMemoryStream stream;
    stream.WriteCString("abcdef");
    stream.WriteUint8(0x5A);
    char buffer[5];
    ASSERT_TRUE(stream.ReadCString(buffer, 4));
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(stream.GetReadPosition(), 7u);
    uint8_t next = 0;
    ASSERT_TRUE(stream.ReadUint8(next));
    EXPECT_EQ(next, 0x5A);
}

// A new object starts with no references, so each one here gets an AddRef first. The test's own
// reference keeps userData alive after the stream is gone, and its last Release reports whether
// the stream gave back exactly what it took.
TEST(BinaryStream, UserDataIsHeldAndReleased) {
    cKRMemoryStream* stream = new cKRMemoryStream;
    stream->AddRef();
    cKRMemoryStream* userData = new cKRMemoryStream;
    userData->AddRef();
    static_cast<cIKROStream*>(stream)->SetUserData(static_cast<cIKROStream*>(userData));
    EXPECT_EQ(static_cast<cIKROStream*>(stream)->GetUserData(), static_cast<cIKROStream*>(userData));
    // Setting the same object again must not change its count; one reference too many would make
    // the final Release return 1.
    static_cast<cIKROStream*>(stream)->SetUserData(static_cast<cIKROStream*>(userData));  // same again
    static_cast<cIKROStream*>(stream)->Release();   // releases the user data's reference
    EXPECT_EQ(static_cast<cIKROStream*>(userData)->Release(), 0u);
}

// When a write does not fit, capacity grows by the size of the write plus 128: 0 + 10 + 128 = 138.
// The second write needs the free space to be larger than itself, and 128 is not, so it grows
// again to 138 + 128 + 128 = 394.
TEST(MemoryStream, GrowsByTheWriteAndSlack) {
    cKRMemoryStream stream;
    EXPECT_EQ(stream.GetCapacity(), 0u);
    const Bytes ten(10, 1);
    stream.WriteBytes(ten.data(), 10);
    EXPECT_EQ(stream.GetCapacity(), 138u);
    const Bytes more(128, 2);
    stream.WriteBytes(more.data(), 128);  // free space 128 is not larger than 128
    EXPECT_EQ(stream.GetCapacity(), 394u);
    EXPECT_EQ(stream.GetSize(), 138u);
    // Bytes 9 and 10 lie on either side of the seam between the two writes, so they show that
    // growing kept the old content.
    EXPECT_EQ(stream.GetData()[9], 1);
    EXPECT_EQ(stream.GetData()[10], 2);
}

TEST(MemoryStream, FailedReadCopiesNothingAndNextReadClearsTheFlag) {
    cKRMemoryStream stream;
    stream.WriteBytes("xyz", 3);
    char buffer[4] = {'-', '-', '-', '-'};
    EXPECT_FALSE(stream.ReadBytes(buffer, 4));
    EXPECT_TRUE(stream.HasFailed());
    EXPECT_EQ(buffer[0], '-');
    // Succeeds only if the failed read left the position at the start. It also clears the flag, so
    // HasFailed describes the latest read and not the whole history.
    EXPECT_TRUE(stream.ReadBytes(buffer, 3));
    EXPECT_FALSE(stream.HasFailed());
    EXPECT_EQ(std::memcmp(buffer, "xyz", 3), 0);
    EXPECT_FALSE(stream.Skip(1));
    EXPECT_TRUE(stream.HasFailed());
}

TEST(MemoryStream, ByteOrderChangesOnlyBeforeTheFirstWrite) {
    cKRMemoryStream stream;
    EXPECT_TRUE(stream.SetByteOrder(false));
    stream.WriteUint16(1);
    // The call still reports success, so the return value does not tell whether the order changed.
    EXPECT_TRUE(stream.SetByteOrder(true));  // ignored: a buffer exists
    stream.WriteUint16(1);
    EXPECT_EQ(Contents(stream), (Bytes{0, 1, 0, 1}));
    uint16_t value = 0;
    ASSERT_TRUE(stream.ReadUint16(value));
    EXPECT_EQ(value, 1);
}

TEST(MemoryStream, ResetEmptiesButKeepsTheFailedFlag) {
    cKRMemoryStream stream;
    stream.WriteUint32(7);
    uint64_t big = 0;
    // Eight bytes are asked for and four exist, which sets the flag that must survive Reset.
    EXPECT_FALSE(stream.ReadUint64(big));
    EXPECT_TRUE(stream.Reset());
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.GetCapacity(), 0u);
    EXPECT_EQ(stream.GetData(), nullptr);
    EXPECT_TRUE(stream.HasFailed());
}

// A streamed memory stream is a 32-bit size followed by its bytes. The size follows the byte order
// of the carrier, not of the source.
TEST(MemoryStream, StreamsItselfAndRestores) {
    for (bool native : {true, false}) {
        cKRMemoryStream source;
        source.WriteBytes("xyz", 3);
        cKRMemoryStream carrier(native);
        ASSERT_TRUE(static_cast<cIKRStreamable&>(source).Write(&carrier));
        const Bytes expected = native ? Bytes{3, 0, 0, 0, 'x', 'y', 'z'} : Bytes{0, 0, 0, 3, 'x', 'y', 'z'};
        EXPECT_EQ(Contents(carrier), expected);

        cKRMemoryStream restored;
        ASSERT_TRUE(carrier.ReadObject(&restored));
        EXPECT_EQ(Contents(restored), (Bytes{'x', 'y', 'z'}));
        // Restoring allocates exactly the stored size, without the slack that WriteBytes adds.
        EXPECT_EQ(restored.GetCapacity(), 3u);
    }
    cKRMemoryStream empty;
    cKRMemoryStream carrier;
    ASSERT_TRUE(carrier.WriteObject(&empty));
    EXPECT_EQ(Contents(carrier), (Bytes{0, 0, 0, 0}));
}

// The size claims 0x7FFFFFFF bytes while three follow. A capacity of 0 shows that the size is
// checked before a buffer is made for it.
TEST(MemoryStream, RestoreRefusesASizeBeyondTheData) {
    cKRMemoryStream carrier;
    carrier.WriteUint32(0x7FFFFFFF);
    carrier.WriteBytes("abc", 3);
    cKRMemoryStream restored;
    EXPECT_FALSE(carrier.ReadObject(&restored));
    EXPECT_TRUE(restored.HasFailed());
    EXPECT_EQ(restored.GetCapacity(), 0u);
}

// Four KRQueryInterface calls and one QueryInterface add five references to a single shared count,
// which the releases at the end take down to 0.
TEST(MemoryStream, OneCountForAllInterfaces) {
    cKRMemoryStream* stream = new cKRMemoryStream;
    cIKROStream* out = nullptr;
    cIKRIStream* in = nullptr;
    cIKRMemoryStream* buffer = nullptr;
    cIKRStreamable* streamable = nullptr;
    void* unknown = nullptr;
    ASSERT_TRUE(KRQueryInterface(static_cast<cIKROStream*>(stream), &out));
    ASSERT_TRUE(KRQueryInterface(static_cast<cIKROStream*>(stream), &in));
    ASSERT_TRUE(KRQueryInterface(static_cast<cIKROStream*>(stream), &buffer));
    ASSERT_TRUE(KRQueryInterface(static_cast<cIKROStream*>(stream), &streamable));
    // Asking for id 1 yields the same pointer as the writing interface even when asked through the
    // reading one, so it can serve to compare identity.
    ASSERT_TRUE(in->QueryInterface(1, &unknown));
    EXPECT_EQ(unknown, static_cast<void*>(out));
    EXPECT_EQ(static_cast<void*>(buffer), static_cast<void*>(streamable));
    // GetOStream and GetIStream add no reference, otherwise the first Release below would return
    // more than 4.
    EXPECT_EQ(buffer->GetOStream(), out);
    EXPECT_EQ(buffer->GetIStream(), in);
    EXPECT_FALSE(in->QueryInterface(0x1234, &unknown));
    EXPECT_EQ(out->Release(), 4u);
    EXPECT_EQ(in->Release(), 3u);
    EXPECT_EQ(buffer->Release(), 2u);
    EXPECT_EQ(streamable->Release(), 1u);
    // Drops the reference taken through unknown, which is the same pointer as out. The object is
    // gone afterwards.
    EXPECT_EQ(out->Release(), 0u);
}

TEST(NullStreams, SinkAcceptsAndSourceFails) {
    cKRNullOStream* sink = new cKRNullOStream;
    EXPECT_TRUE(sink->WriteUint32(5));
    EXPECT_TRUE(sink->WriteCString("abc"));
    EXPECT_FALSE(sink->HasFailed());
    sink->Release();

    cKRNullIStream* source = new cKRNullIStream;
    EXPECT_FALSE(source->HasFailed());
    uint32_t value = 0;
    EXPECT_FALSE(source->ReadUint32(value));
    EXPECT_TRUE(source->HasFailed());
    cKRString text;
    EXPECT_FALSE(source->ReadString(text));
    // Even skipping nothing fails on the null source, unlike a source that has merely run out of
    // data.
    EXPECT_FALSE(source->Skip(0));
    source->Release();
}

// A text stream that collects what it is given.
class cCollectingTextStream : public cKRTextOStream {
public:
    bool Flush() override { return true; }
    // The typed writes of the base class arrive here as finished text, so overriding this and
    // Flush is enough to capture them.
    bool WriteCString(const char* text) override {
        mText += text;
        return true;
    }
    std::string mText;
};

TEST(TextStream, NumbersAsTextAndBytesAsHex) {
    cCollectingTextStream stream;
    stream.WriteInt8(-1);
    stream.WriteUint8(255);
    stream.WriteInt16(-300);
    stream.WriteUint32(4000000000u);
    stream.WriteInt64(-5000000000ll);
    stream.WriteUint64(18000000000000000000ull);
    stream.WriteFloat(0.5f);
    stream.WriteDouble(1e20);
    stream.WriteString(cKRString("!"));
    // The values follow each other without separators: -1, 255, -300, 4000000000 and so on, up to
    // 0.5, 1e+20 and the string.
    EXPECT_EQ(stream.mText, "-1255-3004000000000-5000000000180000000000000000000.51e+20!");

    stream.mText.clear();
    // A dump row holds 25 bytes, so 26 is the smallest size that starts a second row.
    std::vector<uint8_t> bytes(26);
    // Values run from 0x70 to 0xD4, passing 0x80 at index 4, so a byte printed with sign extension
    // would show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(0x70 + i * 4);
    ASSERT_TRUE(stream.WriteBytes(bytes.data(), uint32_t(bytes.size())));
    std::string expected = "\nHEXDUMP:\n";
    // Room for two digits, a space and the closing zero.
    char cell[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(cell, sizeof cell, "%02x ", bytes[i]);
        expected += cell;
        if (i == 24) expected += "\n";
    }
    expected += "\n";
    EXPECT_EQ(stream.mText, expected);
}

}  // namespace
