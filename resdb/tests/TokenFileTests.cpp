// Token files over real record streams (the memory record of these tests).
#include "MemoryTestRecord.h"

#include "framework/com/KRAutoRef.h"
#include "framework/readers/KRTokenFile.h"
#include "framework/readers/KRTokenFileResourceFactory.h"
#include "framework/text/KRString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The byte order belongs to the record, not to the token file, so a test picks it here and the
// same token calls serve both orders.
cKRAutoRef<cMemoryTestRecord> MakeRecord(Bytes bytes = {}, uint8_t littleEndian = 1) {
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(littleEndian, std::move(bytes)));
    return record;
}

// The tests save by letting this reference go out of scope: closing the token file is what writes
// the record, hence the inner blocks around it.
cKRAutoRef<cKRTokenFile> MakeTokens() { return cKRAutoRef<cKRTokenFile>(new cKRTokenFile); }

// Skips the four-byte format tag; the record must already hold at least those four bytes.
std::string AsText(const Bytes& bytes) { return std::string(bytes.begin() + 4, bytes.end()); }

Bytes TextRecord(const std::string& text) {
    Bytes bytes = {'T', 'K', 'T', '1'};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// A header is id, element type and element count. All three take part in a lookup, so the tests
// share these constants between setting and getting.
constexpr sKRTokenHeader kSize{7, kKRTokenUint32, 2};
constexpr sKRTokenHeader kName{8, kKRTokenString, 1};
constexpr sKRTokenHeader kKey{9, kKRTokenKey, 1};
constexpr sKRTokenHeader kSmall{10, kKRTokenUint8, 2};
constexpr sKRTokenHeader kWide{11, kKRTokenInt64, 2};
constexpr sKRTokenHeader kReal{12, kKRTokenFloat, 1};
constexpr sKRTokenHeader kDouble{13, kKRTokenDouble, 1};
constexpr sKRTokenHeader kShort{14, kKRTokenInt16, 1};

// Fills one value of every accessor kind.
void Fill(cIKRTokenFile& tokens) {
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_TRUE(tokens.SetUInt32(kSize, 640, 0));
    ASSERT_TRUE(tokens.SetUInt32(kSize, 480, 1));
    ASSERT_TRUE(tokens.SetString(kName, cKRString("hello"), 0));
    ASSERT_TRUE(tokens.SetKey(kKey, cKRResKey(1, 2, 3, 4), 0));
    ASSERT_TRUE(tokens.SetUInt8(kSmall, 200, 0));
    // The signed accessor works on the same unsigned 8-bit value: -1 is kept as the byte 255, next
    // to the 200 in element 0.
    ASSERT_TRUE(tokens.SetInt8(kSmall, -1, 1));
    ASSERT_TRUE(tokens.SetInt64(kWide, INT64_MIN, 0));
    ASSERT_TRUE(tokens.SetInt64(kWide, INT64_MAX, 1));
    // 0.25 is exact in binary and fits in six decimals, so it can be compared for equality even
    // after the text form.
    ASSERT_TRUE(tokens.SetFloat(kReal, 0.25f, 0));
    ASSERT_TRUE(tokens.SetDouble(kDouble, 1234567.0, 0));
    ASSERT_TRUE(tokens.SetInt16(kShort, -300, 0));
}

// Checks what Fill stored; the text form puts a blank before strings.
void ExpectFilled(cIKRTokenFile& tokens, bool text) {
    const std::string stringLead = text ? " " : "";
    uint32_t u32 = 0;
    EXPECT_TRUE(tokens.GetUInt32(kSize, u32, 1));
    EXPECT_EQ(u32, 480u);
    cKRString name;
    EXPECT_TRUE(tokens.GetString(kName, name, 0));
    EXPECT_EQ(name.ToStdString(), stringLead + "hello");
    // Starting from nines shows that the read overwrites all four words, the last one with 0.
    cKRResKey key(9, 9, 9, 9);
    EXPECT_TRUE(tokens.GetKey(kKey, key, 0));
    EXPECT_EQ(key, cKRResKey(1, 2, 3, 0));  // the fourth word is never stored
    uint8_t u8 = 0;
    int8_t s8 = 0;
    EXPECT_TRUE(tokens.GetUInt8(kSmall, u8, 0));
    EXPECT_TRUE(tokens.GetInt8(kSmall, s8, 1));
    EXPECT_EQ(u8, 200);
    EXPECT_EQ(s8, -1);
    int64_t wide = 0;
    EXPECT_TRUE(tokens.GetInt64(kWide, wide, 0));
    EXPECT_EQ(wide, INT64_MIN);
    EXPECT_TRUE(tokens.GetInt64(kWide, wide, 1));
    EXPECT_EQ(wide, INT64_MAX);
    float real = 0;
    EXPECT_TRUE(tokens.GetFloat(kReal, real, 0));
    EXPECT_EQ(real, 0.25f);
    double dbl = 0;
    EXPECT_TRUE(tokens.GetDouble(kDouble, dbl, 0));
    // Seven digits are chosen to show the loss: 1234567 rounded to six significant digits is
    // 1234570.
    EXPECT_EQ(dbl, text ? 1234570.0 : 1234567.0);  // the text form keeps six digits
    int16_t s16 = 0;
    EXPECT_TRUE(tokens.GetInt16(kShort, s16, 0));
    EXPECT_EQ(s16, -300);
}

TEST(TokenFile, EmptyBinarySaveIsSixteenBytes) {
    auto record = MakeRecord();
    {
        auto tokens = MakeTokens();
        ASSERT_TRUE(tokens->BeginBinary(record));
        EXPECT_EQ(tokens->GetFormat(), kKRTokenFileBinaryTag);
        EXPECT_FALSE(tokens->IsText());
        EXPECT_FALSE(tokens->BeginText(record));  // already open
        EXPECT_TRUE(record->Bytes().empty());     // nothing is written before the close
    }
    // The 4-byte tag is followed by the end marker, itself an ordinary value: id 1 in four bytes,
    // type 3 in two, count 1 in two, and a 32-bit zero. That makes 4 + 4 + 2 + 2 + 4 = 16.
    EXPECT_EQ(record->Bytes(), (Bytes{'T', 'K', 'B', '1', 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0}));
}

TEST(TokenFile, TextFormLayout) {
    auto record = MakeRecord();
    {
        auto tokens = MakeTokens();
        ASSERT_TRUE(tokens->BeginText(record));
        ASSERT_TRUE(tokens->SetUInt32(kSize, 640, 0));
        ASSERT_TRUE(tokens->SetUInt32(kSize, 480, 1));
        ASSERT_TRUE(tokens->SetValueName(kSize, cKRString("width")));
        // A name can be given only to a value that is already there, and kName was never set.
        EXPECT_FALSE(tokens->SetValueName(kName, cKRString("absent")));
    }
    // Each value starts on a new line with its optional name and [ id, type, count ], and every
    // element is followed by a comma and a blank, the last one included. The closing entry is the
    // same end marker as in the binary form.
    EXPECT_EQ(AsText(record->Bytes()), "\r\nwidth[ 7, 3, 2 ]= 640, 480, \r\nTK_TKR_End[ 1, 3, 1 ]= 0, ");
}

TEST(TokenFile, RoundTripsInBothFormsAndByteOrders) {
    for (bool text : {false, true}) {
        for (uint8_t littleEndian : {uint8_t(1), uint8_t(0)}) {
            SCOPED_TRACE(std::string(text ? "text" : "binary") + (littleEndian ? " LE" : " BE"));
            auto record = MakeRecord({}, littleEndian);
            {
                auto tokens = MakeTokens();
                ASSERT_TRUE(text ? tokens->BeginText(record) : tokens->BeginBinary(record));
                Fill(*tokens);
                tokens->SetValueName(kSize, cKRString("size"));
            }
            // Saving leaves the record positioned after the written data, so it must be rewound
            // before the load.
            ASSERT_TRUE(record->SeekAbsolute(0));
            auto loaded = MakeTokens();
            ASSERT_TRUE(loaded->Load(record)) << loaded->LoadProblem().CStr();
            EXPECT_EQ(loaded->GetFormat(), text ? kKRTokenFileTextTag : kKRTokenFileBinaryTag);
            EXPECT_EQ(loaded->IsText(), text);
            // The text form writes a blank after "=" and after ",", which a string keeps.
            ExpectFilled(*loaded, text);
            EXPECT_FALSE(loaded->Load(record));  // open: no reload
        }
    }
}

// The text form writes and reads numbers with a point whatever the numeric locale is.
TEST(TokenFile, TextNumbersIgnoreTheNumericLocale) {
    // The destructor puts the locale back even when an ASSERT returns early; otherwise later tests
    // in the process would run with the German one.
    struct RestoreLocale {
        ~RestoreLocale() { std::setlocale(LC_NUMERIC, "C"); }
    } restore;
    // German writes a decimal comma, and the comma also separates elements in the text form, so
    // 1,5 would read as two elements.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "the German locale is installed by scripts/setup";
    auto record = MakeRecord();
    {
        auto tokens = MakeTokens();
        ASSERT_TRUE(tokens->BeginText(record));
        ASSERT_TRUE(tokens->SetFloat(kReal, 0.25f, 0));
        ASSERT_TRUE(tokens->SetDouble(kDouble, 1.5, 0));
    }
    // The two types are formatted differently: a float gets six decimals, while a double drops
    // trailing zeros. Neither value was named, so their lines begin with the bracket.
    EXPECT_EQ(AsText(record->Bytes()),
              "\r\n[ 12, 5, 1 ]= 0.250000, \r\n[ 13, 12, 1 ]= 1.5, \r\nTK_TKR_End[ 1, 3, 1 ]= 0, ");
    ASSERT_TRUE(record->SeekAbsolute(0));
    auto loaded = MakeTokens();
    ASSERT_TRUE(loaded->Load(record)) << loaded->LoadProblem().CStr();
    double value = 0;
    EXPECT_TRUE(loaded->GetDouble(kDouble, value, 0));
    EXPECT_EQ(value, 1.5);
}

TEST(TokenFile, LookupsNeedTheWholeHeader) {
    auto tokens = MakeTokens();
    // 77 is a marker: the failed lookups below must leave it as it is.
    uint32_t out = 77;
    EXPECT_FALSE(tokens->GetUInt32(kSize, out, 0));
    // Setting element 3 creates the value with its whole count of four; elements need not be set
    // in order from 0.
    ASSERT_TRUE(tokens->SetUInt32({7, kKRTokenUint32, 4}, 5, 3));  // made with four elements
    EXPECT_TRUE(tokens->HasValue({7, kKRTokenUint32, 4}));
    EXPECT_FALSE(tokens->GetUInt32({7, kKRTokenUint32, 5}, out, 3));
    EXPECT_TRUE(tokens->GetUInt32({7, kKRTokenUint32, 4}, out, 3));
    EXPECT_EQ(out, 5u);
    // The id decides what a set replaces. Id 7 now has five elements, so the header with four no
    // longer finds anything.
    ASSERT_TRUE(tokens->SetUInt32({7, kKRTokenUint32, 5}, 6, 4));  // replaces it with five
    EXPECT_FALSE(tokens->HasValue({7, kKRTokenUint32, 4}));
    out = 77;
    // With a count of five the valid indexes are 0 to 4.
    EXPECT_FALSE(tokens->GetUInt32({7, kKRTokenUint32, 5}, out, 5));  // index past the count
    int32_t other = 0;
    // Signed and unsigned 32-bit are separate types here, unlike the 8-bit accessors, which Fill
    // uses on one value.
    EXPECT_FALSE(tokens->GetInt32({7, kKRTokenUint32, 5}, other, 0));  // accessor of another type
    EXPECT_EQ(out, 77u);
    EXPECT_FALSE(tokens->SetUInt32({20, kKRTokenUint32, 0}, 1, 0));  // count 0
    EXPECT_FALSE(tokens->SetUInt32({21, 13, 1}, 1, 0));             // unknown type
    cKRResKey key;
    EXPECT_FALSE(tokens->GetRecordKey(key));
}

TEST(TokenFile, TextReadingRules) {
    // When ok is true, a first of 0 means that value 7 must be absent, so a case cannot expect a
    // stored 0.
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        uint32_t first;  // element 0 of value 7 (uint32 x1) when ok
    };
    // In the second case the end marker comes first, so the 5 after it is not loaded and the
    // lookup fails. A repeated header fails the load, although setting the same header twice in
    // memory is a plain overwrite. The count of 60000 is refused because the text left could not
    // hold that many elements.
    const std::vector<Case> cases = {
        {"comments and tabs", "; note\r\nname\t[ 7, 3, 1 ]= 12, \r\nTK_TKR_End[ 1, 3, 1 ]= 0, ", true, 12},
        {"id 1 ends the load", "\r\nTK_TKR_End[ 1, 3, 1 ]= 0, \r\nx[ 7, 3, 1 ]= 5, ", true, 0},
        {"not a number", "\r\nx[ 7, 3, 1 ]= abc, \r\nTK_TKR_End[ 1, 3, 1 ]= 0, ", false, 0},
        {"ends inside a value", "\r\nx[ 7, 3, 2 ]= 1, 2", false, 0},
        {"repeated header", "\r\nx[ 7, 3, 1 ]= 1, \r\nx[ 7, 3, 1 ]= 2, \r\nTK_TKR_End[ 1, 3, 1 ]= 0, ", false, 0},
        {"count larger than the text", "\r\nx[ 7, 3, 60000 ]= 1, \r\nTK_TKR_End[ 1, 3, 1 ]= 0, ", false, 0},
        {"unknown type", "\r\nx[ 7, 44, 1 ]= 1, \r\nTK_TKR_End[ 1, 3, 1 ]= 0, ", false, 0},
    };
    for (const Case& c : cases) {
        auto record = MakeRecord(TextRecord(c.text));
        auto tokens = MakeTokens();
        EXPECT_EQ(tokens->Load(record), c.ok) << c.what << ": " << tokens->LoadProblem().CStr();
        if (!c.ok) {
            EXPECT_FALSE(tokens->LoadProblem().IsEmpty()) << c.what;
            EXPECT_EQ(tokens->GetFormat(), 0u) << c.what;
            // AddRef returns the new count: one for the test's own reference and one for this
            // call. A 3 would mean that the token file still held the record after the failed
            // load. The Release below undoes the probe.
            EXPECT_EQ(record->AddRef(), 2u) << c.what;  // the stream was released
            record->Release();
            continue;
        }
        uint32_t value = 0;
        EXPECT_EQ(tokens->GetUInt32({7, kKRTokenUint32, 1}, value, 0), c.first != 0) << c.what;
        EXPECT_EQ(value, c.first) << c.what;
    }
}

