/*
 * Tests the PNG codec by passing whole files through the codec table. DecodePng and EncodePng
 * write or read a file in a temporary folder and, under the table lock, select the PNG row and run
 * the open, info, read or write, and close calls in order. Reading is checked on files built by
 * MakePng, some then damaged by patching bytes. Writing is checked by a separate Python decoder,
 * so a mistake shared by the codec's reader and writer cannot hide itself.
 */
#include "framework/threads/KRAutoLock.h"
#include "imagecodecs/ImageCodec.h"
#include "imagecodecs/tests/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <cmath>
#include <cstring>

namespace {

// One decoding run through the PNG row: info and rows, or nothing.
struct Decoded {
    // The three flags are reached in order: once a step fails, it and the later ones stay false,
    // so a test can tell how far a damaged file got.
    bool opened = false;
    bool haveInfo = false;
    bool read = false;
    ImageInfo info{};
    std::vector<uint8_t> pixels;
};

// The folder is declared first and so destroyed last, after the file in it has been released. The
// lock is taken before SelectCodec and held past CodecClose, because the selection is made without
// a handle and the later calls depend on it.
Decoded DecodePng(const std::vector<uint8_t>& bytes) {
    TempFolder dir;
    Decoded out;
    cKRFile* file = OpenBytes(dir, "p.png", bytes);
    cKRAutoLock lock(CodecTableLock());
    SelectCodec(kCodecRowPNG);
    CodecHandle* handle = nullptr;
    out.opened = CodecOpen(&handle, file, 0, 1) == 1;
    if (out.opened) {
        if (ImageInfo* info = CodecGetInfo(handle, 0)) {
            out.haveInfo = true;
            out.info = *info;
            // Rows are packed without padding: 9 pixels at 32 bits give 36 bytes, which the
            // interlace test relies on when it indexes the pixels.
            const size_t pitch = size_t(info->width) * info->rowDepth / 8;
            // A filler other than 0 keeps bytes the decoder never wrote from passing as black or
            // transparent.
            out.pixels.assign(pitch * size_t(info->height), 0xCD);
            out.read = CodecRead(handle, info, out.pixels.data(), int32_t(pitch)) == 1;
            // The info record was copied into the result above, so it can be freed here, before
            // the handle is closed.
            CodecFree(info);
        }
        // Only an opened handle is closed; after a failed open there is just the file to release.
        EXPECT_EQ(CodecClose(handle), 1);
    }
    file->Release();
    return out;
}

// A second write on the same handle happens only if writes is above 1 and secondResult is given;
// its result is handed back, not checked here.
std::vector<uint8_t> EncodePng(ImageInfo& info, const std::vector<uint8_t>& pixels, int32_t pitch, int writes = 1,
                               int* secondResult = nullptr) {
    TempFolder dir;
    cKRFile* file = CreateFileFor(dir, "o.png");
    {
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(kCodecRowPNG);
        CodecHandle* handle = nullptr;
        EXPECT_EQ(CodecOpenWrite(&handle, file, 0, 1), 1);
        EXPECT_EQ(CodecWrite(handle, &info, pixels.data(), pitch), 1);
        if (writes > 1 && secondResult) *secondResult = CodecWrite(handle, &info, pixels.data(), pitch);
        EXPECT_EQ(CodecCloseWrite(handle), 1);
    }
    // The file must be closed before ReadHostFile opens it by its host path, so that everything
    // written is there to read.
    file->Close();
    file->Release();
    return ReadHostFile(dir.HostPath("o.png"));
}

// Alpha bits, palette count and resolution stay 0. The file depth follows the row depth, so a test
// that wants 4-bit samples from 8-bit rows must change it afterwards.
ImageInfo BlankInfo(int32_t width, int32_t height, uint32_t rowDepth) {
    ImageInfo info{};
    info.recordSize = kImageInfoSize;
    info.width = width;
    info.height = height;
    info.rowDepth = rowDepth;
    info.fileDepth = rowDepth;
    return info;
}

// An independent decoder: Python's zlib and struct read the chunks (checking every CRC),
// undo the row filters and print the header and the raw sample bytes in hex.
constexpr const char* kPythonDecoder = R"(
import sys, struct, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, chunks = 8, b'', {}
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    assert zlib.crc32(kind + body) == struct.unpack('>I', data[pos + 8 + n:pos + 12 + n])[0]
    chunks.setdefault(kind, body)
    if kind == b'IDAT': idat += body
    pos += 12 + n
w, h, depth, ctype = struct.unpack('>IIBB', chunks[b'IHDR'][:10])
channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
bpp = max(1, channels * depth // 8)
stride = (w * channels * depth + 7) // 8
raw, prev, out = zlib.decompress(idat), bytearray(stride), bytearray()
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    out += line; prev = line
print(w, h, depth, ctype, b'tRNS' in chunks, chunks.get(b'pHYs', b'').hex(), out.hex())
)";

// Returns what the script printed, whatever its exit status. A failed assert in the script prints
// nothing to standard output, so the caller's comparison with the expected text fails.
std::string RunPython(const std::string& script, const std::string& file) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        const char* args[] = {"/usr/bin/python3", "-c", script.c_str(), file.c_str(), nullptr};
        execv(args[0], const_cast<char* const*>(args));
        // Reached only if execv fails. _exit ends the child without running the exit handlers or
        // flushing the stdio buffers it copied from the test process.
        _exit(127);
    }
    // The parent must drop its own write end, or the read loop below would never see the end of
    // the data.
    close(fds[1]);
    std::string out;
    char chunk[4096];
    // Reads to the end before waiting: a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return out;
}

