#include "platform/d3d9/PixelPipeline.h"

#include "platform/d3d9/ColourMath.h"
#include "platform/d3d9/D3D9FormatInfo.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace {

template <uint32_t tFunc>
constexpr bool Passes(uint32_t incoming, uint32_t reference) {
    switch (tFunc) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return incoming < reference;
    case D3DCMP_EQUAL: return incoming == reference;
    case D3DCMP_LESSEQUAL: return incoming <= reference;
    case D3DCMP_GREATER: return incoming > reference;
    case D3DCMP_NOTEQUAL: return incoming != reference;
    case D3DCMP_GREATEREQUAL: return incoming >= reference;
    default: return true;
    }
}

// Calls f with the comparison function as a constant: a run picks it once, not per pixel.
template <class tVisit>
void WithComparison(uint32_t func, tVisit f) {
    switch (func) {
    case D3DCMP_NEVER: return f.template operator()<D3DCMP_NEVER>();
    case D3DCMP_LESS: return f.template operator()<D3DCMP_LESS>();
    case D3DCMP_EQUAL: return f.template operator()<D3DCMP_EQUAL>();
    case D3DCMP_LESSEQUAL: return f.template operator()<D3DCMP_LESSEQUAL>();
    case D3DCMP_GREATER: return f.template operator()<D3DCMP_GREATER>();
    case D3DCMP_NOTEQUAL: return f.template operator()<D3DCMP_NOTEQUAL>();
    case D3DCMP_GREATEREQUAL: return f.template operator()<D3DCMP_GREATEREQUAL>();
    default: return f.template operator()<D3DCMP_ALWAYS>();
    }
}

bool Compare(uint32_t func, uint32_t incoming, uint32_t reference) {
    bool result = true;
    WithComparison(func, [&]<uint32_t tFunc>() { result = Passes<tFunc>(incoming, reference); });
    return result;
}

// The alpha test of a run of colours (alpha in the top byte).
void AlphaTestRun(uint32_t func, uint32_t reference, const uint32_t* colours, uint32_t count, bool* passed) {
    WithComparison(func, [&]<uint32_t tFunc>() {
        for (uint32_t i = 0; i < count; ++i) passed[i] = Passes<tFunc>(colours[i] >> 24, reference);
    });
}

bool Is32BitColour(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; }

// Four channels (red, green, blue, alpha) from 0..1 to bytes packed as a pixel: 0 and
// below (and NaN) read 0, 1 and above 255, the rest f * 255 + 0.5 truncated.
uint32_t PackedBytes(__m128 rgba) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i scaled = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(rgba, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i positive = _mm_castps_si128(_mm_cmpgt_ps(rgba, _mm_setzero_ps()));  // NaN is not
    const __m128i full = _mm_castps_si128(_mm_cmpge_ps(rgba, one));
    const __m128i bytes = _mm_or_si128(_mm_andnot_si128(full, _mm_and_si128(positive, scaled)),
                                       _mm_and_si128(full, _mm_set1_epi32(255)));
    // Blue, green, red, alpha from the lowest byte up.
    const __m128i bgra = _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 0, 1, 2));
    const __m128i words = _mm_packs_epi32(bgra, bgra);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// Four attributes from f as two pairs. The rasterizer writes attribute arrays by pairs or
// by fours from their start, and a read across two of those writes waits for both to reach
// the cache; a pair from an even index always lies within one.
__m128 LoadPairs(const float* f) {
    const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f)));
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(f + 2));
}

// The first eight attributes of AttributesAt, as it also leaves them in registers.
struct sFirstEight {
    __m128 low, high;
};

// The first eight attributes count pixels into a span.
sFirstEight FirstEightAt(const sKRSpan& span, int32_t offset) {
    const sKRAttributePlanes& p = *span.planes;
    const __m128 step = _mm_set1_ps(float(offset));
    return {_mm_add_ps(LoadPairs(span.at), _mm_mul_ps(LoadPairs(p.ddx), step)),
            _mm_add_ps(LoadPairs(span.at + 4), _mm_mul_ps(LoadPairs(p.ddx + 4), step))};
}

