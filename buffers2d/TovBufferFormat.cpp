/*
 * Answers layout questions about pixel-format codes, mostly by range tests that rely on the codes
 * being consecutive.
 */
#include "buffers2d/TovBufferFormat.h"

uint32_t cTovBufferFormat::GetBitsPerPixel(uint32_t code) {
    if (code == kTovFormat8) return 8;
    if (code >= kTovFormatAuto16 && code <= kTovFormatA4R4G4B4) return 16;
    if (code == kTovFormatX8R8G8B8 || code == kTovFormatA8R8G8B8) return 32;
    return 0;
}

uint32_t cTovBufferBytesPerPixel(uint32_t code) {
    // Starts at code 4, so code 3 gives 0 here although GetBitsPerPixel gives it 16.
    if (code >= kTovFormatX1R5G5B5 && code <= kTovFormatA4R4G4B4) return 2;
    if (code == kTovFormatX8R8G8B8 || code == kTovFormatA8R8G8B8) return 4;
    return 0;
}

uint32_t cTovBufferFormatIndex(uint32_t code) {
    if (code >= kTovFormatR5G6B5 && code <= kTovFormatA8R8G8B8) return code - kTovFormatX1R5G5B5;
    return 0;
}

uint32_t cTovBufferColorMask(uint32_t code) {
    switch (code) {
        case kTovFormatX1R5G5B5:
        // Bit 15 is left out: 0x8000 and 0x0000 compare as the same colour.
        case kTovFormatA1R5G5B5: return 0x7fff;
        case kTovFormatR5G6B5: return 0xffff;
        case kTovFormatA4R4G4B4: return 0x0fff;
        case kTovFormatX8R8G8B8:
        case kTovFormatA8R8G8B8: return 0xffffff;
        default: return 0xffffffff;
    }
}
