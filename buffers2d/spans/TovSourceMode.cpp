/*
 * Answers questions about texture source modes from one constant table, searched by format code or
 * indexed by mode.
 */
#include "buffers2d/spans/TovSourceMode.h"

#include "buffers2d/TovBufferFormat.h"

namespace {

struct ModeRow {
    uint32_t format;
    uint32_t keyMask;
    uint32_t bytes;
};

// Indexed by source mode.
constexpr ModeRow kModes[kTovSourceModeCount] = {
    {kTovFormatA4R4G4B4, 0x0FFF, 2},     {kTovFormatA1R5G5B5, 0x7FFF, 2}, {kTovFormatX1R5G5B5, 0x7FFF, 2},
    {kTovFormatR5G6B5, 0xFFFF, 2},       {kTovFormatA8R8G8B8, 0xFFFFFF, 4}, {kTovFormatX8R8G8B8, 0xFFFFFF, 4},
    {kTovFormat8, 0, 1},
};

}  // namespace

int32_t TovSourceModeOf(uint32_t formatCode) {
    for (uint32_t mode = 0; mode < kTovSourceModeCount; ++mode)
        if (kModes[mode].format == formatCode) return int32_t(mode);
    return -1;
}

// The range check also covers a failed lookup: -1 passed on as unsigned is far above the mode
// count and gives 0.
uint32_t TovSourceKeyMask(uint32_t mode) { return mode < kTovSourceModeCount ? kModes[mode].keyMask : 0; }

uint32_t TovSourceBytes(uint32_t mode) { return mode < kTovSourceModeCount ? kModes[mode].bytes : 0; }
