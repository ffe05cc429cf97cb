/*
 * Turns texture coordinates into 32-bit texels. Bind must come first: it records a view of each
 * usable level and the sampler states, after which SelectForFootprint may pick another level and
 * filter for a primitive. Sampling goes from float coordinates to integer texels, through the
 * addressing modes, and ends in Fetch, which decodes the bound format. The row functions skip
 * per-texel addressing when a run lies inside the level. The views are bare pointers into the
 * surfaces, so they hold only while those bits stay in place.
 */
#include "platform/d3d9/TextureSampler.h"

#include "platform/d3d9/D3D9FormatInfo.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/DXTBlock.h"
#include "platform/d3d9/SoftwareResources9.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint32_t Load16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Float texel position to an integer well inside 64 bits (NaN reads texel 0).
int64_t FloorIndex(float f) {
    // The negated comparison lets NaN in as well as hugely negative values. NaN then fails f < 0
    // and gives 0; converting it, or a value beyond 64 bits, straight to an integer would be
    // undefined.
    if (!(f > -1e15f)) return f < 0 ? int64_t(-1e15) : 0;
    if (f > 1e15f) return int64_t(1e15);
    return int64_t(std::floor(f));
}

}  // namespace

void cKRTextureSampler::Bind(IDirect3DBaseTexture9* texture, const std::array<uint32_t, kD3DSamplerStateCount>& states) {
    // Cleared before the early returns, so that a failed bind leaves Bound() false.
    mLevels.clear();
    mLevel = nullptr;
    auto* t = KRD3DAsTexture(texture);
    if (!t) return;
    t->MakeResident();
    mFormat = t->Format();
    for (uint32_t level = 0; level < t->GetLevelCount(); ++level) {
        cKRD3DSurface* s = t->Level(0, level);
        // Stopping at the first level without bits keeps the index in mLevels equal to the level
        // number.
        if (!s || !s->Bits()) break;
        mLevels.push_back({s->Bits(), s->Pitch(), s->Desc().Width, s->Desc().Height});
    }
    if (mLevels.empty()) return;
    mAddressU = states[D3DSAMP_ADDRESSU];
    mAddressV = states[D3DSAMP_ADDRESSV];
    mBorder = states[D3DSAMP_BORDERCOLOR];
    mMagFilter = states[D3DSAMP_MAGFILTER];
    mMinFilter = states[D3DSAMP_MINFILTER];
    mMipFilter = states[D3DSAMP_MIPFILTER];
    // Both settings name the finest level allowed, so the larger wins, capped at the last level
    // held: LOD 1 and MAXMIPLEVEL 2 on two levels give level 1.
    mFirstLevel = std::min<uint32_t>(std::max(t->GetLOD(), states[D3DSAMP_MAXMIPLEVEL]), uint32_t(mLevels.size() - 1));
    // Taken only after the last push_back, since a growing vector would move the elements.
    mLevel = &mLevels[mFirstLevel];
    mLinear = mMagFilter >= D3DTEXF_LINEAR;
}

void cKRTextureSampler::SelectForFootprint(float coordinatesPerPixel) {
    if (mLevels.empty()) return;
    const sLevel& base = mLevels[mFirstLevel];
    const float texelsPerPixel = coordinatesPerPixel * float(std::max(base.width, base.height));
    const bool minifying = texelsPerPixel > 1.0f;
    mLinear = (minifying ? mMinFilter : mMagFilter) >= D3DTEXF_LINEAR;
    uint32_t level = mFirstLevel;
    if (minifying && mMipFilter != D3DTEXF_NONE) {
        // The nearest level: each level halves the footprint.
        const float lod = std::log2(texelsPerPixel);
        // Adding a half rounds to the nearest level: 3 texels per pixel give log2 1.58, so two
        // levels below the first.
        level += uint32_t(std::max(0.0f, std::floor(lod + 0.5f)));
    }
    mLevel = &mLevels[std::min<size_t>(level, mLevels.size() - 1)];
}

// size must not be zero, because wrap and mirror take a remainder by it.
bool cKRTextureSampler::Address(int64_t i, uint32_t size, uint32_t mode, uint32_t* out) const {
    const int64_t n = size;
    switch (mode) {
    case D3DTADDRESS_CLAMP: *out = uint32_t(std::clamp<int64_t>(i, 0, n - 1)); return true;
    case D3DTADDRESS_BORDER:
        if (i < 0 || i >= n) return false;
        *out = uint32_t(i);
        return true;
    case D3DTADDRESS_MIRROR: {
        // Folds i into one period of 2n, where the second half runs backwards. With n = 4, -1
        // becomes 7 and reads texel 0, and 5 reads texel 2.
        int64_t m = ((i % (2 * n)) + 2 * n) % (2 * n);
        *out = uint32_t(m < n ? m : 2 * n - 1 - m);
        return true;
    }
    case D3DTADDRESS_MIRRORONCE: {
        const int64_t m = i < 0 ? -1 - i : i;
        *out = uint32_t(std::min<int64_t>(m, n - 1));
        return true;
    }
    // The remainder of a negative number is negative in C++, hence the added n: with n = 4, -1
    // reads texel 3.
    default: *out = uint32_t(((i % n) + n) % n); return true;  // wrap
    }
}

