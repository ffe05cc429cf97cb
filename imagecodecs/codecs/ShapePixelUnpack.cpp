/*
 * Expands stored rows into caller rows, either one index a byte or four bytes in the order blue,
 * green, red, alpha. ShapeUnpackRows checks the picture and the data size once, and the loops
 * behind it run without further bounds tests. Index forms are copied or split into bytes, and
 * wider forms go through UnpackWide, which picks a per-pixel function. The little-endian 565 and
 * 1555 forms take vector loops instead, which must give the same pixels as the public one-pixel
 * functions that finish their rows.
 */
#include "imagecodecs/codecs/ShapePixelUnpack.h"

#include "imagecodecs/codecs/CodecSupport.h"
#include "imagecodecs/codecs/ShapeChannelWiden.h"
#include "platform/SystemInfo.h"

#include <cstring>
#include <type_traits>
#include <emmintrin.h>  // SSE2, the x86-64 baseline
#include <immintrin.h>  // AVX2, taken only where the processor has it
#include <vector>

namespace {

constexpr uint32_t kCallerPixelBytes = 4;
enum : uint32_t { kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3 };

// Multiply-and-shift forms of the 5- and 6-bit widenings; they vectorise where the
// division does not, and equal it for every value (checked below).
constexpr uint8_t Widen5(uint32_t v) { return uint8_t((v * 2106 + 130) >> 8); }
// Holds for 0 to 63: 63 gives 16350 >> 6 = 255, and 32 gives 8321 >> 6 = 130. Callers mask the
// field first, since a larger value would overflow the byte.
constexpr uint8_t Widen6(uint32_t v) { return uint8_t((v * 259 + 33) >> 6); }
// The 5-bit form is compared just up to 31, the largest value its field can hold. The 6-bit form
// is compared over its full range.
constexpr bool WideningsAgree() {
    for (uint32_t v = 0; v < 64; ++v) {
        if (v < 32 && Widen5(v) != ShapeWiden(v, 5)) return false;
        if (Widen6(v) != ShapeWiden(v, 6)) return false;
    }
    return true;
}
// A changed constant that breaks the match stops the build. The vector versions below repeat the
// same constants and are not covered by this test, so change them together.
static_assert(WideningsAgree());

// Reading byte by byte works at any address and on any host byte order. Each loader touches just
// the bytes of its own pixel, so the last pixel of a row does not read past the data.
uint32_t LoadLE16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t LoadBE16(const uint8_t* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
uint32_t LoadLE24(const uint8_t* p) { return LoadLE16(p) | uint32_t(p[2]) << 16; }
uint32_t LoadLE32(const uint8_t* p) { return LoadLE24(p) | uint32_t(p[3]) << 24; }

// The arguments come as red, green, blue, alpha but are stored with blue first, so a form whose
// channels look swapped is corrected at the call and not here.
void Set(uint8_t out[4], uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    out[kBlue] = blue;
    out[kGreen] = green;
    out[kRed] = red;
    out[kAlpha] = alpha;
}

// Runs the pixel unpacker over every row: stored pixels of inBytes each, caller pixels of
// four bytes.
template <uint32_t inBytes, typename Unpack>
void EachPixel(const uint8_t* data, uint64_t rowBytes, int32_t width, int32_t height, uint8_t* destination,
               int32_t pitch, Unpack unpack) {
    // Stored rows are rowBytes apart and caller rows follow the pitch, so the two sides advance
    // independently. The unpacker gets one pixel's input and output and must stay within inBytes
    // and four bytes.
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = data + uint64_t(y) * rowBytes;
        uint8_t* out = CallerRow(destination, pitch, y);
        for (int32_t x = 0; x < width; ++x) unpack(in + size_t(x) * inBytes, out + size_t(x) * kCallerPixelBytes);
    }
}

// Indices narrower than a byte: per row, pixel x sits in byte x / perByte at the bit
// position the order gives.
void UnpackSubByte(const uint8_t* data, uint64_t rowBytes, int32_t width, int32_t height, uint8_t* destination,
                   int32_t pitch, ShapePixelForm form) {
    for (int32_t y = 0; y < height; ++y) {
        // A row starts on a fresh byte, so the unused bits at the end of an odd-width row are
        // skipped and never become pixels.
        const uint8_t* in = data + uint64_t(y) * rowBytes;
        uint8_t* out = CallerRow(destination, pitch, y);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t byte = in[x / (form == ShapePixelForm::kIndex1 ? 8 : 2)];
            if (form == ShapePixelForm::kIndex1) {
                // Column 0 shifts by 7 and column 7 by 0. Column 10 is in byte 1 and shifts by 5.
                out[x] = (byte >> (7 - x % 8)) & 1;
            } else {
                // The low nibble is taken when the column is even and the form is kIndex4Low, or
                // when neither holds. Byte 0xA3 gives 3 then 10 under kIndex4Low, and 10 then 3
                // under kIndex4High.
                const bool low = (x % 2 == 0) == (form == ShapePixelForm::kIndex4Low);
                out[x] = low ? (byte & 0x0F) : (byte >> 4);
            }
        }
    }
}

