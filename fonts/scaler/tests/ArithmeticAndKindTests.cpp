// Fixed-point arithmetic, the glyph-name hash and font-kind detection.
#include "fonts/scaler/FontKind.h"
#include "fonts/scaler/GlyphNameHash.h"
#include "fonts/scaler/ScalerFixed.h"
#include "fonts/scaler/SfntDirectory.h"
#include "fonts/scaler/tests/SfntBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace nKRScaler;
using namespace scalertest;

namespace {

// Each row is computed while the array is built, so the loop only compares. The negative rows fix
// the rounding direction: raw -1 times one half must give 0, where a plain arithmetic right shift
// would give -1. Mul2Dot14 instead rounds halves away from zero, so 1.5 becomes 2 and -1.5 becomes
// -2. Division by zero saturates symmetrically: the negative limit is INT32_MIN + 1, which can
// still be negated.
TEST(ScalerArithmetic, Table) {
    struct Case {
        const char* name;
        int32_t got;
        int32_t expected;
    } cases[] = {
        {"mul -1.5 * 1.5", FixedMul(-0x18000, 0x18000), -0x24000},
        {"mul -1 raw * 0.5 truncates to 0", FixedMul(-1, 0x8000), 0},
        {"mul 3 * -0.25", FixedMul(3 << 16, -0x4000), -0xC000},
        {"26.6 mul 1.5 px * 2 px", Mul26Dot6(96, 128), 192},
        {"26.6 mul -1 raw * 1 raw", Mul26Dot6(-1, 1), 0},
        {"2.14 mul 100 * 0.5", Mul2Dot14(100, 0x2000), 50},
        {"2.14 mul rounds 3 * 0.5", Mul2Dot14(3, 0x2000), 2},
        {"2.14 mul -3 * 0.5", Mul2Dot14(-3, 0x2000), -2},
        {"div 1 / 3", FixedDiv(1 << 16, 3 << 16), 0x5555},
        {"div -7 / 2", FixedDiv(-7 << 16, 2 << 16), -0x38000},
        {"div 1000 / 0.5", FixedDiv(1000 << 16, 0x8000), 2000 << 16},
        {"div by 0 saturates", FixedDiv(5, 0), INT32_MAX},
        {"div -5 by 0 saturates", FixedDiv(-5, 0), INT32_MIN + 1},
        {"sine 90", FixedSine(90 << 16), 0x10000},
        {"sine above 90 clamps", FixedSine(200 << 16), 0x10000},
        {"sine below 0 clamps", FixedSine(-5 << 16), FixedSine(0)},
        {"length (0, -7)", VectorLength(0, -7 << 16), 7 << 16},
        {"length (-2, 0)", VectorLength(-2 << 16, 0), 2 << 16},
    };
    // The name is streamed into the failure message because all rows share this one assertion.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

// Checks the approximations against the C library's floating-point results, with tolerances
// counted in raw 16.16 units.
TEST(ScalerArithmetic, SineAndLengthFollowTheRealFunctions) {
    for (int degrees = 0; degrees <= 90; degrees += 5) {
        const double expected = std::sin(degrees * M_PI / 180.0) * 65536.0;
        // 40 raw units are about 0.0006, so the sine may be approximate but must stay close over
        // the whole quarter turn.
        EXPECT_NEAR(FixedSine(degrees << 16), expected, 40.0) << degrees;
    }
    EXPECT_NEAR(VectorLength(3 << 16, 4 << 16), 5 << 16, 1);
    // The tolerance is relative here: 1e-5 of 500 is about 328 raw units, or 0.005. The negative x
    // shows that the sign has no influence on the length.
    EXPECT_NEAR(VectorLength(-300 << 16, 400 << 16), 500 << 16, (500 << 16) * 1e-5);
    EXPECT_NEAR(VectorLength(1 << 16, 1 << 16), std::sqrt(2.0) * 65536.0, 2);
    // Lengths beyond the 16.16 range saturate instead of overflowing.
    EXPECT_EQ(VectorLength(INT32_MAX, INT32_MAX), INT32_MAX);
    // INT32_MIN has no positive counterpart in 32 bits, so taking its absolute value needs care
    // before the length can saturate.
    EXPECT_EQ(VectorLength(INT32_MIN, 0x70000000), INT32_MAX);
    // The counterpart to saturation: this length is about 2.044e9, just below INT32_MAX at
    // 2.147e9, so it must come out as a real value and not be clamped.
    EXPECT_NEAR(VectorLength(0x70000000, -0x30000000), std::hypot(double(0x70000000), double(0x30000000)), 1e4);
}

// A reader whose glyph names are "g<key>".
bool CompareByKey(void*, const char* name, int32_t key) { return name == "g" + std::to_string(key); }

// For 100 names, 173 slots satisfy both rules below: 346 exceeds 300, and 173 leaves remainders 2,
// 3 and 5 when divided by 3, 5 and 7.
TEST(GlyphNameHash, SizesAvoidSmallFactors) {
    EXPECT_EQ(NameHashSize(100), 173);
    for (int n : {0, 1, 2, 10, 50, 257, 1000}) {
        const int32_t size = NameHashSize(n);
        // The comparison is strict, so even zero names yield a table with at least one slot.
        EXPECT_GT(size * 2, n * 3) << n;  // below two thirds full
        for (int f : {3, 5, 7}) EXPECT_NE(size % f, 0) << n;
    }
}

// An insert takes the key, the value and an optional name. With a name the entry is reached
// through the name, with null through the key, and the two kinds of lookup do not find each
// other's entries.
TEST(GlyphNameHash, FindsByKeyNameAndOverflow) {
    int32_t error = 0;
    MemoryHandler* handler = CreateMemoryHandler(&error);
    ASSERT_TRUE(ScalerCallVoid(handler, &error, [&] {
        GlyphNameHash* table = CreateNameHash(handler, 20, CompareByKey, nullptr);
        // Keys are multiples of 37 while values count from 0, so a lookup that returned the key by
        // mistake would show up: "g74" must give 2.
        for (int key = 0; key < 20; ++key) InsertNameHash(table, key * 37, key, ("g" + std::to_string(key * 37)).c_str());
        InsertNameHash(table, 37, 99, "g37");  // update, not a new entry
        EXPECT_EQ(table->count, 20);  // the update added nothing
        EXPECT_EQ(FindNameHashName(table, "g37"), 99);
        EXPECT_EQ(FindNameHashName(table, "g74"), 2);
        EXPECT_EQ(FindNameHashKey(table, 74), kNameHashNotFound);  // entered by name, found by name
        InsertNameHash(table, 1000, 5, nullptr);
        EXPECT_EQ(FindNameHashKey(table, 1000), 5);
        EXPECT_EQ(FindNameHashName(table, "missing"), kNameHashNotFound);
        // 5 is the value stored under key 1000, not a key itself.
        EXPECT_EQ(FindNameHashKey(table, 5), kNameHashNotFound);
        // The first overflow name receives 256, one past the single-byte codes. Lookup then
        // returns that assigned number and not the 7 passed in.
        EXPECT_EQ(AddOverflowName(table, "extra", 7), 256);
        EXPECT_EQ(FindNameHashName(table, "extra"), 256);
        ReleaseNameHash(table);
        // Releasing the table must return all blocks taken from the handler, including those used
        // for the overflow name.
        EXPECT_EQ(handler->liveBlocks, 0);
    }));
    DestroyMemoryHandler(handler);
}

// A table sized for 2 names gets 100 distinct keys. Once no slot is free, the insert has to raise
// through ScalerCallVoid, which then returns false and sets the error.
TEST(GlyphNameHash, MoreEntriesThanTheTableHoldsRaiseInsteadOfProbingForever) {
    int32_t error = 0;
    MemoryHandler* handler = CreateMemoryHandler(&error);
    EXPECT_FALSE(ScalerCallVoid(handler, &error, [&] {
        GlyphNameHash* table = CreateNameHash(handler, 2, CompareByKey, nullptr);
        for (int key = 0; key < 100; ++key) InsertNameHash(table, key, key, nullptr);
    }));
    EXPECT_EQ(error, kErrBadFontData);
}

// Returns either a font kind or an error code, since DetectFontKind reports both through the same
// integer. Values below kErrNoMemoryHandler are kinds.
int32_t KindOf(const Bytes& bytes) {
    int32_t error = 0;
    MemoryHandler* handler = CreateMemoryHandler(&error);
    InputStream* stream = OpenMemoryStream(handler, bytes.data(), int64_t(bytes.size()), &error);
    const int32_t kind = DetectFontKind(stream);
    if (kind < kErrNoMemoryHandler) {
        // Detection reads ahead in the stream and must rewind it, so that whatever reads the font
        // next starts at its first byte.
        EXPECT_EQ(TellStream(stream), 0);
        CloseStream(stream, &error);
        DestroyMemoryHandler(handler);
    }
    return kind;
}

// Fills up with zeros to the given size; the maximum keeps longer input from being cut.
Bytes Padded(Bytes bytes, size_t size = 160) {
    bytes.resize(std::max(size, bytes.size()));
    return bytes;
}

// The tables hold only zeros because the tags decide the kind. CFF wins over loca when both are
// present. The "%!" mark is accepted at offset 6, behind a PFB segment header, but not at offset
// 14. The "true" row announces 65535 tables it does not have and still succeeds, so that tag must
// settle the kind without the directory.
TEST(FontKind, Table) {
    const Bytes table(8, 0);
    Bytes bareCff = Padded({1, 0, 4, 1, 0, 1, 1, 5, 'N', 'a', 'm', 'e', 0});
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t kind;
    } cases[] = {
        {"TrueType", BuildSfnt({{"head", table}, {"loca", table}}), kFontKindTrueType},
        {"sloc", BuildSfnt({{"sloc", table}}), kFontKindTrueType},
        {"version 2.0 sfnt", BuildSfnt({{"loca", table}}, 0x00020000), kFontKindTrueType},
        {"OTTO with CFF", BuildSfnt({{"CFF ", table}}, MakeTag('O', 'T', 'T', 'O')), kFontKindOpenTypeCff},
        {"TrueType with CFF", BuildSfnt({{"CFF ", table}, {"loca", table}}), kFontKindOpenTypeCff},
        // A signed TrueType font stays TrueType.
        {"signed TrueType", BuildSfnt({{"DSIG", table}, {"loca", table}}), kFontKindTrueType},
        {"DSIG alone", Padded(BuildSfnt({{"DSIG", table}})), kFontKindUnknown},
        {"collection", Padded({'t', 't', 'c', 'f'}), kFontKindTrueType},
        {"true without directory", Padded({'t', 'r', 'u', 'e', 0xFF, 0xFF}), kFontKindTrueType},
        {"bare CFF", bareCff, kFontKindBareCff},
        {"Type 1", Padded({'%', '!', 'P', 'S'}), kFontKindType1},
        {"Type 1 after a PFB header", Padded({0x80, 1, 0, 0, 0, 0, '%', '!'}), kFontKindType1},
        {"'%!' too late", Padded({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '%', '!'}), kFontKindUnknown},
        {"short file", {1, 2}, kFontKindUnknown},
        {"empty file", {}, kFontKindUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(KindOf(c.bytes), c.kind) << c.name;
}

TEST(FontKind, TruncatedDirectoryReportsTheErrorCode) {
    Bytes bytes = BuildSfnt({{"loca", Bytes(8, 0)}});
    // The table count is a big-endian 16-bit number at offset 4, so this is its low byte. A
    // directory of 200 entries needs 12 + 200 * 16 = 3212 bytes, far more than the file holds.
    bytes[5] = 200;  // 200 tables announced
    EXPECT_EQ(KindOf(bytes), kErrBadFontData);
}

}  // namespace
