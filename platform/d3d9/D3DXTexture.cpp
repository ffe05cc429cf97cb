/*
 * Fills the mip chain below a chosen level, and turns a height map into a normal map. Both entry
 * points go level by level: LevelOf fetches a surface and a cLevel releases it at the end of the
 * step. Filtering hands each pair of neighbouring levels to D3DXLoadSurfaceFromSurface, while the
 * normal map path runs ReadLevel, a luminance pass, Normals and WriteLevel over plain texel
 * vectors. An error returns at once, and levels finished before it keep their new contents.
 */
#include "platform/d3d9/D3DXTexture.h"

#include "platform/d3d9/D3DXSurface.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kCubeFaces = 6;
constexpr double kHalfRange = 127.5;

// A level surface held for one step.
class cLevel {
public:
    // Takes over the reference the surface getter added, so there is no AddRef here and the caller
    // must not release it again.
    explicit cLevel(IDirect3DSurface9* surface) : mSurface(surface) {}
    ~cLevel() {
        if (mSurface) mSurface->Release();
    }
    // A copy would release the same reference twice.
    cLevel(const cLevel&) = delete;
    cLevel& operator=(const cLevel&) = delete;
    IDirect3DSurface9* Get() const { return mSurface; }

private:
    IDirect3DSurface9* mSurface;
};

// The face counts only for cube textures. The call results are not looked at: callers test the
// returned pointer for null instead.
IDirect3DSurface9* LevelOf(IDirect3DBaseTexture9* texture, uint32_t face, uint32_t level) {
    IDirect3DSurface9* surface = nullptr;
    if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
        static_cast<IDirect3DCubeTexture9*>(texture)->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &surface);
    else
        static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(level, &surface);
    return surface;
}

// The whole of a level read as 0xAARRGGBB.
bool ReadLevel(IDirect3DSurface9* surface, const PALETTEENTRY* palette, std::vector<uint32_t>* texels,
               D3DSURFACE_DESC* desc) {
    if (KRD3DFailed(surface->GetDesc(desc))) return false;
    D3DLOCKED_RECT locked{};
    if (KRD3DFailed(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return false;
    // Pitch is signed and is cast to uint32_t below, where a negative one would turn into a huge
    // row stride.
    bool ok = locked.Pitch > 0;
    if (ok) {
        texels->resize(uint64_t(desc->Width) * desc->Height);
        const sKRD3DXImage image{desc->Format, static_cast<uint8_t*>(locked.pBits), uint32_t(locked.Pitch),
                                 desc->Width, desc->Height, palette};
        ok = KRD3DXReadRect(image, {0, 0, desc->Width, desc->Height}, texels->data());
    }
    surface->UnlockRect();
    return ok;
}

// texels must hold Width x Height entries of desc, row by row. The caller ensures this by
// comparing the sizes of both levels first.
bool WriteLevel(IDirect3DSurface9* surface, const D3DSURFACE_DESC& desc, const std::vector<uint32_t>& texels) {
    D3DLOCKED_RECT locked{};
    if (KRD3DFailed(surface->LockRect(&locked, nullptr, 0))) return false;
    bool ok = locked.Pitch > 0;
    if (ok) {
        const sKRD3DXImage image{desc.Format, static_cast<uint8_t*>(locked.pBits), uint32_t(locked.Pitch), desc.Width,
                                 desc.Height, nullptr};
        ok = KRD3DXWriteRect(image, {0, 0, desc.Width, desc.Height}, texels.data());
    }
    surface->UnlockRect();
    return ok;
}

// The clamp is needed at the top end: a unit of 1 gives 255.5, which rounds to 256 and would wrap
// to 0 as a byte. Zero maps to 128 and -1 to 1.
uint8_t ToByte(double unit) { return uint8_t(std::clamp(std::lround(128.0 + kHalfRange * unit), 0L, 255L)); }

// One level of normals from heights (0..1) with wrapped edges.
std::vector<uint32_t> Normals(const std::vector<double>& heights, uint32_t width, uint32_t height, double amplitude,
                              bool occlusion) {
    std::vector<uint32_t> out(heights.size());
    // The second modulo brings negative coordinates back into range: x = -1 with width 4 gives (-1
    // + 4) % 4 = 3.
    auto at = [&](int64_t x, int64_t y) {
        x = (x % width + width) % width;
        y = (y % height + height) % height;
        return heights[uint64_t(y) * width + uint64_t(x)];
    };
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The cast comes before the subtraction because x is unsigned. At x = 0 and width 3, a
            // wrapped 4294967295 would land on column 0 instead of 2.
            const double dx = (at(x + 1, y) - at(int64_t(x) - 1, y)) * 0.5 * amplitude;
            const double dy = (at(x, y + 1) - at(x, int64_t(y) - 1)) * 0.5 * amplitude;
            // The constant 1 keeps the length at 1 or more, so the divisions below cannot hit
            // zero. With neighbours 0.2 apart in x and amplitude 10, dx is 1 and the length 1.414,
            // which stores red 38, green 128 and blue 218.
            const double length = std::sqrt(dx * dx + dy * dy + 1.0);
            uint32_t alpha = 255;
            if (occlusion) {
                int open = 0;
                for (int oy = -1; oy <= 1; ++oy)
                    for (int ox = -1; ox <= 1; ++ox)
                        if ((ox || oy) && at(int64_t(x) + ox, int64_t(y) + oy) <= at(x, y)) ++open;
                // Equal heights count as open, so flat ground gets 255; four open neighbours give
                // 127.5, rounded to 128.
                alpha = uint32_t(std::lround(255.0 * open / 8.0));
            }
            out[uint64_t(y) * width + x] = alpha << 24 | uint32_t(ToByte(-dx / length)) << 16 |
                                           uint32_t(ToByte(-dy / length)) << 8 | ToByte(1.0 / length);
        }
    }
    return out;
}

}  // namespace

HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* texture, const PALETTEENTRY* palette, uint32_t sourceLevel,
                          uint32_t filter) {
    // Once this holds, sourceLevel + 1 cannot overflow. When sourceLevel is the last level the
    // loops do nothing and the call succeeds.
    if (!texture || sourceLevel >= texture->GetLevelCount()) return D3DERR_INVALIDCALL;
    const uint32_t faces = texture->GetType() == D3DRTYPE_CUBETEXTURE ? kCubeFaces : 1;
    for (uint32_t face = 0; face < faces; ++face) {
        // Levels must go upwards, since each one is read from the level written just before it.
        for (uint32_t level = sourceLevel + 1; level < texture->GetLevelCount(); ++level) {
            cLevel from(LevelOf(texture, face, level - 1)), to(LevelOf(texture, face, level));
            if (!from.Get() || !to.Get()) return D3DERR_INVALIDCALL;
            const HRESULT result =
                D3DXLoadSurfaceFromSurface(to.Get(), palette, nullptr, from.Get(), palette, nullptr, filter, 0);
            if (KRD3DFailed(result)) return result;
        }
    }
    return D3D_OK;
}

HRESULT D3DXComputeNormalMap(IDirect3DTexture9* normalMap, IDirect3DTexture9* heightMap, const PALETTEENTRY* palette,
                             uint32_t flags, uint32_t channel, float amplitude) {
    // An infinite or NaN amplitude would spread into the normals, and rounding those to integers
    // has no defined result.
    if (!normalMap || !heightMap || channel != D3DX_CHANNEL_LUMINANCE || !std::isfinite(amplitude))
        return D3DERR_INVALIDCALL;
    // Where one chain is longer, its extra levels are left untouched.
    const uint32_t levels = std::min(normalMap->GetLevelCount(), heightMap->GetLevelCount());
    try {
        for (uint32_t level = 0; level < levels; ++level) {
            cLevel from(LevelOf(heightMap, 0, level)), to(LevelOf(normalMap, 0, level));
            if (!from.Get() || !to.Get()) return D3DERR_INVALIDCALL;
            std::vector<uint32_t> texels;
            D3DSURFACE_DESC source{}, target{};
            // ReadLevel has to run first, as it fills source. The sizes must agree because the
            // normals are counted from the source but written with the target's dimensions.
            if (!ReadLevel(from.Get(), palette, &texels, &source) || KRD3DFailed(to.Get()->GetDesc(&target)) ||
                source.Width != target.Width || source.Height != target.Height)
                return D3DERR_INVALIDCALL;
            std::vector<double> heights(texels.size());
            for (size_t i = 0; i < texels.size(); ++i) heights[i] = KRD3DXLuminance(texels[i]) / 255.0;
            const std::vector<uint32_t> normals = Normals(heights, source.Width, source.Height, amplitude,
                                                          (flags & D3DX_NORMALMAP_COMPUTE_OCCLUSION) != 0);
            if (!WriteLevel(to.Get(), target, normals)) return D3DERR_INVALIDCALL;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}
