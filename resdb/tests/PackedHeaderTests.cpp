/*
 * Checks the packed file header both as bytes and as a set of ranges. One test serializes a
 * header, looks at chosen byte positions and parses it back. The other tests take a fresh header,
 * change a few fields and ask KRValidatePackedHeader whether the result fits a file of a given
 * length. No file is opened: the length is just a number passed in, so a limit can be tried one
 * byte to either side.
 */
#include "resdb/segments/KRDBPackedFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// A starting point the validator accepts for a length of exactly 96, as the first table row shows.
// Tests then change just the fields they are about, so a refusal can be put down to that change.
cKRDBPackedHeader ValidHeader() {
    cKRDBPackedHeader h = cKRDBPackedHeader::MakeNew(0, 0);
    return h;
}

}  // namespace

TEST(PackedHeader, SerializesFieldByFieldLittleEndian) {
    cKRDBPackedHeader h = cKRDBPackedHeader::MakeNew(0x11223344, 5);
    h.mIndexCount = 2;
    h.mIndexOffset = 0x200;
    h.mIndexSize = 40;
    // The last reserved word: 64 + 7 * 4 = 92, so it fills bytes 92 to 95 and ends the 96-byte
    // header.
    h.mReserved64[7] = 0xDEADBEEF;
    uint8_t bytes[kKRPackedHeaderSize];
    h.Serialize(bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "DBPF");
    // 0x11223344 is stored low byte first, so 0x44 lands at byte 12 and 0x11 at byte 15.
    EXPECT_EQ(bytes[12], 0x44);
    EXPECT_EQ(bytes[15], 0x11);
    EXPECT_EQ(KRReadLE32(bytes + 32), 7u);
    EXPECT_EQ(KRReadLE32(bytes + 40), 0x200u);
    EXPECT_EQ(KRReadLE32(bytes + 60), 1u);
    EXPECT_EQ(KRReadLE32(bytes + 92), 0xDEADBEEFu);
    // Comparing two serialized forms instead of two structs also covers fields the test never
    // names, such as the other reserved words.
    cKRDBPackedHeader back;
    back.Parse(bytes);
    uint8_t again[kKRPackedHeaderSize];
    back.Serialize(again);
    EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0);
}

