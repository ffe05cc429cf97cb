/*
 * Turns a picture of 32-bit pixels into wrapped S3TC blocks, and encodes single alpha blocks for
 * DXT3 and DXT5. S3TCEncodeImage checks the picture's size and the output's capacity before it
 * writes a byte, puts the wrapper down, then copies each 4 x 4 tile into a local buffer and has
 * EncodeBlock write it at a pointer that moves on by one block each time. Where the variant has an
 * alpha block, it comes before the colour block.
 */
#include "imagecodecs/codecs/S3TCEncoder.h"

#include "imagecodecs/ImageCodec.h"
#include "imagecodecs/codecs/CodecSupport.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace {

constexpr uint32_t kTile = 4;
constexpr uint32_t kBytesPerPixel = 4;
constexpr uint32_t kDXT3AlphaBits = 4;
constexpr uint32_t kDXT5AlphaBits = 2;
constexpr uint32_t kAlphaIndexBits = 3;
constexpr uint32_t kAlphaGroupPixels = 8;
constexpr uint8_t kOpaque = 255;

// Which alpha values one DXT5 fit takes into account.
enum class AlphaSubset { kAll, kNotZero, kNotFull, kNeither };

// The six-value mode has 0 and 255 as fixed entries, so pixels of those values can stay out of the
// range without being lost. With alphas 0, 100, 110 and 255, kNeither spans only 100 to 110 and
// the extremes still come out exact, where kAll stretches the end points over 0 to 255.
bool InSubset(uint8_t a, AlphaSubset subset) {
    switch (subset) {
        case AlphaSubset::kAll: return true;
        case AlphaSubset::kNotZero: return a != 0;
        case AlphaSubset::kNotFull: return a != kOpaque;
        case AlphaSubset::kNeither: return a != 0 && a != kOpaque;
    }
    return true;
}

// The error starts at the largest value, so a fit returned unfilled loses to any real one.
struct sAlphaFit {
    uint64_t error = std::numeric_limits<uint64_t>::max();
    uint8_t a0 = 0, a1 = 0;
    uint8_t indices[kS3TCBlockPixels] = {};
};

// End points over the subset's range, ordered for the mode (a0 > a1 for eight values,
// a0 <= a1 for six), and every pixel at its nearest value.
sAlphaFit FitAlpha(const uint8_t pixels[kS3TCBlockPixels * 4], bool eightValues, AlphaSubset subset) {
    uint8_t low = kOpaque, high = 0;
    bool any = false;
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) {
        const uint8_t a = pixels[p * 4 + 3];
        if (!InSubset(a, subset)) continue;
        any = true;
        low = std::min(low, a);
        high = std::max(high, a);
    }
    sAlphaFit fit;
    // Equal end points would read as the six-value mode, so the unfilled fit goes back and a
    // six-value one wins in S3TCEncodeAlphaDXT5.
    if (eightValues && (!any || low == high)) return fit;  // the eight-value mode needs two values
    if (!any) low = high = 0;  // no samples: equal end points, the fixed 0 and 255 serve
    fit.a0 = eightValues ? high : low;
    fit.a1 = eightValues ? low : high;
    uint8_t values[8];
    S3TCAlphaPalette(fit.a0, fit.a1, values);
    fit.error = 0;
    // Pixels outside the subset are rated too, so the errors of different subsets can be compared.
    // A tie keeps the lower index.
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) {
        const int a = pixels[p * 4 + 3];
        int best = std::numeric_limits<int>::max();
        for (uint8_t i = 0; i < 8; ++i) {
            const int d = (a - values[i]) * (a - values[i]);
            if (d < best) best = d, fit.indices[p] = i;
        }
        fit.error += uint64_t(best);
    }
    return fit;
}

void EncodeBlock(const uint8_t tile[kS3TCBlockPixels * 4], S3TCVariant variant, bool transparency,
                 S3TCEncoderKind kind, uint8_t* out) {
    uint8_t* colour = out;
    if (variant == S3TCVariant::kDXT3) {
        S3TCEncodeAlphaDXT3(tile, out);
        colour = out + kS3TCAlphaBlockBytes;
    } else if (variant == S3TCVariant::kDXT5) {
        S3TCEncodeAlphaDXT5(tile, out);
        colour = out + kS3TCAlphaBlockBytes;
    }
    if (kind == S3TCEncoderKind::kFull)
        S3TCEncodeColourFull(tile, transparency, colour);
    else
        S3TCEncodeColourFast(tile, transparency, colour);
}

}  // namespace

S3TCVariant S3TCVariantForAlphaBits(uint32_t alphaBits) {
    if (alphaBits >= kDXT3AlphaBits) return S3TCVariant::kDXT3;
    if (alphaBits >= kDXT5AlphaBits) return S3TCVariant::kDXT5;
    return S3TCVariant::kDXT1;
}