// The attributes count pixels into a span (the same float operations as one at a time).
sFirstEight AttributesAt(const sKRSpan& span, int32_t offset, float at[kKRAttrCount]) {
    const sKRAttributePlanes& p = *span.planes;
    static_assert(kKRAttrCount == 10, "two vectors of four and a pair");
    const sFirstEight first = FirstEightAt(span, offset);
    _mm_storeu_ps(at, first.low);
    _mm_storeu_ps(at + 4, first.high);
    for (uint32_t k = 8; k < kKRAttrCount; ++k) at[k] = span.at[k] + p.ddx[k] * float(offset);
    return first;
}

// std::nearbyint in the rounding to nearest the program keeps, without the library call:
// below 2^23 adding 2^23 leaves no bits after the point, so the sum is rounded as
// nearbyint rounds (ties to even, as 2^23 is even); larger floats are whole already.
float NearbyInt(float f) {
    constexpr float kNoFraction = 8388608.0f;
    const float magnitude = std::fabs(f);
    if (!(magnitude < kNoFraction)) return f;
    return std::copysign((magnitude + kNoFraction) - kNoFraction, f);
}

// A texel position's fraction far enough from either edge of its texel that the float
// steps along a run cannot carry it across one.
bool InsideTexel(float fraction) {
    constexpr float kEdgeMargin = 1.0f / 64;
    return fraction > kEdgeMargin && fraction < 1.0f - kEdgeMargin;
}

// The four diffuse attributes from an attribute array (the span's, its gradients' or a
// run's).
__m128 LoadDiffuse(const float* attributes) {
    static_assert(kKRAttrDiffuse % 2 == 0, "the colour starts a pair");
    return LoadPairs(attributes + kKRAttrDiffuse);
}

// The diffuse colour i pixels into a run whose attributes at its start are `diffuse`
// (red, green, blue, alpha) and `rhw`.
uint32_t DiffuseFrom(const sKRAttributePlanes& p, __m128 diffuse, float rhw, uint32_t i) {
    const float fi = float(i);
    const float q = p.perspective ? 1.0f / (rhw + p.ddx[kKRAttrRhw] * fi) : 1.0f;
    const __m128 rgba = _mm_add_ps(diffuse, _mm_mul_ps(LoadDiffuse(p.ddx), _mm_set1_ps(fi)));
    return PackedBytes(_mm_mul_ps(rgba, _mm_set1_ps(q)));
}

// The diffuse colour i pixels into a run starting at `at`.
uint32_t DiffuseAt(const sKRAttributePlanes& p, const float at[kKRAttrCount], uint32_t i) {
    return DiffuseFrom(p, LoadDiffuse(at), at[kKRAttrRhw], i);
}

// The diffuse colour at a run's first pixel from AttributesAt's registers: reading it back
// from `at` would wait for the two stores it straddles.
uint32_t FirstDiffuse(const sKRAttributePlanes& p, sFirstEight first) {
    static_assert(kKRAttrRhw == 1 && kKRAttrDiffuse == 2, "1/w, then the colour across both vectors");
    const __m128 diffuse = _mm_shuffle_ps(first.low, first.high, _MM_SHUFFLE(1, 0, 3, 2));
    return DiffuseFrom(p, diffuse, _mm_cvtss_f32(_mm_shuffle_ps(first.low, first.low, _MM_SHUFFLE(1, 1, 1, 1))), 0);
}

// Where runs of count pixels without perspective read one texel per pixel along a texture
// row, so that the row is copied; what does not change from one run of a primitive to the
// next is worked out once.
class cCopiedRows {
public:
    cCopiedRows(const cKRTextureSampler& sampler, const sKRAttributePlanes& p, uint32_t u, uint32_t count)
        : mW(float(sampler.Width())), mH(float(sampler.Height())), mU(u), mPointSampled(!sampler.Linear()) {
        const float drift =
            std::fabs(p.ddx[u] * mW - 1.0f) * float(count) + std::fabs(p.ddx[u + 1] * mH) * float(count);
        mSteady = drift < 1e-3f;
    }

