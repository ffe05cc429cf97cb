/*
 * Resizes a picture with a separable filter, first across and then down. KPResampleBuffer creates
 * the destination, KPResamplePixels locks both buffers and chooses the pixel converters, and
 * KPResampleRows does the work. For each axis it derives the geometry and a table of integer
 * weights. Each destination row then takes a window of source rows, already narrowed or widened by
 * KPFilterRow and held in a ring, and KPFilterColumns blends them into one row. Both filters have
 * a vector and a scalar form, which must keep giving equal results.
 */
#include "app/ui/KPResample.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRPixelConverter.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferFormat.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr const char kLogGroup[] = "KPPreview";
constexpr int32_t kProblemMessageLevel = 8;
constexpr int32_t kLogLevelError = 2;
// Of the 16 fraction bits the top four select the phase, so this shift is tied to kKPFilterPhases
// being 16.
constexpr int32_t kPhaseShift = 12;
constexpr int32_t kPositionShift = 16;
constexpr int64_t kPositionOne = int64_t(1) << kPositionShift;
constexpr int32_t kRoundHalf = kKPWeightOne / 2;
// Dividing by kKPWeightOne as a shift: 2 to the power 14 is 16384, and the two must change
// together.
constexpr int32_t kWeightShift = 14;
// Taps per unit of filter width: the kernel reaches 2 on each side.
constexpr float kKernelWidth = 4.0f;
constexpr uint32_t kAlphaZeroLimit = 0x01000000;

// Position 0x1C000 is 1.75: shifted it is 0x1C, masked it is phase 12, or 12/16. Negative
// positions work as well, since the shift rounds down: -0.5 gives pixel -1 and phase 8. The mask
// needs a power of two as phase count.
int32_t Phase(int64_t position) { return int32_t(position >> kPhaseShift) & (kKPFilterPhases - 1); }

uint32_t ClampChannel(int32_t sum) {
    // Some weights are negative, so next to a hard edge a sum can fall below 0 or exceed 255;
    // without the clamp it would corrupt the neighbouring channels in Pack.
    const int32_t value = (sum + kRoundHalf) >> kWeightShift;
    return uint32_t(std::clamp(value, 0, 255));
}

uint32_t Pack(int32_t a, int32_t r, int32_t g, int32_t b) {
    return ClampChannel(a) << 24 | ClampChannel(r) << 16 | ClampChannel(g) << 8 | ClampChannel(b);
}

// Zero is refused because KPResampleAxis divides by the destination side, and a source side of 0
// has no edge pixel to repeat.
bool SideFits(uint32_t side) { return side >= 1 && side <= kKPResampleMaxSide; }

// A rounding-away-from-zero share of the remaining difference.
int32_t ShareOf(int32_t difference, int32_t remaining) {
    const double share = double(difference) / remaining;
    return int32_t(difference >= 0 ? std::ceil(share) : std::floor(share));
}

// Filtered source rows by their (unclamped) row index; a window of taps consecutive rows
// always lands in distinct slots, so rows shared by neighbouring windows are filtered once.
class cRowRing {
public:
    // INT64_MIN marks a slot as unused; no row index comes near it, so the first request for each
    // slot reports fresh.
    cRowRing(int32_t taps, uint32_t width) : mTaps(taps), mWidth(width), mHeld(size_t(taps), INT64_MIN) {
        mPixels.resize(size_t(taps) * width);
    }
    // The slot for row index; fresh tells whether it must be filled.
    uint32_t* Slot(int64_t row, bool* fresh) {
        // The remainder of a negative row is negative in C++, hence the second step: with 4 taps,
        // row -1 goes to slot 3 and row -5 does too.
        const size_t slot = size_t(((row % mTaps) + mTaps) % mTaps);
        *fresh = mHeld[slot] != row;
        // The row is recorded before its pixels exist, so a caller told fresh must fill the slot
        // before the next request for that row.
        mHeld[slot] = row;
        return mPixels.data() + slot * mWidth;
    }

private:
    int32_t mTaps;
    size_t mWidth;
    std::vector<int64_t> mHeld;
    std::vector<uint32_t> mPixels;
};

