#pragma once
#include "imagecodecs/codecs/BlockDctInverseFactors.h"

#include <cstddef>
#include <cstdint>

// The block-DCT coder's transforms on 8 x 8 blocks in raster order.

// The orthonormal two-dimensional DCT-II in single precision, unrounded.
void BlockDctForwardExact(const float samples[64], float coefficients[64]);

// The orthonormal two-dimensional DCT-II in single precision (a constant block of v gives
// a DC coefficient of 8v), each coefficient rounded as x + 0.5 cut toward zero.
void BlockDctForward(const float samples[64], int32_t coefficients[64]);

// BlockDctForward eight lanes at a time on samples widened from eight rows at a stride (in
// elements): bytes, or 16-bit sums taken as their quarters (exact in single precision).
// The same results bit for bit; only where the processor has AVX2
// (platform::ProcessorHasWideVectors).
void BlockDctForwardBytesAvx2(const int8_t* rows, ptrdiff_t stride, int32_t coefficients[64]);
void BlockDctForwardQuarterSumsAvx2(const int16_t* rows, ptrdiff_t stride, int32_t coefficients[64]);

// The integer inverse DCT: rows, then columns, results clipped to -256..255. Coefficients
// lie in -2048..2047 (the decoder saturates them); eight rows or columns at a time.
void BlockDctInverse(int32_t block[64]);

// BlockDctInverse with all eight rows or columns in one 256-bit pass, the same results;
// only where the processor has AVX2.
void BlockDctInverseAvx2(int32_t block[64]);

// The same passes one row and one column at a time in 64-bit sums, for any coefficients:
// the fast form's fallback for blocks whose row results pass 16 bits.
void BlockDctInverseWide(int32_t block[64]);

// The same for a block whose only nonzero coefficient is the DC one (block[0]): every
// result is that of the DC-only shortcuts of the row and column passes, the value below.
void BlockDctInverseDcOnly(int32_t block[64]);
constexpr int32_t kBlockDctDcOnlyRounding = 32, kBlockDctDcOnlyShift = 6;
constexpr int32_t BlockDctDcOnlyValue(int32_t dc) {
    const int64_t value = (int64_t(dc) * 8 + kBlockDctDcOnlyRounding) >> kBlockDctDcOnlyShift;
    if (value < kBlockDctClipLow) return kBlockDctClipLow;
    return value > kBlockDctClipHigh ? kBlockDctClipHigh : int32_t(value);
}