void S3TCEncodeAlphaDXT3(const uint8_t pixels[kS3TCBlockPixels * 4], uint8_t block[8]) {
    std::memset(block, 0, kS3TCAlphaBlockBytes);
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) {
        // Rounds to the nearest of 16 levels: alpha 8 gives 248 / 255 = 0, 9 gives 263 / 255 = 1
        // and 255 gives 3953 / 255 = 15.
        const uint32_t nibble = (15u * pixels[p * 4 + 3] + 128) / 255;
        // Even pixels take the low half of a byte and odd ones the high half; the OR needs the
        // block cleared beforehand.
        block[p / 2] = uint8_t(block[p / 2] | nibble << ((p % 2) * 4));
    }
}

void S3TCEncodeAlphaDXT5(const uint8_t pixels[kS3TCBlockPixels * 4], uint8_t block[8]) {
    // The eight-value fit comes first and gives way only to a strictly smaller error, so it keeps
    // ties.
    sAlphaFit best = FitAlpha(pixels, true, AlphaSubset::kAll);
    for (AlphaSubset subset : {AlphaSubset::kAll, AlphaSubset::kNotZero, AlphaSubset::kNotFull, AlphaSubset::kNeither}) {
        const sAlphaFit fit = FitAlpha(pixels, false, subset);
        if (fit.error < best.error) best = fit;
    }
    block[0] = best.a0;
    block[1] = best.a1;
    for (uint32_t group = 0; group < 2; ++group) {
        uint32_t bits = 0;
        // Eight 3-bit indices fill 24 bits, the first pixel lowest, and go out low byte first:
        // bytes 2 to 4 hold the upper two rows, bytes 5 to 7 the lower two.
        for (uint32_t i = 0; i < kAlphaGroupPixels; ++i)
            bits |= uint32_t(best.indices[group * kAlphaGroupPixels + i]) << (i * kAlphaIndexBits);
        block[2 + group * 3] = uint8_t(bits);
        block[3 + group * 3] = uint8_t(bits >> 8);
        block[4 + group * 3] = uint8_t(bits >> 16);
    }
}

uint64_t S3TCEncodedBytes(int32_t width, int32_t height, uint32_t alphaBits) {
    S3TCLayout layout;
    layout.variant = S3TCVariantForAlphaBits(alphaBits);
    const uint64_t blocks = S3TCPayloadBytes(layout, width, height);
    // Without the test for 0, an empty picture would seem to need a bare wrapper. A 5 x 5 picture
    // without alpha takes 2 x 2 blocks of 8 bytes, so 32 bytes and the wrapper.
    return blocks == 0 ? 0 : blocks + kS3TCWrapperBytes;
}

size_t S3TCEncodeImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t alphaBits,
                       S3TCEncoderKind kind, uint8_t* out, size_t capacity) {
    // Has to come first: a total of 0 would pass the capacity test below and wrap round when the
    // wrapper's size is taken off.
    if (!CodecSizeAcceptable("S3TC", width, height, 32)) return 0;
    const uint64_t total = S3TCEncodedBytes(width, height, alphaBits);
    if (total > capacity) {
        CodecRefuse("S3TC output of %llu bytes does not fit the %zu bytes given", static_cast<unsigned long long>(total),
                    capacity);
        return 0;
    }
    const S3TCVariant variant = S3TCVariantForAlphaBits(alphaBits);
    // Zero alpha bits also give DXT1, but there the alpha bytes must not make pixels transparent.
    const bool transparency = alphaBits == 1;
    const size_t blockBytes = S3TCBlockBytes(variant);
    S3TCWriteWrapper(out, variant, width, height, total - kS3TCWrapperBytes,
                     variant == S3TCVariant::kDXT3 ? kS3TCFlagDXT3 : 0);
    uint8_t* block = out + kS3TCWrapperBytes;
    uint8_t tile[kS3TCBlockPixels * kBytesPerPixel];
    for (uint32_t by = 0; by * kTile < uint32_t(height); ++by)
        for (uint32_t bx = 0; bx * kTile < uint32_t(width); ++bx, block += blockBytes) {
            // Cleared for each tile, or an edge tile would keep pixels of the tile before it. With
            // one alpha bit the filler's alpha of 0 is below the fast encoder's cut, so it counts
            // as transparent there.
            std::memset(tile, 0, sizeof tile);  // edge tiles are completed with zero pixels
            // A width of 5 gives two tiles across, the second with min(4, 5 - 4) = 1 column to
            // copy.
            const uint32_t columns = std::min(kTile, uint32_t(width) - bx * kTile);
            const uint32_t rows = std::min(kTile, uint32_t(height) - by * kTile);
            for (uint32_t row = 0; row < rows; ++row)
                std::memcpy(&tile[row * kTile * kBytesPerPixel],
                            CallerRow(pixels, pitch, int64_t(by * kTile + row)) + bx * kTile * kBytesPerPixel,
                            columns * kBytesPerPixel);
            EncodeBlock(tile, variant, transparency, kind, block);
        }
    return size_t(total);
}
