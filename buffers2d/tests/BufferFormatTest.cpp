/*
 * Pins the table of format codes: depth, bytes per pixel, index and colour mask. Only codes 4 to 9
 * have a pixel layout.
 */
#include "buffers2d/TovBufferFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(BufferFormat, MapsCodesToDepthsIndexesAndColourMasks) {
    struct Row {
        uint32_t code, bits, bytes, index, mask;
    };
    // Codes 2 and 3 have a depth but 0 bytes. Codes without a layout share index 0 with code 4, so
    // the index alone cannot tell whether a format can be copied; the byte count can.
    const Row rows[] = {
        {1, 0, 0, 0, 0xffffffff},  {2, 8, 0, 0, 0xffffffff},  {3, 16, 0, 0, 0xffffffff}, {4, 16, 2, 0, 0x7fff},
        {5, 16, 2, 1, 0xffff},     {6, 16, 2, 2, 0x7fff},     {7, 16, 2, 3, 0x0fff},      {8, 32, 4, 4, 0xffffff},
        {9, 32, 4, 5, 0xffffff},   {0, 0, 0, 0, 0xffffffff},  {10, 0, 0, 0, 0xffffffff},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "code " << row.code);
        EXPECT_EQ(cTovBufferFormat::GetBitsPerPixel(row.code), row.bits);
        EXPECT_EQ(cTovBufferFormat(row.code).bitsPerPixel, row.bits);
        EXPECT_EQ(cTovBufferBytesPerPixel(row.code), row.bytes);
        EXPECT_EQ(cTovBufferFormatIndex(row.code), row.index);
        EXPECT_EQ(cTovBufferColorMask(row.code), row.mask);
    }
}

}  // namespace
