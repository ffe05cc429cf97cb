// Image data and mip levels: the size table, mip chains, records of every version read as
// the Python encoder writes them, the size reduction, external levels, writing, cloning
// and records from strangers.
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "scenegraph/resources/LevelInfo.h"
#include "scenegraph/resources/SGImageFormats.h"
#include "scenegraph/tests/ImageTestSupport.h"

#include <cmath>

using namespace imagetest;

namespace {

// The defaulted comparison is what lets whole std::vector<Side> chains be compared in one
// EXPECT_EQ.
struct Side {
    uint32_t width, height;
    bool operator==(const Side&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Side.
// Without it a failed comparison would print raw bytes in place of "64 x 32".
void PrintTo(const Side& side, std::ostream* out) { *out << side.width << " x " << side.height; }

// Covers the current face only; a test that cares about another face selects it first.
std::vector<Side> Sides(cIImageData* image) {
    std::vector<Side> sides;
    for (uint32_t i = 0; i < image->GetLevelCount(); ++i) sides.push_back({image->GetLevelWidth(i), image->GetLevelHeight(i)});
    return sides;
}

// 0xAARRGGBB of an ARGB32 level's pixel.
uint32_t PixelAt(cIImageData* image, uint32_t x, uint32_t y) {
    // Reads level 0 of the current face and checks no bounds, so x and y must lie inside it. The
    // bytes run blue, green, red, alpha: 00 00 ff ff becomes 0xFFFF0000. The casts come before the
    // shifts because a byte promotes to int, where 0xff << 24 does not fit.
    const uint8_t* p = image->GetLevelPixels(0) + size_t(y) * image->GetLevelPitch(0) + 4 * size_t(x);
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

class ImageDataTest : public ImageFixture {};

TEST(ImageFormatsTest, PitchAndByteSizeFollowTheTable) {
    struct Case {
        uint32_t width, height, format;
        uint64_t pitch, byteSize;
    };
    // For the DXT formats the pitch is a row of 4 x 4 blocks: 256 / 4 = 64 blocks of 8 bytes make
    // 512, and 64 such rows make 32768. Sides round up to whole blocks, so 5 x 3 takes two blocks
    // of 16 bytes and 1 x 1 takes one. RGB24 rows are not padded: three pixels are 9 bytes. An
    // unknown format or a zero side gives zero for both values.
    const Case cases[] = {
        {256, 256, kSGImageARGB32, 1024, 262144}, {256, 256, kSGImageDXT1, 512, 32768},
        {5, 3, kSGImageDXT5, 32, 32},             {2, 2, kSGImageLuminance16, 4, 8},
        {3, 2, kSGImageRGB24, 9, 18},             {3, 2, kSGImageNormalMap24, 9, 18},
        {7, 1, kSGImageAlpha8, 7, 7},             {1, 1, kSGImageDXT3, 16, 16},
        {4096, 4096, kSGImageARGB32, 16384, 67108864}, {8, 8, 99, 0, 0},
        {0, 8, kSGImageDXT1, 0, 0},
    };
    for (const Case& c : cases) {
        const sSGLevelSize size = SGLevelSize(c.width, c.height, c.format);
        EXPECT_EQ(size.pitch, c.pitch) << c.width << " x " << c.height << " format " << c.format;
        EXPECT_EQ(size.byteSize, c.byteSize) << c.width << " x " << c.height << " format " << c.format;
    }
}

TEST(ImageFormatsTest, DescriptorsComeFromThePixelFormatRegistry) {
    struct Case {
        uint32_t format;
        int32_t bits;
    };
    // The block formats count bits averaged over the 16 pixels of a block: 64 / 16 = 4 for DXT1
    // and 128 / 16 = 8 for DXT5.
    for (const Case& c : {Case{kSGImageARGB32, 32}, Case{kSGImageRGB24, 24}, Case{kSGImageNormalMap24, 24},
                          Case{kSGImageAlpha8, 8}, Case{kSGImageLuminance8, 8}, Case{kSGImageLuminance16, 16},
                          Case{kSGImageDXT1, 4}, Case{kSGImageDXT5, 8}}) {
        nKRGraphic4::cIPixelFormat* format = SGImagePixelFormat(c.format);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->GetBitsPerPixel(), c.bits) << "format " << c.format;
    }
    // A format number outside the table gets the registry's unknown descriptor, not a null
    // pointer.
    EXPECT_EQ(SGImagePixelFormat(0), nKRGraphic4::GetPixelFormatRegistry()->GetUnknownPixelFormat());
}

TEST_F(ImageDataTest, InitBuildsMipChainsByTheRule) {
    struct Case {
        uint32_t width, height, count;
        std::vector<Side> sides;
    };
    // The count asked for is an upper limit: 32 gives the nine levels that 256 x 256 has, and 3
    // stops a 64 x 64 chain early. In the 256 x 64 chain the short side waits at 1 until the long
    // one arrives. 300 x 200, whose sides are not powers of two, gets one level though five were
    // asked for.
    const Case cases[] = {
        {256, 256, 32, {{256, 256}, {128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {256, 64, 32, {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {300, 200, 5, {{300, 200}}},
        {64, 64, 3, {{64, 64}, {32, 32}, {16, 16}}},
    };
    for (const Case& c : cases) {
        cKRAutoRef<cImageData> image(new cImageData);
        ASSERT_TRUE(image->Init(c.width, c.height, c.count, kSGImageARGB32, 1.0f, 2));
        EXPECT_EQ(Sides(image), c.sides) << c.width << " x " << c.height;
        // The second face must have a chain of its own with the same sizes, already cleared to
        // zero.
        image->SetCurrentFace(1);
        EXPECT_EQ(Sides(image), c.sides) << "every face";
        EXPECT_EQ(LevelBytes(image, 0), Bytes(size_t(c.width) * c.height * 4, 0)) << "zeroed";
    }
    cKRAutoRef<cImageData> image(new cImageData);
    EXPECT_FALSE(image->Init(8192, 8, 1, kSGImageARGB32, 1.0f, 1)) << "beyond the largest texture";
    EXPECT_FALSE(image->Init(8, 8, 1, kSGImageARGB32, 1.0f, 7)) << "more than six faces";
    // A refused Init leaves the object as an image without faces, so callers can still ask it
    // questions.
    EXPECT_EQ(image->GetFaceCount(), 0u);
    EXPECT_FALSE(image->HasPixels());
}

// Every version the encoder writes reads back with the same level bytes, and the fields
// a version lacks keep their defaults.
TEST_F(ImageDataTest, ReadsEveryVersionWithItsDefaults) {
    for (uint32_t version = 0; version <= 10; ++version) {
        SCOPED_TRACE(version);
        // The same settings go to the encoder for each version. An older one has no room for some
        // of them, which is why the checks below depend on the version.
        const EncodedImage encoded =
            EncodeImage({"version=" + std::to_string(version), "w=8", "h=4", "format=1", "faces=2",
                         "imagename=stone", "colour=0x00408000", "amplitude=2.5"});
        ASSERT_FALSE(encoded.record.empty());
        cKRAutoRef<cImageData> image;
        ASSERT_TRUE(ReadFromPackage(encoded.record, image));
        EXPECT_EQ(image->GetFaceCount(), 2u);
        EXPECT_EQ(image->GetFormat(), uint32_t(kSGImageARGB32));
        for (uint32_t face = 0; face < 2; ++face) {
            image->SetCurrentFace(face);
            ASSERT_EQ(Sides(image), (std::vector<Side>{{8, 4}, {4, 2}, {2, 1}, {1, 1}}));
            for (uint32_t level = 0; level < 4; ++level)
                EXPECT_EQ(LevelBytes(image, level), encoded.levels.at({int(face), int(level)}))
                    << "face " << face << " level " << level;
            float colour[4];
            image->GetFaceColour(colour);
            // The colour is in the record from version 6, the image name from 7 and the amplitude
            // from 8. Before that the defaults are white, no name and 10. The word 0x00408000
            // reads as alpha 0, red 64 / 255, green 128 / 255 and blue 0.
            if (version >= 6)
                EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0.0f, 64 / 255.0f, 128 / 255.0f, 0.0f}));
            else
                EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{1, 1, 1, 1}));
            EXPECT_EQ(image->GetNormalMapAmplitude(), version >= 8 ? 2.5f : 10.0f);
        }
        // A version without the field gives a null name, not an empty string, so callers have to
        // allow for null.
        if (version >= 7)
            EXPECT_STREQ(image->GetImageName(), "stone");
        else
            EXPECT_EQ(image->GetImageName(), nullptr);
        EXPECT_STREQ(image->GetName(), "abc_txtr");
    }
}

TEST_F(ImageDataTest, FaceColoursPersistAsRoundedBytes) {
    const float colour[4] = {1.0f, 0.5f, 0.25f, 0.0f};
    // Alpha goes into the top byte and blue into the lowest: 1.0, 0.5, 0.25 and 0 become ff, 80,
    // 40 and 00.
    EXPECT_EQ(cImageData::PackColour(colour), 0xFF804000u);
    cKRAutoRef<cImageData> image(new cImageData);
    ASSERT_TRUE(image->Init(2, 2, 1, kSGImageARGB32, 1.0f, 1));
    image->SetFaceColour(colour);
    // The name and segment say where the record goes, so they are set before the image is marked
    // modified and flushed. The bytes can then be fetched from the segment under the key of that
    // name.
    ASSERT_TRUE(image->SetName("tint_txtr", mSegment));
    image->SetModified(true);
    ASSERT_TRUE(image->FlushModified());
    const Bytes record = mSegment->Get(KeyOf("tint_txtr"));
    // Guards the subtraction below. With a single face the record ends in two four-byte values,
    // and the first, 0xFF804000, is stored low byte first as 00 40 80 ff.
    ASSERT_GE(record.size(), 8u);
    // The colour word and the amplitude close the face.
    EXPECT_EQ(ToHex(record.data() + record.size() - 8, 4), "004080ff");
    cKRAutoRef<cImageData> read;
    ASSERT_TRUE(ReadFromPackage(record, read, "tint_txtr"));
    float back[4];
    read->GetFaceColour(back);
    EXPECT_FLOAT_EQ(back[0], 1.0f);
    // The colour comes back as bytes over 255, so 0.5 returns as 128 / 255 and 0.25 as 64 / 255.
    // Only 0 and 1 survive exactly.
    EXPECT_NEAR(back[1], 0.50196f, 1e-5);
    EXPECT_NEAR(back[2], 0.25098f, 1e-5);
    EXPECT_FLOAT_EQ(back[3], 0.0f);
}

// The reduction drops the largest stored levels; small images keep theirs; a chain not
// longer than the reduction is scaled down.
TEST_F(ImageDataTest, SizeReductionOnLoad) {
    struct Case {
        const char* what;
        std::vector<std::string> record;
        uint32_t reduction;
        bool ignore;
        Side first;
        uint32_t levels;
        int firstStoredLevel;  // the stored level read into level 0, or -1 when scaled
    };
    // A reduction of 2 turns 256 into 256 >> 2 = 64 and nine levels into seven, starting with
    // stored level 2. A 32 x 32 chain of six levels stays whole even for 5. With a single stored
    // level there is nothing to drop, so it is scaled: 32 to 16 and 512 to 256, but a version 8
    // record keeps its 512. The last case must limit its count, since shifting a 32-bit value by
    // 32 or more is undefined in C++; its sides stop at 1.
    const Case cases[] = {
        {"v9, two dropped", {"w=256", "h=256"}, 2, false, {64, 64}, 7, 2},
        {"v9, ignored", {"w=256", "h=256"}, 2, true, {256, 256}, 9, 0},
        {"v8, two dropped", {"version=8", "w=256", "h=256"}, 2, false, {64, 64}, 7, 2},
        {"small keeps all, 1", {"w=32", "h=32"}, 1, false, {32, 32}, 6, 0},
        {"small keeps all, 5", {"w=32", "h=32"}, 5, false, {32, 32}, 6, 0},
        {"small single level", {"w=32", "h=32", "levels=1"}, 1, false, {16, 16}, 1, -1},
        {"v9 single level", {"w=512", "h=512", "levels=1"}, 1, false, {256, 256}, 1, -1},
        {"v8 single level", {"version=8", "w=512", "h=512", "levels=1"}, 1, false, {512, 512}, 1, 0},
        {"shift count clamped", {"w=64", "h=64", "levels=2"}, 0xFFFFFFFF, false, {1, 1}, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reduction is applied while a record is being read, so it has to be set before
        // ReadFromPackage.
        SetReduction(c.reduction, c.ignore);
        const EncodedImage encoded = EncodeImage(c.record);
        cKRAutoRef<cImageData> image;
        ASSERT_TRUE(ReadFromPackage(encoded.record, image));
        EXPECT_EQ(image->GetLevelCount(), c.levels);
        EXPECT_EQ((Side{image->GetLevelWidth(0), image->GetLevelHeight(0)}), c.first);
        // Levels that were kept must equal the stored ones byte for byte, each shifted by the
        // number dropped. A scaled level has no stored counterpart, so only its size and count are
        // checked.
        if (c.firstStoredLevel >= 0) {
            for (uint32_t i = 0; i < c.levels; ++i)
                EXPECT_EQ(LevelBytes(image, i), encoded.levels.at({0, c.firstStoredLevel + int(i)})) << "level " << i;
        }
    }
}

// A stored level scaled down keeps its mean colour within a small bound (the filter is
// the surface converter's).
TEST_F(ImageDataTest, AScaledDownLevelKeepsItsColours) {
    SetReduction(1);
    const EncodedImage encoded = EncodeImage({"w=64", "h=64", "levels=1"});
    cKRAutoRef<cImageData> image;
    ASSERT_TRUE(ReadFromPackage(encoded.record, image));
    ASSERT_EQ(Sides(image), (std::vector<Side>{{32, 32}}));
    const Bytes& stored = encoded.levels.at({0, 0});
    const Bytes scaled = LevelBytes(image, 0);
    // Channels are summed separately, starting at the channel's own byte and stepping four, so
    // swapped or mixed channels would show. Dividing by the pixel count makes 4096 stored and 1024
    // scaled pixels comparable.
    for (int channel = 0; channel < 4; ++channel) {
        double storedMean = 0, scaledMean = 0;
        for (size_t i = channel; i < stored.size(); i += 4) storedMean += stored[i];
        for (size_t i = channel; i < scaled.size(); i += 4) scaledMean += scaled[i];
        EXPECT_NEAR(scaledMean / (scaled.size() / 4), storedMean / (stored.size() / 4), 2.0) << "channel " << channel;
    }
}

TEST_F(ImageDataTest, AMissingExternalLevelGivesThePlaceholder) {
    // Level 1 is stored as a name only, and no record of that name has been put anywhere, so the
    // lookup has to fail.
    const EncodedImage encoded = EncodeImage({"w=32", "h=16", "external=1:abc_lifo"});
    cKRAutoRef<cImageData> image;
    ASSERT_TRUE(ReadFromPackage(encoded.record, image)) << "the caller is not told";
    EXPECT_EQ(image->GetFaceCount(), 1u);
    EXPECT_EQ(image->GetFormat(), uint32_t(kSGImageARGB32));
    // The placeholder keeps the image's own 32 x 16 but has one level, not the chain of six.
    // Nothing of the embedded levels that could be read is kept.
    ASSERT_EQ(Sides(image), (std::vector<Side>{{32, 16}}));
    // The samples are the two top corners and the two middle pixels of the bottom row, which tie
    // the red marking to this size.
    EXPECT_EQ(PixelAt(image, 0, 0), kRed);
    EXPECT_EQ(PixelAt(image, 31, 0), kRed);
    EXPECT_EQ(PixelAt(image, 15, 15), kRed);
    EXPECT_EQ(PixelAt(image, 16, 15), kRed);
    // The name is written over it: dark text pixels besides the white and the red.
    uint32_t other = 0;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 32; ++x) other += PixelAt(image, x, y) != kWhite && PixelAt(image, x, y) != kRed;
    EXPECT_GT(other, 20u);
}

// An external level is found in the image's own package (not known to the resource
// manager) or through the manager; one of another size counts as missing.
TEST_F(ImageDataTest, ExternalLevelsLoadFromThePackageOrTheManager) {
    struct Case {
        const char* what;
        bool inPackage;
        uint32_t width;  // of the stored level record
        size_t cut;      // bytes missing at its end
        bool found;
    };
    // The image is 32 x 16, so its level 1 must be 16 x 8. A record 8 wide, or one missing its
    // last 10 bytes, is found but refused.
    for (const Case& c : {Case{"own package", true, 16, 0, true}, Case{"resource manager", false, 16, 0, true},
                          Case{"another size", true, 8, 0, false}, Case{"cut short", true, 16, 10, false}}) {
        SCOPED_TRACE(c.what);
        // Both places are cleared first, so that a case can't find the level that an earlier one
        // stored.
        mPackage->DeleteRecord(KeyOf("stone1_lifo"));
        mSegment->DeleteRecord(KeyOf("stone1_lifo"));
        const Bytes level = EncodeLevel("stone1_lifo", c.width, 8, kSGImageARGB32, 77);
        (c.inPackage ? mPackage : mSegment)->Put(KeyOf("stone1_lifo"), Bytes(level.begin(), level.end() - c.cut));
        // The reference has a prefix in front of the name, yet the record was stored under the key
        // of the plain name. Lookup must arrive at that same key.
        const EncodedImage encoded = EncodeImage({"w=32", "h=16", "external=1:#0x1234!stone1_lifo"});
        cKRAutoRef<cImageData> image;
        ASSERT_TRUE(ReadFromPackage(encoded.record, image));
        if (!c.found) {
            EXPECT_EQ(Sides(image), (std::vector<Side>{{32, 16}}));
            EXPECT_EQ(PixelAt(image, 0, 0), kRed);
            continue;
        }
        ASSERT_EQ(image->GetLevelCount(), 6u);
        EXPECT_EQ(LevelBytes(image, 0), encoded.levels.at({0, 0}));
        // The pixels are the tail of the level record: 16 * 8 * 4 = 512 bytes. Whatever precedes
        // them is the header, so its length need not be written down here.
        const size_t header = level.size() - 16 * 8 * 4;
        EXPECT_EQ(LevelBytes(image, 1), Bytes(level.begin() + header, level.end()));
        cKRAutoRef<cILevelInfo> info;
        ASSERT_TRUE(image->GetLevelResource(1)->QueryInterface(cILevelInfo::kIID, info.ReceiveVoid()));
        EXPECT_FALSE(info->IsExternal()) << "a level read from its own record is embedded when written again";
        // The manager may still hold the loaded level after its record is deleted, so it is
        // removed here to keep it from serving a later case.
        mManager->RemoveResource(KeyOf("stone1_lifo"));
    }
}

// Writing with every level embedded gives the one record the encoder writes; a level
// marked external adds its own record and its name in the image's.
TEST_F(ImageDataTest, WritesEmbeddedAndExternalLevels) {
    const EncodedImage encoded = EncodeImage({"w=4", "h=4", "name=rock_txtr", "imagename=rock"});
    cKRAutoRef<cImageData> image;
    ASSERT_TRUE(ReadFromPackage(encoded.record, image, "rock_txtr"));
    // Giving the image a name in mSegment directs the write there. The image was read from a
    // package, and the record that comes out must match the encoder's byte for byte.
    ASSERT_TRUE(image->SetName("rock_txtr", mSegment));
    image->SetModified(true);
    ASSERT_TRUE(image->FlushModified());
    EXPECT_EQ(mSegment->Get(KeyOf("rock_txtr")), encoded.record);
    EXPECT_EQ(mSegment->GetRecordCount(nullptr), 1u);

    const EncodedImage external = EncodeImage({"w=4", "h=4", "name=rock_txtr", "imagename=rock", "external=1:rock1_lifo"});
    // Level 1 needs both the external mark and a name, since the image's record will hold the name
    // in place of the pixels. The name here must match the one given to the encoder above.
    image->SetLevelExternal(1, true);
    image->GetLevelResource(1)->SetName("rock1_lifo", mSegment);
    image->SetModified(true);
    // One flush of the image writes the level's record too, which is why the segment holds two
    // records afterwards. Level 1 of a 4 x 4 image is 2 x 2.
    ASSERT_TRUE(image->FlushModified());
    EXPECT_EQ(mSegment->Get(KeyOf("rock_txtr")), external.record);
    EXPECT_EQ(mSegment->GetRecordCount(nullptr), 2u);
    EXPECT_EQ(mSegment->Get(KeyOf("rock1_lifo")), EncodeLevel("rock1_lifo", 2, 2, kSGImageARGB32, 1));
}

TEST_F(ImageDataTest, CloneSharesLevelsAndHasAResourcePartOfItsOwn) {
    const EncodedImage encoded = EncodeImage({"w=8", "h=8", "faces=6", "imagename=cube"});
    cKRAutoRef<cImageData> image;
    ASSERT_TRUE(ReadFromPackage(encoded.record, image));
    // A face other than 0 is selected to show that the clone takes over the current face along
    // with the levels.
    image->SetCurrentFace(3);
    cKRAutoRef<cIImageData> clone;
    ASSERT_TRUE(image->Clone(clone.Receive()));
    EXPECT_EQ(clone->GetFaceCount(), 6u);
    // Equal pointers mean shared memory: a pixel written through the clone also changes the
    // original.
    EXPECT_EQ(clone->GetLevelPixels(0), image->GetLevelPixels(0)) << "face 3, shared";
    EXPECT_EQ(clone->GetFormat(), image->GetFormat());
    EXPECT_STREQ(clone->GetImageName(), "cube");
    EXPECT_STREQ(clone->GetSGResource()->GetName(), "");
    // The key starts with ones so that the zeros checked below must have been written by
    // GetResourceKey. An empty name and a zero key keep the clone from passing for the original
    // resource.
    cKRResKey key{1, 1, 1, 1};
    clone->GetSGResource()->GetResourceKey(&key);
    EXPECT_EQ(key, cKRResKey(0, 0, 0, 0));
}

// An empty image: N = 0 reads as faces without levels; an image without levels writes
// as an empty one.
TEST_F(ImageDataTest, ImagesWithoutLevels) {
    const EncodedImage encoded = EncodeImage({"w=4", "h=4", "levels=0"});
    cKRAutoRef<cImageData> image;
    ASSERT_TRUE(ReadFromPackage(encoded.record, image));
    EXPECT_EQ(image->GetFaceCount(), 1u);
    // The face exists although it has no levels, so a face count above zero does not promise
    // pixels. GetLevelPixels gives null here, which callers must test for.
    EXPECT_EQ(image->GetLevelCount(), 0u);
    EXPECT_FALSE(image->HasPixels());
    EXPECT_EQ(image->GetLevelPixels(0), nullptr);

    // Without Init there are no faces at all, unlike the record above with its one empty face.
    // That difference must survive writing and reading.
    cKRAutoRef<cImageData> none(new cImageData);
    ASSERT_TRUE(none->SetName("none_txtr", mSegment));
    none->SetModified(true);
    ASSERT_TRUE(none->FlushModified());
    cKRAutoRef<cImageData> back;
    ASSERT_TRUE(ReadFromPackage(mSegment->Get(KeyOf("none_txtr")), back, "none_txtr"));
    EXPECT_EQ(back->GetFaceCount(), 0u);
}

// Records from strangers: a size beyond the largest texture, too many faces, counts
// beyond the record fail cleanly and leave the placeholder; a level whose stored count
// differs from its size is read as far as it fits and the rest of the record stays in
// step.
TEST_F(ImageDataTest, HostileRecordsFailCleanly) {
    struct Case {
        const char* what;
        std::vector<std::string> record;
        bool readable;
    };
    // The "field" settings change the stored size or face count while the data still fits w and h,
    // so the old-form case claims 128 x 128 and runs out of bytes. Too many levels is harmless by
    // itself and the record stays readable, but a level's byte count that goes past the end of the
    // record is refused.
    const Case cases[] = {
        {"65536 x 65536", {"w=4", "h=4", "wfield=65536", "hfield=65536"}, false},
        {"0 x 4 with levels", {"w=4", "h=4", "wfield=0"}, false},
        {"0xFFFFFFFF faces", {"w=4", "h=4", "facesfield=4294967295"}, false},
        {"seven faces", {"w=4", "h=4", "facesfield=7"}, false},
        {"old form cut short", {"version=8", "w=64", "h=64", "wfield=128", "hfield=128"}, false},
        {"level count beyond the record", {"w=4", "h=4", "levels=4000000000"}, true},
        {"count beyond the record", {"w=4", "h=4", "claim=0:4000000000"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EncodedImage encoded = EncodeImage(c.record);
        ASSERT_FALSE(encoded.record.empty());
        cKRAutoRef<cImageData> image;
        EXPECT_EQ(ReadFromPackage(encoded.record, image), c.readable);
        if (!c.readable) {
            // A refused record leaves a placeholder of 64 x 64, not of the size it claimed. A
            // missing external level differs in both respects: it keeps the image's size and the
            // read reports success.
            EXPECT_EQ(Sides(image), (std::vector<Side>{{64, 64}}));
            EXPECT_EQ(PixelAt(image, 0, 0), kRed);
        }
    }
    // A face with entries for its two smallest levels only: the larger ones are black.
    {
        // The entries are matched from the small end of the chain: of 8, 4, 2 and 1, the two
        // stored ones belong to levels 2 and 3. Matching them from the top would put 2 x 2 data
        // into the 8 x 8 level.
        const EncodedImage encoded = EncodeImage({"w=8", "h=8", "entries=2"});
        cKRAutoRef<cImageData> image;
        ASSERT_TRUE(ReadFromPackage(encoded.record, image));
        ASSERT_EQ(image->GetLevelCount(), 4u);
        EXPECT_EQ(LevelBytes(image, 0), Bytes(8 * 8 * 4, 0));
        EXPECT_EQ(LevelBytes(image, 1), Bytes(4 * 4 * 4, 0));
        EXPECT_EQ(LevelBytes(image, 2), encoded.levels.at({0, 2}));
        EXPECT_EQ(LevelBytes(image, 3), encoded.levels.at({0, 3}));
    }
    // Stored counts shorter and longer than the level: what fits is read, zeros fill the
    // rest, and the colour after the levels is still found.
    for (uint32_t stored : {10u, 100u}) {
        // Level 0 has 4 * 4 * 4 = 64 bytes. With 10 stored, 54 zeros follow them; with 100 stored,
        // 64 are used and 36 skipped.
        const EncodedImage encoded = EncodeImage({"w=4", "h=4", "colour=0x11223344", "stored=0:" + std::to_string(stored)});
        cKRAutoRef<cImageData> image;
        ASSERT_TRUE(ReadFromPackage(encoded.record, image)) << stored;
        Bytes expected = encoded.levels.at({0, 0});
        // Only the short case changes the expected bytes, since the longer one still fills the
        // whole level.
        if (stored < expected.size()) std::fill(expected.begin() + stored, expected.end(), 0);
        EXPECT_EQ(LevelBytes(image, 0), expected) << stored;
        float colour[4];
        image->GetFaceColour(colour);
        // The colour comes after the levels, so it is right only if the reader moved on by the
        // stored count. Moving on by the level's 64 bytes would put it 54 bytes too far in one
        // case and 36 short in the other.
        EXPECT_EQ(cImageData::PackColour(colour), 0x11223344u) << stored;
    }
}

}  // namespace
