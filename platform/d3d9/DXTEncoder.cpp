#include "platform/d3d9/DXTEncoder.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kTransparentBelow = 128;  // DXT1 alpha under this becomes index 3
constexpr int kPowerSteps = 4;
constexpr int kRefitSteps = 2;
constexpr uint32_t kAllIndexThree = 0xFFFFFFFFu;
// Added to a distance no texel may take; keeps distance x 4 + index inside 31 bits.
constexpr int kNeverChosen = 1 << 28;

struct sRGB {
    float r = 0, g = 0, b = 0;
};

struct sColourFit {
    uint32_t c0 = 0, c1 = 0, indices = 0;
    uint64_t error = UINT64_MAX;
};

// The texels of a block: channels as integers (for the index search) and floats (for
// the fits), which texels count (DXT1 leaves transparent ones out) and how many do.
struct sColourSet {
    int r[kKRD3DBlockTexels], g[kKRD3DBlockTexels], b[kKRD3DBlockTexels];
    sRGB texel[kKRD3DBlockTexels];
    bool used[kKRD3DBlockTexels];
    int count;
    bool transparent;
};

void Store16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Store32(uint8_t* p, uint32_t v) {
    Store16(p, v);
    Store16(p + 2, v >> 16);
}

int Quantise(float v, int levels) { return std::clamp(int(v * float(levels) / 255.0f + 0.5f), 0, levels); }

uint32_t To565(const sRGB& c) { return uint32_t(Quantise(c.r, 31) << 11 | Quantise(c.g, 63) << 5 | Quantise(c.b, 31)); }

// Indices of every used texel against the palette the decoder makes, and the summed
// squared error. Unused (transparent) texels take index 3.
sColourFit Evaluate(const sColourSet& set, uint32_t c0, uint32_t c1, bool threeColour) {
    uint32_t palette[4];
    KRD3DDXTColourPalette(c0, c1, threeColour, palette);
    int pr[4], pg[4], pb[4];
    for (int k = 0; k < 4; ++k)
        pr[k] = int(palette[k] >> 16 & 0xFF), pg[k] = int(palette[k] >> 8 & 0xFF), pb[k] = int(palette[k] & 0xFF);
    // The three-colour form's index 3 is transparent: never chosen for a used texel.
    const int fourthPenalty = threeColour && c0 <= c1 ? kNeverChosen : 0;
    // Each distance carries its index in the two low bits, so one minimum gives both
    // (ties go to the lower index); plain loops the compiler vectorises.
    int key[kKRD3DBlockTexels];
    for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) key[t] = INT32_MAX;
    for (int k = 0; k < 4; ++k)
        for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) {
            const int dr = set.r[t] - pr[k], dg = set.g[t] - pg[k], db = set.b[t] - pb[k];
            const int d = dr * dr + dg * dg + db * db + (k == 3 ? fourthPenalty : 0);
            key[t] = std::min(key[t], d * 4 + k);
        }
    sColourFit fit{c0, c1, 0, 0};
    for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) {
        const bool used = set.used[t];
        fit.error += used ? uint64_t(key[t] >> 2) : 0;
        fit.indices |= (used ? uint32_t(key[t] & 3) : 3u) << (2 * t);
    }
    return fit;
}

// The share of colour 0 in each index of the two block forms.
constexpr float kFourWeights[4] = {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
constexpr float kThreeWeights[4] = {1.0f, 0.0f, 0.5f, 0.0f};

// Least-squares endpoints for the given indices; false when they do not determine them.
bool Refit(const sColourSet& set, uint32_t indices, bool threeMode, sRGB* e0, sRGB* e1) {
    const float* weights = threeMode ? kThreeWeights : kFourWeights;
    float aa = 0, ab = 0, bb = 0;
    sRGB ax, bx;
    for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) {
        const uint32_t index = indices >> (2 * t) & 3;
        if (!set.used[t] || (threeMode && index == 3)) continue;
        const float a = weights[index], b = 1.0f - a;
        aa += a * a, ab += a * b, bb += b * b;
        ax.r += a * set.texel[t].r, ax.g += a * set.texel[t].g, ax.b += a * set.texel[t].b;
        bx.r += b * set.texel[t].r, bx.g += b * set.texel[t].g, bx.b += b * set.texel[t].b;
    }
    const float det = aa * bb - ab * ab;
    if (std::fabs(det) < 1e-6f) return false;
    const float f = 1.0f / det;
    *e0 = {(bb * ax.r - ab * bx.r) * f, (bb * ax.g - ab * bx.g) * f, (bb * ax.b - ab * bx.b) * f};
    *e1 = {(aa * bx.r - ab * ax.r) * f, (aa * bx.g - ab * ax.g) * f, (aa * bx.b - ab * ax.b) * f};
    return true;
}