// The filters average colour channels without regard to alpha, which is why the hidden colour has
// to be removed beforehand.
void ZeroTransparent(uint32_t* row, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i)
        if (row[i] < kAlphaZeroLimit) row[i] = 0;
}

void LogRejectedSides(uint32_t destWidth, uint32_t destHeight, uint32_t sourceWidth, uint32_t sourceHeight) {
    cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "resize %u x %u -> %u x %u refused: sides must be 1 to %u\n",
                 sourceWidth, sourceHeight, destWidth, destHeight, kKPResampleMaxSide);
}

}  // namespace

sKPResampleAxis KPResampleAxis(uint32_t sourceSize, uint32_t destSize) {
    sKPResampleAxis axis;
    const float step = float(sourceSize) / float(destSize);
    // When shrinking, the kernel is stretched by the ratio so that every source pixel contributes;
    // when enlarging it keeps its natural width, which gives 4 taps.
    const float width = std::max(step, 1.0f);
    axis.taps = int32_t(std::ceil(kKernelWidth * width));
    // An odd count is raised by one, for example 5 to 6 for a resize from 5 to 4, because the
    // vector loops consume taps in pairs and the window needs two equal halves.
    axis.taps += axis.taps & 1;
    axis.step = int64_t(step * float(kPositionOne));
    // Pixel centres are aligned, not corners. For 100 to 25 the step is 4 and there are 16 taps:
    // start is 2 - 8 + 0.5 = -5.5, so the window covers pixels -6 to 9 with phase 8, centred on
    // 1.5, the middle of source pixels 0 to 3.
    axis.start = (axis.step >> 1) - int64_t(axis.taps / 2) * kPositionOne + kPositionOne / 2;
    axis.scale = 1.0f / width;
    return axis;
}

// The two pieces meet at 0 for a distance of 1, and the outer one is negative up to 2. At 0.5 the
// value is 0.5625, at 1.5 it is -0.0625.
double KPCubicKernel(double x) {
    const double t = std::fabs(x);
    if (t < 1.0) return (1.5 * t - 2.5) * t * t + 1.0;
    if (t < 2.0) return ((-0.5 * t + 2.5) * t - 4.0) * t + 2.0;
    return 0.0;
}

void KPBuildFilterTable(int32_t phases, int32_t taps, float scale, int32_t* table, double (*kernel)(double)) {
    std::vector<float> weights(static_cast<size_t>(taps));
    for (int32_t p = 0; p < phases; ++p) {
        int32_t* row = table + size_t(p) * taps;
        float sum = 0.0f;
        for (int32_t i = 0; i < taps; ++i) {
            // Tap taps / 2 - 1 sits on the whole pixel, and the phase moves the centre towards the
            // next tap. With 4 taps and phase 8 of 16 the offsets are -1.5, -0.5, 0.5 and 1.5,
            // which at scale 1 end up as weights -1024, 9216, 9216 and -1024.
            const float offset = float(i - (taps / 2 - 1)) - float(p) / float(phases);
            weights[size_t(i)] = float(kernel(double(scale * offset)));
            sum += weights[size_t(i)];
        }
        int32_t total = 0;
        for (int32_t i = 0; i < taps; ++i) {
            row[i] = int32_t(weights[size_t(i)] * float(kKPWeightOne) / sum);
            total += row[i];
        }
        // Truncation leaves the total slightly off, and an inexact total would shift the
        // brightness of flat areas. A difference of -3 over 4 taps is shared out as -1, -1, -1, 0;
        // the last tap divides by 1 and so absorbs whatever is left.
        int32_t difference = total - kKPWeightOne;
        for (int32_t i = 0; i < taps; ++i) {
            const int32_t share = ShareOf(difference, taps - i);
            row[i] -= share;
            difference -= share;
        }
    }
}