// The text holds width, height, bit depth, colour type, whether tRNS exists, the pHYs bytes and
// the samples, the last two in hex. Without a pHYs chunk its field is empty, which leaves two
// spaces in a row.
std::string DecodeIndependently(const std::vector<uint8_t>& png) {
    TempFolder dir;
    WriteHostFile(dir.HostPath("x.png"), png);
    return RunPython(kPythonDecoder, dir.HostPath("x.png"));
}

}  // namespace

TEST(PngCodec, ReadsGrey4BitAsIndicesWithARamp) {
    PngFixture f;
    f.width = 4;
    f.height = 1;
    f.bitDepth = 4;
    f.colorType = PNG_COLOR_TYPE_GRAY;
    // Two samples per byte, high half first: 0x01 0xEF unpacks to 0, 1, 14, 15. The palette ramp
    // goes in steps of 17, so index 15 reaches 255.
    f.rows = {{0x01, 0xEF}};
    Decoded d = DecodePng(MakePng(f));
    ASSERT_TRUE(d.read);
    EXPECT_EQ(d.info.rowDepth, 8u);
    EXPECT_EQ(d.info.fileDepth, 4u);
    EXPECT_EQ(d.info.paletteCount, 16u);
    EXPECT_EQ(d.info.palette[1][0], 17);
    EXPECT_EQ(d.info.palette[15][2], 255);
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{0, 1, 14, 15}));
}

TEST(PngCodec, ReadsPaletteWithTransparency) {
    PngFixture f;
    f.width = 2;
    f.colorType = PNG_COLOR_TYPE_PALETTE;
    f.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
    // One entry fewer than the palette: colour 3 has no transparency value and must come back
    // opaque.
    f.trans = {0, 128, 255};
    f.rows = {{3, 1}};
    Decoded d = DecodePng(MakePng(f));
    ASSERT_TRUE(d.read);
    EXPECT_EQ(d.info.alphaBits, 8u);
    EXPECT_EQ(d.info.paletteCount, 4u);
    const uint8_t expected[4][4] = {{30, 20, 10, 0}, {60, 50, 40, 128}, {90, 80, 70, 255}, {120, 110, 100, 255}};
    EXPECT_EQ(std::memcmp(d.info.palette, expected, sizeof expected), 0);
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{3, 1}));
}

TEST(PngCodec, Reads16BitRgbaAndInterlacedRgbAs32BitRows) {
    PngFixture wide;
    wide.bitDepth = 16;
    // The high byte of each sample is kept and the order turned to blue, green, red, alpha: 0x1234
    // red becomes 0x12 in the third byte. The info still reports the file's 16 alpha bits.
    wide.rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}};
    Decoded d = DecodePng(MakePng(wide));
    ASSERT_TRUE(d.read);
    EXPECT_EQ(d.info.rowDepth, 32u);
    EXPECT_EQ(d.info.alphaBits, 16u);
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{0x9A, 0x56, 0x12, 0xDE}));

    PngFixture laced;
    laced.width = 9;
    laced.height = 9;
    laced.colorType = PNG_COLOR_TYPE_RGB;
    laced.interlace = PNG_INTERLACE_ADAM7;
    for (uint32_t y = 0; y < 9; ++y) {
        std::vector<uint8_t> row;
        // Each colour follows from its position, so a pixel that de-interlacing puts in the wrong
        // place is noticed. The size 9 goes one past Adam7's 8 x 8 pattern.
        for (uint32_t x = 0; x < 9; ++x) row.insert(row.end(), {uint8_t(x), uint8_t(y), uint8_t(x * y)});
        laced.rows.push_back(row);
    }
    Decoded i = DecodePng(MakePng(laced));
    ASSERT_TRUE(i.read);
    for (uint32_t y = 0; y < 9; ++y)
        for (uint32_t x = 0; x < 9; ++x) {
            const uint8_t* p = &i.pixels[(y * 9 + x) * 4];
            ASSERT_EQ(p[0], x * y);
            ASSERT_EQ(p[1], y);
            ASSERT_EQ(p[2], x);
            ASSERT_EQ(p[3], 255);
        }
}

TEST(PngCodec, ResolutionChunkGivesDotsPerInch) {
    PngFixture f;
    // 2835 pixels per metre times 0.0254 metres per inch is 72.009.
    f.pixelsPerMetre = 2835;
    f.rows = {{1, 2, 3, 4}};
    Decoded d = DecodePng(MakePng(f));
    ASSERT_TRUE(d.haveInfo);
    EXPECT_NEAR(d.info.resolution, 72.009, 0.001);
}