    // The first texel of the run from `at`; false when the run is not copied (or may
    // not be). Reads at[u] and at[u + 1] only.
    bool Start(const float at[kKRAttrCount], int64_t* x, int64_t* y) const {
        if (!mSteady) return false;
        // Texel centres on pixel centres, one texel per pixel.
        const float fu = at[mU] * mW - 0.5f, fv = at[mU + 1] * mH - 0.5f;
        const float ru = NearbyInt(fu), rv = NearbyInt(fv);
        if (std::fabs(fu - ru) < 1e-3f && std::fabs(fv - rv) < 1e-3f && std::fabs(ru) < 1e9f && std::fabs(rv) < 1e9f) {
            *x = int64_t(ru);
            *y = int64_t(rv);
            return true;
        }
        // Point sampling one texel per pixel reads texels floor(u x W) + i along the row
        // wherever the start sits inside its texel, unless the start is so near a texel's
        // edge that rounding could pick the neighbour.
        const float pu = at[mU] * mW, pv = at[mU + 1] * mH;
        const float fpu = std::floor(pu), fpv = std::floor(pv);
        if (mPointSampled && InsideTexel(pu - fpu) && InsideTexel(pv - fpv) && std::fabs(fpu) < 1e9f &&
            std::fabs(fpv) < 1e9f) {
            *x = int64_t(fpu);
            *y = int64_t(fpv);
            return true;
        }
        return false;
    }

private:
    float mW, mH;
    uint32_t mU;
    bool mPointSampled;
    // The texel steps along a run stay within a thousandth of a texel of one per pixel.
    bool mSteady = false;
};

}  // namespace

bool cKRPixelPipeline::Prepare(const sKRD3DDeviceState& state, const sKRPixelTarget& colour, const sKRPixelTarget* depth,
                               std::string* error) {
    const auto& rs = state.renderStates;
    mColour = colour;
    if (!Is32BitColour(colour.format) && !KRD3DIsConvertibleColor(colour.format)) {
        *error = "render target format " + std::to_string(colour.format) + " cannot be drawn into";
        return false;
    }
    mDepthTest = depth && rs[D3DRS_ZENABLE] == D3DZB_TRUE;
    if (mDepthTest) {
        mDepth = *depth;
        mDepthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
        mDepthFunc = rs[D3DRS_ZFUNC];
        mDepthMask = KRD3DEncodeDepth(mDepth.format, 0.0f, 0).depthMask;
        if (mDepth.width < colour.width || mDepth.height < colour.height) {
            *error = "depth surface " + std::to_string(mDepth.width) + "x" + std::to_string(mDepth.height) +
                     " is smaller than the render target";
            return false;
        }
    }
    mAlphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    mAlphaFunc = rs[D3DRS_ALPHAFUNC];
    mAlphaRef = rs[D3DRS_ALPHAREF] & 0xFF;
    const uint32_t enable = rs[D3DRS_COLORWRITEENABLE];
    // Enable bits red 1, green 2, blue 4, alpha 8.
    mWriteMask = (enable & 1 ? 0x00FF0000u : 0) | (enable & 2 ? 0x0000FF00u : 0) | (enable & 4 ? 0x000000FFu : 0) |
                 (enable & 8 ? 0xFF000000u : 0);
    mBlend.enabled = rs[D3DRS_ALPHABLENDENABLE] != 0;
    mBlend.source = rs[D3DRS_SRCBLEND];
    mBlend.dest = rs[D3DRS_DESTBLEND];
    mBlend.op = rs[D3DRS_BLENDOP];
    mBlend.factor = rs[D3DRS_BLENDFACTOR];
    mBlend.opaqueTarget = colour.format == D3DFMT_X8R8G8B8 || colour.format == D3DFMT_R5G6B5 ||
                          colour.format == D3DFMT_X1R5G5B5 || colour.format == D3DFMT_X4R4G4B4;

    bool bound[cKRTextureStages::kStages];
    for (uint32_t s = 0; s < cKRTextureStages::kStages; ++s) {
        mSamplers[s].Bind(state.textures[s], state.samplerStates[s]);
        bound[s] = mSamplers[s].Bound();
    }
    mStages.Prepare(state, bound);
    mFormKnown = false;

    const D3DVIEWPORT9& vp = state.viewport;
    mBounds = {int32_t(std::min<uint32_t>(vp.X, colour.width)), int32_t(std::min<uint32_t>(vp.Y, colour.height)),
               int32_t(std::min<uint64_t>(uint64_t(vp.X) + vp.Width, colour.width)),
               int32_t(std::min<uint64_t>(uint64_t(vp.Y) + vp.Height, colour.height))};
    if (rs[D3DRS_SCISSORTESTENABLE]) {
        const RECT& s = state.scissor;
        mBounds.left = std::max(mBounds.left, s.left);
        mBounds.top = std::max(mBounds.top, s.top);
        mBounds.right = std::min(mBounds.right, s.right);
        mBounds.bottom = std::min(mBounds.bottom, s.bottom);
    }
    return true;
}

