/*
 * Checks image files passing through the surface converter in both directions: PNG and DDS bytes
 * loaded into system-memory surfaces, and surfaces saved to a folder on disk. The expected texels
 * are written out by hand, and saved PNG files are decoded by libpng's own reader, so a mistake
 * made alike in loading and saving cannot cancel out. The last test calls the codec directly,
 * because it looks at the texel buffer, which the converter's true or false result does not
 * reveal.
 */
#include "graphics/resources/KRGraphic4ImageFileCodec.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "graphics/tests/SurfaceTestSupport.h"
#include "imagecodecs/tests/HostileImages.h"
#include "imagecodecs/tests/ImageTestSupport.h"
#include "platform/d3d9/D3DXImageFile.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

namespace nKRGraphic4::testing {
namespace {

// A 3 x 2 RGBA picture written by libpng.
std::vector<uint8_t> SmallPng() {
    PngFixture f;
    f.width = 3;
    f.height = 2;
    f.rows = {{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128}, {10, 20, 30, 255, 255, 0, 255, 255, 1, 2, 3, 0}};
    return MakePng(f);
}
// The rows of SmallPng in reading order, so texel i sits at (i % 3, i / 3). Bytes 10, 20, 30, 255
// become 0xFF0A141E. The last texel has alpha 0 but keeps its colour 1, 2, 3, which catches a path
// that premultiplies or clears transparent texels.
constexpr uint32_t kSmallPngTexels[6] = {0xFFFF0000u, 0xFF00FF00u, 0x800000FFu, 0xFF0A141Eu, 0xFFFF00FFu, 0x00010203u};

// Decoded by libpng's own reader into 0xAARRGGBB texels.
std::vector<uint32_t> DecodeWithLibpng(const std::vector<uint8_t>& file, uint32_t* width, uint32_t* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    // BGRA is the byte order in memory; read as a little-endian 32-bit word that gives 0xAARRGGBB.
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> texels(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, texels.data(), 0, nullptr)) return {};
    *width = image.width;
    *height = image.height;
    return texels;
}

class SurfaceConverterFileTest : public SurfaceFixture {};

TEST_F(SurfaceConverterFileTest, PngFilesLoadWholeIntoTheWholeSurface) {
    const std::vector<uint8_t> png = SmallPng();
    auto exact = Offscreen(3, 2, kOffscreenSystemMemory);
    ASSERT_TRUE(GetSurfaceConverter()->LoadFromFileInMemory(png.data(), uint32_t(png.size()), exact, nullptr));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(PixelAt(exact, i % 3, i / 3), kSmallPngTexels[i]) << i;
    const uint32_t key = 0xFF00FF00u;
    ASSERT_TRUE(GetSurfaceConverter()->LoadFromFileInMemory(png.data(), uint32_t(png.size()), exact, &key));
    // The key matches the opaque green texel, which becomes 0 in all four channels.
    EXPECT_EQ(PixelAt(exact, 1, 0), 0u);
    // Size and format both differ from the picture here; only success is checked, not the texels.
    auto wider = Offscreen(6, 4, kOffscreenSystemMemory, D3DFMT_R5G6B5);
    EXPECT_TRUE(GetSurfaceConverter()->LoadFromFileInMemory(png.data(), uint32_t(png.size()), wider, nullptr));
    const uint8_t garbage[16] = {1, 2, 3};
    EXPECT_FALSE(GetSurfaceConverter()->LoadFromFileInMemory(garbage, sizeof garbage, exact, nullptr));
    // Twenty bytes hold the 8-byte signature, the header chunk's length and type, and its width,
    // but not its height.
    EXPECT_FALSE(GetSurfaceConverter()->LoadFromFileInMemory(png.data(), 20, exact, nullptr));  // cut short
}

TEST_F(SurfaceConverterFileTest, DdsFilesAreReadByTheStandIn) {
    // 2 x 1 R5G6B5: pure red and pure blue.
    std::vector<uint8_t> dds(128 + 4, 0);
    std::memcpy(dds.data(), "DDS ", 4);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&dds[at], &v, 4); };
    put(4, 124), put(12, 1), put(16, 2), put(76, 32), put(80, 0x40), put(88, 16), put(92, 0xF800), put(96, 0x7E0),
        put(100, 0x1F);
    // Texels are little-endian: 0xF800 is stored as 00 F8 and 0x001F as 1F 00.
    dds[128] = 0x00, dds[129] = 0xF8, dds[130] = 0x1F, dds[131] = 0x00;
    auto surface = Offscreen(2, 1, kOffscreenSystemMemory);
    ASSERT_TRUE(GetSurfaceConverter()->LoadFromFileInMemory(dds.data(), uint32_t(dds.size()), surface, nullptr));
    EXPECT_EQ(PixelAt(surface, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(surface, 1, 0), 0xFF0000FFu);
    // Leaves 131 of the 132 bytes, so the last texel is half there and the load must fail.
    dds.pop_back();
    EXPECT_FALSE(GetSurfaceConverter()->LoadFromFileInMemory(dds.data(), uint32_t(dds.size()), surface, nullptr));
}

