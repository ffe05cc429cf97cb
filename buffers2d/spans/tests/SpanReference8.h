#pragma once
// The 8-bit alpha destination's rules.
#include "buffers2d/spans/tests/SpanReference.h"
#include "buffers2d/spans/tests/SpanReference8888.h"

namespace spanref {

// The blends move the destination alpha towards 255 as the 32-bit destination's alpha
// channel moves towards an opaque source.
inline uint32_t Textured8(uint32_t operation, uint32_t mode, uint32_t dest, uint32_t texel, uint32_t colourWord) {
    const uint32_t alpha = Expand(mode, texel).a, colourAlpha = colourWord >> 24;
    const uint32_t modulated = (alpha * colourAlpha + 128) >> 8;
    switch (operation) {
        case kTovSpanCopy: return alpha;
        case kTovSpanBlend: return Blend128(255, dest & 0xFF, Weight128(colourAlpha));
        case kTovSpanModulateBlend: return Blend128(255, dest & 0xFF, Weight128(modulated));
        default: return modulated;  // modulate, and modulate and add
    }
}

}  // namespace spanref
