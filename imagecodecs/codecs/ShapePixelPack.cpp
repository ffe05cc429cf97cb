/*
 * Turns caller rows into the stored bytes of a code and, when asked, reorders them into swizzled
 * order. ShapePackRows checks the code, the capacity, the kind of rows, the palette and the sides
 * before it writes anything, and the helpers rely on those checks. The two YUV codes go to their
 * own encoders, and the rest are packed pixel by pixel in row order. Swizzling is a separate last
 * pass over the finished bytes.
 */
#include "imagecodecs/codecs/ShapePixelPack.h"

#include "imagecodecs/codecs/CodecSupport.h"
#include "imagecodecs/codecs/ShapeChannelWiden.h"
#include "imagecodecs/codecs/ShapeMorton.h"
#include "imagecodecs/codecs/ShapeYuv.h"

#include <cstring>
#include <vector>

namespace {

enum : uint32_t { kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3 };
constexpr uint32_t kPixelBytes = 4;

// Rounds a channel to n bits; a nonzero alpha never becomes 0 where asked.
uint32_t Narrow(uint32_t channel, uint32_t bits, bool keepNonzero) {
    const uint32_t v = ShapeNarrowRounded(channel, bits);
    // Alpha 3 is nearest to 0 in 4 bits, but is stored as 1 so that a faint pixel does not turn
    // fully transparent.
    return (keepNonzero && channel != 0 && v == 0) ? 1 : v;
}

void Store(uint8_t* out, uint32_t value, uint32_t bytes) {
    // The low byte goes first whatever the host's byte order: 0xFC01 in two bytes is stored as 01
    // FC.
    for (uint32_t i = 0; i < bytes; ++i) out[i] = uint8_t(value >> (8 * i));
}

// One 32-bit pixel of the wide codes as stored; bytes per pixel in storedBytes.
uint32_t PackPixel(uint32_t code, const uint8_t* p, uint32_t* storedBytes) {
    // The byte count is returned with the value because the caller needs it both to place the
    // pixel and to store it. 565, 1555 and 655 drop the low channel bits, while the codes that use
    // Narrow round.
    const uint32_t r = p[kRed], g = p[kGreen], b = p[kBlue], a = p[kAlpha];
    switch (code) {
        // Red 255, green 128, blue 8 become 31, 32 and 1, which pack to 0xF800 | 0x0400 | 0x0001 =
        // 0xFC01.
        case kShapeCode565: *storedBytes = 2; return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
        case kShapeCode1555: *storedBytes = 2; return (a >= 128 ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        case kShapeCode655: *storedBytes = 2; return (r >> 2) << 10 | (g >> 3) << 5 | (b >> 3);
        case kShapeCode4444:
            *storedBytes = 2;
            return Narrow(a, 4, true) << 12 | Narrow(r, 4, false) << 8 | Narrow(g, 4, false) << 4 | Narrow(b, 4, false);
        case kShapeCode6666:
            *storedBytes = 3;
            return Narrow(a, 6, true) << 18 | Narrow(r, 6, false) << 12 | Narrow(g, 6, false) << 6 | Narrow(b, 6, false);
        case kShapeCode2101010:
            *storedBytes = 4;
            return Narrow(a, 2, false) << 30 | Narrow(r, 10, false) << 20 | Narrow(g, 10, false) << 10 | Narrow(b, 10, false);
        case kShapeCode8888: *storedBytes = 4; return b | g << 8 | r << 16 | a << 24;
        default: *storedBytes = 3; return b | g << 8 | r << 16;  // 127
    }
}

// The 32-bit pixel or palette entry at (x, y).
const uint8_t* SourcePixel(const ShapePackSource& s, int32_t x, int32_t y) {
    const uint8_t* row = CallerRow(s.pixels, s.pitch, y);
    // Index rows need the palette here. ShapePackRows has checked it for 100 and 101, the codes
    // that can bring index rows to this function.
    return s.indexed ? s.palette[row[x]] : row + size_t(x) * kPixelBytes;
}

uint8_t GreyOf(const ShapePackSource& s, const uint8_t* p) {
    // Red is used if the description gives it at least two bits, else green on the same terms.
    // Blue is the fallback, and a default description with all zeros ends there.
    if (s.bits.red >= 2) return p[kRed];
    if (s.bits.green > 1) return p[kGreen];
    return p[kBlue];
}

void PackRowsInOrder(uint32_t code, const ShapePackSource& s, uint64_t rowBytes, uint8_t* output) {
    for (int32_t y = 0; y < s.height; ++y) {
        uint8_t* out = output + uint64_t(y) * rowBytes;
        const uint8_t* in = CallerRow(s.pixels, s.pitch, y);
        for (int32_t x = 0; x < s.width; ++x) {
            switch (code) {
                case kShapeCodeIndex4:
                    // An even column sets the whole byte and the odd one adds the high nibble, so
                    // columns must run left to right: indices 5 and 9 give 0x05, then 0x95. An
                    // index above 15 keeps its low four bits.
                    out[x / 2] = uint8_t(x % 2 ? (out[x / 2] | (in[x] & 15) << 4) : (in[x] & 15));
                    break;
                case kShapeCodeIndex8: out[x] = in[x]; break;
                case kShapeCodeAlpha8: out[x] = SourcePixel(s, x, y)[kAlpha]; break;
                case kShapeCodeGreyAlpha: {
                    const uint8_t* p = SourcePixel(s, x, y);
                    out[size_t(x) * 2] = GreyOf(s, p);
                    out[size_t(x) * 2 + 1] = p[kAlpha];
                    break;
                }
                default: {
                    uint32_t bytes = 0;
                    const uint32_t v = PackPixel(code, in + size_t(x) * kPixelBytes, &bytes);
                    Store(out + size_t(x) * bytes, v, bytes);
                    break;
                }
            }
        }
    }
}

bool NeedsIndexedRows(uint32_t code) { return code == kShapeCodeIndex4 || code == kShapeCodeIndex8; }
bool TakesEitherRows(uint32_t code) { return code == kShapeCodeAlpha8 || code == kShapeCodeGreyAlpha; }

void SwizzlePlane(const uint8_t* rows, uint8_t* stored, int32_t width, int32_t height, uint32_t bits, uint64_t rowBytes) {
    ShapeMortonLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitsPerPixel = bits;
    layout.rowBytes = rowBytes;
    ShapeSwizzle(layout, rows, stored);
}

// Swizzles packed data in place through a copy; 4:2:0 planes each on their own.
void SwizzlePacked(const ShapePixelCode& code, int32_t width, int32_t height, uint8_t* data) {
    const uint64_t bytes = ShapeLevelBytes(code, width, height);
    // Swizzling moves pixels to other places, so reading and writing the same buffer would
    // overwrite pixels not yet moved.
    std::vector<uint8_t> rows(data, data + bytes);
    if (code.form != ShapePixelForm::kYuv420) {
        SwizzlePlane(rows.data(), data, width, height, ShapeStoredBits(code), ShapeRowBytes(code, width));
        return;
    }
    const uint64_t luma = uint64_t(width) * uint64_t(height);
    // An 8 x 8 picture has 64 luma bytes and two chroma planes of 16, at offsets 64 and 80.
    // Halving a power of two gives another one, or 0 for a side of 1, which leaves no chroma to
    // swizzle.
    const int32_t cw = width / 2, ch = height / 2;
    const uint64_t chroma = uint64_t(cw) * uint64_t(ch);
    SwizzlePlane(rows.data(), data, width, height, 8, uint64_t(width));
    if (chroma == 0) return;
    SwizzlePlane(rows.data() + luma, data + luma, cw, ch, 8, uint64_t(cw));
    SwizzlePlane(rows.data() + luma + chroma, data + luma + chroma, cw, ch, 8, uint64_t(cw));
}

}  // namespace

uint64_t ShapePackedBytes(uint32_t code, int32_t width, int32_t height) {
    const ShapePixelCode* row = ShapePixelCodeFind(code);
    // ShapePackRows reads 0 as a refusal, and an empty picture gives 0 as well.
    if (!row || !row->written || row->form == ShapePixelForm::kS3TC) return 0;
    return ShapeLevelBytes(*row, width, height);
}

bool ShapePackRows(uint32_t code, const ShapePackSource& s, bool swizzle, uint8_t* output, size_t capacity) {
    const uint64_t bytes = ShapePackedBytes(code, s.width, s.height);
    if (bytes == 0) return CodecRefuse("shape pack: code %u, %d x %d is not packed here", code, s.width, s.height);
    if (bytes > capacity)
        return CodecRefuse("shape pack: code %u needs %llu bytes, the output holds %zu", code,
                           static_cast<unsigned long long>(bytes), capacity);
    // Index codes read one byte a pixel and the wide codes four, so the wrong kind of rows would
    // be read at the wrong step. 100 and 101 accept both kinds through SourcePixel.
    if (NeedsIndexedRows(code) != s.indexed && !TakesEitherRows(code))
        return CodecRefuse("shape pack: code %u takes %s rows", code, s.indexed ? "32-bit" : "index");
    if (s.indexed && !s.palette && TakesEitherRows(code))
        return CodecRefuse("shape pack: code %u needs the palette of index rows", code);
    if (swizzle && !(ShapeIsPowerOfTwo(s.width) && ShapeIsPowerOfTwo(s.height)))
        return CodecRefuse("shape pack: %d x %d cannot be swizzled, its sides are not powers of two", s.width, s.height);
    const ShapePixelCode& row = *ShapePixelCodeFind(code);
    // Any byte the packing does not write is then 0 instead of leftover content. Output beyond the
    // needed bytes is not touched.
    std::memset(output, 0, size_t(bytes));
    if (code == kShapeCodeYuv422)
        ShapeYuv422Encode(s.pixels, s.pitch, s.width, s.height, output);
    else if (code == kShapeCodeYuv420)
        ShapeYuv420Encode(s.pixels, s.pitch, s.width, s.height, output);
    else
        PackRowsInOrder(code, s, ShapeRowBytes(row, s.width), output);
    if (swizzle) SwizzlePacked(row, s.width, s.height, output);
    return true;
}
