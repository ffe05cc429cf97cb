#pragma once
#include <cstdint>

namespace nKRGraphic4 {

class cIPixelFormat;

// The graphics descriptor of a 2D buffer format code (2 A8, 4 X1R5G5B5, 5 R5G6B5,
// 6 A1R5G5B5, 7 A4R4G4B4, 8 X8R8G8B8, 9 A8R8G8B8); null for any other code.
cIPixelFormat* GetPixelFormatForBufferFormat(uint32_t code);
// The 2D buffer format code of an RGB descriptor; 0 for formats without one (and 3 for a
// 16-bit layout the 2D library does not name).
uint32_t GetBufferFormatForPixelFormat(cIPixelFormat* format);

}  // namespace nKRGraphic4