// Damaged binary records fail before anything is allocated or read past the end.
TEST(TokenFile, DamagedBinaryLengths) {
    // The tag is added here, so a body starts directly with the first value's header.
    auto binary = [](std::initializer_list<uint8_t> body) {
        Bytes bytes = {'T', 'K', 'B', '1'};
        bytes.insert(bytes.end(), body);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each case breaks one thing. The string claims 0xFFFFFFFF bytes where 13 remain, and the
    // count asks for 65535 * 8 = 524280 bytes where 12 remain. Without an end marker a load fails
    // even though its only value is complete, and the unknown tag stands before an otherwise valid
    // empty body.
    const std::vector<Case> cases = {
        {"string length 0xFFFFFFFF", binary({8, 0, 0, 0, 7, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 1, 0, 0, 0, 3, 0,
                                             1, 0, 0, 0, 0, 0})},
        {"count 65535 of 8-byte elements", binary({8, 0, 0, 0, 6, 0, 0xFF, 0xFF, 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0,
                                                   0})},
        {"truncated header", binary({8, 0, 0})},
        {"no end marker", binary({8, 0, 0, 0, 3, 0, 1, 0, 5, 0, 0, 0})},
        {"unknown tag", Bytes{'X', 'K', 'B', '1', 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0}},
        {"empty record", Bytes{}},
    };
    for (const Case& c : cases) {
        auto record = MakeRecord(c.bytes);
        auto tokens = MakeTokens();
        EXPECT_FALSE(tokens->Load(record)) << c.what;
        EXPECT_FALSE(tokens->LoadProblem().IsEmpty()) << c.what;
    }
    // A string that fits reads back.
    auto record = MakeRecord(binary({8, 0, 0, 0, 7, 0, 1, 0, 2, 0, 0, 0, 'h', 'i', 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0}));
    auto tokens = MakeTokens();
    ASSERT_TRUE(tokens->Load(record)) << tokens->LoadProblem().CStr();
    cKRString text;
    EXPECT_TRUE(tokens->GetString({8, kKRTokenString, 1}, text, 0));
    EXPECT_EQ(text.ToStdString(), "hi");
}

// The smallest resource a token-file factory can handle: one number and a choice of format. It
// lives on the stack, so Release only counts and must not delete.
class TestResource final : public cIKRTokenFileResource {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != kIID) return false;
        return KRAnswerInterface<cIKRTokenFileResource>(this, out);
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    // The result goes back to the caller, so a missing value is reported as a failed read.
    bool ReadTokens(cIKRTokenFile* tokens) override { return tokens->GetUInt32(kSize, width, 0); }
    bool WriteTokens(cIKRTokenFile* tokens) override { return tokens->SetUInt32(kSize, width, 0); }
    bool PrefersText() override { return text; }

    uint32_t width = 0;
    bool text = false;
    uint32_t refs = 0;
};