// For forms already stored as the caller wants them. Just count bytes of each row are written, so
// whatever the pitch leaves after the pixels keeps its content.
void CopyRows(const uint8_t* data, uint64_t rowBytes, int32_t height, uint8_t* destination, int32_t pitch,
              size_t count) {
    for (int32_t y = 0; y < height; ++y) std::memcpy(CallerRow(destination, pitch, y), data + uint64_t(y) * rowBytes, count);
}

// The little-endian 565 and 1555 codes are the writer's common 16-bit ones: eight stored
// pixels a step are widened in 16-bit lanes (the multiply-and-shift forms above fit them)
// and interleaved into blue, green, red, alpha; a row's last pixels go one by one.
__m128i Widen5Lanes(__m128i v) {
    // The product is kept to 16 bits. The largest field, 31, gives 65286 + 130 = 65416, which
    // still fits, but it is above 32767, so the shift has to be the logical one; an arithmetic
    // shift would bring in sign bits.
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(2106)), _mm_set1_epi16(130)), 8);
}
__m128i Widen6Lanes(__m128i v) {
    // The largest field, 63, gives 16317 + 33 = 16350, well inside a 16-bit lane.
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(259)), _mm_set1_epi16(33)), 6);
}

// Eight stored values to eight caller pixels.
struct s565 {
    // Each lane ends up with blue in its low byte and green in its high byte. RedAlpha does the
    // same for red and alpha, so interleaving the two results lane by lane gives the four caller
    // bytes in order.
    static __m128i BlueGreen(__m128i v) {
        const __m128i blue = Widen5Lanes(_mm_and_si128(v, _mm_set1_epi16(31)));
        const __m128i green = Widen6Lanes(_mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(63)));
        return _mm_or_si128(blue, _mm_slli_epi16(green, 8));
    }
    static __m128i RedAlpha(__m128i v) {
        // Red is the top field, so the shift alone isolates it and no mask is needed. 565 has no
        // alpha, and the constant sets each high byte to 255.
        return _mm_or_si128(Widen5Lanes(_mm_srli_epi16(v, 11)), _mm_set1_epi16(int16_t(0xFF00)));
    }
    // Finishes the pixels that do not fill a vector. It must agree with the lane versions, or the
    // right edge of a picture would differ from the rest.
    static void One(uint32_t v, uint8_t out[4]) { ShapeUnpack565(v, out); }
};
struct s1555 {
    static __m128i BlueGreen(__m128i v) {
        const __m128i blue = Widen5Lanes(_mm_and_si128(v, _mm_set1_epi16(31)));
        const __m128i green = Widen5Lanes(_mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(31)));
        return _mm_or_si128(blue, _mm_slli_epi16(green, 8));
    }
    static __m128i RedAlpha(__m128i v) {
        // Unlike 565, the bit above red belongs to alpha, so red needs the mask after the shift.
        const __m128i red = Widen5Lanes(_mm_and_si128(_mm_srli_epi16(v, 10), _mm_set1_epi16(31)));
        // The top bit spread over the lane: all ones (alpha 255) or none.
        const __m128i alpha = _mm_and_si128(_mm_srai_epi16(v, 15), _mm_set1_epi16(int16_t(0xFF00)));
        return _mm_or_si128(red, alpha);
    }
    static void One(uint32_t v, uint8_t out[4]) { ShapeUnpack1555(v, out); }
};

constexpr int32_t kLanes = 8;
constexpr int32_t kWideLanes = 16;

// Sixteen pixels a step where the processor has AVX2: the same lane arithmetic on 256 bits.
// Answers the pixels done (a multiple of sixteen).
__attribute__((target("avx2"))) __m256i Widen5Wide(__m256i v) {
    // The target attribute lets this function use AVX2 while the rest of the file stays at the
    // baseline. It may run just where the processor has AVX2, which Unpack16Rows asks before
    // taking this path.
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(2106)), _mm256_set1_epi16(130)), 8);
}
__attribute__((target("avx2"))) __m256i Widen6Wide(__m256i v) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(259)), _mm256_set1_epi16(33)), 6);
}

