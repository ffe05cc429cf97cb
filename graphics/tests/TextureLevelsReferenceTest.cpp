/*
 * Checks whole mip chains through the surface converter against decoders that share no code with
 * it. A Python script writes the fixtures into a temporary folder, and each file's levels are read
 * into a source chain in memory. CopyTexture fills a second chain, and every texel of it is
 * compared with the expected image for that level. The script has to succeed first, because all
 * later reads depend on its files.
 */
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "graphics/tests/MemoryChain.h"
#include "imagecodecs/tests/ImageTestSupport.h"
#include "platform/d3d9/DDSReader.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>
#include <squish.h>

namespace nKRGraphic4::testing {
namespace {

// A fixture texture's levels (made by numpy) converted into a 32-bit texture of the same
// shape by CopyTexture, level by level against libsquish (DXT, within the 171/85
// rounding) or the float reference (R5G6B5, within the bit replication).
struct sFixture {
    const char* file;
    int squishFlags;  // 0: compare with the .ref file
};

TEST(TextureLevelsReferenceTest, FixtureLevelsConvertIntoThirtyTwoBitsLikeTheReferences) {
    TempFolder dir;
    // The timeout ends a hanging script after 60 seconds with a nonzero status, so the check below
    // stops the test before any fixture is read.
    const ProgramRun made = RunProgram({"/usr/bin/timeout", "60", "/usr/bin/python3",
                                        std::string(KR_SOURCE_DIR) + "/graphics/tests/texture_levels.py", dir.Host()});
    ASSERT_EQ(made.status, 0);
    const sFixture fixtures[] = {
        {"dxt1.dds", squish::kDxt1}, {"dxt3.dds", squish::kDxt3}, {"dxt5.dds", squish::kDxt5}, {"r5g6b5.dds", 0}};
    const std::vector<uint8_t> reference = ReadHostFile(dir.HostPath("r5g6b5.ref"));
    for (const sFixture& fixture : fixtures) {
        const std::vector<uint8_t> file = ReadHostFile(dir.HostPath(fixture.file));
        // Level 0 is read once ahead of the loop because both chains need its format, size and
        // level count before they can be built.
        sKRD3DXImage top;
        uint32_t levels = 0;
        std::string error;
        ASSERT_TRUE(KRD3DXReadDDSLevel(file.data(), file.size(), 0, &top, &levels, &error)) << error;
        ASSERT_EQ(levels, 4u);
        sMemoryChain source(top.format, top.width, top.height, levels);
        sMemoryChain converted(D3DFMT_A8R8G8B8, top.width, top.height, levels);
        for (uint32_t level = 0; level < levels; ++level) {
            sKRD3DXImage image;
            ASSERT_TRUE(KRD3DXReadDDSLevel(file.data(), file.size(), level, &image, nullptr, &error)) << error;
            // A DXT pitch covers one row of 4 x 4 blocks, so rows are counted in blocks, rounded
            // up: a level 2 texels high still has (2 + 3) / 4 = 1 row. The equal sizes also keep
            // the copy below within both buffers.
            ASSERT_EQ(source.bytes[level].size(), size_t(image.pitch) * (top.format == D3DFMT_R5G6B5 ? image.height : (image.height + 3) / 4));
            std::memcpy(source.bytes[level].data(), image.bits, source.bytes[level].size());
        }
        ASSERT_TRUE(GetSurfaceConverter()->CopyTexture(source.texture, converted.texture)) << fixture.file;
        // The reference file holds its levels back to back, so the offset moves on by one level's
        // bytes each time.
        size_t referenceOffset = 0;
        for (uint32_t level = 0; level < levels; ++level) {
            const uint32_t w = converted.Width(level), h = converted.Height(level);
            std::vector<uint8_t> expected(size_t(w) * h * 4);
            if (fixture.squishFlags) {
                // Squish decodes the same source bytes that the converter was given, and writes
                // each texel as R, G, B, A.
                squish::DecompressImage(expected.data(), int(w), int(h), source.bytes[level].data(), fixture.squishFlags);
            } else {
                ASSERT_LE(referenceOffset + expected.size(), reference.size());
                std::memcpy(expected.data(), &reference[referenceOffset], expected.size());
                referenceOffset += expected.size();
            }
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t ours = converted.Pixel32(level, x, y);
                    const uint8_t* theirs = &expected[(size_t(y) * w + x) * 4];
                    // Reorders the A8R8G8B8 value into the byte order of the expected image:
                    // 0x80FF4020 becomes 255, 64, 32, 128.
                    const int channels[4] = {int(ours >> 16 & 0xFF), int(ours >> 8 & 0xFF), int(ours & 0xFF), int(ours >> 24)};
                    for (int k = 0; k < 4; ++k)
                        ASSERT_LE(std::abs(channels[k] - int(theirs[k])), 1)
                            << fixture.file << " level " << level << " at " << x << "," << y << " channel " << k;
                }
        }
    }
}

}  // namespace
}  // namespace nKRGraphic4::testing
