/*
 * Checks the content checksum and the properties of packages, using package files on disk.
 * MakePackage writes records through a segment, ChecksumOf opens the file again and asks the
 * metadata object for the checksum as text, and ModelOf computes the expected text by feeding the
 * same bytes straight into the checksum register. The rule under test is that the checksum runs
 * over the uncompressed record bytes in key order, unless a stored crc property takes its place.
 * Each helper releases the segment it opened, so a file can be opened again by the next step.
 */
#include "content/NQContentChecksum.h"
#include "content/NQPackageMetadata.h"
#include "resdb/segments/KRDBPackedFormat.h"
#include "resdb/tests/PackedTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

using tRecords = std::vector<std::pair<cKRResKey, std::vector<uint8_t>>>;

class PackageMetadataTest : public PackedFileTest {
protected:
    void SetUp() override {
        PackedFileTest::SetUp();
        // mMetadata receives the interface and keeps it for the whole test. If the query fails,
        // the assertion below ends SetUp and the test body does not run.
        cNQPackageMetadata::Create()->QueryInterface(cINQPackageMetadata::kIID, mMetadata.ReceiveVoid());
        ASSERT_TRUE(mMetadata);
    }

    // Writes the records in the order given into a new package; compression on or off.
    cKRString MakePackage(const std::string& name, const tRecords& records, bool compress) {
        const cKRString path = ProgramPath(name);
        cKRDBSegmentPackedFile* segment = OpenSegment(path, true);
        EXPECT_TRUE(segment);
        if (!segment) return path;
        // Set before the first WriteRecord so that the choice covers all the records.
        segment->SetCompressAll(compress);
        for (const auto& [key, bytes] : records)
            EXPECT_TRUE(segment->WriteRecord(key, bytes.data(), uint32_t(bytes.size())));
        // Close is called separately from Release so that a failure while finishing the file is
        // reported.
        EXPECT_TRUE(segment->Close());
        segment->Release();
        return path;
    }

    std::string ChecksumOf(const cKRString& path) {
        cKRDBSegmentPackedFile* segment = OpenSegment(path, false);
        // This text can never equal a 32-digit checksum, so a failed open shows up in the
        // comparison with the expected value.
        if (!segment) return "(cannot open)";
        uint32_t words[4];
        // Four words of eight hex digits and the terminator.
        char text[33];
        EXPECT_TRUE(mMetadata->GetContentChecksum(segment, words));
        segment->Release();
        NQChecksumWordsToText(words, text);
        return text;
    }

    // The checksum of bytes fed in one run from the initial value.
    static std::string ModelOf(const std::vector<std::vector<uint8_t>>& pieces) {
        // One register runs through all the pieces, so only the joined bytes count. Keys, lengths
        // and piece boundaries leave no trace in the result.
        sNQChecksumRegister reg;
        NQChecksumReset(reg);
        for (const auto& piece : pieces) NQChecksumUpdate(reg, piece.data(), piece.size());
        uint32_t words[4];
        char text[33];
        NQChecksumToWords(reg, words);
        NQChecksumWordsToText(words, text);
        return text;
    }

    // A properties resource of raw pairs (count, then u32-counted strings).
    static std::vector<uint8_t> PropertiesBytes(uint32_t count, const std::vector<std::string>& strings) {
        std::vector<uint8_t> bytes(4);
        KRWriteLE32(bytes.data(), count);
        for (const std::string& s : strings) {
            uint8_t length[4];
            KRWriteLE32(length, uint32_t(s.size()));
            bytes.insert(bytes.end(), length, length + 4);
            bytes.insert(bytes.end(), s.begin(), s.end());
        }
        return bytes;
    }

    cKRAutoRef<cINQPackageMetadata> mMetadata;
};

const cKRResKey kObject{0x4F424A44, 0x7F000001, 0x80};
const cKRResKey kTexture{0x1C4A276C, 0x7F000001, 0x1};
const cKRResKey kStrings{0x53545223, 0x7F000001, 0x81};

}  // namespace

