#pragma once
// The picture preview's resize: a separable cubic filter (a = -0.5) in fixed point, with
// 16 precomputed phases per axis, 8-bit channels in 32-bit ARGB (alpha in bits 24..31).
#include <cstdint>

class cITovBuffer;
class cKRPixelConverter;

// Weights are 2.14 fixed point; each phase's weights sum to exactly this.
inline constexpr int32_t kKPWeightOne = 16384;
inline constexpr int32_t kKPFilterPhases = 16;
// The largest side either picture may have: positions stay far inside 32 bits and the
// tables stay small whatever the ratio.
inline constexpr uint32_t kKPResampleMaxSide = 8192;

// One axis of a resize. Positions are 16.16 fixed point: the integer part is the first
// source pixel of a destination pixel's window, bits 12..15 of the fraction its phase.
struct sKPResampleAxis {
    int32_t taps = 0;     // window width, even
    int64_t start = 0;    // position of destination pixel 0
    int64_t step = 0;     // position advance per destination pixel
    float scale = 1.0f;   // kernel scale: 1 / max(source / destination, 1)
};

// The axis from source to destination size (both from 1 to kKPResampleMaxSide).
sKPResampleAxis KPResampleAxis(uint32_t sourceSize, uint32_t destSize);

// The cubic convolution kernel with a = -0.5.
double KPCubicKernel(double x);

// phases x taps weights: phase p gives tap i kernel(scale x (i - (taps / 2 - 1) - p / 16)),
// scaled to sum to kKPWeightOne, truncated, and the rounding difference taken out tap by
// tap from the first so that the integers sum exactly.
void KPBuildFilterTable(int32_t phases, int32_t taps, float scale, int32_t* table, double (*kernel)(double));

// Filters one ARGB source row into destWidth pixels; scratch holds axis.taps pixels for
// windows that reach past an edge (the edge pixel repeats).
void KPFilterRow(const uint32_t* source, int32_t sourceWidth, uint32_t* dest, int32_t destWidth,
                 const sKPResampleAxis& axis, const int32_t* table, uint32_t* scratch);

// Filters taps rows (oldest first, each width pixels) with one phase's weights into dest.
void KPFilterColumns(const uint32_t* const* rows, int32_t taps, const int32_t* weights, uint32_t* dest,
                     int32_t width);

// The whole resize between pixel memories. A null converter means the pixels already are
// 32-bit ARGB. With zeroTransparent every source pixel of alpha 0 counts as 0, so its
// colour does not bleed into its neighbours. False, writing nothing, for a side of 0 or
// beyond kKPResampleMaxSide.
bool KPResampleRows(uint8_t* dest, int32_t destPitch, const uint8_t* source, int32_t sourcePitch,
                    uint32_t destWidth, uint32_t destHeight, uint32_t sourceWidth, uint32_t sourceHeight,
                    const cKRPixelConverter* toDest, const cKRPixelConverter* fromSource, bool zeroTransparent);

// Locks both buffers, resizes source into the whole of dest (formats 4 to 9), unlocks.
bool KPResamplePixels(cITovBuffer* dest, cITovBuffer* source, bool zeroTransparent);

// A new buffer of width x height in the source's format, the source resized into it,
// handed out as interface iid with one reference for the caller.
bool KPResampleBuffer(cITovBuffer* source, uint32_t width, uint32_t height, uint32_t iid, void** out,
                      bool zeroTransparent);
