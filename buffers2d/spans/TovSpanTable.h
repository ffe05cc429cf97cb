#pragma once
#include "buffers2d/TovSurfaceDesc.h"

#include <array>
#include <cstdint>

// The span routine table every filler class carries: 13 source blocks of 15 routines and a
// 14-entry source selector. A routine is found by (source mode x 2 + key flag) through the
// selector, then by entry 5 x address kind + operation within the block.

// Address kinds: how a routine finds the texel of each pixel.
constexpr uint32_t kTovAddressDirect = 0;  // TovSpan list; the same column and row of the pre-offset source
constexpr uint32_t kTovAddressScaled = 1;  // TovScaledSpan list; nearest texel, x advancing by the x step
constexpr uint32_t kTovAddressTiled = 2;   // TovTiledSpan list; the column wraps at the source width

// Operations of the textured routines.
constexpr uint32_t kTovSpanCopy = 0;
constexpr uint32_t kTovSpanBlend = 1;           // towards the source by the colour word's alpha
constexpr uint32_t kTovSpanModulate = 2;        // each channel times the colour word's
constexpr uint32_t kTovSpanModulateBlend = 3;   // modulate, then blend by the modulated alpha
constexpr uint32_t kTovSpanModulateAdd = 4;     // modulate, then add over the destination scaled by 1 - alpha

constexpr uint32_t kTovSpanOperationCount = 5;
constexpr uint32_t kTovSpanEntryCount = 15;
constexpr uint32_t kTovSpanBlockCount = 13;
constexpr uint32_t kTovSpanSelectorCount = 14;

constexpr uint32_t TovSpanEntry(uint32_t addressKind, uint32_t operation) {
    return kTovSpanOperationCount * addressKind + operation;
}

// The operation the span canvas's blend, modulate and premultiplied switches ask for.
// Premultiplied matters only with both blend and modulate.
constexpr uint32_t TovChooseSpanOperation(bool blend, bool modulate, bool premultiplied) {
    if (blend) return modulate ? (premultiplied ? kTovSpanModulateAdd : kTovSpanModulateBlend) : kTovSpanBlend;
    return modulate ? kTovSpanModulate : kTovSpanCopy;
}

// Tiled when a tile is set, else scaled when the texture is scaled on either axis.
constexpr uint32_t TovChooseAddressKind(bool tiled, bool scaled) {
    return tiled ? kTovAddressTiled : scaled ? kTovAddressScaled : kTovAddressDirect;
}

// A span routine. first is the TovSpan, TovScaledSpan or TovTiledSpan array of the entry's
// address kind; all three records come by value, so every routine has the same signature.
using tTovSpanRoutine = void (*)(const void* first, uint32_t count, TovSurfaceDesc dest, TovSurfaceDesc source,
                                 TovTextureParams params);

struct TovSpanTable {
    std::array<std::array<tTovSpanRoutine, kTovSpanEntryCount>, kTovSpanBlockCount> blocks;
    // Block of each (source mode x 2 + key flag); both indices of the alpha-only mode give
    // its one block.
    std::array<uint8_t, kTovSpanSelectorCount> selector;

    // The routine of a source mode (0 to 6), key flag (its low byte is read, 0 or 1) and
    // entry (0 to 14); the caller keeps all three in range.
    tTovSpanRoutine Routine(uint32_t mode, uint32_t keyFlag, uint32_t entry) const {
        return blocks[selector[mode * 2 + (keyFlag & 0xFF)]][entry];
    }
};

// Block of each selector index: (mode, key) pairs 0 to 11 in order, then the alpha-only block twice.
constexpr std::array<uint8_t, kTovSpanSelectorCount> kTovSpanSelector = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12};

// Source mode and key use of a block.
constexpr uint32_t TovBlockMode(uint32_t block) { return block == 12 ? 6 : block / 2; }
constexpr bool TovBlockKeyed(uint32_t block) { return block != 12 && block % 2 == 1; }