TEST_F(PackageMetadataTest, ChecksumFeedsRecordsInKeyOrderWithNothingBetween) {
    const auto a = RandomBytes(3000, 1), b = PatternBytes(700), c = RandomBytes(33, 3);
    // The records are written in the reverse of their key order, so a checksum taken in file order
    // would not match.
    const cKRString path = MakePackage("order.package", {{kStrings, c}, {kObject, b}, {kTexture, a}}, true);
    // Sorted: texture 0x1C.., object 0x4F.., strings 0x53..
    EXPECT_EQ(ChecksumOf(path), ModelOf({a, b, c}));
}

TEST_F(PackageMetadataTest, RecordOrderAndCompressionDoNotChangeTheChecksum) {
    const auto a = PatternBytes(5000), b = RandomBytes(900, 2), c = PatternBytes(64, 3);
    const std::string first = ChecksumOf(MakePackage("a.package", {{kObject, a}, {kTexture, b}, {kStrings, c}}, true));
    EXPECT_EQ(first, ChecksumOf(MakePackage("b.package", {{kStrings, c}, {kObject, a}, {kTexture, b}}, false)));
    // A record of zero bytes adds nothing.
    EXPECT_EQ(first, ChecksumOf(MakePackage("c.package",
                                            {{kStrings, c}, {kObject, a}, {kTexture, b}, {{1, 2, 3}, {}}}, true)));
    // One changed byte does.
    auto changed = a;
    // One flipped bit in a record of unchanged length must be enough to change the result.
    changed[4321] ^= 1;
    EXPECT_NE(first, ChecksumOf(MakePackage("d.package", {{kObject, changed}, {kTexture, b}, {kStrings, c}}, true)));
}

TEST_F(PackageMetadataTest, KeysCompareUnsignedAndGroupsInOrder) {
    const auto a = RandomBytes(40, 10), b = RandomBytes(40, 11);
    // Compared as signed numbers, 0x80000000 would be negative and come first. Unsigned order puts
    // 0x7FFFFFFF first, so b is fed before a.
    EXPECT_EQ(ChecksumOf(MakePackage("t.package", {{{0x80000000, 0, 0}, a}, {{0x7FFFFFFF, 0, 0}, b}}, false)),
              ModelOf({b, a}));
    // With equal types the group decides: 2 comes before 9, so b is again fed first.
    EXPECT_EQ(ChecksumOf(MakePackage("g.package", {{{5, 9, 0}, a}, {{5, 2, 0}, b}}, false)), ModelOf({b, a}));
}

TEST_F(PackageMetadataTest, EmptyPackageGivesTheInitialValue) {
    // With no records the register is never updated, and its initial value has every bit set.
    EXPECT_EQ(ChecksumOf(MakePackage("empty.package", {}, true)), "ffffffffffffffffffffffffffffffff");
}

TEST_F(PackageMetadataTest, StoredCrcPropertyReplacesTheComputation) {
    struct sCase {
        const char* name;
        const char* stored;
        const char* expected;
    };
    // The property name matches in either case, and the result is in lower case. The text is cut
    // into groups of eight characters from the left, each read as a hex number: "1234567890" gives
    // 12345678 and 00000090. In "  0x12zz" reading stops at the z and gives 12, while "-0000001"
    // gives ffffffff. Unlike the Crc of a package manifest, a short value is not aligned to the
    // right.
    const sCase cases[] = {
        {"crc", "0123456789ABCDEF0123456789abcdef", "0123456789abcdef0123456789abcdef"},
        {"CRC", "00000001000000020000000300000004", "00000001000000020000000300000004"},
        {"crc", "1234567890", "12345678000000900000000000000000"},
        {"crc", "  0x12zz-0000001", "00000012ffffffff0000000000000000"},
        {"crc", "", "00000000000000000000000000000000"},
    };
    for (const sCase& c : cases) {
        const auto properties = PropertiesBytes(1, {c.name, c.stored});
        // The pointer difference is the index of the row, which gives each package its own file
        // name.
        const std::string got = ChecksumOf(
            MakePackage(std::string("crc-") + std::to_string(&c - cases) + ".package",
                        {{kObject, RandomBytes(100, 5)}, {kNQPackagePropertiesKey, properties}}, false));
        EXPECT_EQ(got, c.expected) << c.stored;
    }
}

