// How textures are sampled: addressing, coordinate wrapping, filters and mip filters.
#include "graphics/KRGraphic4DeviceStateDX.h"
#include "graphics/KRGraphic4StateKindsDX.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

#include <bit>

namespace nKRGraphic4 {

namespace {

constexpr uint32_t kTexCoordSetCount = 16;
// Record filters count one below Direct3D's, so 2 is applied as 3, D3DTEXF_ANISOTROPIC.
constexpr uint8_t kAnisotropic = 2;

void ApplyAddressing(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cTextureAddressingState>(value);
    const uint8_t indexes[3] = {kSampAddressU, kSampAddressV, kSampAddressW};
    // Record modes count from 0 and Direct3D's from 1: wrap goes from 0 to 1, clamp from 2 to 3.
    const uint32_t values[3] = {r.u + 1u, r.v + 1u, r.w + 1u};
    state.SetSamplerStates(r.sampler, 3, indexes, values);
}

// Gives each sampler the modes a fresh record holds, through ApplyAddressing so that they get the
// same shift by one.
void DefaultAddressing(cDeviceState& state) {
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) {
        cTextureAddressingState r;
        r.sampler = sampler;
        ApplyAddressing(state, r);
    }
}

// Mirror once (4) is never accepted, whatever the device says.
bool ValidateAddressing(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    // Indexed by the record's mode, so the order must stay wrap, mirror, clamp, border.
    constexpr uint32_t kModeCaps[4] = {D3DPTADDRESSCAPS_WRAP, D3DPTADDRESSCAPS_MIRROR, D3DPTADDRESSCAPS_CLAMP,
                                       D3DPTADDRESSCAPS_BORDER};
    const auto& r = As<cTextureAddressingState>(value);
    // A mode passes when either plain or volume textures support it; the record does not tell
    // which type will be bound.
    const uint32_t supported = caps.TextureAddressCaps | caps.VolumeTextureAddressCaps;
    // Different modes for u and v, such as wrap with clamp, need a capability of their own; w
    // takes no part in this test.
    bool valid = r.u == r.v || (supported & D3DPTADDRESSCAPS_INDEPENDENTUV);
    // The range test must come before the table look-up, which a mode of 4 or more would overrun.
    for (uint8_t mode : {r.u, r.v, r.w}) valid = valid && mode < 4 && (supported & kModeCaps[mode]);
    if (valid) return true;
    return ValidationFailure(report, "cTextureAddressingState failed validation\n");
}

void ApplyTexCoordInterpolation(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cTexCoordInterpolationState>(value);
    // A coordinate set of 16 or more is refused here, since this kind has no validate routine to
    // catch it earlier.
    const uint32_t set = CheckedRow(r.coordinateSet, kTexCoordSetCount);
    state.SetRenderState(kRsWrap0 + set, r.wrap);
}

void DefaultTexCoordInterpolation(cDeviceState& state) {
    for (uint32_t set = 0; set < kTexCoordSetCount; ++set) {
        cTexCoordInterpolationState r;
        r.coordinateSet = uint8_t(set);
        ApplyTexCoordInterpolation(state, r);
    }
}

void ApplyFilter(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cTextureFilterState>(value);
    const uint8_t indexes[3] = {kSampMagFilter, kSampMinFilter, kSampMaxAnisotropy};
    // Only the two filters are shifted by one (linear, 1, becomes 2); the anisotropy is a plain
    // number and goes through unchanged.
    const uint32_t values[3] = {r.magnification + 1u, r.minification + 1u, r.maxAnisotropy};
    state.SetSamplerStates(r.sampler, 3, indexes, values);
}

void DefaultFilter(cDeviceState& state) {
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) {
        cTextureFilterState r;
        r.sampler = sampler;
        // 1 is Direct3D's own default for this state.
        r.maxAnisotropy = 1;
        ApplyFilter(state, r);
    }
}

// The union over plain, cube and volume textures: a filter counts as supported when one of the
// three types has it.
uint32_t FilterCaps(const D3DCAPS9& caps) {
    return caps.TextureFilterCaps | caps.CubeTextureFilterCaps | caps.VolumeTextureFilterCaps;
}

bool ValidateFilter(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    constexpr uint32_t kMagCaps[3] = {D3DPTFILTERCAPS_MAGFPOINT, D3DPTFILTERCAPS_MAGFLINEAR,
                                      D3DPTFILTERCAPS_MAGFANISOTROPIC};
    constexpr uint32_t kMinCaps[3] = {D3DPTFILTERCAPS_MINFPOINT, D3DPTFILTERCAPS_MINFLINEAR,
                                      D3DPTFILTERCAPS_MINFANISOTROPIC};
    const auto& r = As<cTextureFilterState>(value);
    const uint32_t supported = FilterCaps(caps);
    bool valid = r.magnification < 3 && r.minification < 3;
    // The anisotropy limit matters only when a filter uses it. On a device limited to 8, a record
    // asking for 16 passes with linear filters but fails with anisotropic minification.
    if (valid && (r.magnification == kAnisotropic || r.minification == kAnisotropic))
        valid = caps.MaxAnisotropy >= r.maxAnisotropy;
    // valid comes first so that a filter out of range stops the chain before it indexes the
    // tables.
    valid = valid && (supported & kMagCaps[r.magnification]) && (supported & kMinCaps[r.minification]);
    if (valid) return true;
    return ValidationFailure(report, "cTextureFilterState failed validation\n");
}

void ApplyMipFilter(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cTextureMipFilterState>(value);
    const uint8_t indexes[2] = {kSampMipFilter, kSampMipMapLodBias};
    // Unlike the other filters, this one is not shifted, as 0 already means no mipmapping in
    // Direct3D. The bias travels as the bits of its float, not as a converted integer: -0.5 is
    // sent as 0xbf000000.
    const uint32_t values[2] = {r.filter, std::bit_cast<uint32_t>(r.lodBias)};
    state.SetSamplerStates(r.sampler, 2, indexes, values);
}

void DefaultMipFilter(cDeviceState& state) {
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) {
        cTextureMipFilterState r;
        r.sampler = sampler;
        ApplyMipFilter(state, r);
    }
}

bool ValidateMipFilter(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    constexpr uint32_t kMipmapping =
        D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    // Entry 0 only keeps the indexes aligned; it is not read, because filter 0 skips the look-up.
    constexpr uint32_t kMipCaps[3] = {0, D3DPTFILTERCAPS_MIPFPOINT, D3DPTFILTERCAPS_MIPFLINEAR};
    const auto& r = As<cTextureMipFilterState>(value);
    // A bias of exactly zero needs no capability, and this result stands alone when the filter is
    // 0.
    bool valid = r.lodBias == 0.0f || (caps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS);
    if (r.filter > 2) valid = false;
    else if (r.filter != 0)
        valid = valid && (caps.TextureCaps & kMipmapping) && (FilterCaps(caps) & kMipCaps[r.filter]);
    if (valid) return true;
    return ValidationFailure(report, "cTextureMipFilterState failed validation\n");
}

}  // namespace

const sStateKindRoutines kTextureAddressingStateRoutines{ApplyAddressing, DefaultAddressing, ValidateAddressing};
const sStateKindRoutines kTexCoordInterpolationStateRoutines{ApplyTexCoordInterpolation, DefaultTexCoordInterpolation,
                                                             nullptr};
const sStateKindRoutines kTextureFilterStateRoutines{ApplyFilter, DefaultFilter, ValidateFilter};
const sStateKindRoutines kTextureMipFilterStateRoutines{ApplyMipFilter, DefaultMipFilter, ValidateMipFilter};

}  // namespace nKRGraphic4