bool cKRPixelPipeline::AlphaPasses(uint32_t alpha) const { return Compare(mAlphaFunc, alpha, mAlphaRef); }

bool cKRPixelPipeline::DepthPasses(uint32_t stored, uint32_t incoming) const {
    return Compare(mDepthFunc, incoming, stored);
}

uint32_t cKRPixelPipeline::DepthValue(float z) const { return KRD3DEncodeDepth(mDepth.format, z, 0).value & mDepthMask; }

uint32_t cKRPixelPipeline::AttributesRead() const {
    constexpr uint32_t kPair = 3;
    constexpr uint32_t kDiffuse = 15u << kKRAttrDiffuse;
    return (mDepthTest ? 1u << kKRAttrZ : 0) | kDiffuse | (ReadsTexture(0) ? kPair << kKRAttrTex0 : 0) |
           (ReadsTexture(1) ? kPair << kKRAttrTex1 : 0);
}

void cKRPixelPipeline::Primitive(const sKRAttributePlanes& p) {
    for (uint32_t s = 0; s < cKRTextureStages::kStages; ++s) {
        if (!ReadsTexture(s)) continue;
        const uint32_t u = s == 0 ? kKRAttrTex0 : kKRAttrTex1;
        // Perspective primitives measure their footprint where 1/w is one.
        const float across = p.ddx[u] * p.ddx[u] + p.ddx[u + 1] * p.ddx[u + 1];
        const float down = p.ddy[u] * p.ddy[u] + p.ddy[u + 1] * p.ddy[u + 1];
        mSamplers[s].SelectForFootprint(std::sqrt(std::max(across, down)));
    }
}

void cKRPixelPipeline::Span(const sKRSpan& span) { Rows(span, 1); }

void cKRPixelPipeline::Rows(const sKRSpan& span, int32_t rows) {
    if (rows <= 0) return;
    for (int32_t x = span.x0; x < span.x1; x += int32_t(kRun))
        ShadeRun(span, x - span.x0, uint32_t(std::min<int32_t>(int32_t(kRun), span.x1 - x)), rows);
}