// One body serves both layouts: k565 true is 565, false is 1555. The choice is made at compile
// time, so the loop carries no branch for it.
template <bool k565>
__attribute__((target("avx2"))) int32_t Unpack16Wide(const uint8_t* in, uint8_t* out, int32_t width) {
    const __m256i five = _mm256_set1_epi16(31), six = _mm256_set1_epi16(63), high = _mm256_set1_epi16(int16_t(0xFF00));
    int32_t x = 0;
    // The bound keeps each 32-byte load and the 64 bytes stored inside the row. A width below
    // sixteen does nothing and returns 0.
    for (; x + kWideLanes <= width; x += kWideLanes) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + size_t(x) * 2));
        const __m256i blue = Widen5Wide(_mm256_and_si256(v, five));
        __m256i green, redAlpha;
        if constexpr (k565) {
            green = Widen6Wide(_mm256_and_si256(_mm256_srli_epi16(v, 5), six));
            redAlpha = _mm256_or_si256(Widen5Wide(_mm256_srli_epi16(v, 11)), high);
        } else {
            green = Widen5Wide(_mm256_and_si256(_mm256_srli_epi16(v, 5), five));
            const __m256i red = Widen5Wide(_mm256_and_si256(_mm256_srli_epi16(v, 10), five));
            redAlpha = _mm256_or_si256(red, _mm256_and_si256(_mm256_srai_epi16(v, 15), high));
        }
        const __m256i blueGreen = _mm256_or_si256(blue, _mm256_slli_epi16(green, 8));
        // The unpacks work within 128-bit halves: pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i low = _mm256_unpacklo_epi16(blueGreen, redAlpha), upper = _mm256_unpackhi_epi16(blueGreen, redAlpha);
        uint8_t* to = out + size_t(x) * kCallerPixelBytes;
        // 0x20 joins the two lower halves into pixels 0 to 7, and 0x31 joins the two upper halves
        // into pixels 8 to 15. Without this step, pixels 4 to 7 and 8 to 11 would be swapped.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_permute2x128_si256(low, upper, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), _mm256_permute2x128_si256(low, upper, 0x31));
    }
    return x;
}

template <class tLayout>
void Unpack16Rows(const uint8_t* data, uint64_t rowBytes, int32_t width, int32_t height, uint8_t* destination,
                  int32_t pitch) {
    // Asked once for the whole picture, since the answer is the same for each row.
    const bool wide = platform::ProcessorHasWideVectors();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = data + uint64_t(y) * rowBytes;
        uint8_t* out = CallerRow(destination, pitch, y);
        // The three loops share x, each taking over where the last one stopped. A width of 29 is
        // 16 pixels in the wide loop, 8 in the next and 5 one by one.
        int32_t x = wide ? Unpack16Wide<std::is_same_v<tLayout, s565>>(in, out, width) : 0;
        for (; x + kLanes <= width; x += kLanes) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(x) * 2));
            const __m128i blueGreen = tLayout::BlueGreen(v), redAlpha = tLayout::RedAlpha(v);
            uint8_t* to = out + size_t(x) * kCallerPixelBytes;
            // The lower four lanes of each half give pixels 0 to 3 and the upper four give pixels
            // 4 to 7, 16 bytes each. The stores need no alignment, so any destination address and
            // pitch will do.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(blueGreen, redAlpha));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_unpackhi_epi16(blueGreen, redAlpha));
        }
        for (; x < width; ++x) tLayout::One(LoadLE16(in + size_t(x) * 2), out + size_t(x) * kCallerPixelBytes);
    }
}

