#pragma once
#include <cstdint>

// The decoder's shortcut for the most common sparse block: every nonzero coefficient lies
// in the top-left two by two corner (raster indices 0, 1, 8 and 9). Rows 2..7 then give
// zeros from the row pass and each column holds only two values, so both passes shrink to
// a few lane-wide steps. The results equal BlockDctInverseWide's (and so BlockDctInverse's)
// bit for bit for any coefficients in -2048..2047: every step's value stays within 32 bits.
// Only coefficients 0, 1, 8 and 9 are read; all 64 samples are written. Only where the
// processor has AVX2.

constexpr uint64_t kBlockDctCornerRaster = (1ull << 0) | (1ull << 1) | (1ull << 8) | (1ull << 9);

void BlockDctInverseCornerAvx2(const int32_t coefficients[64], int32_t samples[64]);