#if defined(__SSE2__)
namespace {

// Two taps' weights as int16 pairs, once per channel: the multiply-add below sums
// channel x weight over a pair of pixels whose bytes are interleaved.
__m128i WeightPair(const int32_t* weights) {
    // The mask stops the sign bits of a negative first weight from overwriting the second: -1024
    // and 9216 pack to 0x2400FC00.
    return _mm_set1_epi32(int32_t(uint32_t(weights[1]) << 16 | (uint32_t(weights[0]) & 0xffff)));
}

// The four 32-bit channel sums (blue, green, red, alpha) rounded, shifted and clamped.
uint32_t PackSums(__m128i sums) {
    const __m128i shifted = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(kRoundHalf)), kWeightShift);
    // The two saturating packs, to signed 16 bits and then to unsigned bytes, do the same 0..255
    // clamp as ClampChannel.
    const __m128i words = _mm_packs_epi32(shifted, shifted);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

}  // namespace
#endif

// Weights are at most kKPWeightOne and taps come in pairs, so the pair sums of the vector
// form fit 16-bit weights and 32-bit sums; both forms give the same integers.
void KPFilterRow(const uint32_t* source, int32_t sourceWidth, uint32_t* dest, int32_t destWidth,
                 const sKPResampleAxis& axis, const int32_t* table, uint32_t* scratch) {
    const int32_t taps = axis.taps;
    int64_t x = axis.start;
    for (int32_t c = 0; c < destWidth; ++c, x += axis.step) {
        const int64_t first = x >> kPositionShift;
        const int32_t* weights = table + size_t(Phase(x)) * taps;
        const uint32_t* window = scratch;
        // A window wholly inside the row is read in place; otherwise it is assembled in scratch.
        // With 10 pixels and 4 taps, first may be 0 to 6. A source narrower than the window makes
        // the upper limit negative, so scratch is used throughout.
        if (first >= 0 && first <= sourceWidth - taps)
            window = source + first;
        else
            for (int32_t i = 0; i < taps; ++i) scratch[i] = source[std::clamp<int64_t>(first + i, 0, sourceWidth - 1)];
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        __m128i sums = zero;
        for (int32_t i = 0; i < taps; i += 2) {
            // Interleaving puts the same channel of both pixels side by side, so one multiply-add
            // yields four channel sums. Reading window[i + 1] relies on the even tap count.
            const __m128i pair = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(window[i])),
                                                   _mm_cvtsi32_si128(int32_t(window[i + 1])));
            sums = _mm_add_epi32(sums, _mm_madd_epi16(_mm_unpacklo_epi8(pair, zero), WeightPair(weights + i)));
        }
        dest[c] = PackSums(sums);
#else
        int32_t a = 0, r = 0, g = 0, b = 0;
        for (int32_t i = 0; i < taps; ++i) {
            const uint32_t pixel = window[i];
            const int32_t w = weights[i];
            a += int32_t(pixel >> 24) * w;
            r += int32_t((pixel >> 16) & 0xff) * w;
            g += int32_t((pixel >> 8) & 0xff) * w;
            b += int32_t(pixel & 0xff) * w;
        }
        dest[c] = Pack(a, r, g, b);
#endif
    }
}

void KPFilterColumns(const uint32_t* const* rows, int32_t taps, const int32_t* weights, uint32_t* dest,
                     int32_t width) {
    int32_t c = 0;
#if defined(__SSE2__)
    // Four columns at a time: the bytes of two rows interleave into pairs per channel.
    const __m128i zero = _mm_setzero_si128();
    for (; c + 4 <= width; c += 4) {
        __m128i sums[4] = {zero, zero, zero, zero};
        for (int32_t i = 0; i < taps; i += 2) {
            // Unaligned loads are needed: ring rows start at multiples of the destination width,
            // which need not be a multiple of four pixels.
            const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + c));
            const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i + 1] + c));
            const __m128i w = WeightPair(weights + i);
            // The low half carries columns c and c + 1, the high half c + 2 and c + 3, matching
            // sums[0] to sums[3].
            const __m128i low = _mm_unpacklo_epi8(upper, lower), high = _mm_unpackhi_epi8(upper, lower);
            sums[0] = _mm_add_epi32(sums[0], _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), w));
            sums[1] = _mm_add_epi32(sums[1], _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), w));
            sums[2] = _mm_add_epi32(sums[2], _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), w));
            sums[3] = _mm_add_epi32(sums[3], _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), w));
        }
        for (int32_t k = 0; k < 4; ++k) dest[c + k] = PackSums(sums[k]);
    }