// Returns false for a form it has no unpacker for, before touching the destination, and
// ShapeUnpackRows turns that into a logged refusal. A new form needs a case here, and its inBytes
// must match what ShapeRowBytes gives for a pixel.
bool UnpackWide(ShapePixelForm form, const uint8_t* data, uint64_t rowBytes, int32_t width, int32_t height,
                uint8_t* destination, int32_t pitch) {
    using F = ShapePixelForm;
    const auto run16 = [&](auto fn) {
        EachPixel<2>(data, rowBytes, width, height, destination, pitch, fn);
    };
    switch (form) {
        case F::kBgr1555LE: run16([](const uint8_t* p, uint8_t* o) { ShapeUnpackBgr1555(LoadLE16(p), o); }); return true;
        case F::kIa88BE: run16([](const uint8_t* p, uint8_t* o) { ShapeUnpackIa88(LoadBE16(p), o); }); return true;
        case F::k565BE: run16([](const uint8_t* p, uint8_t* o) { ShapeUnpack565(LoadBE16(p), o); }); return true;
        case F::kRgb5A3BE: run16([](const uint8_t* p, uint8_t* o) { ShapeUnpackRgb5A3(LoadBE16(p), o); }); return true;
        case F::kStp555LE: run16([](const uint8_t* p, uint8_t* o) { ShapeUnpackStp555(LoadLE16(p), o); }); return true;
        case F::k1555BE: run16([](const uint8_t* p, uint8_t* o) { ShapeUnpack1555(LoadBE16(p), o); }); return true;
        case F::k4444BE: run16([](const uint8_t* p, uint8_t* o) { ShapeUnpack4444(LoadBE16(p), o); }); return true;
        case F::k655LE: run16([](const uint8_t* p, uint8_t* o) { ShapeUnpack655(LoadLE16(p), o); }); return true;
        case F::k4444LE: run16([](const uint8_t* p, uint8_t* o) { ShapeUnpack4444(LoadLE16(p), o); }); return true;
        case F::k565LE: Unpack16Rows<s565>(data, rowBytes, width, height, destination, pitch); return true;
        case F::k1555LE: Unpack16Rows<s1555>(data, rowBytes, width, height, destination, pitch); return true;
        case F::kGreyAlpha:
            // Grey is copied to all three colours and the second byte becomes alpha. The bytes are
            // read directly, so no byte order is involved.
            run16([](const uint8_t* p, uint8_t* o) { Set(o, p[0], p[0], p[0], p[1]); });
            return true;
        case F::kRgb24:
            EachPixel<3>(data, rowBytes, width, height, destination, pitch,
                         [](const uint8_t* p, uint8_t* o) { Set(o, p[0], p[1], p[2], 255); });
            return true;
        case F::kBgr24:
            EachPixel<3>(data, rowBytes, width, height, destination, pitch,
                         [](const uint8_t* p, uint8_t* o) { Set(o, p[2], p[1], p[0], 255); });
            return true;
        case F::k6666LE:
            EachPixel<3>(data, rowBytes, width, height, destination, pitch, [](const uint8_t* p, uint8_t* o) {
                const uint32_t v = LoadLE24(p);
                // The colour fields are masked before widening. Alpha needs no mask, because a
                // 24-bit load leaves just six bits above bit 18.
                Set(o, Widen6((v >> 12) & 63), Widen6((v >> 6) & 63), Widen6(v & 63), Widen6(v >> 18));
            });
            return true;
        case F::kRgba32:
            EachPixel<4>(data, rowBytes, width, height, destination, pitch,
                         [](const uint8_t* p, uint8_t* o) { Set(o, p[0], p[1], p[2], p[3]); });
            return true;
        case F::kArgb32:
            EachPixel<4>(data, rowBytes, width, height, destination, pitch,
                         [](const uint8_t* p, uint8_t* o) { Set(o, p[1], p[2], p[3], p[0]); });
            return true;
        case F::k2101010LE:
            EachPixel<4>(data, rowBytes, width, height, destination, pitch, [](const uint8_t* p, uint8_t* o) {
                const uint32_t v = LoadLE32(p);
                // The fields go in with higher bits still attached, so ShapeWiden has to use just
                // the number of bits it is told.
                Set(o, ShapeWiden(v >> 20, 10), ShapeWiden(v >> 10, 10), ShapeWiden(v, 10), ShapeWiden(v >> 30, 2));
            });
            return true;
        // These bytes are already in caller order, so alpha is kept exactly as stored.
        case F::kBgra32: CopyRows(data, rowBytes, height, destination, pitch, size_t(width) * 4); return true;
        default: return false;
    }
}

}  // namespace

