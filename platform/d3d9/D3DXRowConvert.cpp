#include "platform/d3d9/D3DXRowConvert.h"

#include "platform/SystemInfo.h"
#include "platform/d3d9/D3D9FormatInfo.h"
#include "platform/d3d9/DXTBlock.h"

#include <cstring>
#include <immintrin.h>
#include <vector>

namespace {

// x / 255 for 0 <= x < 65535, in 16-bit steps the compiler can run eight at a time.
inline uint16_t DivideBy255(uint16_t x) { return uint16_t((x + 1 + (x >> 8)) >> 8); }

// KRD3DPackColor's narrowing of an 8-bit channel, (v * max + 127) / 255.
template <uint32_t tBits>
inline uint16_t NarrowChannel(uint16_t v) {
    if constexpr (tBits == 0) {
        return 0;
    } else {
        constexpr uint16_t kMax = (1u << tBits) - 1;
        return DivideBy255(uint16_t(v * kMax + 127));
    }
}

// The same narrowing on 16-bit lanes whose widths alternate (low, high) across each pair:
// (v * max + 127) / 255, the division as a high multiply by 0x8081 and a shift by 7
// (exact for every 16-bit dividend).
template <uint32_t tLowBits, uint32_t tHighBits>
inline __m128i NarrowLanePairs(__m128i v) {
    const __m128i max = _mm_set1_epi32(int32_t(((1u << tHighBits) - 1) << 16 | ((1u << tLowBits) - 1)));
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(v, max), _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(int16_t(0x8081))), 7);
}

// Four A8R8G8B8 pixels packed into the low 16 bits of their 32-bit lanes, the high bits
// copies of bit 15 so that a signed pack keeps them exactly.
template <uint32_t tAlpha, uint32_t tRed, uint32_t tGreen, uint32_t tBlue>
inline __m128i PackFour(__m128i pixels) {
    constexpr int kGreenShift = tBlue, kRedShift = tBlue + tGreen, kAlphaShift = tBlue + tGreen + tRed;
    const __m128i byteMask = _mm_set1_epi32(0x00FF00FF);
    const __m128i blueRed = NarrowLanePairs<tBlue, tRed>(_mm_and_si128(pixels, byteMask));
    const __m128i greenAlpha = NarrowLanePairs<tGreen, tAlpha>(_mm_and_si128(_mm_srli_epi32(pixels, 8), byteMask));
    // Low half: blue | green << G; high half: red | alpha << (A - R).
    const __m128i place = _mm_set1_epi32(int32_t(1u << (kAlphaShift - kRedShift) << 16 | 1u << kGreenShift));
    const __m128i halves = _mm_or_si128(blueRed, _mm_mullo_epi16(greenAlpha, place));
    const __m128i packed = _mm_or_si128(_mm_and_si128(halves, _mm_set1_epi32(0xFFFF)),
                                        _mm_slli_epi32(_mm_srli_epi32(halves, 16), kRedShift));
    return _mm_srai_epi32(_mm_slli_epi32(packed, 16), 16);
}

// The same two steps on sixteen lanes, for processors with AVX2 (chosen at run time).
template <uint32_t tLowBits, uint32_t tHighBits>
__attribute__((target("avx2"))) inline __m256i NarrowLanePairsWide(__m256i v) {
    const __m256i max = _mm256_set1_epi32(int32_t(((1u << tHighBits) - 1) << 16 | ((1u << tLowBits) - 1)));
    const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(v, max), _mm256_set1_epi16(127));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(int16_t(0x8081))), 7);
}

template <uint32_t tAlpha, uint32_t tRed, uint32_t tGreen, uint32_t tBlue>
__attribute__((target("avx2"))) inline __m256i PackEight(__m256i pixels) {
    constexpr int kGreenShift = tBlue, kRedShift = tBlue + tGreen, kAlphaShift = tBlue + tGreen + tRed;
    const __m256i byteMask = _mm256_set1_epi32(0x00FF00FF);
    const __m256i blueRed = NarrowLanePairsWide<tBlue, tRed>(_mm256_and_si256(pixels, byteMask));
    const __m256i greenAlpha =
        NarrowLanePairsWide<tGreen, tAlpha>(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), byteMask));
    const __m256i place = _mm256_set1_epi32(int32_t(1u << (kAlphaShift - kRedShift) << 16 | 1u << kGreenShift));
    const __m256i halves = _mm256_or_si256(blueRed, _mm256_mullo_epi16(greenAlpha, place));
    // low + high << R of each 32-bit lane; both halves are below 2^15, so the signed
    // multiply-add is exact.
    return _mm256_madd_epi16(halves, _mm256_set1_epi32(int32_t(1u << kRedShift << 16 | 1u)));
}

// Sixteen pixels at a time; answers how many it packed (a multiple of sixteen).
template <uint32_t tAlpha, uint32_t tRed, uint32_t tGreen, uint32_t tBlue>
__attribute__((target("avx2"))) uint32_t PackRowWide(const uint8_t* argb, uint8_t* out, uint32_t width) {
    constexpr uint32_t kLanes = 16;
    uint32_t x = 0;
    for (; x + kLanes <= width; x += kLanes) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(argb + 4 * uint64_t(x)));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(argb + 4 * uint64_t(x) + 32));
        // The unsigned pack works within each 128-bit half; the permute puts the four
        // quarters back in pixel order.
        const __m256i packed = _mm256_packus_epi32(PackEight<tAlpha, tRed, tGreen, tBlue>(low),
                                                   PackEight<tAlpha, tRed, tGreen, tBlue>(high));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * uint64_t(x)),
                            _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return x;
}

