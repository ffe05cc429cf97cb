/*
 * Fits requested texture sizes, level counts and sampler states in place to the D3DCAPS9 a device
 * reports, and turns cube face texels into directions. Each fitting function fetches the caps
 * first and returns with its arguments untouched when there are none. Sizes pass through the power
 * of two, block, limit and aspect steps in that order, and the level count comes last because it
 * depends on the final size. Sampling first asks Direct3D whether the texture's own format can be
 * filtered, then steps each state down to a supported one. No state is kept between calls.
 */
#include "graphics/resources/KRGraphic4TextureFitting.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknown.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/state/KRGraphic4StateValue.h"

#include <algorithm>
#include <bit>

namespace nKRGraphic4 {

namespace {

// preferSmaller rounds down only when both sides exceed this.
constexpr uint32_t kRoundDownAbove = 32;
constexpr uint32_t kBlockEdge = 4;

// Filter values of the filter state, and of the mip filter.
enum : uint8_t { kFilterPoint = 0, kFilterLinear = 1, kFilterAnisotropic = 2 };
enum : uint8_t { kMipNone = 0, kMipPoint = 1, kMipLinear = 2 };

// Null when the device, its caps object or the current caps are missing; callers take that as
// "leave the request alone".
const D3DCAPS9* CurrentCaps(cIDevice* device) {
    return device && device->GetCaps() ? device->GetCaps()->GetCurrentCaps() : nullptr;
}

bool Has(uint32_t caps, uint32_t bit) { return (caps & bit) == bit; }

// The query serves as a type test only, so the answer is dropped. A null format counts as
// uncompressed.
bool IsCompressed(cIPixelFormat* format) {
    void* answer = nullptr;
    return format && format->QueryInterface(cICompressedPixelFormat::kIID, &answer);
}

bool IsFourCC(cIPixelFormat* format) {
    void* answer = nullptr;
    return format && format->QueryInterface(cIFourCCPixelFormat::kIID, &answer);
}

// The sum is taken in 64 bits so that values near the top cannot wrap to a small size. With a
// multiple of 4, 5 becomes (5 + 3) / 4 * 4 = 8, and 8 stays 8.
uint32_t RoundUpTo(uint32_t value, uint32_t multiple) {
    return uint32_t(std::min<uint64_t>((uint64_t(value) + multiple - 1) / multiple * multiple, UINT32_MAX));
}

// Powers of two above 2^31 do not fit: the largest one stands in.
uint32_t PowerOfTwoAtLeast(uint32_t value) { return value > (1u << 31) ? 1u << 31 : std::bit_ceil(value); }

// Levels of the full chain: halvings until both sides are 1, plus one.
int32_t FullChainLength(uint32_t width, uint32_t height) {
    // The shorter side waits at 1 while the longer one goes on halving: 256 x 64 takes 8 halvings
    // and gives 9 levels.
    int32_t levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
        ++levels;
    }
    return levels;
}

// A request of 0 stays 0, the full chain, unless only one level is possible, which overrides every
// request. Asking for 12 levels at 256 x 64 gives 9.
void FitLevelCount(int32_t* levels, bool singleLevel, uint32_t width, uint32_t height) {
    if (singleLevel) {
        *levels = 1;
    } else if (*levels < 0) {
        *levels = 0;
    } else if (*levels > 0) {
        *levels = std::min(*levels, FullChainLength(width, height));
    }
}

// Steps down a filter the device lacks: anisotropic to linear to point, and point up
// to linear when only linear is there.
uint8_t FitFilter(uint8_t value, uint32_t filterCaps, uint32_t anisotropic, uint32_t linear, uint32_t point) {
    // The tests run in this order so that each result feeds the next: on a device with point
    // filtering alone, anisotropic becomes linear here and point on the next line.
    if (value == kFilterAnisotropic && !Has(filterCaps, anisotropic)) value = kFilterLinear;
    if (value == kFilterLinear && !Has(filterCaps, linear)) value = kFilterPoint;
    if (value == kFilterPoint && !Has(filterCaps, point)) value = kFilterLinear;
    return value;
}

// The steps 2D and cube sampling share; false when the format cannot be filtered (the
// states then sample single texels).
void FitSampling(const D3DCAPS9& caps, bool filterable, uint32_t filterCaps, uint32_t mipmapCap,
                 cTextureFilterState& filter, cTextureMipFilterState& mip) {
    if (!filterable) {
        filter.magnification = kFilterPoint;
        filter.minification = kFilterPoint;
        filter.maxAnisotropy = 1;
        mip.filter = kMipNone;
        mip.lodBias = 0.0f;
        return;
    }
    // The outer max keeps the value at 1 or more even when the request or the device's maximum is
    // 0.
    filter.maxAnisotropy = std::max(std::min(filter.maxAnisotropy, caps.MaxAnisotropy), 1u);
    filter.magnification = FitFilter(filter.magnification, filterCaps, D3DPTFILTERCAPS_MAGFANISOTROPIC,
                                     D3DPTFILTERCAPS_MAGFLINEAR, D3DPTFILTERCAPS_MAGFPOINT);
    filter.minification = FitFilter(filter.minification, filterCaps, D3DPTFILTERCAPS_MINFANISOTROPIC,
                                    D3DPTFILTERCAPS_MINFLINEAR, D3DPTFILTERCAPS_MINFPOINT);
    if (mip.lodBias != 0.0f && !Has(caps.RasterCaps, D3DPRASTERCAPS_MIPMAPLODBIAS)) mip.lodBias = 0.0f;
    if (!Has(caps.TextureCaps, mipmapCap)) mip.filter = kMipNone;
    // Linear falls to point before point itself is tested, so a device with neither mip filter
    // ends at none.
    if (mip.filter == kMipLinear && !Has(filterCaps, D3DPTFILTERCAPS_MIPFLINEAR)) mip.filter = kMipPoint;
    if (mip.filter == kMipPoint && !Has(filterCaps, D3DPTFILTERCAPS_MIPFPOINT)) mip.filter = kMipNone;
}

// CheckDeviceFormat belongs to IDirect3D9 and wants the adapter, device type and display format,
// so the function works back from the texture to its device to collect them. The template serves
// both texture kinds, which share these calls but no typed level description in their base
// interface.
template <class tTexture>
bool IsFilterable(tTexture* texture) {
    cKRAutoRef<IDirect3DDevice9> device;
    nBQGraphic4::ThrowIfFailed(texture->GetDevice(device.Receive()));
    D3DDEVICE_CREATION_PARAMETERS creation{};
    nBQGraphic4::ThrowIfFailed(device->GetCreationParameters(&creation));
    D3DDISPLAYMODE mode{};
    nBQGraphic4::ThrowIfFailed(device->GetDisplayMode(0, &mode));
    cKRAutoRef<IDirect3D9> d3d;
    nBQGraphic4::ThrowIfFailed(device->GetDirect3D(d3d.Receive()));
    D3DSURFACE_DESC level{};
    nBQGraphic4::ThrowIfFailed(texture->GetLevelDesc(0, &level));
    // The texture's own usage stays in the query, so the answer holds for the way it was created,
    // for example as a render target.
    const HRESULT result = d3d->CheckDeviceFormat(creation.AdapterOrdinal, creation.DeviceType, mode.Format,
                                                  level.Usage | D3DUSAGE_QUERY_FILTER, texture->GetType(),
                                                  level.Format);
    // This code is the ordinary "no"; any other failure means the query itself went wrong and
    // throws.
    if (result == D3DERR_NOTAVAILABLE) return false;
    nBQGraphic4::ThrowIfFailed(result);
    return true;
}

// The Direct3D texture behind a texture wrapper, no reference added.
template <class tD3D>
tD3D* D3DTextureOf(cIBaseTexture* texture, uint32_t query) {
    // The query id must be the one that belongs to tD3D, since the cast from void* checks nothing.
    void* out = nullptr;
    if (!texture || !texture->QueryInterface(query, &out)) return nullptr;
    return static_cast<tD3D*>(out);
}

}  // namespace