void cKRPixelPipeline::ShadeRun(const sKRSpan& span, int32_t offset, uint32_t count, int32_t rows) {
    const sKRAttributePlanes& p = *span.planes;
    const int32_t x0 = span.x0 + offset;
    // One colour over the whole run, blended straight onto the target (the interface's
    // fills): only the first pixel's colour is worked out. The alpha test passes all of it
    // or none.
    if (p.constantDiffuse && !ReadsTexture(0) && !ReadsTexture(1) && !mDepthTest && mWriteMask == 0xFFFFFFFFu &&
        Is32BitColour(mColour.format) && FormFor(FirstDiffuse(p, FirstEightAt(span, offset)))) {
        if (mAlphaTest && !AlphaPasses(mForm.constants >> 24)) return;
        uint32_t* dest = reinterpret_cast<uint32_t*>(mColour.bits + uint64_t(span.y) * mColour.pitch) + x0;
        if (mAlphaTest) KRBlendSpanSolid32(mBlend, mForm.constants, dest, count, uint32_t(rows), mColour.pitch);
        else KRBlendSolid32(mBlend, mForm.constants, dest, count, uint32_t(rows), mColour.pitch);
        return;
    }
    float at[kKRAttrCount];
    const sFirstEight first = AttributesAt(span, offset, at);

    auto diffuseAt = [&](uint32_t i) { return DiffuseAt(p, at, i); };
    const bool constantDiffuse = p.constantDiffuse;
    const uint32_t firstDiffuse = FirstDiffuse(p, first);

    // Texels.
    uint32_t texels[cKRTextureStages::kStages][kRun];
    const uint32_t* stageTexels[cKRTextureStages::kStages] = {texels[0], texels[1]};
    for (uint32_t s = 0; s < cKRTextureStages::kStages; ++s) {
        if (!ReadsTexture(s)) continue;
        const cKRTextureSampler& sampler = mSamplers[s];
        const uint32_t u = s == 0 ? kKRAttrTex0 : kKRAttrTex1;
        if (!p.perspective) {
            int64_t tx, ty;
            if (cCopiedRows(sampler, p, u, count).Start(at, &tx, &ty)) {
                stageTexels[s] = sampler.RowTexels(tx, ty, count);
                if (!stageTexels[s]) {
                    sampler.FetchRow(tx, ty, count, texels[s]);
                    stageTexels[s] = texels[s];
                }
                continue;
            }
            for (uint32_t i = 0; i < count; ++i)
                texels[s][i] = sampler.Sample(at[u] + p.ddx[u] * float(i), at[u + 1] + p.ddx[u + 1] * float(i));
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                const float fi = float(i);
                const float q = 1.0f / (at[kKRAttrRhw] + p.ddx[kKRAttrRhw] * fi);
                texels[s][i] = sampler.Sample((at[u] + p.ddx[u] * fi) * q, (at[u + 1] + p.ddx[u + 1] * fi) * q);
            }
        }
    }

    // Texture stages: the common shape runs wide, the rest per pixel.
    uint32_t colourBuffer[kRun];
    const uint32_t* colours = colourBuffer;
    bool wide = false;
    if (constantDiffuse && !ReadsTexture(1)) wide = FormFor(firstDiffuse);
    if (wide && !ReadsTexture(0)) {
        std::fill(colourBuffer, colourBuffer + count, mForm.constants);
    } else if (wide) {
        colours = Modulated(stageTexels[0], count, colourBuffer);
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t t[2] = {stageTexels[0][i], stageTexels[1][i]};
            colourBuffer[i] = mStages.Combine(constantDiffuse ? firstDiffuse : diffuseAt(i), 0, t);
        }
    }

    if (rows > 1 && colours != colourBuffer) {
        // Rows written below must not change the colours of the next (a texture may be the target).
        std::memcpy(colourBuffer, colours, count * sizeof(uint32_t));
        colours = colourBuffer;
    }
    if (!mAlphaTest && !mDepthTest) {
        for (int32_t r = 0; r < rows; ++r) WriteRun(x0, span.y + r, colours, nullptr, count);
        return;
    }
    bool passed[kRun];
    std::fill(passed, passed + count, true);
    if (mAlphaTest) {
        AlphaTestRun(mAlphaFunc, mAlphaRef, colours, count, passed);
    }
    const uint32_t depthBytes =
        mDepth.format == D3DFMT_D16 || mDepth.format == D3DFMT_D16_LOCKABLE || mDepth.format == D3DFMT_D15S1 ? 2 : 4;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t y = span.y + r;
        bool covered[kRun];
        std::copy(passed, passed + count, covered);
        if (mDepthTest) {
            uint8_t* row = mDepth.bits + uint64_t(y) * mDepth.pitch;
            for (uint32_t i = 0; i < count; ++i) {
                if (!covered[i]) continue;
                const uint32_t incoming = DepthValue(at[kKRAttrZ] + p.ddx[kKRAttrZ] * float(i));
                uint8_t* pixel = row + uint64_t(x0 + int32_t(i)) * depthBytes;
                uint32_t stored = 0;
                std::memcpy(&stored, pixel, depthBytes);  // little-endian, as the surface is
                if (!DepthPasses(stored & mDepthMask, incoming)) {
                    covered[i] = false;
                    continue;
                }
                if (!mDepthWrite) continue;
                const uint32_t value = (stored & ~mDepthMask) | incoming;  // the stencil bits stay
                std::memcpy(pixel, &value, depthBytes);
            }
        }
        const bool all = std::all_of(covered, covered + count, [](bool c) { return c; });
        WriteRun(x0, y, colours, all ? nullptr : covered, count);
    }
}