// The endpoints in the order the block form needs: four colours want c0 > c1 (DXT1 only),
// three colours want c0 <= c1.
sColourFit FitEndpoints(const sColourSet& set, uint32_t a, uint32_t b, bool dxt1, bool threeMode) {
    if (threeMode) return Evaluate(set, std::min(a, b), std::max(a, b), true);
    if (dxt1 && a < b) std::swap(a, b);
    return Evaluate(set, a, b, dxt1);
}

// Least-squares steps from a first fit while they lower the error.
sColourFit Refine(const sColourSet& set, sColourFit best, bool dxt1, bool threeMode) {
    sRGB r0, r1;
    for (int step = 0; step < kRefitSteps && best.error > 0; ++step) {
        if (!Refit(set, best.indices, threeMode && best.c0 <= best.c1, &r0, &r1)) break;
        const sColourFit refined = FitEndpoints(set, To565(r0), To565(r1), dxt1, threeMode);
        if (refined.error >= best.error) break;
        best = refined;
    }
    return best;
}

// The two ends of the used texels along their principal axis.
void RangeEnds(const sColourSet& set, sRGB* high, sRGB* low) {
    sRGB mean;
    for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t)
        if (set.used[t]) mean.r += set.texel[t].r, mean.g += set.texel[t].g, mean.b += set.texel[t].b;
    const float n = 1.0f / float(set.count);
    mean = {mean.r * n, mean.g * n, mean.b * n};
    float rr = 0, rg = 0, rb = 0, gg = 0, gb = 0, bb = 0;
    for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) {
        if (!set.used[t]) continue;
        const float r = set.texel[t].r - mean.r, g = set.texel[t].g - mean.g, b = set.texel[t].b - mean.b;
        rr += r * r, rg += r * g, rb += r * b, gg += g * g, gb += g * b, bb += b * b;
    }
    // Start from the covariance row of the widest channel: a fixed start can be
    // orthogonal to the axis (red against blue).
    sRGB axis{rr, rg, rb};
    if (gg > rr && gg >= bb) axis = {rg, gg, gb};
    else if (bb > rr && bb > gg) axis = {rb, gb, bb};
    for (int step = 0; step < kPowerSteps; ++step) {
        const sRGB next{rr * axis.r + rg * axis.g + rb * axis.b, rg * axis.r + gg * axis.g + gb * axis.b,
                        rb * axis.r + gb * axis.g + bb * axis.b};
        const float largest = std::max({std::fabs(next.r), std::fabs(next.g), std::fabs(next.b)});
        if (largest <= 0) break;
        const float scale = 1.0f / largest;
        axis = {next.r * scale, next.g * scale, next.b * scale};
    }
    float lowest = INFINITY, highest = -INFINITY;
    for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) {
        if (!set.used[t]) continue;
        const float p = set.texel[t].r * axis.r + set.texel[t].g * axis.g + set.texel[t].b * axis.b;
        if (p < lowest) lowest = p, *low = set.texel[t];
        if (p > highest) highest = p, *high = set.texel[t];
    }
}

