/*
 * Computes a colour for each vertex by blending two neighbours in a colour list that is treated as
 * a ring. Emit hands the drawer's value of the vertex to ColorOfValue, which splits it into an
 * index and a fraction and mixes the four bytes separately.
 */
#include "graphics/draw2d/KRGraphic4VertexColorBrush.h"

#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <cmath>

namespace nKRGraphic4 {
namespace {

// A channel as a fraction back to a byte: x 256 (not 255), rounded, clamped, so that
// channels from 128 up come out one higher and 255 stays 255.
uint32_t ChannelByte(double fraction) {
    const double scaled = std::round(fraction * 256.0);
    // Written as a negation so that NaN also ends as 0 instead of reaching the cast.
    if (!(scaled > 0.0)) return 0;
    return uint32_t(std::min(scaled, 255.0));
}

}  // namespace

bool cVertexColorBrush::SetColor(uint32_t index, const uint32_t* color) {
    if (index >= mColors.size()) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("Draw2D", 2, "colour index %u is not below the brush's %zu colours\n", index, mColors.size());
        return false;
    }
    mColors[index] = *color;
    return true;
}

bool cVertexColorBrush::GetColor(uint32_t* out, uint32_t index) {
    if (index >= mColors.size()) return false;
    *out = mColors[index];
    return true;
}

uint32_t cVertexColorBrush::ColorOfValue(float value) const {
    if (mColors.empty()) return kBrushDefaultColor;
    // The integer part wraps as an unsigned value, as negative values did.
    const double whole = std::trunc(double(value));
    const double fraction = double(value) - whole;
    // Clamped first, because casting a double outside the integer's range is undefined. NaN and
    // infinity take colour 0 unmixed.
    const int64_t wholeInt = std::isfinite(whole) ? int64_t(std::clamp(whole, -2147483648.0, 2147483647.0)) : 0;
    const uint32_t i = uint32_t(wholeInt);
    const uint32_t count = uint32_t(mColors.size());
    const uint32_t c0 = mColors[i % count];
    // With three colours, 2.5 mixes colours 2 and 0 half and half; channels of 0 and 255 then give
    // 0.5 x 256 = 128.
    const uint32_t c1 = mColors[uint32_t(i + 1) % count];
    const double f = std::isfinite(fraction) ? fraction : 0.0;
    uint32_t color = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double a = ((c0 >> shift) & 0xFF) / 255.0, b = ((c1 >> shift) & 0xFF) / 255.0;
        color |= ChannelByte(a + (b - a) * f) << shift;
    }
    return color;
}

bool cVertexColorBrush::Emit(cIDraw2D* draw2D, uint32_t, uint32_t count, const float* points, const float* values) {
    return EmitFan(draw2D, count, points, [this, values](uint32_t i, float, float, uint32_t* c, float*, float*) {
        *c = ColorOfValue(values[i]);
    });
}

}  // namespace nKRGraphic4