TEST_F(PackageMetadataTest, PropertiesRecordIsPartOfTheChecksumWithoutACrc) {
    const auto object = RandomBytes(64, 8);
    const auto properties = PropertiesBytes(1, {"version", "3"});
    const std::string without = ChecksumOf(MakePackage("p1.package", {{kObject, object}}, false));
    const std::string with =
        ChecksumOf(MakePackage("p2.package", {{kObject, object}, {kNQPackagePropertiesKey, properties}}, false));
    EXPECT_NE(without, with);
    // The properties record is fed like any other record and sorts after the object, so a change
    // to any property changes the checksum of a package without a crc.
    EXPECT_EQ(with, ModelOf({object, properties}));
}

TEST_F(PackageMetadataTest, PropertiesWriteOnlyCompletePairsAndReadBack) {
    cKRDBSegmentPackedFile* segment = OpenSegment(ProgramPath("props.package"), true);
    ASSERT_TRUE(segment);
    cKRString version;
    // A package without properties reports version "0" and success, so callers cannot tell it from
    // one that stores "0".
    EXPECT_TRUE(mMetadata->GetPackageVersion(segment, version));
    EXPECT_EQ(version.View(), "0");
    // A pair is written only if both its name and its value are non-empty, so just the first one
    // survives. It is stored as "Version", and the version lookup finds it regardless of case.
    tNQPackageProperties pairs = {{"Version", "7"}, {"", "lost"}, {"empty", ""}};
    ASSERT_TRUE(mMetadata->SetPackageProperties(segment, pairs));
    tNQPackageProperties read;
    // Reads through the segment that was just written, with no Close in between, so new properties
    // are visible at once.
    ASSERT_TRUE(mMetadata->GetPackageProperties(segment, read));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].first.View(), "Version");
    EXPECT_TRUE(mMetadata->GetPackageVersion(segment, version));
    EXPECT_EQ(version.View(), "7");
    cKRString value;
    EXPECT_FALSE(mMetadata->GetPackageProperty(segment, "empty", value));
    EXPECT_TRUE(value.IsEmpty());
    segment->Release();
}

TEST_F(PackageMetadataTest, DamagedPropertiesAreBoundedAndMissingPairsAreEmpty) {
    // A count far beyond the record: the reader reads what is there and allocates nothing huge.
    const auto hostile = PropertiesBytes(0xFFFFFFF0u, {"version", "2"});
    cKRDBSegmentPackedFile* segment =
        OpenSegment(MakePackage("hostile.package", {{kNQPackagePropertiesKey, hostile}}, false), false);
    ASSERT_TRUE(segment);
    tNQPackageProperties read;
    ASSERT_TRUE(mMetadata->GetPackageProperties(segment, read));
    // The number of pairs is bounded by the record's size, not by the stored count, and reading
    // still succeeds with the one real pair in first place.
    EXPECT_LE(read.size(), hostile.size());
    EXPECT_EQ(read[0].second.View(), "2");
    cKRString version;
    EXPECT_TRUE(mMetadata->GetPackageVersion(segment, version));
    EXPECT_EQ(version.View(), "2");
    EXPECT_FALSE(mMetadata->GetPackageProperty(segment, "absent", version));
    segment->Release();
}

TEST_F(PackageMetadataTest, NullSegmentFailsEverywhere) {
    uint32_t words[4];
    cKRString text;
    tNQPackageProperties pairs;
    // A null segment must make these calls return false before anything is read through it.
    EXPECT_FALSE(mMetadata->GetContentChecksum(nullptr, words));
    EXPECT_FALSE(mMetadata->GetPackageVersion(nullptr, text));
    EXPECT_FALSE(mMetadata->GetPackageProperty(nullptr, "crc", text));
    EXPECT_FALSE(mMetadata->SetPackageProperties(nullptr, pairs));
    EXPECT_FALSE(mMetadata->GetPackageProperties(nullptr, pairs));
}

