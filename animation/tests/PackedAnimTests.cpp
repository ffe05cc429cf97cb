/*
 * Checks the packed animation format from the smallest unit up: tangent codes and fixed-point
 * values, then single key records, then whole resources, and last the layout parser on its own.
 * The key tests build their bytes in place; the resource and layout tests take records or blobs
 * from a Python script, which can also damage them or fill their pointer fields with junk. Loading
 * is judged through the getters, writing by comparing whole records.
 */
#include "animation/packed/AnimBlobLayout.h"
#include "animation/packed/AnimKeyFormats.h"
#include "animation/tests/PackedAnimSupport.h"
#include "framework/text/KRString.h"

#include <cstring>

namespace animtest {
namespace {

constexpr uint32_t kConstType = cAnimResourceConst::kCLSID;

// The cases fit a sign bit, five exponent bits with bias 21 and ten mantissa bits that include the
// leading one. 0x5A00 has exponent 22 and mantissa 0x200, so 512 / 1024 * 2 = 1.0; 0x5700 has
// exponent 21 and 0x300, giving 0.75. The largest code, 0x7FFF, is 1023, so -5000 clamps to
// 0xFFFF, and slopes too small for the form, such as 1e-12, become 0.
TEST(AnimKeyFormats, TangentCodesFollowTheSignExponentMantissaForm) {
    const struct {
        float slope;
        uint16_t code;
    } cases[] = {{1.0f, 0x5A00}, {-0.5f, 0xD600}, {1023.0f, 0x7FFF}, {-5000.0f, 0xFFFF}, {0.0f, 0},
                 {1e-12f, 0},     {0.75f, 0x5700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slope);
        EXPECT_EQ(EncodeAnimTangent(c.slope), c.code);
    }
    EXPECT_EQ(DecodeAnimTangent(0x5A00), 1.0f);
    EXPECT_EQ(DecodeAnimTangent(0xD600), -0.5f);
    EXPECT_EQ(DecodeAnimTangent(0x5700), 0.75f);
}

// Encoding 0 scales by 128, encoding 1 by 2048 and encoding 3 by 4096, so 1.5 becomes 192. The
// lower limit is one whole unit nearer to zero than the upper: 300 clamps to 255 (32640) but -300
// to -254 (-32512), and the wide range runs from -510 to 511. Narrow values fit 16 bits, wide ones
// need 17.
TEST(AnimKeyFormats, FixedPointClampsToTheNarrowRangeAndRoundsHalfAwayFromZero) {
    const struct {
        float value;
        uint32_t encoding;
        bool wide;
        int32_t raw;
    } cases[] = {{300.0f, 0, false, 32640}, {-300.0f, 0, false, -32512}, {600.0f, 0, true, 65408},
                 {-600.0f, 0, true, -65280}, {1.5f, 0, false, 192},       {-2.25f, 0, false, -288},
                 {40.0f, 1, true, 31 * 2048}, {-7.0f, 3, false, -6 * 4096}, {0.5f / 128, 0, false, 1},
                 {-0.5f / 128, 0, false, -1}, {0.4f / 128, 0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EncodeAnimFixed(c.value, c.encoding, c.wide), c.raw);
    }
}

// The types come in groups of four, one group per encoding: a bare value, a key with one tangent
// code, a key with two, and an invalid type. Size 0 marks the invalid ones, among them the whole
// group 8 to 11 and whatever follows 18.
TEST(AnimKeyFormats, RecordSizesCoverTheValidTypesOnly) {
    const uint32_t sizes[] = {2, 6, 8, 0, 2, 6, 8, 0, 0, 0, 0, 0, 2, 6, 8, 0, 4, 8, 10, 0, 0};
    for (uint32_t type = 0; type < std::size(sizes); ++type) EXPECT_EQ(AnimKeyRecordSize(type), sizes[type]) << type;
}

TEST(AnimKeyFormats, BakedKeysLieOnFramesWithNeighbourDifferencesAsTangents) {
    const int16_t raws[] = {128, 256, -128, 0, 384};
    uint8_t keys[sizeof(raws)];
    std::memcpy(keys, raws, sizeof(raws));
    // Baked keys store no time; it follows from the index at 30 frames a second, cut to whole
    // milliseconds: key 2 lies at 66.67 and gives 66.
    const int32_t times[] = {0, 33, 66, 100, 133};
    const float values[] = {1.0f, 2.0f, -1.0f, 0.0f, 3.0f};
    for (uint32_t k = 0; k < 5; ++k) {
        sAnimKeyOut out;
        EXPECT_EQ(GetAnimKeyFields(0, keys, 5, k, out), times[k]);
        EXPECT_EQ(out.value, values[k]);
        EXPECT_EQ(out.in, k == 0 ? 0.0f : values[k] - values[k - 1]);
        EXPECT_EQ(out.out, k == 4 ? 0.0f : values[k + 1] - values[k]);
    }
    // Type 3 is invalid: the call answers with the key index it was given and leaves the output
    // alone.
    sAnimKeyOut untouched{7.0f, 7.0f, 7.0f};
    EXPECT_EQ(GetAnimKeyFields(3, keys, 5, 2, untouched), 2);
    EXPECT_EQ(untouched.value, 7.0f);
}

TEST(AnimKeyFormats, KeyedRecordsScaleTheirTangentCodesByTheNeighbouringIntervals) {
    // Type 5 (5.11, one code): keys at 0 ms (1.0, code of 1.0) and 500 ms (3.0, code of -0.5).
    const uint32_t first = (uint32_t(2048) << 15) | 0;
    // The value takes the upper 17 bits of the word and the time in milliseconds the lower 15.
    const uint32_t second = (uint32_t(3 * 2048) << 15) | 500;
    uint8_t keys[12];
    std::memcpy(keys, &first, 4);
    const uint16_t codeA = 0x5A00, codeB = 0xD600;
    std::memcpy(keys + 4, &codeA, 2);
    // The second record starts at byte 6, which is not aligned for a 32-bit word, hence the copies
    // by memcpy.
    std::memcpy(keys + 6, &second, 4);
    std::memcpy(keys + 10, &codeB, 2);
    sAnimKeyOut out;
    EXPECT_EQ(GetAnimKeyFields(5, keys, 2, 0, out), 0);
    EXPECT_EQ(out.value, 1.0f);
    EXPECT_EQ(out.in, 0.0f);
    // Slope 1.0 times the 500 ms to the next key; at the second key -0.5 times the same interval
    // gives -250. The outer sides of the first and last key have no interval and stay 0.
    EXPECT_EQ(out.out, 500.0f);
    EXPECT_EQ(GetAnimKeyFields(5, keys, 2, 1, out), 500);
    EXPECT_EQ(out.value, 3.0f);
    EXPECT_EQ(out.in, -250.0f);
    EXPECT_EQ(out.out, 0.0f);
    // Negative values keep their sign through the word's top bits.
    const uint32_t negative = uint32_t(int32_t(-3 * 2048) * 32768) | 7;
    std::memcpy(keys, &negative, 4);
    EXPECT_EQ(GetAnimKeyFields(5, keys, 2, 0, out), 7);
    EXPECT_EQ(out.value, -3.0f);
}

class PackedAnimTest : public AnimRecordFixture {};

TEST_F(PackedAnimTest, ReadsTheHeaderOfAFormatSixBlob) {
    cKRAutoRef<cIAnimResourceConst> anim = LoadResource<cIAnimResourceConst>(PackedRecord(6), kConstType);
    ASSERT_TRUE(anim);
    EXPECT_STREQ(anim->GetLabel(), "abc");
    EXPECT_STREQ(anim->GetPropertyText(), "");
    EXPECT_EQ(anim->GetDuration(), 1000.0f);
    EXPECT_EQ(anim->GetHeadingOffset(), 0.25f);
    EXPECT_EQ(anim->GetTravelDistance(), 1.5f);
    EXPECT_EQ(anim->GetPhase(), 0.5f);
    EXPECT_EQ(anim->GetMatchSpeed(), 2.0f);
    EXPECT_EQ(anim->GetParamG(), 3.0f);
    EXPECT_EQ(anim->GetSpeed(), 0.0035f);
    EXPECT_EQ(anim->GetTurnAngle(), -0.78539819f);
    EXPECT_EQ(anim->GetParamJ(), 1.0f);
    EXPECT_EQ(anim->GetParamK(), -1.0f);
    EXPECT_EQ(anim->GetLocoType(), 11);
    EXPECT_EQ(anim->GetParamL(), 4);
    EXPECT_TRUE(anim->GetFlagA());
    EXPECT_FALSE(anim->GetFlagB());
    EXPECT_EQ(anim->GetBlobStoredSize(), PackedBlob(6).size());
    EXPECT_EQ(anim->GetMemoryKB(), 1u) << "1060 bytes";
    // Setters other than the cache's change nothing.
    anim->SetLabel("other");
    anim->SetDuration(5.0f);
    EXPECT_STREQ(anim->GetLabel(), "abc");
    EXPECT_EQ(anim->GetDuration(), 1000.0f);
    anim->SetCacheMarks(true, true);
    EXPECT_TRUE(anim->IsPinned());
}

TEST_F(PackedAnimTest, WritesTheBlobBackWithTheFillerInEveryPointerAndPaddingZeroOneTwo) {
    const Bytes clean = PackedRecord(6);
    cKRAutoRef<cIAnimResourceConst> anim = LoadResource<cIAnimResourceConst>(clean, kConstType);
    ASSERT_TRUE(anim);
    // The same object seen through its other base; the cast has to pass through the concrete
    // class.
    cKRAutoRef<cSGResource> resource(static_cast<cAnimResourceConst*>(anim.Get()));
    EXPECT_EQ(SaveResource(resource, kConstType), clean);
    // Read with other bytes in the pointer fields and padding, it writes the same record.
    cKRAutoRef<cIAnimResourceConst> junk = LoadResource<cIAnimResourceConst>(PackedRecord(6, {"junk=1"}), kConstType);
    ASSERT_TRUE(junk);
    cKRAutoRef<cSGResource> junkResource(static_cast<cAnimResourceConst*>(junk.Get()));
    EXPECT_EQ(SaveResource(junkResource, kConstType), clean);
}

TEST_F(PackedAnimTest, CountsTheSectionsForMemoryReports) {
    cKRAutoRef<cIAnimResourceConst> anim = LoadResource<cIAnimResourceConst>(PackedRecord(6), kConstType);
    ASSERT_TRUE(anim);
    // Left uninitialised, so the zeros expected below must be written by the call as well.
    uint32_t counters[cIAnimResourceConst::kSizeStatisticCount];
    anim->GetSizeStatistics(counters);
    // Keys: l_arm 3 + 1 + 2 baked 8.7 (2 bytes), root 2 x 6 + 2 x 10 + 1 x 6, r_eye 2 floats.
    // The face morph r_eye is the one detail channel: its record, name, entry and keys.
    const uint32_t expected[] = {69, 56, 7, 180, 17, 56, 12 + 38 + 8, 0, 0, 70, 86, 28, 6, 60, 6, 8, 8, 0, 0};
    for (uint32_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(counters[i], expected[i]) << i;
}

TEST_F(PackedAnimTest, MemoryKilobytesRoundToNearestWithOneAtLeast) {
    const uint32_t base = uint32_t(PackedBlob(6).size());
    // 1536 bytes are exactly 1.5 KB and round up to 2, while 1500 and 2559 fall just short of a
    // half and round down. The script is asked for the difference to the plain blob, so no size
    // here may be smaller than that blob.
    for (auto [bytes, kb] : {std::pair{1536u, 2u}, {1500u, 1u}, {2559u, 2u}}) {
        SCOPED_TRACE(bytes);
        cKRAutoRef<cIAnimResourceConst> anim = LoadResource<cIAnimResourceConst>(
            PackedRecord(6, {"grow=" + std::to_string(bytes - base)}), kConstType);
        ASSERT_TRUE(anim);
        EXPECT_EQ(anim->GetBlobStoredSize(), bytes);
        EXPECT_EQ(anim->GetMemoryKB(), kb);
    }
}

TEST_F(PackedAnimTest, ReadsFormatsThreeToFiveAndRefusesToWriteThem) {
    for (int format : {3, 4, 5}) {
        SCOPED_TRACE(format);
        cKRAutoRef<cIAnimResourceConst> anim = LoadResource<cIAnimResourceConst>(PackedRecord(format), kConstType);
        ASSERT_TRUE(anim);
        EXPECT_STREQ(anim->GetLabel(), "abc");
        EXPECT_EQ(anim->GetBlobStoredSize(), 0u);
        cKRAutoRef<cSGResource> resource(static_cast<cAnimResourceConst*>(anim.Get()));
        cKRSerialClassInfo info;
        resource->GetClassInfo(&info);
        // Format 5's blob holds 0 as its version byte: the class version stands in.
        EXPECT_EQ(info.mVersion, uint32_t(format));
        // The write is refused: the segment keeps no new record.
        ASSERT_TRUE(resource->SetName(("y" + std::to_string(format)).c_str(), mSegment));
        // The resource is named in the segment and marked modified first, so that the flush has
        // something to write and its false answer means a refusal.
        resource->SetModified(true);
        EXPECT_FALSE(resource->FlushModified());
    }
}

TEST_F(PackedAnimTest, RefusesDamagedBlobs) {
    const struct {
        int format;
        const char* option;
    } cases[] = {{6, "bad=bytecount"},     {6, "bad=labelnul"},      {6, "bad=targetcount"},
                 {6, "bad=targetname"},    {6, "bad=strategy"},      {4, "bad=channeltype"},
                 {6, "bad=componenttype"}, {4, "bad=tangent3"},      {5, "bad=encoding5"},
                 {6, "bad=components"},    {3, "bad=components"},    {6, "bad=chainowner"},
                 {6, "bad=iktargetchain"}, {6, "bad=linked"},        {6, "bad=attribute"},
                 {6, "bad=versionbyte"},   {6, "bad=keys"},          {3, "bad=keys"},
                 {6, "bad=eventtext"},     {6, "bad=truncated"},     {5, "bad=channelowner"},
                 {6, "version=2"},         {6, "version=7"},         {3, "version=0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + c.option);
        const Bytes record = PackedRecord(c.format, {c.option});
        // An empty record would mean that the script failed, and the refusal below would then
        // prove nothing about the damage.
        ASSERT_FALSE(record.empty());
        EXPECT_FALSE(LoadResource<cIAnimResourceConst>(record, kConstType));
    }
}

TEST(AnimBlobLayout, PlacesTheSectionsAsTheFormatLaysThemOut) {
    const Bytes blob = PackedBlob(6);
    cAnimBlobLayout layout;
    ASSERT_TRUE(layout.Parse(blob.data(), blob.size(), 6));
    EXPECT_EQ(layout.PropertyText(), 68u);
    // The empty property text takes one byte at 68 and one padding byte follows, so the targets
    // start at 70. Two records of 28 bytes end at 126, the names of 5 and 2 bytes end at 133, and
    // three padding bytes bring the first channel to 136.
    ASSERT_EQ(layout.Targets().size(), 2u);
    EXPECT_EQ(layout.Targets()[0].record, 70u);
    EXPECT_EQ(layout.Targets()[1].name, 70u + 56 + 5);
    ASSERT_EQ(layout.Paddings().size(), 3u);
    EXPECT_EQ(layout.Paddings()[0].length, 1u);
    EXPECT_EQ(layout.Paddings()[1].length, 3u) << "names of 5 + 2 bytes";
    EXPECT_EQ(layout.Channels()[0].record, 70u + 56 + 7 + 3);
    EXPECT_EQ(layout.Components().size(), 7u);
    EXPECT_EQ(layout.Chains().size(), 1u);
    EXPECT_EQ(layout.IKTargets().size(), 2u);
    // The parser must account for the whole blob. In the loop below the buffer still holds all the
    // bytes, so only the size passed in can make it refuse.
    EXPECT_EQ(layout.UsedBytes(), blob.size());
    // Every shorter blob is refused, never read past its end.
    for (size_t size = 0; size < blob.size(); ++size) EXPECT_FALSE(layout.Parse(blob.data(), size, 6)) << size;
}

}  // namespace
}  // namespace animtest