TEST(PackedHeader, ValidationTable) {
    struct Case {
        const char* name;
        std::function<void(cKRDBPackedHeader&)> change;
        uint64_t fileLength;
        bool accepted;
        bool acceptInconsistentHoles = false;
    };
    // Index rows turn on offset + size against the length: 100 + 40 = 140 fits in 140, 101 + 40 =
    // 141 does not. In the wrap row 0xFFFFFFF0 + 20 would come out as 4 in 32 bits and look small,
    // so the sum has to be made in a wider type. Accepting inconsistent holes waives the match
    // between size and count, but count x 8 bytes must still fit: 100 + 2 * 8 = 116 passes, 100 +
    // 3 * 8 = 124 fails in a file of 116.
    const Case cases[] = {
        {"empty file of 96 bytes", [](cKRDBPackedHeader&) {}, 96, true},
        {"shorter than a header", [](cKRDBPackedHeader&) {}, 95, false},
        {"bad magic", [](cKRDBPackedHeader& h) { h.mMagic = 0x1234; }, 96, false},
        {"busy marker", [](cKRDBPackedHeader& h) { h.mMagic = kKRPackedBusyMagic; }, 96, false},
        {"major 2", [](cKRDBPackedHeader& h) { h.mMajorVersion = 2; }, 96, false},
        {"major 0 index minor 0", [](cKRDBPackedHeader& h) { h.mMajorVersion = 0; h.mIndexMinorVersion = 0; }, 96, true},
        {"major 1 minor 0 index minor 0",
         [](cKRDBPackedHeader& h) { h.mMinorVersion = 0; h.mIndexMinorVersion = 0; }, 96, true},
        {"major 1 minor 1 index minor 0", [](cKRDBPackedHeader& h) { h.mIndexMinorVersion = 0; }, 96, false},
        {"index minor 3", [](cKRDBPackedHeader& h) { h.mIndexMinorVersion = 3; }, 96, false},
        {"index ends at file end",
         [](cKRDBPackedHeader& h) { h.mIndexCount = 2; h.mIndexOffset = 100; h.mIndexSize = 40; }, 140, true},
        {"index one byte past the end",
         [](cKRDBPackedHeader& h) { h.mIndexCount = 2; h.mIndexOffset = 101; h.mIndexSize = 40; }, 140, false},
        {"index offset equal to length", [](cKRDBPackedHeader& h) { h.mIndexOffset = 140; }, 140, false},
        {"index inside the header",
         [](cKRDBPackedHeader& h) { h.mIndexCount = 1; h.mIndexOffset = 60; h.mIndexSize = 20; }, 140, false},
        {"index size not count x 20",
         [](cKRDBPackedHeader& h) { h.mIndexCount = 2; h.mIndexOffset = 100; h.mIndexSize = 39; }, 140, false},
        {"index v2 entries are 24 bytes",
         [](cKRDBPackedHeader& h) { h.mIndexMinorVersion = 2; h.mIndexCount = 2; h.mIndexOffset = 96; h.mIndexSize = 48; },
         144, true},
        {"count too large for the file",
         [](cKRDBPackedHeader& h) { h.mIndexCount = 0x7FFFFFE; h.mIndexOffset = 96; h.mIndexSize = 0x7FFFFFE * 20u; },
         1000, false},
        {"count at the format limit", [](cKRDBPackedHeader& h) { h.mIndexCount = 0x7FFFFFF; }, 96, false},
        {"offset plus size wraps in 32 bits",
         [](cKRDBPackedHeader& h) { h.mIndexCount = 1; h.mIndexOffset = 0xFFFFFFF0; h.mIndexSize = 20; }, 0xFFFFFFFF, false},
        {"index larger than the file",
         [](cKRDBPackedHeader& h) { h.mIndexCount = 0x7FFFFFE; h.mIndexOffset = 96; h.mIndexSize = uint32_t(0x7FFFFFEull * 20); },
         1000000, false},
        {"hole table fits", [](cKRDBPackedHeader& h) { h.mHoleCount = 2; h.mHoleOffset = 100; h.mHoleSize = 16; }, 116, true},
        {"hole table size not 8 x count",
         [](cKRDBPackedHeader& h) { h.mHoleCount = 2; h.mHoleOffset = 100; h.mHoleSize = 15; }, 116, false},
        {"inconsistent hole table accepted when asked",
         [](cKRDBPackedHeader& h) { h.mHoleCount = 2; h.mHoleOffset = 100; h.mHoleSize = 15; }, 116, true, true},
        {"inconsistent hole table still inside the file",
         [](cKRDBPackedHeader& h) { h.mHoleCount = 3; h.mHoleOffset = 100; h.mHoleSize = 16; }, 116, false, true},
        {"hole table past the end",
         [](cKRDBPackedHeader& h) { h.mHoleCount = 2; h.mHoleOffset = 101; h.mHoleSize = 16; }, 116, false},
        {"hole count at the limit", [](cKRDBPackedHeader& h) { h.mHoleCount = 0x7FFFFFF; }, 96, false},
    };
    for (const Case& c : cases) {
        cKRDBPackedHeader h = ValidHeader();
        c.change(h);
        // Has to follow the change, so that the rule sees the version numbers of the row and not
        // those of the fresh header.
        h.ApplyVersionRule();
        // Made anew for each row; a text left over from an earlier refusal would otherwise satisfy
        // the check for a message below.
        cKRDBPackedProblem problem;
        EXPECT_EQ(KRValidatePackedHeader(h, 0, c.fileLength, c.acceptInconsistentHoles, &problem), c.accepted)
            << c.name << ": " << problem.mText;
        if (!c.accepted) {
            EXPECT_NE(problem.mText[0], 0) << c.name;
        }
    }
}

TEST(PackedHeader, ProblemNamesTheFieldAndValues) {
    cKRDBPackedHeader h = ValidHeader();
    h.mIndexCount = 5;
    h.mIndexOffset = 96;
    // Five entries of 20 bytes need 100, not 120. The block itself would fit, since 96 + 120 = 216
    // is below 1000, so the mismatch is what gets reported.
    h.mIndexSize = 120;
    cKRDBPackedProblem problem;
    EXPECT_FALSE(KRValidatePackedHeader(h, 0, 1000, false, &problem));
    EXPECT_STREQ(problem.mText, "index size 120 is not 5 entries of 20 bytes");
}

TEST(PackedHeader, BlocksAreCheckedBehindAHeaderOffset) {
    cKRDBPackedHeader h = ValidHeader();
    h.mIndexCount = 1;
    h.mIndexOffset = 96;
    h.mIndexSize = 20;
    EXPECT_TRUE(KRValidatePackedHeader(h, 0, 116, false, nullptr));
    // Block offsets count from the header, while the length counts from the start of the file.
    // With the header at 16 the index ends at 16 + 96 + 20 = 132, which is past 116 but just fits
    // in 132. The null last argument shows that a caller may do without the problem text.
    EXPECT_FALSE(KRValidatePackedHeader(h, 16, 116, false, nullptr));
    EXPECT_TRUE(KRValidatePackedHeader(h, 16, 132, false, nullptr));
}