// The UTF-8 name is kept, the file is written whole before it replaces the target, and
// only the three file kinds are written.
TEST_F(SurfaceConverterFileTest, SavingWritesTheNamedFileWholeAndOnlyForKnownKinds) {
    TempFolder dir;
    const std::vector<uint8_t> png = SmallPng();
    auto surface = Offscreen(3, 2, kOffscreenSystemMemory);
    ASSERT_TRUE(GetSurfaceConverter()->LoadFromFileInMemory(png.data(), uint32_t(png.size()), surface, nullptr));
    const std::string name = "Bild \xC3\xA4\xE2\x82\xAC.png";  // "Bild ä€.png"
    WriteHostFile(dir.HostPath(name), {'o', 'l', 'd'});
    ASSERT_TRUE(GetSurfaceConverter()->SaveToFile(dir.Program(name).c_str(), surface, kImageFilePNG));
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> texels = DecodeWithLibpng(ReadHostFile(dir.HostPath(name)), &width, &height);
    // Both stay 0 when decoding fails, so these checks stop the test before the loop indexes an
    // empty vector.
    ASSERT_EQ(width, 3u);
    ASSERT_EQ(height, 2u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(texels[i], kSmallPngTexels[i]) << i;
    // Right and bottom are exclusive: {1, 1, 3, 2} is two texels of the second row, indices 1 * 3
    // + 1 = 4 and 5.
    ASSERT_TRUE(GetSurfaceConverter()->SaveToFileRect(dir.Program("part.png").c_str(), surface, {1, 1, 3, 2},
                                                      kImageFilePNG));
    EXPECT_EQ(DecodeWithLibpng(ReadHostFile(dir.HostPath("part.png")), &width, &height),
              (std::vector<uint32_t>{kSmallPngTexels[4], kSmallPngTexels[5]}));
    EXPECT_TRUE(GetSurfaceConverter()->SaveToFile(dir.Program("a.bmp").c_str(), surface, kImageFileBMP));
    EXPECT_TRUE(GetSurfaceConverter()->SaveToFile(dir.Program("a.jpg").c_str(), surface, kImageFileJPEG));
    EXPECT_FALSE(GetSurfaceConverter()->SaveToFile(dir.Program("a.tga").c_str(), surface, 3));
    EXPECT_FALSE(GetSurfaceConverter()->SaveToFile(dir.Program("a.dds").c_str(), surface, 4));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Host())) names.push_back(entry.path().filename());
    // Directory order is unspecified; sorted by bytes, the capital B comes before the lower-case
    // names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{name, "a.bmp", "a.jpg", "part.png"}));  // no temporary left
}

// The image-file decoder sizes its texels only for a picture the file's bytes can yield:
// for the others it fails with the texels never allocated.
TEST_F(SurfaceConverterFileTest, ImageFilesSizeNoTexelsForPicturesTheirBytesCannotHold) {
    for (const hostile::Case& c : hostile::Cases()) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that no capacity carries over from an earlier case.
        std::vector<uint32_t> texels;
        uint32_t width = 0, height = 0;
        D3DXIMAGE_FILEFORMAT kind{};
        std::string error;
        EXPECT_EQ(ImageFileCodec()->decode(c.bytes.data(), c.bytes.size(), &texels, &width, &height, &kind, &error),
                  c.holdsItsPicture)
            << error;
        if (!c.holdsItsPicture) {
            // Capacity, not size: a vector that was sized and then cleared would still show its
            // allocation here.
            EXPECT_EQ(texels.capacity(), 0u);
        }
    }
}

}  // namespace
}  // namespace nKRGraphic4::testing
