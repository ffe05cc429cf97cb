#pragma once
#include <cstdint>

// The records the span fillers take: runs of pixels, a linear colour field, and the per-run
// records of the scaled and tiled texture walks.

// One run of pixels on one row: both words are (row << 16) OR column, the second column
// exclusive, so the pixel count is end - start. Equal words make an empty run.
struct TovSpan {
    uint32_t start = 0;
    uint32_t end = 0;

    constexpr uint32_t Row() const { return start >> 16; }
    constexpr uint32_t FirstColumn() const { return start & 0xFFFF; }
    constexpr uint32_t EndColumn() const { return end & 0xFFFF; }
    constexpr uint32_t Count() const { return end - start; }
};
static_assert(sizeof(TovSpan) == 8);

// The run of count pixels from (column, row).
constexpr TovSpan TovMakeSpan(uint32_t row, uint32_t column, uint32_t count) {
    return {row << 16 | column, (row << 16 | column) + count};
}

// Channel indices of the four-channel records, in their stored order.
constexpr uint32_t kTovBlue = 0, kTovGreen = 1, kTovRed = 2, kTovAlpha = 3;

// A linear colour field in 8.16 fixed point (255 is 0xFF0000): channel c at (x, y) is
// start[c] + x * column[c] + y * row[c] with 32-bit wrap-around, its 8-bit level bits 16-23
// of the sum. The builder has added the rounding half (0x8000) into the start values.
struct TovGradient {
    int32_t start[4] = {};   // blue, green, red, alpha at column 0, row 0
    int32_t column[4] = {};  // step per column
    int32_t row[4] = {};     // step per row

    // The unsigned 8.16 value of a channel at (x, y).
    constexpr uint32_t ValueAt(uint32_t channel, uint32_t x, uint32_t y) const {
        return uint32_t(start[channel]) + x * uint32_t(column[channel]) + y * uint32_t(row[channel]);
    }
};
static_assert(sizeof(TovGradient) == 48);

// One run of the scaled (nearest-texel) walk: pixel i reads texel ((sourceX + i * x step)
// >> 16) of the source row.
struct TovScaledSpan {
    uint8_t* dest = nullptr;               // the run's first destination pixel
    const uint8_t* sourceRow = nullptr;    // texel 0 of the sampled source row
    uint32_t count = 0;                    // pixels
    uint32_t sourceX = 0;                  // unsigned 16.16 source x of the first pixel
};

// One run of the tiled walk: the column advances by one per pixel and wraps to 0 at the
// source (tile) width. Column and count are in the opposite order to TovScaledSpan.
struct TovTiledSpan {
    uint8_t* dest = nullptr;
    const uint8_t* sourceRow = nullptr;
    uint32_t sourceColumn = 0;
    uint32_t count = 0;
};