bool cKRPixelPipeline::FormFor(uint32_t diffuse) {
    if (!mFormKnown || mFormDiffuse != diffuse) {
        mFormValid = mStages.TexelForm(diffuse, &mForm);
        mFormDiffuse = diffuse;
        mFormKnown = true;
    }
    return mFormValid;
}

namespace {
sKRModulation ModulationOf(const cKRTextureStages::sTexelForm& form) {
    return {form.multipliers[0], form.multipliers[1], form.constantMask, form.constants, form.alphaMask};
}
bool Unmodulated(const sKRModulation& m) {
    return m.multiplier0 == 0xFFFFFFFFu && m.multiplier1 == 0xFFFFFFFFu && m.constantMask == 0 && m.alphaMask == 0;
}
bool SameModulation(const sKRModulation& a, const sKRModulation& b) {
    return a.multiplier0 == b.multiplier0 && a.multiplier1 == b.multiplier1 && a.constantMask == b.constantMask &&
           a.constants == b.constants && a.alphaMask == b.alphaMask;
}
}  // namespace

const uint32_t* cKRPixelPipeline::Modulated(const uint32_t* texels, uint32_t count, uint32_t* buffer) const {
    const sKRModulation m = ModulationOf(mForm);
    if (Unmodulated(m)) return texels;  // the texels as they are
    KRModulateSpan(texels, count, m, buffer);
    return buffer;
}

const uint32_t* cKRPixelPipeline::AlphaColours() {
    const sKRModulation m = ModulationOf(mForm);
    if (!mAlphaColoursValid || !SameModulation(m, mAlphaColoursFor)) {
        // Each texel's colour depends on that texel alone: the 256 an A8 row can hold,
        // through the same modulation as a fetched row.
        uint32_t texels[256];
        for (uint32_t a = 0; a < 256; ++a) texels[a] = a << 24;  // as FetchRow reads A8
        const uint32_t* colours = Modulated(texels, 256, mAlphaColours);
        if (colours != mAlphaColours) std::memcpy(mAlphaColours, colours, sizeof mAlphaColours);
        mAlphaColoursFor = m;
        mAlphaColoursValid = true;
    }
    return mAlphaColours;
}

namespace {
// The diffuse attributes of a span, read in the pairs the rasterizer writes them in.
struct sDiffuseBits {
    uint64_t bits[2];
    explicit sDiffuseBits(const sKRSpan& span) {
        std::memcpy(&bits[0], span.at + kKRAttrDiffuse, 8);
        std::memcpy(&bits[1], span.at + kKRAttrDiffuse + 2, 8);
    }
    bool operator==(const sDiffuseBits& other) const { return bits[0] == other.bits[0] && bits[1] == other.bits[1]; }
};
}  // namespace