uint32_t cKRTextureSampler::Fetch(uint32_t x, uint32_t y) const {
    const uint8_t* row = mLevel->bits + uint64_t(y) * mLevel->pitch;
    switch (mFormat) {
    case D3DFMT_A8R8G8B8: return Load32(row + 4 * x);
    case D3DFMT_X8R8G8B8: return Load32(row + 4 * x) | 0xFF000000u;
    // The multiplication copies the byte into red, green and blue: 0x80 becomes 0x808080.
    case D3DFMT_L8: return 0xFF000000u | row[x] * 0x010101u;
    case D3DFMT_A8L8: return uint32_t(row[2 * x + 1]) << 24 | row[2 * x] * 0x010101u;
    case D3DFMT_A8: return uint32_t(row[x]) << 24;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: return KRD3DUnpackColor(mFormat, Load16(row + 2 * x));
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return KRD3DDecodeBlockTexel(mFormat, mLevel->bits, mLevel->pitch, x, y);
    default: return 0xFFFFFFFFu;  // a format without colour reads white
    }
}

uint32_t cKRTextureSampler::Texel(int64_t x, int64_t y) const {
    uint32_t ax, ay;
    if (!Address(x, mLevel->width, mAddressU, &ax) || !Address(y, mLevel->height, mAddressV, &ay)) return mBorder;
    return Fetch(ax, ay);
}

const uint32_t* cKRTextureSampler::RowTexels(int64_t x, int64_t y, uint32_t count) const {
    // x is 64-bit, so x + count cannot wrap around before it is compared with the width.
    const bool inside = x >= 0 && x + count <= mLevel->width && y >= 0 && y < int64_t(mLevel->height);
    if (!inside || mFormat != D3DFMT_A8R8G8B8) return nullptr;
    const uint8_t* row = mLevel->bits + uint64_t(y) * mLevel->pitch + uint64_t(x) * 4;
    // Rows of 32-bit texels start 4-byte aligned (pitches are whole texels).
    return reinterpret_cast<const uint32_t*>(row);
}

const uint8_t* cKRTextureSampler::AlphaRow(int64_t x, int64_t y, uint32_t count) const {
    const bool inside = x >= 0 && x + count <= mLevel->width && y >= 0 && y < int64_t(mLevel->height);
    if (!inside || mFormat != D3DFMT_A8) return nullptr;
    return mLevel->bits + uint64_t(y) * mLevel->pitch + uint64_t(x);
}

void cKRTextureSampler::FetchRow(int64_t x, int64_t y, uint32_t count, uint32_t* out) const {
    const bool inside = x >= 0 && x + count <= mLevel->width && y >= 0 && y < int64_t(mLevel->height);
    if (inside && mFormat == D3DFMT_A8R8G8B8) {
        std::memcpy(out, mLevel->bits + uint64_t(y) * mLevel->pitch + uint64_t(x) * 4, size_t(count) * 4);
        return;
    }
    if (inside && mFormat == D3DFMT_A8) {
        // Glyph atlases: the format switch of Fetch kept out of the loop.
        const uint8_t* row = mLevel->bits + uint64_t(y) * mLevel->pitch + uint64_t(x);
        for (uint32_t i = 0; i < count; ++i) out[i] = uint32_t(row[i]) << 24;
        return;
    }
    if (inside) {
        for (uint32_t i = 0; i < count; ++i) out[i] = Fetch(uint32_t(x + i), uint32_t(y));
        return;
    }
    for (uint32_t i = 0; i < count; ++i) out[i] = Texel(x + i, y);
}

uint32_t cKRTextureSampler::SamplePoint(float u, float v) const {
    return Texel(FloorIndex(u * float(mLevel->width)), FloorIndex(v * float(mLevel->height)));
}

uint32_t cKRTextureSampler::SampleLinear(float u, float v) const {
    // Moves texel centres onto whole numbers: on a width of 4, u = 0.5 gives 1.5, halfway between
    // texels 1 and 2.
    const float fu = u * float(mLevel->width) - 0.5f, fv = v * float(mLevel->height) - 0.5f;
    const int64_t x = FloorIndex(fu), y = FloorIndex(fv);
    // Weights run from 0 to 256 inclusive, so 256 - wx cannot go below zero.
    auto weight = [](float f) { return f > 0.0f ? uint32_t(std::min(f, 1.0f) * 256.0f + 0.5f) : 0u; };  // NaN reads 0
    const uint32_t wx = weight(fu - float(x)), wy = weight(fv - float(y));
    const uint32_t t00 = Texel(x, y), t10 = Texel(x + 1, y), t01 = Texel(x, y + 1), t11 = Texel(x + 1, y + 1);
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t top = ((t00 >> shift) & 0xFF) * (256 - wx) + ((t10 >> shift) & 0xFF) * wx;
        const uint32_t bottom = ((t01 >> shift) & 0xFF) * (256 - wx) + ((t11 >> shift) & 0xFF) * wx;
        // The two weightings scale by 65536 in all, and 32768 rounds to nearest. Four equal texels
        // come back unchanged, and the largest sum, 255 * 65536 + 32768, fits in 32 bits.
        result |= ((top * (256 - wy) + bottom * wy + 32768) >> 16) << shift;
    }
    return result;
}