// Red is in the low five bits here and blue below the top bit: 0x801F is opaque red, while
// ShapeUnpack1555 reads the same value as opaque blue.
void ShapeUnpackBgr1555(uint32_t v, uint8_t out[4]) {
    Set(out, Widen5(v & 31), Widen5((v >> 5) & 31), Widen5((v >> 10) & 31), (v & 0x8000) ? 255 : 0);
}
void ShapeUnpack1555(uint32_t v, uint8_t out[4]) {
    Set(out, Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31), (v & 0x8000) ? 255 : 0);
}
// 0xFC01 gives fields 31, 32 and 1, which widen to red 255, green 130 and blue 8. Alpha is 255
// because no bit is left for it.
void ShapeUnpack565(uint32_t v, uint8_t out[4]) {
    Set(out, Widen5((v >> 11) & 31), Widen6((v >> 5) & 63), Widen5(v & 31), 255);
}
// The sixth bit goes to red here, so red uses the 6-bit widening and green the 5-bit one, the
// reverse of how 565 treats them.
void ShapeUnpack655(uint32_t v, uint8_t out[4]) {
    Set(out, Widen6((v >> 10) & 63), Widen5((v >> 5) & 31), Widen5(v & 31), 255);
}
void ShapeUnpack4444(uint32_t v, uint8_t out[4]) {
    // Multiplying by 17 repeats the four bits in both halves of the byte, so 0 stays 0, 8 becomes
    // 136 and 15 becomes 255.
    Set(out, uint8_t(((v >> 8) & 15) * 17), uint8_t(((v >> 4) & 15) * 17), uint8_t((v & 15) * 17),
        uint8_t(((v >> 12) & 15) * 17));
}
void ShapeUnpackIa88(uint32_t v, uint8_t out[4]) {
    const uint8_t grey = uint8_t(v);
    Set(out, grey, grey, grey, uint8_t(v >> 8));
}
void ShapeUnpackStp555(uint32_t v, uint8_t out[4]) {
    // A pixel of all zero bits is fully transparent and has to be caught first, since the general
    // rule below would make it opaque black. Black with the top bit set, 0x8000, is not caught and
    // gets alpha 128.
    if ((v & 0xFFFF) == 0) {
        Set(out, 0, 0, 0, 0);
        return;
    }
    Set(out, Widen5(v & 31), Widen5((v >> 5) & 31), Widen5((v >> 10) & 31), (v & 0x8000) ? 128 : 255);
}
void ShapeUnpackRgb5A3(uint32_t v, uint8_t out[4]) {
    // The top bit chooses between two layouts of the other 15 bits. Set, they are three 5-bit
    // colours and the pixel is opaque; clear, they are a 3-bit alpha and three 4-bit colours.
    // 0xFC00 is opaque red, and 0x0F00 is the same red with alpha 0.
    if (v & 0x8000) {
        Set(out, Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31), 255);
        return;
    }
    Set(out, uint8_t(((v >> 8) & 15) * 17), uint8_t(((v >> 4) & 15) * 17), uint8_t((v & 15) * 17),
        ShapeWiden((v >> 12) & 7, 3));
}

bool ShapeUnpackRows(const ShapePixelCode& code, const uint8_t* data, size_t size, int32_t width, int32_t height,
                     uint8_t* destination, int32_t pitch) {
    if (width < 1 || height < 1) return CodecRefuse("shape pixels: picture %d x %d is empty", width, height);
    // Comes before the size check, so this form succeeds with any amount of data, even none.
    if (code.form == ShapePixelForm::kNothing) return true;
    const uint64_t rowBytes = ShapeRowBytes(code, width);
    // Two positive 32-bit sides at no more than four bytes a pixel stay below 2^64, so the product
    // cannot wrap and slip past the size check.
    const uint64_t needed = rowBytes * uint64_t(height);
    // The one test that protects the loops below, which receive no size. Data longer than needed
    // is accepted and the rest is ignored.
    if (needed > size)
        return CodecRefuse("shape pixels: code %u, %d x %d needs %llu bytes, the data holds %zu", code.code, width,
                           height, static_cast<unsigned long long>(needed), size);
    switch (code.form) {
        case ShapePixelForm::kIndex8: CopyRows(data, rowBytes, height, destination, pitch, size_t(width)); return true;
        case ShapePixelForm::kIndex1:
        case ShapePixelForm::kIndex4Low:
        case ShapePixelForm::kIndex4High:
            UnpackSubByte(data, rowBytes, width, height, destination, pitch, code.form);
            return true;
        default: break;
    }
    if (UnpackWide(code.form, data, rowBytes, width, height, destination, pitch)) return true;
    // Reached by the YUV and S3TC forms, whose pixels cannot be unpacked one at a time from a row.
    return CodecRefuse("shape pixels: code %u has no per-pixel unpacking", code.code);
}