void FitTextureSizeToCaps(cIDevice* device, cIPixelFormat* format, uint32_t* width, uint32_t* height,
                          int32_t* levels, bool preferSmaller) {
    const D3DCAPS9* caps = CurrentCaps(device);
    if (!caps) return;
    const uint32_t textureCaps = caps->TextureCaps;
    const bool compressed = IsCompressed(format);
    const bool pow2 = Has(textureCaps, D3DPTEXTURECAPS_POW2);
    // Direct3D's conditional support for other sizes excludes mipmaps and compressed formats,
    // hence the test here and the single level forced at the end.
    const bool nonPow2Allowed =
        preferSmaller && pow2 && Has(textureCaps, D3DPTEXTURECAPS_NONPOW2CONDITIONAL) && !compressed;
    uint32_t w = std::max(*width, 1u), h = std::max(*height, 1u);
    if (!nonPow2Allowed && pow2) {
        // Both sides must exceed 32, or both round up: 100 x 50 becomes 64 x 32, but 100 x 20
        // becomes 128 x 32.
        if (preferSmaller && w > kRoundDownAbove && h > kRoundDownAbove) {
            w = std::bit_floor(w);
            h = std::bit_floor(h);
        } else {
            w = PowerOfTwoAtLeast(w);
            h = PowerOfTwoAtLeast(h);
        }
    }
    // Runs after the power of two step, which can leave sides of 1 or 2; those become 4 here,
    // still a power of two.
    if (compressed) {
        w = RoundUpTo(w, kBlockEdge);
        h = RoundUpTo(h, kBlockEdge);
    }
    if (IsFourCC(format)) w = RoundUpTo(w, 2);
    // A reported limit of 0 counts as no limit.
    if (caps->MaxTextureWidth) w = std::min(w, caps->MaxTextureWidth);
    if (caps->MaxTextureHeight) h = std::min(h, caps->MaxTextureHeight);
    // Only the shorter side changes, and it grows: with a ratio of 8, 1024 x 16 becomes 1024 x
    // 128. Square-only devices use 1, which makes both sides equal, and 0 skips the step.
    const uint32_t ratio = Has(textureCaps, D3DPTEXTURECAPS_SQUAREONLY) ? 1 : caps->MaxTextureAspectRatio;
    if (ratio != 0) {
        if (w > h) {
            h = std::max(h, w / ratio);
        } else {
            w = std::max(w, h / ratio);
        }
    }
    FitLevelCount(levels, nonPow2Allowed || !Has(textureCaps, D3DPTEXTURECAPS_MIPMAP), w, h);
    *width = w;
    *height = h;
}