// A record that cannot be read whole, or a compressed record that the directory no longer
// names (it reads as its compressed bytes), leaves the package without a checksum, so that
// differently damaged copies never pass for one content. The reason names the record.
TEST_F(PackageMetadataTest, DamagedRecordsGiveNoChecksum) {
    const cKRString path =
        MakePackage("damaged.package", {{kObject, PatternBytes(5000)}, {kTexture, RandomBytes(300, 4)}}, true);
    const std::string host = std::string(mFolder.Host()) + "/damaged.package";
    // The undamaged bytes are kept so that each case starts from its own copy and damage does not
    // add up.
    const std::vector<uint8_t> good = ReadHostFile(host);
    // Index (minor version 1): count at 36, offset at 40; entries of type, group, instance,
    // offset and stored size.
    auto entryOf = [&](const std::vector<uint8_t>& file, const cKRResKey& key) -> uint32_t {
        // Each index entry has five 32-bit values, which makes 20 bytes: type at 0, group at 4,
        // instance at 8, offset at 12 and stored size at 16.
        const uint32_t count = KRReadLE32(file.data() + 36), offset = KRReadLE32(file.data() + 40);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = file.data() + offset + 20 * i;
            if (KRReadLE32(e) == key.mType && KRReadLE32(e + 4) == key.mGroup && KRReadLE32(e + 8) == key.mInstance)
                return offset + 20 * i;
        }
        // A fatal assertion needs a function returning void, so this lambda records the failure
        // and returns 0 instead.
        ADD_FAILURE() << "no entry for " << KRResKeyText(key);
        return 0;
    };
    struct sCase {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture and get all they need as
        // arguments: the file offset of the object's index entry and that of the directory's data.
        void (*damage)(std::vector<uint8_t>& file, uint32_t objectEntry, uint32_t directory);
        std::string reason;
    };
    const sCase cases[] = {
        {"truncated compressed record",
         [](std::vector<uint8_t>& f, uint32_t entry, uint32_t) {
             // Halves the stored size in the index entry, so reading the object gets only the
             // first half of its compressed bytes.
             KRWriteLE32(f.data() + entry + 16, KRReadLE32(f.data() + entry + 16) / 2);
         },
         "record " + KRResKeyText(kObject)},
        {"directory entry naming another record",
         [](std::vector<uint8_t>& f, uint32_t, uint32_t directory) { KRWriteLE32(f.data() + directory + 8, 0x81); },
         "compressed records"},
    };
    for (const sCase& c : cases) {
        std::vector<uint8_t> file = good;
        // The value at +12 in the index entry is the offset of the directory's own data.
        const uint32_t directory = KRReadLE32(file.data() + entryOf(file, kKRPackedDirectoryKey) + 12);
        // The second case overwrites the instance in the first directory entry, changing 0x80 to
        // 0x81. That hits the object only if the entry is the object's, so this is checked first.
        ASSERT_EQ(KRReadLE32(file.data() + directory + 8), kObject.mInstance) << "the directory names the object";
        c.damage(file, entryOf(file, kObject), directory);
        WriteHostFile(host, file);
        cKRDBSegmentPackedFile* segment = OpenSegment(path, false);
        ASSERT_TRUE(segment) << c.name;
        // A new object for each case, so the problem text cannot be left over from an earlier one.
        cKRAutoRef<cNQPackageMetadata> metadata(new cNQPackageMetadata);
        uint32_t words[4] = {};
        EXPECT_FALSE(metadata->GetContentChecksum(segment, words)) << c.name;
        EXPECT_NE(metadata->GetLastProblem().find(c.reason), std::string::npos)
            << c.name << ": " << metadata->GetLastProblem();
        segment->Release();
    }
    // With the original bytes back in place the same path must give a checksum again and an empty
    // problem text, which shows that the failures came from the damage alone.
    WriteHostFile(host, good);
    cKRAutoRef<cNQPackageMetadata> metadata(new cNQPackageMetadata);
    cKRDBSegmentPackedFile* segment = OpenSegment(path, false);
    ASSERT_TRUE(segment);
    uint32_t words[4];
    EXPECT_TRUE(metadata->GetContentChecksum(segment, words));
    EXPECT_EQ(metadata->GetLastProblem(), "");
    segment->Release();
}