void EncodeColour(const uint32_t* texels, bool dxt1, uint8_t* out) {
    sColourSet set;
    set.count = 0;
    set.transparent = false;
    for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) {
        const uint32_t c = texels[t];
        set.used[t] = !dxt1 || (c >> 24) >= kTransparentBelow;
        set.r[t] = int(c >> 16 & 0xFF), set.g[t] = int(c >> 8 & 0xFF), set.b[t] = int(c & 0xFF);
        set.texel[t] = {float(set.r[t]), float(set.g[t]), float(set.b[t])};
        if (set.used[t]) ++set.count;
        else set.transparent = true;
    }
    sColourFit fit;
    if (set.count == 0) {
        fit = {0, 0, kAllIndexThree, 0};  // equal endpoints: three colours, all transparent
    } else {
        sRGB high, low;
        RangeEnds(set, &high, &low);
        // Both forms start from the range; only the closer one is refined.
        const uint32_t a = To565(high), b = To565(low);
        bool threeMode = set.transparent;
        if (!set.transparent) fit = FitEndpoints(set, a, b, dxt1, false);
        if (dxt1 && fit.error > 0) {
            const sColourFit three = FitEndpoints(set, a, b, dxt1, true);
            if (three.error < fit.error) fit = three, threeMode = true;
        }
        fit = Refine(set, fit, dxt1, threeMode);
    }
    Store16(out, fit.c0);
    Store16(out + 2, fit.c1);
    Store32(out + 4, fit.indices);
}

void EncodeExplicitAlpha(const uint32_t* texels, uint8_t* out) {
    for (uint32_t t = 0; t < kKRD3DBlockTexels; t += 2) {
        const uint32_t lo = ((texels[t] >> 24) * 15 + 127) / 255, hi = ((texels[t + 1] >> 24) * 15 + 127) / 255;
        out[t / 2] = uint8_t(lo | hi << 4);
    }
}

// Nearest palette indices for the alphas and their squared error.
uint64_t FitAlpha(const uint32_t* alphas, uint32_t a0, uint32_t a1, uint64_t* indices) {
    uint32_t palette[8];
    KRD3DDXTAlphaPalette(a0, a1, palette);
    uint64_t error = 0;
    *indices = 0;
    for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) {
        int best = 0, bestDistance = INT32_MAX;
        for (int k = 0; k < 8; ++k) {
            const int d = int(alphas[t]) - int(palette[k]);
            if (d * d < bestDistance) bestDistance = d * d, best = k;
        }
        error += uint64_t(bestDistance);
        *indices |= uint64_t(best) << (3 * t);
    }
    return error;
}

void EncodeInterpolatedAlpha(const uint32_t* texels, uint8_t* out) {
    uint32_t alphas[kKRD3DBlockTexels];
    uint32_t low = 255, high = 0, innerLow = 255, innerHigh = 0;
    for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) {
        const uint32_t a = texels[t] >> 24;
        alphas[t] = a;
        low = std::min(low, a), high = std::max(high, a);
        if (a != 0 && a != 255) innerLow = std::min(innerLow, a), innerHigh = std::max(innerHigh, a);
    }
    if (innerLow > innerHigh) innerLow = innerHigh = 0;
    // Eight values (a0 > a1) span the whole range; six values (a0 <= a1) span the inner
    // values and keep exact 0 and 255.
    uint32_t a0 = high, a1 = low;
    uint64_t indices = 0;
    uint64_t error = FitAlpha(alphas, a0, a1, &indices);
    if (error > 0) {
        uint64_t sixIndices = 0;
        const uint64_t sixError = FitAlpha(alphas, innerLow, innerHigh, &sixIndices);
        if (sixError < error) a0 = innerLow, a1 = innerHigh, indices = sixIndices;
    }
    out[0] = uint8_t(a0);
    out[1] = uint8_t(a1);
    for (int k = 0; k < 6; ++k) out[2 + k] = uint8_t(indices >> (8 * k));
}

}  // namespace

void KRD3DEncodeDXTBlock(D3DFORMAT format, const uint32_t texels[kKRD3DBlockTexels], uint8_t* block) {
    switch (format) {
    case D3DFMT_DXT1: EncodeColour(texels, true, block); break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        EncodeExplicitAlpha(texels, block);
        EncodeColour(texels, false, block + 8);
        break;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        EncodeInterpolatedAlpha(texels, block);
        EncodeColour(texels, false, block + 8);
        break;
    default: break;
    }
}