void FitCubeTextureSizeToCaps(cIDevice* device, cIPixelFormat* format, uint32_t* edge, int32_t* levels) {
    const D3DCAPS9* caps = CurrentCaps(device);
    if (!caps) return;
    uint32_t e = std::max(*edge, 1u);
    if (Has(caps->TextureCaps, D3DPTEXTURECAPS_CUBEMAP_POW2)) e = PowerOfTwoAtLeast(e);
    if (IsCompressed(format)) e = RoundUpTo(e, kBlockEdge);
    if (IsFourCC(format)) e = RoundUpTo(e, 2);
    // One edge serves as both width and height, so the tighter limit applies.
    const uint32_t limit = std::min(caps->MaxTextureWidth, caps->MaxTextureHeight);
    if (limit) e = std::min(e, limit);
    FitLevelCount(levels, !Has(caps->TextureCaps, D3DPTEXTURECAPS_MIPCUBEMAP), e, e);
    *edge = e;
}

void FitTextureSamplingToCaps(cIDevice* device, cTextureFilterState& filter, cTextureMipFilterState& mip,
                              cITexture* texture) {
    const D3DCAPS9* caps = CurrentCaps(device);
    if (!caps) return;
    // A texture without a Direct3D texture has no format to filter: it samples by points.
    auto* d3d = D3DTextureOf<IDirect3DTexture9>(texture, kD3DTextureQuery);
    const bool filterable = d3d && IsTextureFormatFilterable(d3d);
    FitSampling(*caps, filterable, caps->TextureFilterCaps, D3DPTEXTURECAPS_MIPMAP, filter, mip);
    // On power of two devices a texture with any other size keeps its fitted magnification and
    // minification filters but loses mipmapping and anisotropy. The texture is not null past this
    // line, because filterable needs its Direct3D texture.
    if (!filterable || !Has(caps->TextureCaps, D3DPTEXTURECAPS_POW2)) return;
    if (!std::has_single_bit(texture->GetLevelWidth(0)) || !std::has_single_bit(texture->GetLevelHeight(0))) {
        filter.maxAnisotropy = 1;
        mip.filter = kMipNone;
        mip.lodBias = 0.0f;
    }
}

void FitCubeTextureSamplingToCaps(cIDevice* device, cTextureFilterState& filter, cTextureMipFilterState& mip,
                                  cICubeTexture* texture) {
    const D3DCAPS9* caps = CurrentCaps(device);
    if (!caps) return;
    auto* d3d = D3DTextureOf<IDirect3DCubeTexture9>(texture, kD3DCubeTextureQuery);
    const bool filterable = d3d && IsCubeTextureFormatFilterable(d3d);
    FitSampling(*caps, filterable, caps->CubeTextureFilterCaps, D3DPTEXTURECAPS_MIPCUBEMAP, filter, mip);
}

bool IsTextureFormatFilterable(IDirect3DTexture9* texture) { return IsFilterable(texture); }
bool IsCubeTextureFormatFilterable(IDirect3DCubeTexture9* texture) { return IsFilterable(texture); }

void GetCubeFaceTexelDirection(sTexelDirection* out, uint32_t face, int32_t u, int32_t v, int32_t edge) {
    // The centre texel maps to 0 and the first to -1: with an edge of 8, half is 4, so u = 0 gives
    // -1, u = 4 gives 0 and u = 7 gives 0.75.
    const int32_t half = edge >> 1;
    // An edge below 2 has no texel off the centre: dividing by its half would be by 0.
    const float a = half > 0 ? float(u - half) / float(half) : 0.0f;
    const float b = half > 0 ? float(v - half) / float(half) : 0.0f;
    // Opposite faces place a and b alike and differ only in the sign of the fixed axis.
    switch (face) {
        case 0: *out = {1.0f, b, a}; break;
        case 1: *out = {-1.0f, b, a}; break;
        case 2: *out = {a, 1.0f, b}; break;
        case 3: *out = {a, -1.0f, b}; break;
        case 4: *out = {a, b, 1.0f}; break;
        case 5: *out = {a, b, -1.0f}; break;
        default: *out = {}; break;
    }
}

}  // namespace nKRGraphic4