#endif
    // Finishes what the vector loop leaves, columns 8 and 9 for a width of 10, or handles the
    // whole row where SSE2 is not available.
    for (; c < width; ++c) {
        int32_t a = 0, r = 0, g = 0, b = 0;
        for (int32_t i = 0; i < taps; ++i) {
            const uint32_t pixel = rows[i][c];
            const int32_t w = weights[i];
            a += int32_t(pixel >> 24) * w;
            r += int32_t((pixel >> 16) & 0xff) * w;
            g += int32_t((pixel >> 8) & 0xff) * w;
            b += int32_t(pixel & 0xff) * w;
        }
        dest[c] = Pack(a, r, g, b);
    }
}

bool KPResampleRows(uint8_t* dest, int32_t destPitch, const uint8_t* source, int32_t sourcePitch,
                    uint32_t destWidth, uint32_t destHeight, uint32_t sourceWidth, uint32_t sourceHeight,
                    const cKRPixelConverter* toDest, const cKRPixelConverter* fromSource, bool zeroTransparent) {
    // Checked before anything is allocated or written, as the table sizes and the axis arithmetic
    // depend on these limits.
    if (!SideFits(destWidth) || !SideFits(destHeight) || !SideFits(sourceWidth) || !SideFits(sourceHeight)) {
        LogRejectedSides(destWidth, destHeight, sourceWidth, sourceHeight);
        return false;
    }
    const sKPResampleAxis axisX = KPResampleAxis(sourceWidth, destWidth);
    const sKPResampleAxis axisY = KPResampleAxis(sourceHeight, destHeight);
    std::vector<int32_t> tableX(size_t(kKPFilterPhases) * axisX.taps);
    std::vector<int32_t> tableY(size_t(kKPFilterPhases) * axisY.taps);
    KPBuildFilterTable(kKPFilterPhases, axisX.taps, axisX.scale, tableX.data(), KPCubicKernel);
    KPBuildFilterTable(kKPFilterPhases, axisY.taps, axisY.scale, tableY.data(), KPCubicKernel);

    std::vector<uint32_t> sourceRow(std::max(sourceWidth, destWidth));
    std::vector<uint32_t> scratch(size_t(axisX.taps));
    std::vector<uint32_t> outputRow(destWidth);
    std::vector<const uint32_t*> window(size_t(axisY.taps));
    // Rows are stored after the horizontal pass, so a slot is as wide as the destination.
    cRowRing ring(axisY.taps, destWidth);

    int64_t y = axisY.start;
    for (uint32_t r = 0; r < destHeight; ++r, y += axisY.step) {
        const int64_t first = y >> kPositionShift;
        for (int32_t i = 0; i < axisY.taps; ++i) {
            bool fresh = false;
            uint32_t* filtered = ring.Slot(first + i, &fresh);
            // The pointer is set for reused rows too, because the oldest row moves to another slot
            // as the window advances and the weights expect top-to-bottom order.
            window[size_t(i)] = filtered;
            if (!fresh) continue;
            // Only the pixel lookup is clamped, not the ring key: rows -1 and 0 both read source
            // row 0 but occupy separate slots.
            const int64_t row = std::clamp<int64_t>(first + i, 0, int64_t(sourceHeight) - 1);
            const uint8_t* pixels = source + row * sourcePitch;
            // Without a converter or zeroing, the filter reads the source memory directly. Zeroing
            // needs a private copy, since the source must not be modified.
            const uint32_t* argb = sourceRow.data();
            if (fromSource)
                fromSource->ConvertRect(sourceRow.data(), 0, pixels, 0, sourceWidth, 1);
            else if (zeroTransparent)
                std::memcpy(sourceRow.data(), pixels, size_t(sourceWidth) * 4);
            else
                argb = reinterpret_cast<const uint32_t*>(pixels);
            if (zeroTransparent) ZeroTransparent(sourceRow.data(), sourceWidth);
            KPFilterRow(argb, int32_t(sourceWidth), filtered, int32_t(destWidth), axisX, tableX.data(),
                        scratch.data());
        }
        uint8_t* target = dest + int64_t(r) * destPitch;
        const int32_t* weights = tableY.data() + size_t(Phase(y)) * axisY.taps;
        // The column filter produces only ARGB, so other formats pass through outputRow before
        // conversion.
        if (toDest) {
            KPFilterColumns(window.data(), axisY.taps, weights, outputRow.data(), int32_t(destWidth));
            toDest->ConvertRect(target, 0, outputRow.data(), 0, destWidth, 1);
        } else {
            KPFilterColumns(window.data(), axisY.taps, weights, reinterpret_cast<uint32_t*>(target),
                            int32_t(destWidth));
        }
    }
    return true;
}

