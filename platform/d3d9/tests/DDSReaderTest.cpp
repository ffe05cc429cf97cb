/*
 * Builds small DDS files in memory and checks where KRD3DXReadDDS and KRD3DXReadDDSLevel find a
 * level and which files they refuse. MakeDDS gives a sound file of one level, and the tests use it
 * as it is or spoil single fields with Put32. The image returned points into the file's own bytes,
 * so the vector must outlive it and not be resized while it is used.
 */
#include "platform/d3d9/DDSReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Stores the value lowest byte first; the vector must already reach offset + 4.
void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(v >> (8 * i));
}

// A DDS file of one level: DXT1 (fourCC) or 32-bit A8R8G8B8 masks, with its pixel bytes.
std::vector<uint8_t> MakeDDS(uint32_t width, uint32_t height, bool dxt1) {
    // Partial blocks count as whole ones: 6 x 5 in DXT1 takes 2 x 2 blocks of 8 bytes, 32 in all.
    const uint64_t levelBytes = dxt1 ? uint64_t((width + 3) / 4) * ((height + 3) / 4) * 8 : uint64_t(width) * height * 4;
    // The 128 bytes are the 4-byte magic and the 124-byte header, whose size is stored at offset
    // 4.
    std::vector<uint8_t> bytes(128 + levelBytes, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    Put32(bytes, 4, 124);
    Put32(bytes, 8, 0x1007);
    Put32(bytes, 12, height);
    Put32(bytes, 16, width);
    Put32(bytes, 76, 32);
    if (dxt1) {
        Put32(bytes, 80, 0x4);
        std::memcpy(&bytes[84], "DXT1", 4);
    } else {
        Put32(bytes, 80, 0x41);
        Put32(bytes, 88, 32);
        Put32(bytes, 92, 0xFF0000);
        Put32(bytes, 96, 0xFF00);
        Put32(bytes, 100, 0xFF);
        Put32(bytes, 104, 0xFF000000);
    }
    for (size_t i = 128; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
    return bytes;
}

TEST(DDSReaderTest, SoundFilesDescribeLevelZeroInPlace) {
    for (bool dxt1 : {true, false}) {
        const std::vector<uint8_t> file = MakeDDS(6, 5, dxt1);
        sKRD3DXImage image;
        std::string error;
        ASSERT_TRUE(KRD3DXReadDDS(file.data(), file.size(), &image, &error)) << error;
        EXPECT_EQ(image.format, dxt1 ? D3DFMT_DXT1 : D3DFMT_A8R8G8B8);
        EXPECT_EQ(image.width, 6u);
        EXPECT_EQ(image.height, 5u);
        // The DXT1 pitch is a row of blocks, 2 * 8 = 16, while the plain one is 6 * 4 = 24.
        EXPECT_EQ(image.pitch, dxt1 ? 16u : 24u);
        EXPECT_EQ(image.bits, file.data() + 128);
    }
}

TEST(DDSReaderTest, LevelsFollowEachOtherAndAreCounted) {
    std::vector<uint8_t> file = MakeDDS(8, 4, false);
    Put32(file, 28, 4);  // 8 x 4, 4 x 2, 2 x 1, 1 x 1
    // MakeDDS supplied the 32 texels of level 0; this adds the 8, 2 and 1 of the smaller levels.
    file.resize(file.size() + (8 + 2 + 1) * 4);
    sKRD3DXImage image;
    uint32_t count = 0;
    std::string error;
    ASSERT_TRUE(KRD3DXReadDDSLevel(file.data(), file.size(), 2, &image, &count, &error)) << error;
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.bits, file.data() + 128 + (32 + 8) * 4);
    // Four levels are numbered 0 to 3, so 4 is the first one refused.
    EXPECT_FALSE(KRD3DXReadDDSLevel(file.data(), file.size(), 4, &image, &count, &error));
    // One byte missing from the last level refuses even level 0, whose own bytes are complete.
    file.pop_back();
    EXPECT_FALSE(KRD3DXReadDDSLevel(file.data(), file.size(), 0, &image, &count, &error));
}

// Every field that sizes the read is checked against the bytes.
TEST(DDSReaderTest, UnsoundHeadersAreRefusedWithAReason) {
    // Each change is made to a sound 8 x 8 DXT1 file. Its sides allow four levels (8, 4, 2, 1), so
    // 5 is too many, and 2 is allowed by the sides but has no bytes behind it.
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"short header", [](std::vector<uint8_t>& b) { b.resize(100); }},
        {"header size", [](std::vector<uint8_t>& b) { Put32(b, 4, 128); }},
        {"pixel format size", [](std::vector<uint8_t>& b) { Put32(b, 76, 0); }},
        {"zero width", [](std::vector<uint8_t>& b) { Put32(b, 16, 0); }},
        {"huge height", [](std::vector<uint8_t>& b) { Put32(b, 12, 0x80000000u); }},
        {"level past the end", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"larger side than bytes", [](std::vector<uint8_t>& b) { Put32(b, 16, 16384); }},
        {"unknown fourCC", [](std::vector<uint8_t>& b) { std::memcpy(&b[84], "ATI2", 4); }},
        {"volume", [](std::vector<uint8_t>& b) { Put32(b, 112, 0x200000); }},
        {"more levels than the sides allow", [](std::vector<uint8_t>& b) { Put32(b, 28, 5); }},
        {"declared levels past the end", [](std::vector<uint8_t>& b) { Put32(b, 28, 2); }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = MakeDDS(8, 8, true);
        c.spoil(file);
        sKRD3DXImage image;
        // A fresh string for each case, so a reason left by an earlier one cannot pass.
        std::string error;
        EXPECT_FALSE(KRD3DXReadDDS(file.data(), file.size(), &image, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::vector<uint8_t> masks = MakeDDS(4, 4, false);
    Put32(masks, 92, 0xFF00);  // red mask of no known layout
    sKRD3DXImage image;
    // The error pointer may be null; the refusal is then told by the result alone.
    EXPECT_FALSE(KRD3DXReadDDS(masks.data(), masks.size(), &image, nullptr));
}

}  // namespace