TEST(PngCodec, DamagedFilesFailCleanly) {
    PngFixture f;
    f.width = 16;
    f.height = 16;
    f.colorType = PNG_COLOR_TYPE_RGB;
    f.rows.assign(16, std::vector<uint8_t>(48, 7));
    const std::vector<uint8_t> good = MakePng(f);

    // The end chunk takes 12 bytes, so cutting 30 also removes data before it. Only the read has
    // to fail; the header is whole.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 30);
    Decoded t = DecodePng(truncated);
    EXPECT_FALSE(t.read);

    std::vector<uint8_t> badCrc = good;
    // 8 signature bytes, 4 of length, 4 of type and 13 of header data put the CRC at offset 29.
    badCrc[29] ^= 0xFF;  // the header chunk's CRC
    EXPECT_FALSE(DecodePng(badCrc).opened);

    // A header announcing 100000 x 100000 pixels fails before anything is allocated.
    std::vector<uint8_t> huge = good;
    // 100000 is 0x000186A0, stored big-endian, once for the width at offset 16 and once for the
    // height at 20.
    const uint8_t size[8] = {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0};
    std::memcpy(&huge[16], size, 8);
    // A chunk's CRC covers its type and data, here 4 + 13 = 17 bytes from offset 12. Without a
    // matching CRC the file would be refused for that, and the size would go untested.
    const uLong crc = crc32(crc32(0, nullptr, 0), &huge[12], 17);
    const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    std::memcpy(&huge[29], crcBytes, 4);
    EXPECT_FALSE(DecodePng(huge).opened);
}

TEST(PngCodec, PaletteWithoutEntriesGivesNoInfo) {
    // A palette image whose PLTE chunk was left out: libpng refuses it or it has no entries.
    PngFixture f;
    f.colorType = PNG_COLOR_TYPE_RGB;
    f.rows = {{1, 2, 3}};
    std::vector<uint8_t> bytes = MakePng(f);
    // The colour type follows the two 4-byte sizes and the bit depth: 16 + 8 + 1 = 25.
    bytes[25] = PNG_COLOR_TYPE_PALETTE;
    const uLong crc = crc32(crc32(0, nullptr, 0), &bytes[12], 17);
    const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    std::memcpy(&bytes[29], crcBytes, 4);
    Decoded d = DecodePng(bytes);
    // Whether the open or the info call refuses the file is left free; only the missing info is
    // required.
    EXPECT_FALSE(d.haveInfo);
}

TEST(PngCodec, WritesRgbaReadByAnIndependentDecoder) {
    ImageInfo info = BlankInfo(2, 2, 32);
    info.alphaBits = 8;
    info.resolution = 72.0f;
    // Blue, green, red, alpha in memory.
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    int second = -1;
    const std::vector<uint8_t> png = EncodePng(info, pixels, 8, 2, &second);
    // The second write is refused, and the file must still decode as the first write left it.
    EXPECT_EQ(second, 0);
    EXPECT_EQ(DecodeIndependently(png),
              "2 2 8 6 False 00000b1300000b1301 03020104070605080b0a090c0f0e0d10\n");

    // With no alpha bits the same 32-bit rows become colour type 2, and the fourth byte, 40, is
    // dropped. In the case above, 72 dots per inch is 2834.6 per metre, written as 2835, or 0xb13.
    ImageInfo rgb = BlankInfo(1, 1, 32);
    EXPECT_EQ(DecodeIndependently(EncodePng(rgb, {10, 20, 30, 40}, 4)), "1 1 8 2 False  1e140a\n");
}

TEST(PngCodec, WritesGreyPalettesAsGreyIndicesAndColourPalettesWithTransparency) {
    ImageInfo grey = BlankInfo(4, 1, 8);
    grey.fileDepth = 4;
    grey.paletteCount = 16;
    // Equal blue, green and red in steps of 17 match the 4-bit grey ramp, so the file gets colour
    // type 0 and no palette, with the indices packed as 01 ef.
    for (int i = 0; i < 16; ++i) std::memset(grey.palette[i], i * 17, 3);
    EXPECT_EQ(DecodeIndependently(EncodePng(grey, {0, 1, 14, 15}, 4)), "4 1 4 0 False  01ef\n");

    ImageInfo colour = BlankInfo(2, 1, 8);
    colour.fileDepth = 8;
    colour.paletteCount = 2;
    colour.alphaBits = 8;
    // Entry 0 is opaque red and entry 1 blue with alpha 7. Reading the file back shows that colour
    // order and alpha survive both directions.
    const uint8_t entries[2][4] = {{0, 0, 255, 255}, {255, 0, 0, 7}};
    std::memcpy(colour.palette, entries, sizeof entries);
    const std::vector<uint8_t> png = EncodePng(colour, {1, 0}, 2);
    EXPECT_EQ(DecodeIndependently(png), "2 1 8 3 True  0100\n");
    Decoded back = DecodePng(png);
    ASSERT_TRUE(back.read);
    EXPECT_EQ(back.info.palette[1][3], 7);
    EXPECT_EQ(back.info.palette[0][2], 255);
}
