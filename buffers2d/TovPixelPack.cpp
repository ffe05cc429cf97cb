/*
 * Converts between separate colour bytes and raw pixel values by switching on the format code. The
 * packing functions take the colour bits from one helper per layout and put the alpha bits on top,
 * while both unpacking functions go through one shared routine. Nothing is kept between calls.
 */
#include "buffers2d/TovPixelPack.h"

#include "buffers2d/TovBufferFormat.h"

namespace {

// Each argument is cut to a byte before shifting, so stray high bits cannot spill into the
// neighbouring field. Red 255, green 128, blue 0 give 31, 16 and 0, which pack to 0x7e00.
uint32_t Pack1555(uint32_t r, uint32_t g, uint32_t b) {
    return ((r & 0xff) >> 3) << 10 | ((g & 0xff) >> 3) << 5 | (b & 0xff) >> 3;
}
uint32_t Pack565(uint32_t r, uint32_t g, uint32_t b) {
    return ((r & 0xff) >> 3) << 11 | ((g & 0xff) >> 2) << 5 | (b & 0xff) >> 3;
}
uint32_t Pack444(uint32_t r, uint32_t g, uint32_t b) {
    return ((r & 0xff) >> 4) << 8 | ((g & 0xff) >> 4) << 4 | (b & 0xff) >> 4;
}
uint32_t Pack888(uint32_t r, uint32_t g, uint32_t b) { return (r & 0xff) << 16 | (g & 0xff) << 8 | (b & 0xff); }

// Multiplying by 33 repeats the five bits to make ten, and the shift keeps the top eight, so the
// ends of the range are exact: 31 gives 1023 >> 2 = 255, and 16 gives 132. The mask here lets
// callers shift a field down without clearing the bits above it.
uint8_t Widen5(uint32_t c) { return uint8_t(((c & 0x1f) * 33) >> 2); }
uint8_t Widen6(uint32_t c) { return uint8_t(((c & 0x3f) * 65) >> 4); }
uint8_t Widen4(uint32_t c) { return uint8_t((c & 0xf) * 17); }

// Colour bytes and alpha of a value; false for codes without a layout.
bool Unpack(uint32_t format, uint32_t v, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) {
    switch (format) {
        case kTovFormatX1R5G5B5:
        case kTovFormatA1R5G5B5:
            *r = Widen5(v >> 10), *g = Widen5(v >> 5), *b = Widen5(v);
            *a = (v & 0x8000) ? 255 : 0;
            return true;
        case kTovFormatR5G6B5:
            *r = Widen5(v >> 11), *g = Widen6(v >> 5), *b = Widen5(v);
            *a = 255;
            return true;
        case kTovFormatA4R4G4B4: {
            *r = Widen4(v >> 8), *g = Widen4(v >> 4), *b = Widen4(v);
            // Times 16 alone would turn 15 into 240, so full alpha is set to 255 separately; 14
            // gives 224.
            uint32_t n = (v >> 12) & 0xf;
            *a = n == 15 ? 255 : uint8_t(n * 16);
            return true;
        }
        case kTovFormatX8R8G8B8:
        case kTovFormatA8R8G8B8:
            *r = uint8_t(v >> 16), *g = uint8_t(v >> 8), *b = uint8_t(v), *a = uint8_t(v >> 24);
            return true;
        // The outputs are left unwritten here, so callers must test the result before using them.
        default: return false;
    }
}

}  // namespace

uint32_t TovPackRGB(uint32_t format, uint32_t red, uint32_t green, uint32_t blue) {
    switch (format) {
        case kTovFormatX1R5G5B5:
        case kTovFormatA1R5G5B5: return 0x8000 | Pack1555(red, green, blue);
        case kTovFormatR5G6B5: return Pack565(red, green, blue);
        case kTovFormatA4R4G4B4: return 0xf000 | Pack444(red, green, blue);
        case kTovFormatX8R8G8B8:
        case kTovFormatA8R8G8B8: return 0xff000000u | Pack888(red, green, blue);
        default: return 0;
    }
}

uint32_t TovPackRGBA(uint32_t format, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    // Without this mask an alpha of 0x100 would land above bit 15 in the 16-bit layouts.
    alpha &= 0xff;
    switch (format) {
        case kTovFormatX1R5G5B5:
        // One bit of alpha remains: 127 packs as 0 and 128 sets bit 15.
        case kTovFormatA1R5G5B5: return (alpha >> 7) << 15 | Pack1555(red, green, blue);
        case kTovFormatR5G6B5: return Pack565(red, green, blue);
        case kTovFormatA4R4G4B4: return (alpha >> 4) << 12 | Pack444(red, green, blue);
        case kTovFormatX8R8G8B8:
        case kTovFormatA8R8G8B8: return alpha << 24 | Pack888(red, green, blue);
        default: return 0;
    }
}

bool TovUnpackRGB(uint32_t format, uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) {
    uint8_t alpha = 0;
    return Unpack(format, value, red, green, blue, &alpha);
}

bool TovUnpackRGBA(uint32_t format, uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue,
                   uint8_t* alpha) {
    return Unpack(format, value, red, green, blue, alpha);
}