namespace {

// Whether the buffer's pixels are 32-bit ARGB already; otherwise masks gets its layout.
bool IsARGB(cITovBuffer* buffer, cKRPixelFormatMasks* masks) {
    cTovBufferFormat format;
    buffer->GetFormat(&format);
    // The masks are filled for ARGB as well, because the caller checks bitsPerPixel for both
    // buffers.
    masks->SetFromFormat(format.format);
    return format.format == kTovFormatA8R8G8B8;
}

}  // namespace

bool KPResamplePixels(cITovBuffer* dest, cITovBuffer* source, bool zeroTransparent) {
    if (!dest || !source) return false;
    cKRPixelFormatMasks argb, destMasks, sourceMasks;
    argb.SetFromFormat(kTovFormatA8R8G8B8);
    const bool destIsARGB = IsARGB(dest, &destMasks);
    const bool sourceIsARGB = IsARGB(source, &sourceMasks);
    if (!destMasks.bitsPerPixel || !sourceMasks.bitsPerPixel) {
        cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
                .Log(kLogGroup, kLogLevelError, "resize refused: a buffer format has no pixel layout\n");
        return false;
    }
    cKRPixelConverter toDest, fromSource;
    // The first argument is the layout to produce, the second the one to read. A converter left
    // uninitialised here is passed on as null below.
    if (!destIsARGB) toDest.Init(destMasks, argb);
    if (!sourceIsARGB) fromSource.Init(argb, sourceMasks);
    if (!source->Lock(kTovLockBlitSource)) return false;
    if (!dest->Lock(kTovLockWrite)) {
        // The source is already locked at this point and has to be released before giving up.
        source->Unlock(kTovLockBlitSource);
        return false;
    }
    const bool done = KPResampleRows(dest->GetData(), dest->GetPitch(), source->GetData(), source->GetPitch(),
                                     uint32_t(dest->GetWidth()), uint32_t(dest->GetHeight()),
                                     uint32_t(source->GetWidth()), uint32_t(source->GetHeight()),
                                     destIsARGB ? nullptr : &toDest, sourceIsARGB ? nullptr : &fromSource,
                                     zeroTransparent);
    // Reached whether or not the resize was refused, so both locks are released in either case.
    dest->Unlock(kTovLockWrite);
    source->Unlock(kTovLockBlitSource);
    return done;
}

bool KPResampleBuffer(cITovBuffer* source, uint32_t width, uint32_t height, uint32_t iid, void** out,
                      bool zeroTransparent) {
    if (!out) return false;
    *out = nullptr;
    // Only the requested sides are tested here, before a buffer is created; the source's own sides
    // are tested in KPResampleRows.
    if (!source || !SideFits(width) || !SideFits(height)) return false;
    cTovBufferFormat format;
    source->GetFormat(&format);
    cKRAutoRef<cITovBuffer> made;
    if (!KRCreateInstance(cTovBuffer::kCLSID, made.Receive())) return false;
    if (!made->Init(int32_t(width), int32_t(height), format.format, format.bitsPerPixel)) return false;
    if (!KPResamplePixels(made.Get(), source, zeroTransparent)) return false;
    return made->QueryInterface(iid, out);
}