// Channels packed from blue upward, as KRD3DPackColor lays them out; sixteen or eight
// pixels at a time, the rest one by one.
template <uint32_t tAlpha, uint32_t tRed, uint32_t tGreen, uint32_t tBlue>
void PackRow(const uint8_t* argb, uint8_t* out, uint32_t width) {
    constexpr int kGreenShift = tBlue, kRedShift = tBlue + tGreen, kAlphaShift = tBlue + tGreen + tRed;
    constexpr uint32_t kLanes = 8;
    uint32_t x = platform::ProcessorHasWideVectors() ? PackRowWide<tAlpha, tRed, tGreen, tBlue>(argb, out, width) : 0;
    for (; x + kLanes <= width; x += kLanes) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(argb + 4 * uint64_t(x)));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(argb + 4 * uint64_t(x) + 16));
        const __m128i packed = _mm_packs_epi32(PackFour<tAlpha, tRed, tGreen, tBlue>(low),
                                               PackFour<tAlpha, tRed, tGreen, tBlue>(high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * uint64_t(x)), packed);
    }
    for (; x < width; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, argb + 4 * uint64_t(x), sizeof pixel);
        const uint16_t a = uint16_t(pixel >> 24), r = uint16_t(pixel >> 16 & 0xFF), g = uint16_t(pixel >> 8 & 0xFF),
                       b = uint16_t(pixel & 0xFF);
        const uint16_t packed = uint16_t(NarrowChannel<tBlue>(b) | NarrowChannel<tGreen>(g) << kGreenShift |
                                         NarrowChannel<tRed>(r) << kRedShift | NarrowChannel<tAlpha>(a) << kAlphaShift);
        std::memcpy(out + 2 * uint64_t(x), &packed, sizeof packed);
    }
}

uint32_t StoredPixelBytes(D3DFORMAT format) {
    sKRD3DFormatInfo info;
    return KRD3DGetFormatInfo(format, &info) ? info.bitsPerPixel / 8 : 0;
}

// The direct packer's case: plain A8R8G8B8 in, a 16-bit colour format out, no key; the
// caller checked both rectangles.
bool PackRowsDirectly(const sKRD3DXImage& destination, const sKRD3DXRect& to, const sKRD3DXImage& source,
                      const sKRD3DXRect& from) {
    if (source.format != D3DFMT_A8R8G8B8 || StoredPixelBytes(destination.format) != 2) return false;
    const uint32_t width = from.Width();
    for (uint32_t y = 0; y < from.Height(); ++y) {
        const uint8_t* in = source.bits + uint64_t(from.top + y) * source.pitch + uint64_t(from.left) * 4;
        uint8_t* out = destination.bits + uint64_t(to.top + y) * destination.pitch + uint64_t(to.left) * 2;
        if (!KRD3DXPackArgbRow16(destination.format, in, out, width)) return false;
    }
    return true;
}

}  // namespace

bool KRD3DXPackArgbRow16(D3DFORMAT format, const uint8_t* argb, uint8_t* out, uint32_t width) {
    switch (format) {
    case D3DFMT_R5G6B5: PackRow<0, 5, 6, 5>(argb, out, width); return true;
    case D3DFMT_X1R5G5B5: PackRow<0, 5, 5, 5>(argb, out, width); return true;
    case D3DFMT_A1R5G5B5: PackRow<1, 5, 5, 5>(argb, out, width); return true;
    case D3DFMT_A4R4G4B4: PackRow<4, 4, 4, 4>(argb, out, width); return true;
    case D3DFMT_X4R4G4B4: PackRow<0, 4, 4, 4>(argb, out, width); return true;
    default: return false;
    }
}

bool KRD3DXConvertRows(const sKRD3DXImage& destination, const sKRD3DXRect& destinationRect,
                       const sKRD3DXImage& source, const sKRD3DXRect& sourceRect, uint32_t colourKey) {
    if (KRD3DIsDXTFormat(source.format) || KRD3DIsDXTFormat(destination.format) ||
        sourceRect.Width() != destinationRect.Width() || sourceRect.Height() != destinationRect.Height() ||
        !KRD3DXCanRead(source.format) || !KRD3DXCanWrite(destination.format) ||
        !KRD3DXRectFits(source, sourceRect) || !KRD3DXRectFits(destination, destinationRect) ||
        (source.format == D3DFMT_P8 && !source.palette))
        return false;
    if (colourKey == 0 && PackRowsDirectly(destination, destinationRect, source, sourceRect)) return true;
    std::vector<uint32_t> row(sourceRect.Width());
    for (uint32_t y = 0; y < sourceRect.Height(); ++y) {
        const sKRD3DXRect from{sourceRect.left, sourceRect.top + y, sourceRect.right, sourceRect.top + y + 1};
        const sKRD3DXRect to{destinationRect.left, destinationRect.top + y, destinationRect.right,
                             destinationRect.top + y + 1};
        if (!KRD3DXReadRect(source, from, row.data())) return false;
        if (colourKey != 0) KRD3DXApplyColourKey(colourKey, row.data(), row.size());
        if (!KRD3DXWriteRect(destination, to, row.data())) return false;
    }
    return true;
}