TEST(TokenFile, ResourceFactoryReadsAndWrites) {
    cKRTokenFileResourceFactory factory;
    for (bool text : {false, true}) {
        TestResource saved;
        saved.width = 1024;
        saved.text = text;
        auto record = MakeRecord();
        ASSERT_TRUE(factory.WriteResource(&saved, record));
        ASSERT_TRUE(record->SeekAbsolute(0));
        TestResource loaded;
        ASSERT_TRUE(factory.ReadResource(&loaded, record));
        EXPECT_EQ(loaded.width, 1024u);
        // Both counts must be back at zero before the objects leave the stack, so the factory may
        // not keep a reference after a call.
        EXPECT_EQ(saved.refs + loaded.refs, 0u);
    }
    TestResource untouched;
    untouched.width = 5;
    // The first four bytes are the tag; the two nines after it would not parse as a value, so
    // success shows that reading stopped at the tag.
    auto zero = MakeRecord({0, 0, 0, 0, 9, 9});
    EXPECT_TRUE(factory.ReadResource(&untouched, zero));  // tag 0: nothing stored
    EXPECT_EQ(untouched.width, 5u);
    cKRString plain("plain");
    EXPECT_FALSE(factory.ReadResource(&plain, zero));  // not a token-file resource
    // A null record gives the same 0 as a record with nothing stored.
    EXPECT_EQ(factory.ReadTag(nullptr), 0u);
}

}  // namespace