void cKRPixelPipeline::Block(const sKRSpan* rows, int32_t count) {
    if (count <= 0) return;
    const sKRAttributePlanes& p = *rows[0].planes;
    if (!p.perspective && !ReadsTexture(0) && !ReadsTexture(1) && !mDepthTest) {
        // Nothing read here but the colour: rows whose colours start with the same bits
        // (the texture coordinates of an untextured rectangle stepping down) are shaded
        // as one.
        for (int32_t r = 0; r < count;) {
            const sDiffuseBits first(rows[r]);
            int32_t same = 1;
            while (r + same < count && sDiffuseBits(rows[r + same]) == first) ++same;
            Rows(rows[r], same);
            r += same;
        }
        return;
    }
    const int32_t x0 = rows[0].x0;
    const uint32_t width = uint32_t(rows[0].x1 - x0);
    // What ShadeRun does for one such row: one run, the texels copied and modulated by the
    // constant colour's form, no test, every channel written.
    const bool copied = !p.perspective && p.constantDiffuse && ReadsTexture(0) && !ReadsTexture(1) && !mAlphaTest &&
                        !mDepthTest && mWriteMask == 0xFFFFFFFFu && Is32BitColour(mColour.format) &&
                        rows[0].x1 > x0 && width <= kRun;
    if (!copied) {
        for (int32_t r = 0; r < count; ++r) Span(rows[r]);
        return;
    }
    const cKRTextureSampler& sampler = mSamplers[0];
    // The colour is the primitive's one colour on every row (its rows' colour attributes
    // differ at most in the sign of a zero, or are not numbers on all of them, which pack
    // to the same bytes): its form is worked out from the first row.
    float first[kKRAttrCount];
    const bool formValid = FormFor(FirstDiffuse(p, AttributesAt(rows[0], 0, first)));
    const cCopiedRows copiedRows(sampler, p, kKRAttrTex0, width);
    const uint32_t* alphaColours = nullptr;  // AlphaColours(), once a row asks for them
    for (int32_t r = 0; r < count; ++r) {
        const sKRSpan& span = rows[r];
        // The texture coordinates as AttributesAt gives them at the run's start.
        float at[kKRAttrCount];
        at[kKRAttrTex0] = span.at[kKRAttrTex0] + p.ddx[kKRAttrTex0] * 0.0f;
        at[kKRAttrTex0 + 1] = span.at[kKRAttrTex0 + 1] + p.ddx[kKRAttrTex0 + 1] * 0.0f;
        int64_t tx = 0, ty = 0;
        if (!formValid || !copiedRows.Start(at, &tx, &ty)) {
            Span(span);
            continue;
        }
        uint32_t buffer[kRun], texels[kRun];
        const uint32_t* colours;
        if (const uint8_t* alpha = sampler.AlphaRow(tx, ty, width)) {
            if (!alphaColours) alphaColours = AlphaColours();
            for (uint32_t i = 0; i < width; ++i) buffer[i] = alphaColours[alpha[i]];
            colours = buffer;
        } else {
            const uint32_t* row = sampler.RowTexels(tx, ty, width);
            if (!row) {
                sampler.FetchRow(tx, ty, width, texels);
                row = texels;
            }
            colours = Modulated(row, width, buffer);
        }
        KRBlendSpan32(mBlend, colours, reinterpret_cast<uint32_t*>(mColour.bits + uint64_t(span.y) * mColour.pitch) + x0,
                      width);
    }
}

void cKRPixelPipeline::WriteRun(int32_t x, int32_t y, const uint32_t* colours, const bool* covered, uint32_t count) {
    uint8_t* row = mColour.bits + uint64_t(y) * mColour.pitch;
    if (Is32BitColour(mColour.format)) {
        uint32_t* dest = reinterpret_cast<uint32_t*>(row) + x;
        if (!covered && mWriteMask == 0xFFFFFFFFu) {
            KRBlendSpan32(mBlend, colours, dest, count);
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (covered && !covered[i]) continue;
            uint32_t old;
            std::memcpy(&old, dest + i, 4);
            uint32_t value = KRBlendPixel(mBlend, colours[i], old);
            if (mBlend.opaqueTarget) value |= 0xFF000000u;
            value = (value & mWriteMask) | (old & ~mWriteMask);
            std::memcpy(dest + i, &value, 4);
        }
        return;
    }
    // 16-bit targets convert each pixel.
    uint16_t* dest = reinterpret_cast<uint16_t*>(row) + x;
    for (uint32_t i = 0; i < count; ++i) {
        if (covered && !covered[i]) continue;
        uint16_t packed;
        std::memcpy(&packed, dest + i, 2);
        const uint32_t old = KRD3DUnpackColor(mColour.format, packed);
        uint32_t value = KRBlendPixel(mBlend, colours[i], old);
        value = (value & mWriteMask) | (old & ~mWriteMask);
        packed = uint16_t(KRD3DPackColor(mColour.format, value));
        std::memcpy(dest + i, &packed, 2);
    }
}
