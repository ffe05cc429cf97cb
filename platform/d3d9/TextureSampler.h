#pragma once
#include "platform/d3d9/D3D9DeviceState.h"

#include <cstdint>
#include <vector>

// Reads one texture of a pixel stage: texels of the formats the device stores as
// textures (32- and 16-bit colour, A8, L8, A8L8 and the DXT block formats), addressed by
// wrap, mirror, clamp, border or mirror-once, with point or bilinear filtering. Texel
// centres sit at (i + 0.5) / size. Colours are 0xAARRGGBB.
class cKRTextureSampler {
public:
    // Binds a 2D texture (null or another kind unbinds) with its sampler states.
    void Bind(IDirect3DBaseTexture9* texture, const std::array<uint32_t, kD3DSamplerStateCount>& states);
    bool Bound() const { return !mLevels.empty(); }

    // Chooses the level and filter for a primitive from how far in texture coordinates
    // one pixel step goes (the larger of the two screen directions).
    void SelectForFootprint(float coordinatesPerPixel);

    uint32_t Sample(float u, float v) const { return mLinear ? SampleLinear(u, v) : SamplePoint(u, v); }
    uint32_t SamplePoint(float u, float v) const;
    uint32_t SampleLinear(float u, float v) const;
    // The texel at integer coordinates after addressing.
    uint32_t Texel(int64_t x, int64_t y) const;
    // count texels of row y from column x on; a straight copy when the row is 32-bit
    // and the run lies inside the texture.
    void FetchRow(int64_t x, int64_t y, uint32_t count, uint32_t* out) const;
    // The texels themselves when the row is A8R8G8B8 and the run lies inside; else null.
    const uint32_t* RowTexels(int64_t x, int64_t y, uint32_t count) const;
    // The texels' bytes when the row is A8 (glyph atlases) and the run lies inside; else null.
    const uint8_t* AlphaRow(int64_t x, int64_t y, uint32_t count) const;

    uint32_t Width() const { return mLevel ? mLevel->width : 0; }
    uint32_t Height() const { return mLevel ? mLevel->height : 0; }
    bool Linear() const { return mLinear; }

private:
    struct sLevel {
        const uint8_t* bits;
        uint32_t pitch, width, height;
    };
    // Texel coordinate after addressing; false for a border texel.
    bool Address(int64_t i, uint32_t size, uint32_t mode, uint32_t* out) const;
    uint32_t Fetch(uint32_t x, uint32_t y) const;

    std::vector<sLevel> mLevels;
    const sLevel* mLevel = nullptr;
    D3DFORMAT mFormat = D3DFMT_UNKNOWN;
    uint32_t mAddressU = 1, mAddressV = 1;
    uint32_t mBorder = 0;
    uint32_t mMagFilter = 1, mMinFilter = 1, mMipFilter = 0;
    uint32_t mFirstLevel = 0;
    bool mLinear = false;
};
