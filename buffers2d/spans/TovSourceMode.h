#pragma once
#include <cstdint>

// The source modes of textured fills: which layout a texture's pixels have, as the span
// routine tables are indexed. The span canvas derives the mode from the texture's format.
constexpr uint32_t kTovSourceA4R4G4B4 = 0;
constexpr uint32_t kTovSourceA1R5G5B5 = 1;
constexpr uint32_t kTovSourceX1R5G5B5 = 2;
constexpr uint32_t kTovSourceR5G6B5 = 3;
constexpr uint32_t kTovSourceA8R8G8B8 = 4;
constexpr uint32_t kTovSourceX8R8G8B8 = 5;
constexpr uint32_t kTovSourceAlpha8 = 6;
constexpr uint32_t kTovSourceModeCount = 7;

// The mode of a pixel-format code, or -1 for codes that are not drawn from.
int32_t TovSourceModeOf(uint32_t formatCode);

// The bits of a mode's pixels that take part in colour-key tests: the colour bits without
// alpha or ignored bits. 0 for the alpha-only mode, which is never keyed.
uint32_t TovSourceKeyMask(uint32_t mode);

// Bytes per texel of a mode: 2, 4 or 1.
uint32_t TovSourceBytes(uint32_t mode);
