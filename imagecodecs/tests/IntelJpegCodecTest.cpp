/*
 * Pins how the Intel JPEG row of the codec table behaves without its library: it still describes
 * itself and answers to its extension, identifies and opens nothing, and encodes to the same bytes
 * as the JPEG row. The reading test selects the row under the table lock, and the Codec calls
 * after that act on the selected row. The writing test leaves locking and selection to
 * EncodeWithRow.
 */
#include "imagecodecs/ImageCodec.h"
#include "imagecodecs/tests/ImageTestSupport.h"

#include <gtest/gtest.h>

// The Intel JPEG library is never present here: the row answers as a row without it.

namespace {

std::vector<uint8_t> CjpegFile() {
    TempFolder dir;
    const std::string path = dir.HostPath("c.jpg");
    EXPECT_EQ(RunFixtureScript({"make", "jpeg-cjpeg", path}).status, 0);
    return ReadHostFile(path);
}

ImageInfo RgbInfo(uint32_t rowDepth) {
    ImageInfo info{};
    info.recordSize = kImageInfoSize;
    info.width = 3;
    info.height = 2;
    info.rowDepth = rowDepth;
    info.fileDepth = rowDepth;
    info.quality = 74;
    info.packed = 1;
    info.paletteCount = rowDepth == 8 ? 2 : 0;
    return info;
}

}  // namespace

TEST(IntelJpegCodec, WithoutItsLibraryTheRowClearsItsCapabilitiesAndReadsNothing) {
    const std::vector<uint8_t> jpeg = CjpegFile();
    TempFolder dir;
    cKRFile* file = OpenBytes(dir, "c.jpg", jpeg);
    {
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(kCodecRowIntelJPEG);
        CodecDescriptor* d = CodecAbout();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->flags, 0xB000u);
        EXPECT_STREQ(d->longName, "Intel JPeg");
        CodecFree(d);
        EXPECT_EQ(CodecIdentify(file), 0);
        // Starts as a non-null value, so the null check below proves that the failing open cleared
        // it.
        CodecHandle* handle = reinterpret_cast<CodecHandle*>(0x1);
        EXPECT_EQ(CodecOpen(&handle, file, 0, 1), 0);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(CodecGetInfo(nullptr, 0), nullptr);
        EXPECT_EQ(CodecClose(nullptr), 0);
        int32_t entry = -1;
        EXPECT_EQ(FindCodecByExtension("ijl", &entry), kCodecRowIntelJPEG);
        EXPECT_EQ(entry, 2);
        EXPECT_EQ(FindCodecByExtension("jpg", &entry), kCodecRowJPEG);
    }
    // The JPEG row wins JPEG content with its 99.
    EXPECT_EQ(FindCodecByContent(file), kCodecRowJPEG);
    file->Release();
}

TEST(IntelJpegCodec, WritesThroughTheJpegRowAndRefusesPaletteRows) {
    const std::vector<uint8_t> pixels = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255,
                                         15, 25, 35, 255, 45, 55, 65, 255, 75, 85, 95, 255};
    ImageInfo info = RgbInfo(32);
    const std::vector<uint8_t> intel = EncodeWithRow(kCodecRowIntelJPEG, info, pixels.data(), 12);
    // A fresh info for the second run, because EncodeWithRow takes it by non-const reference and
    // the first run could have changed it.
    ImageInfo same = RgbInfo(32);
    const std::vector<uint8_t> jpeg = EncodeWithRow(kCodecRowJPEG, same, pixels.data(), 12);
    ASSERT_FALSE(intel.empty());
    EXPECT_EQ(intel, jpeg);

    ImageInfo palette = RgbInfo(8);
    // One byte per pixel, so the pitch is 3; both values stay below the paletteCount of 2.
    const std::vector<uint8_t> indices = {0, 1, 0, 1, 0, 1};
    EXPECT_TRUE(EncodeWithRow(kCodecRowIntelJPEG, palette, indices.data(), 3).empty());
}
