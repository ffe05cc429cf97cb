// Image data's pixel operations: fills, single pixels, format conversion (against numpy
// for normal maps and libsquish for the block formats), dropped and rebuilt mip chains,
// and calls outside the image.
#include "scenegraph/resources/SGImageFormats.h"
#include "scenegraph/tests/ImageTestSupport.h"

#include <squish.h>

#include <cmath>
#include <random>

using namespace imagetest;

namespace {

// Every level of every face, in order.
std::vector<Bytes> AllBytes(cIImageData* image) {
    // Level calls work on the current face, so each face is selected before its levels are read.
    // The caller's selection is not kept: face 0 is current afterwards. Comparing two results also
    // compares the number of levels.
    std::vector<Bytes> all;
    for (uint32_t face = 0; face < image->GetFaceCount(); ++face) {
        image->SetCurrentFace(face);
        for (uint32_t level = 0; level < image->GetLevelCount(); ++level) all.push_back(LevelBytes(image, level));
    }
    image->SetCurrentFace(0);
    return all;
}

Bytes Repeated(const Bytes& pattern, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
    return out;
}

// Writes straight into the level memory of every face. The standard fixes the sequence of mt19937,
// so a seed gives the same bytes on every platform and a failure can be repeated. Like AllBytes,
// it leaves face 0 selected.
void FillRandom(cIImageData* image, uint32_t seed) {
    std::mt19937 random(seed);
    for (uint32_t face = 0; face < image->GetFaceCount(); ++face) {
        image->SetCurrentFace(face);
        for (uint32_t level = 0; level < image->GetLevelCount(); ++level)
            for (uint32_t i = 0; i < image->GetLevelByteSize(level); ++i)
                image->GetLevelPixels(level)[i] = uint8_t(random());
    }
    image->SetCurrentFace(0);
}

class ImagePixelTest : public ImageFixture {
protected:
    // The function returns a value, so it can't use ASSERT_TRUE, which returns without one. A
    // failed Init is reported and the test goes on with the image as Init left it.
    cKRAutoRef<cImageData> Make(uint32_t width, uint32_t height, uint32_t levels, uint32_t format, uint32_t faces = 1) {
        cKRAutoRef<cImageData> image(new cImageData);
        EXPECT_TRUE(image->Init(width, height, levels, format, 1.0f, faces));
        return image;
    }
};

TEST_F(ImagePixelTest, FillsWriteTheFormatsBytesIntoOneLevelOrAll) {
    struct Case {
        uint32_t format;
        const char* pixel;  // what FillRGB(1, 0.5, 0) leaves
    };
    const float orange[3] = {1.0f, 0.5f, 0.0f};
    // The pixels are in memory order, blue first: orange is 00 80 ff, and ARGB32 adds an alpha of
    // ff that FillRGB supplies itself. Alpha8 has no colour channel, so its bytes are expected to
    // be zero.
    for (const Case& c : {Case{kSGImageARGB32, "0080ffff"}, Case{kSGImageRGB24, "0080ff"}, Case{kSGImageAlpha8, "00"}}) {
        cKRAutoRef<cImageData> image = Make(256, 256, 9, c.format);
        ASSERT_EQ(image->GetLevelCount(), 9u);
        image->FillRGB(orange, 3);
        for (uint32_t level = 0; level < 9; ++level) {
            const size_t pixels = size_t(image->GetLevelWidth(level)) * image->GetLevelHeight(level);
            // Only level 3, 32 x 32 pixels, may change. The others are compared with zeros, which
            // relies on Init having cleared the new levels.
            const Bytes want = level == 3 ? Repeated(FromHex(c.pixel), pixels) : Bytes(LevelBytes(image.Get(), level).size());
            EXPECT_EQ(LevelBytes(image.Get(), level), want) << c.format << " level " << level;
        }
        image->FillRGB(orange, cIImageData::kAllLevels);
        for (uint32_t level = 0; level < 9; ++level) {
            const size_t pixels = size_t(image->GetLevelWidth(level)) * image->GetLevelHeight(level);
            EXPECT_EQ(LevelBytes(image.Get(), level), Repeated(FromHex(c.pixel), pixels)) << c.format << " " << level;
        }
    }
    // FillARGB takes the alpha into ARGB32 and leaves it out of RGB24.
    const float halfBlue[4] = {0.25f, 0.0f, 0.0f, 1.0f};
    cKRAutoRef<cImageData> argb = Make(2, 1, 1, kSGImageARGB32), rgb = Make(2, 1, 1, kSGImageRGB24);
    argb->FillARGB(halfBlue, 0);
    rgb->FillARGB(halfBlue, 0);
    // Float colours run alpha, red, green, blue, while the bytes run the other way. Alpha 0.25
    // becomes 40 and blue 1.0 becomes ff, so each of the two pixels is ff 00 00 40.
    EXPECT_EQ(ToHex(argb->GetLevelPixels(0), 8), "ff000040ff000040");
    EXPECT_EQ(ToHex(rgb->GetLevelPixels(0), 6), "ff0000ff0000");
}

TEST_F(ImagePixelTest, SinglePixelsAreWrittenAndReadByFormat) {
    cKRAutoRef<cImageData> argb = Make(4, 4, 1, kSGImageARGB32);
    const float colour[4] = {0.5f, 1.0f, 0.0f, 0.0f};
    argb->SetPixelARGB(0, 0, colour, 0);
    EXPECT_EQ(ToHex(argb->GetLevelPixels(0), 4), "0000ff80");
    float read[4];
    argb->GetPixelARGB(read, 0, 0, 0);
    // The read gives the stored byte divided by 255, not the float that was set: 0.5 was kept as
    // 0x80, and 128 / 255 = 0.50196.
    EXPECT_NEAR(read[0], 0.50196f, 1e-5f);
    EXPECT_EQ(read[1], 1.0f);
    EXPECT_EQ(read[2], 0.0f);
    EXPECT_EQ(read[3], 0.0f);
    const float green[3] = {0.0f, 1.0f, 0.0f};
    argb->SetPixelRGB(3, 2, green, 0);
    argb->SetPixelAlpha(1, 1, 0.25f, 0);
    // Pixel (3, 2) starts at two rows of 16 bytes plus three pixels of 4, which is byte 44.
    // SetPixelRGB makes the pixel opaque although the memory held alpha 0.
    EXPECT_EQ(ToHex(argb->GetLevelPixels(0) + 2 * 16 + 12, 4), "00ff00ff");
    // The alpha is the last byte of a pixel, so that of (1, 1) is byte 16 + 4 + 3 = 23.
    // SetPixelAlpha leaves the colour bytes alone, and 0.25 is stored as 0x40.
    EXPECT_EQ(argb->GetLevelPixels(0)[16 + 4 + 3], 0x40);
    EXPECT_EQ(argb->GetPixelAlpha(1, 1, 0), 64.0f / 255.0f);

    cKRAutoRef<cImageData> rgb = Make(2, 2, 1, kSGImageRGB24);
    rgb->SetPixelRGB(1, 1, green, 0);
    rgb->SetPixelARGB(0, 0, colour, 0);  // ARGB32 only
    rgb->SetPixelAlpha(0, 0, 0.5f, 0);   // no alpha to write
    // Rows of three-byte pixels are packed without padding, so the second row starts at byte 6 and
    // pixel (1, 1) at byte 9. The two ignored calls on (0, 0) must leave the first three bytes
    // zero.
    EXPECT_EQ(ToHex(rgb->GetLevelPixels(0), 12), "000000000000" "00000000ff00");
    rgb->GetPixelARGB(read, 1, 1, 0);
    // A format without alpha reads as opaque, hence the leading 1.0.
    EXPECT_EQ(std::vector<float>(read, read + 4), (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));

    cKRAutoRef<cImageData> alpha = Make(2, 2, 1, kSGImageAlpha8);
    alpha->SetPixelAlpha(1, 0, 1.0f, 0);
    alpha->SetPixelRGB(0, 0, green, 0);
    // The alpha lands in byte 1, and the RGB write to (0, 0) has no channel to go to.
    EXPECT_EQ(ToHex(alpha->GetLevelPixels(0), 4), "00ff0000");
    EXPECT_EQ(alpha->GetPixelAlpha(1, 0, 0), 1.0f);
    EXPECT_EQ(alpha->GetPixelAlpha(0, 0, 0), 0.0f);

    // A block format has no pixels to give: the reads answer white and touch nothing.
    cKRAutoRef<cImageData> dxt = Make(4, 4, 1, kSGImageDXT1);
    const Bytes before = LevelBytes(dxt.Get(), 0);
    float rgbRead[3] = {0, 0, 0};
    dxt->GetPixelRGB(rgbRead, 1, 1, 0);
    EXPECT_EQ(std::vector<float>(rgbRead, rgbRead + 3), (std::vector<float>{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(dxt->GetPixelAlpha(1, 1, 0), 1.0f);
    // Writes and fills on a block format are dropped as well; the comparison with the bytes taken
    // at the start covers both.
    dxt->SetPixelRGB(1, 1, green, 0);
    dxt->FillRGB(green, cIImageData::kAllLevels);
    EXPECT_EQ(LevelBytes(dxt.Get(), 0), before);
}

// Coordinates, levels and faces outside the image write nothing (ASan checks the reads)
// and read the value of a format without that channel.
TEST_F(ImagePixelTest, CallsOutsideTheImageChangeNothing) {
    // Level 0 is 4 x 2 and level 1 is 2 x 1, which sets the limits that the places below step
    // over.
    cKRAutoRef<cImageData> image = Make(4, 2, 2, kSGImageARGB32);
    FillRandom(image.Get(), 3);
    const std::vector<Bytes> before = AllBytes(image.Get());
    const float colour[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    struct Place {
        uint32_t face, x, y, level;
    };
    // Each of the first five places is just one past a limit: the width, the height, the width of
    // level 1, the level count and the face count. The UINT32_MAX places catch a bounds check that
    // adds one and wraps to zero.
    for (const Place& p : {Place{0, 4, 0, 0}, Place{0, 0, 2, 0}, Place{0, 2, 0, 1}, Place{0, 0, 0, 2},
                           Place{1, 0, 0, 0}, Place{0, UINT32_MAX, UINT32_MAX, 0}, Place{0, 0, 0, UINT32_MAX}}) {
        // Selecting a face the image lacks is allowed. The pixel calls that follow then find no
        // level to work on, so they act as they do for a bad coordinate.
        image->SetCurrentFace(p.face);
        image->SetPixelRGB(p.x, p.y, colour, p.level);
        image->SetPixelARGB(p.x, p.y, colour, p.level);
        image->SetPixelAlpha(p.x, p.y, 0.5f, p.level);
        float argb[4];
        image->GetPixelARGB(argb, p.x, p.y, p.level);
        EXPECT_EQ(std::vector<float>(argb, argb + 4), std::vector<float>(4, 1.0f)) << p.x << "," << p.y << " " << p.level;
        EXPECT_EQ(image->GetPixelAlpha(p.x, p.y, p.level), 1.0f);
    }
    image->SetCurrentFace(0);
    // Level 2 is the first past the end. The negative values must not be taken for kAllLevels,
    // which would fill the whole image.
    for (int32_t level : {2, -2, INT32_MIN}) image->FillARGB(colour, level);
    image->SetCurrentFace(1);
    // With a missing face selected, the calls that work on the whole image must do nothing either.
    // Neither the level count nor a byte of face 0 may differ afterwards.
    image->FillARGB(colour, cIImageData::kAllLevels);
    image->DropTopLevels(1);
    image->RebuildMipChain();
    image->SetCurrentFace(0);
    EXPECT_EQ(AllBytes(image.Get()), before);

    // An image without faces takes every call.
    cKRAutoRef<cImageData> empty(new cImageData);
    // Init was not called on this image, so it has neither faces nor levels. Reading gives the
    // same 1.0 as a pixel outside an image.
    empty->FillRGB(colour, cIImageData::kAllLevels);
    empty->SetPixelARGB(0, 0, colour, 0);
    empty->DropTopLevels(3);
    empty->RebuildMipChain();
    EXPECT_EQ(empty->GetPixelAlpha(0, 0, 0), 1.0f);
    EXPECT_EQ(empty->GetLevelCount(), 0u);
}

TEST_F(ImagePixelTest, ConvertFormatTakesOnlyItsPairs) {
    struct Case {
        uint32_t from, to;
        bool converts;
    };
    // The pairs are one-way: luminance becomes a normal map, but a normal map does not become
    // RGB24. Converting to the format the image already has counts as success, and format 0 is
    // refused.
    const Case cases[] = {
        {kSGImageLuminance8, kSGImageNormalMap24, true}, {kSGImageARGB32, kSGImageNormalMap24, false},
        {kSGImageLuminance8, kSGImageRGB24, false},      {kSGImageARGB32, kSGImageRGB24, true},
        {kSGImageRGB24, kSGImageARGB32, true},           {kSGImageARGB32, kSGImageLuminance8, true},
        {kSGImageNormalMap24, kSGImageRGB24, false},     {kSGImageARGB32, 0, false},
        {kSGImageRGB24, kSGImageRGB24, true},
    };
    for (const Case& c : cases) {
        cKRAutoRef<cImageData> image = Make(8, 8, 4, c.from);
        // Kept to show that a refused conversion leaves the same level object's memory in place
        // and not an equal copy. It is compared only in that case, because a conversion that
        // succeeds may replace the level.
        const uint8_t* top = image->GetLevelPixels(0);
        EXPECT_EQ(image->ConvertFormat(c.to), c.converts) << c.from << " to " << c.to;
        EXPECT_EQ(image->GetFormat(), c.converts ? c.to : c.from) << c.from << " to " << c.to;
        ASSERT_EQ(image->GetLevelCount(), 4u) << c.from << " to " << c.to;
        for (uint32_t level = 0; level < 4; ++level) EXPECT_EQ(image->GetLevelWidth(level), 8u >> level);
        if (!c.converts) {
            EXPECT_EQ(image->GetLevelPixels(0), top) << "the old level stays";
        }
    }
    // ARGB32 to RGB24 keeps the colour of every level and drops the alpha.
    cKRAutoRef<cImageData> image = Make(8, 8, 4, kSGImageARGB32);
    const float colour[4] = {0.5f, 1.0f, 0.5f, 0.0f};
    image->FillARGB(colour, cIImageData::kAllLevels);
    // The colour is alpha 0.5, red 1, green 0.5 and blue 0, so three bytes 00 80 ff remain. The
    // levels hold 64, 16, 4 and 1 pixels, which is 64 >> (2 * level).
    ASSERT_TRUE(image->ConvertFormat(kSGImageRGB24));
    for (uint32_t level = 0; level < 4; ++level)
        EXPECT_EQ(LevelBytes(image.Get(), level), Repeated(FromHex("0080ff"), 64u >> (2 * level))) << level;
}

// A face the converter refuses (an amplitude it cannot use) leaves every face as it was.
TEST_F(ImagePixelTest, AConversionThatFailsRestoresTheOldFormatAndLevels) {
    cKRAutoRef<cImageData> image = Make(8, 8, 2, kSGImageLuminance8, 2);
    FillRandom(image.Get(), 5);
    // The amplitude belongs to the current face, so only face 1 gets the unusable one. Face 0
    // could be converted by itself, and the test therefore shows that one bad face holds back the
    // whole image.
    image->SetCurrentFace(1);
    image->SetNormalMapAmplitude(NAN);
    image->SetCurrentFace(0);
    const std::vector<Bytes> before = AllBytes(image.Get());
    EXPECT_FALSE(image->ConvertFormat(kSGImageNormalMap24));
    EXPECT_EQ(image->GetFormat(), kSGImageLuminance8);
    EXPECT_EQ(AllBytes(image.Get()), before);
    // One byte for each of the 8 x 8 pixels; a level left in the 24-bit format would have 192.
    EXPECT_EQ(image->GetLevelByteSize(0), 64u);
}

TEST_F(ImagePixelTest, HeightMapsBecomeNormalMapsLikeTheNumpyReference) {
    cKRAutoRef<cImageData> image = Make(16, 8, 2, kSGImageLuminance8);
    FillRandom(image.Get(), 11);
    constexpr float kAmplitude = 4.0f;
    image->SetNormalMapAmplitude(kAmplitude);
    // The heights must be copied before the conversion, which replaces them with normals.
    const std::vector<Bytes> heights = AllBytes(image.Get());
    ASSERT_TRUE(image->ConvertFormat(kSGImageNormalMap24));
    ASSERT_EQ(image->GetLevelCount(), 2u);
    for (uint32_t level = 0; level < 2; ++level) {
        const uint32_t w = image->GetLevelWidth(level), h = image->GetLevelHeight(level);
        // The "4" handed to the script is kAmplitude written out, so the two must change together.
        // The reference for each level is made from that level's own heights, so level 1 must not
        // be derived from the normals of level 0.
        const Bytes want = FromHex(RunTestScript("sgtextures.py", {"normals", std::to_string(w), std::to_string(h),
                                                                    "4", ToHex(heights[level].data(), heights[level].size())}));
        const Bytes got = LevelBytes(image.Get(), level);
        ASSERT_EQ(got.size(), want.size()) << level;
        // A difference of one step per byte is accepted, which leaves room for the two sides to
        // round differently.
        for (size_t i = 0; i < got.size(); ++i) ASSERT_LE(std::abs(int(got[i]) - int(want[i])), 1) << level << " byte " << i;
    }
}

// DXT blocks made from an ARGB32 image, decoded by libsquish, are about as close to the
// image as libsquish's own blocks.
TEST_F(ImagePixelTest, BlockFormatsComeWithinLibsquishsError) {
    constexpr uint32_t kSide = 16;
    struct Case {
        uint32_t format;
        int squishFlags;
    };
    for (const Case& c : {Case{kSGImageDXT1, squish::kDxt1}, Case{kSGImageDXT5, squish::kDxt5}}) {
        cKRAutoRef<cImageData> image = Make(kSide, kSide, 1, kSGImageARGB32);
        std::mt19937 random(c.format);
        Bytes rgba(kSide * kSide * 4);
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) {
                uint8_t* p = &rgba[(y * kSide + x) * 4];
                // Red and green are gradients with a little noise, at most 15 * 16 + 7 = 247, so
                // no byte wraps round and makes a hard edge that blocks would code badly.
                p[0] = uint8_t(x * 16 + random() % 8);
                p[1] = uint8_t(y * 16 + random() % 8);
                p[2] = uint8_t(128 + random() % 32);
                // DXT1 is compared with opaque pixels only. For DXT5 the alpha is a gradient of
                // its own, up to (15 + 15) * 8 = 240.
                p[3] = c.format == kSGImageDXT1 ? 255 : uint8_t((x + y) * 8);
                uint8_t* q = image->GetLevelPixels(0) + (y * kSide + x) * 4;
                // libsquish takes red first and the image holds blue first, so red and blue change
                // places while green and alpha stay.
                q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
            }
        }
        ASSERT_TRUE(image->ConvertFormat(c.format));
        // A side of 16 is four blocks, so 16 blocks are needed: 128 bytes at 8 per DXT1 block, 256
        // at 16 per DXT5 block. The size check that follows keeps the decoder from reading past
        // the image's level.
        Bytes ours(rgba.size()), theirs(rgba.size()), blocks(size_t(squish::GetStorageRequirements(kSide, kSide, c.squishFlags)));
        ASSERT_EQ(image->GetLevelByteSize(0), blocks.size());
        squish::DecompressImage(ours.data(), kSide, kSide, image->GetLevelPixels(0), c.squishFlags);
        squish::CompressImage(rgba.data(), kSide, kSide, blocks.data(), c.squishFlags);
        squish::DecompressImage(theirs.data(), kSide, kSide, blocks.data(), c.squishFlags);
        // The error is taken over all four channels against the original pixels, so a fault in the
        // alpha blocks counts too.
        auto rms = [&](const Bytes& decoded) {
            double sum = 0;
            for (size_t i = 0; i < rgba.size(); ++i) sum += std::pow(double(decoded[i]) - double(rgba[i]), 2);
            return std::sqrt(sum / double(rgba.size()));
        };
        // The bound is relative because the loss depends on the picture and the format. Both sets
        // of blocks go through the same decoder, so the difference comes from the encoders; ours
        // may be a tenth worse.
        EXPECT_LE(rms(ours), rms(theirs) * 1.1) << "format " << c.format << ": libsquish " << rms(theirs);
    }
}

TEST_F(ImagePixelTest, DropTopLevelsLeavesAtLeastOne) {
    struct Case {
        uint32_t count, levels, width;
    };
    // The full chain has nine levels, 256 down to 1. Dropping two leaves seven and a top of 256 >>
    // 2 = 64. Eight is the most that can go, and 100 ends in the same place, with the 1 x 1 level
    // left.
    for (const Case& c : {Case{100, 1, 1}, Case{2, 7, 64}, Case{0, 9, 256}, Case{8, 1, 1}}) {
        cKRAutoRef<cImageData> image = Make(256, 256, 9, kSGImageARGB32);
        image->DropTopLevels(c.count);
        EXPECT_EQ(image->GetLevelCount(), c.levels) << c.count;
        EXPECT_EQ(image->GetLevelWidth(0), c.width) << c.count;
        EXPECT_EQ(image->GetLevelHeight(0), c.width) << c.count;
    }
}

// The rebuilt chain keeps the top level byte for byte and scales the rest from it.
TEST_F(ImagePixelTest, RebuildMipChainKeepsTheTopLevel) {
    cKRAutoRef<cImageData> image = Make(8, 4, 1, kSGImageARGB32);
    FillRandom(image.Get(), 7);
    const Bytes top = LevelBytes(image.Get(), 0);
    image->RebuildMipChain();
    // The image started with one level and gets the full chain: 8 x 4, 4 x 2, 2 x 1 and 1 x 1. The
    // shorter side stays at 1 once it gets there.
    ASSERT_EQ(image->GetLevelCount(), 4u);
    EXPECT_EQ(LevelBytes(image.Get(), 0), top);
    EXPECT_EQ(image->GetLevelWidth(3), 1u);
    EXPECT_EQ(image->GetLevelHeight(3), 1u);

    cKRAutoRef<cImageData> plain = Make(8, 8, 2, kSGImageRGB24);
    const float colour[3] = {0.25f, 0.5f, 0.75f};
    // Only the top level gets the colour, so level 1 is still zero. The rebuild must replace that
    // old level as well as add the two missing ones.
    plain->FillRGB(colour, 0);
    plain->RebuildMipChain();
    ASSERT_EQ(plain->GetLevelCount(), 4u);
    // Scaling an even colour must give the same colour whatever the filter. The expected 0.75 is
    // c0, as 0.75 * 256 gives; rounding 0.75 * 255 = 191.25 would give bf.
    for (uint32_t level = 0; level < 4; ++level)
        EXPECT_EQ(LevelBytes(plain.Get(), level), Repeated(FromHex("c08040"), 64u >> (2 * level))) << level;
}

}  // namespace
