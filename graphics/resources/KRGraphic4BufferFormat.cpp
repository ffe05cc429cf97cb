/*
 * Translates numeric buffer format codes into pixel format objects through a table, and back by
 * testing bit counts.
 */
#include "graphics/resources/KRGraphic4BufferFormat.h"

#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"

namespace nKRGraphic4 {

namespace {

struct sBufferLayout {
    uint32_t code;
    int32_t bits, alpha, red, green, blue;
};

// Colour bits may add up to less than the total: code 4 uses 15 of its 16.
constexpr sBufferLayout kLayouts[] = {
    {2, 8, 8, 0, 0, 0},   {4, 16, 0, 5, 5, 5}, {5, 16, 0, 5, 6, 5}, {6, 16, 1, 5, 5, 5},
    {7, 16, 4, 4, 4, 4}, {8, 32, 0, 8, 8, 8}, {9, 32, 8, 8, 8, 8},
};

}  // namespace

cIPixelFormat* GetPixelFormatForBufferFormat(uint32_t code) {
    for (const sBufferLayout& l : kLayouts)
        if (l.code == code) return GetPixelFormatRegistry()->FindRGBPixelFormat(l.bits, l.alpha, l.red, l.green, l.blue);
    return nullptr;
}

uint32_t GetBufferFormatForPixelFormat(cIPixelFormat* format) {
    cIRGBPixelFormat* rgb = nullptr;
    if (!KRQueryInterface(format, &rgb)) return 0;
    switch (rgb->GetBitsPerPixel()) {
    case 8: return 2;
    case 16:
        // Alpha is tested before green, since codes 4 and 6 both have 5 green bits and differ only
        // in alpha.
        if (rgb->GetAlphaBits() == 1) return 6;
        if (rgb->GetAlphaBits() == 4) return 7;
        if (rgb->GetGreenBits() == 6) return 5;
        if (rgb->GetGreenBits() == 5) return 4;
        return 3;
    case 32:
        if (rgb->GetAlphaBits() == 8) return 9;
        return rgb->GetXBits() == 8 ? 8 : 0;
    default: return 0;
    }
}

}  // namespace nKRGraphic4
