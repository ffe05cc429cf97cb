// How textures are sampled: addressing, coordinate wrapping, filters and mip filters.
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/state/KRGraphic4StateKindsDX.h"
#include "graphics/resources/KRGraphic4TextureFitting.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

#include <bit>

namespace nKRGraphic4 {

namespace {

// Sets are addressed as kRsWrap0 plus the set number, so sets 0 to 15 use 16 consecutive render
// state indexes.
constexpr uint32_t kTexCoordSetCount = 16;
// Filters in the records count from zero: 0 is point, 1 linear, 2 anisotropic. The Direct3D values
// are one higher, so this constant must not be compared with a stored sampler state.
constexpr uint8_t kAnisotropic = 2;

// The record counts modes from zero while D3DTADDRESS_WRAP is 1, hence the added one: mode 0
// becomes 1 (wrap) and mode 3 becomes 4 (border). Nothing is range-checked here; that is left to
// ValidateAddressing.
void ApplyAddressing(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cTextureAddressingState>(value);
    const uint8_t indexes[3] = {kSampAddressU, kSampAddressV, kSampAddressW};
    const uint32_t values[3] = {r.u + 1u, r.v + 1u, r.w + 1u};
    state.SetSamplerStates(r.sampler, 3, indexes, values);
}

// Only the sampler number is filled in; the modes are those a new record starts with.
void DefaultAddressing(cDeviceState& state) {
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) {
        cTextureAddressingState r;
        r.sampler = sampler;
        ApplyAddressing(state, r);
    }
}

// Mirror once (4) is never accepted, whatever the device says.
bool ValidateAddressing(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    constexpr uint32_t kModeCaps[4] = {D3DPTADDRESSCAPS_WRAP, D3DPTADDRESSCAPS_MIRROR, D3DPTADDRESSCAPS_CLAMP,
                                       D3DPTADDRESSCAPS_BORDER};
    const auto& r = As<cTextureAddressingState>(value);
    // The record does not say what kind of texture will be bound, so a mode passes if plain or
    // volume textures support it. ValidateAddressingDependencies later checks against the caps of
    // the type actually bound.
    const uint32_t supported = caps.TextureAddressCaps | caps.VolumeTextureAddressCaps;
    bool valid = r.u == r.v || (supported & D3DPTADDRESSCAPS_INDEPENDENTUV);
    // The test mode < 4 must stay ahead of the table lookup, since it keeps the index inside
    // kModeCaps.
    for (uint8_t mode : {r.u, r.v, r.w}) valid = valid && mode < 4 && (supported & kModeCaps[mode]);
    if (valid) return true;
    return ValidationFailure(report, "cTextureAddressingState failed validation\n");
}

void ApplyTexCoordInterpolation(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cTexCoordInterpolationState>(value);
    // The set number is added to a render state index, so one beyond 15 would reach a state that
    // is not a wrap state; hence the limit passed here.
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

// Magnification and minification are shifted by one because 0 is D3DTEXF_NONE in Direct3D: a
// record's 0 becomes 1 (point), its 2 becomes 3 (anisotropic). The anisotropy limit is a plain
// number and is not shifted.
void ApplyFilter(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cTextureFilterState>(value);
    const uint8_t indexes[3] = {kSampMagFilter, kSampMinFilter, kSampMaxAnisotropy};
    const uint32_t values[3] = {r.magnification + 1u, r.minification + 1u, r.maxAnisotropy};
    state.SetSamplerStates(r.sampler, 3, indexes, values);
}

void DefaultFilter(cDeviceState& state) {
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) {
        cTextureFilterState r;
        r.sampler = sampler;
        // 1 is also Direct3D's own default for this sampler state.
        r.maxAnisotropy = 1;
        ApplyFilter(state, r);
    }
}

// A bit set here means that at least one of the three texture types can filter that way, not that
// all of them can.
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
    // Both filters are range-checked first because they index the caps tables below; each later
    // step runs only while valid still holds.
    bool valid = r.magnification < 3 && r.minification < 3;
    // The anisotropy limit counts only when one of the filters is anisotropic. With a device
    // maximum of 4, a record asking for 16 passes with linear filters and fails with filter 2.
    if (valid && (r.magnification == kAnisotropic || r.minification == kAnisotropic))
        valid = caps.MaxAnisotropy >= r.maxAnisotropy;
    valid = valid && (supported & kMagCaps[r.magnification]) && (supported & kMinCaps[r.minification]);
    if (valid) return true;
    return ValidationFailure(report, "cTextureFilterState failed validation\n");
}

void ApplyMipFilter(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cTextureMipFilterState>(value);
    const uint8_t indexes[2] = {kSampMipFilter, kSampMipMapLodBias};
    // The mip filter is not shifted, unlike the other two filters, because its 0 means
    // D3DTEXF_NONE. Sampler states are 32-bit words, so the bias is passed as the bits of the
    // float: 1.0f goes in as 0x3F800000, where a numeric conversion would give 1.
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
    // Any one of these bits is enough for the test below, since the texture type is not known yet;
    // ValidateMipFilterDependencies asks for the bit of the bound type.
    constexpr uint32_t kMipmapping =
        D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    constexpr uint32_t kMipCaps[3] = {0, D3DPTFILTERCAPS_MIPFPOINT, D3DPTFILTERCAPS_MIPFLINEAR};
    const auto& r = As<cTextureMipFilterState>(value);
    // A bias of zero needs no device support.
    bool valid = r.lodBias == 0.0f || (caps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS);
    // This test keeps the index into kMipCaps in range. Filter 0 needs no mipmapping support and
    // skips the caps test, so the table's zero entry is never used to reject it.
    if (r.filter > 2) valid = false;
    else if (r.filter != 0)
        valid = valid && (caps.TextureCaps & kMipmapping) && (FilterCaps(caps) & kMipCaps[r.filter]);
    if (valid) return true;
    return ValidationFailure(report, "cTextureMipFilterState failed validation\n");
}

}  // namespace

const sStateKindRoutines kTextureAddressingStateRoutines{ApplyAddressing, DefaultAddressing, ValidateAddressing};
// There is no validator because no check is made on this record against the caps alone. Wrapping
// is judged against the bound textures in ValidateTexCoordInterpolationDependencies.
const sStateKindRoutines kTexCoordInterpolationStateRoutines{ApplyTexCoordInterpolation, DefaultTexCoordInterpolation,
                                                             nullptr};
const sStateKindRoutines kTextureFilterStateRoutines{ApplyFilter, DefaultFilter, ValidateFilter};
const sStateKindRoutines kTextureMipFilterStateRoutines{ApplyMipFilter, DefaultMipFilter, ValidateMipFilter};

// ---- dependent checks ----

namespace {

// All the bits must be present, which matters when a caller passes a combination: POW2 |
// NONPOW2CONDITIONAL is not met by a device that reports only one of them.
bool Has(uint32_t caps, uint32_t bits) { return (caps & bits) == bits; }

// A plain texture whose level 0 is not a power of two, on a device that wants powers of
// two (with NONPOW2CONDITIONAL it takes such textures under conditions).
bool IsLimitedNonPow2(const sBoundTexture& bound, const D3DCAPS9& caps) {
    return bound.type == D3DRTYPE_TEXTURE && Has(caps.TextureCaps, D3DPTEXTURECAPS_POW2) &&
           IsLevelZeroNonPow2(bound.texture);
}

// The cast is right only for a texture whose type is D3DRTYPE_TEXTURE, so callers switch on the
// bound type first. The cube version below has the same rule for its own type.
bool IsFilterablePlain(IDirect3DBaseTexture9* texture) {
    return IsTextureFormatFilterable(static_cast<IDirect3DTexture9*>(texture));
}

bool IsFilterableCube(IDirect3DBaseTexture9* texture) {
    return IsCubeTextureFormatFilterable(static_cast<IDirect3DCubeTexture9*>(texture));
}

// The default arguments are evaluated where Invalid is called, so the report carries the place of
// the check that failed and not of this helper. The result is kInvalid whether or not a report is
// wanted.
eDependentCheck Invalid(bool report, const char* text, const char* file = __builtin_FILE(),
                        int line = __builtin_LINE()) {
    ValidationFailure(report, text, file, line);
    return eDependentCheck::kInvalid;
}

constexpr const char* kAddressingFailure = "cTextureAddressingState failed dependent state validation\n";
constexpr const char* kFilterFailure = "cTextureFilterState failed dependent state validation\n";
constexpr const char* kMipFilterFailure = "cTextureMipFilterState failed dependent state validation\n";

// Takes sampler states as stored for the device, which count from D3DTADDRESS_WRAP (1), unlike the
// modes in the records. Clamp, 3, therefore looks up entry 2. The range test before the lookup
// also stops 0 from wrapping round in the unsigned subtraction.
bool AddressModesSupported(const uint32_t* states, uint32_t addressCaps) {
    constexpr uint32_t kModeCaps[] = {D3DPTADDRESSCAPS_WRAP, D3DPTADDRESSCAPS_MIRROR, D3DPTADDRESSCAPS_CLAMP,
                                      D3DPTADDRESSCAPS_BORDER};
    const uint32_t u = states[kSampAddressU], v = states[kSampAddressV];
    if (u != v && !Has(addressCaps, D3DPTADDRESSCAPS_INDEPENDENTUV)) return false;
    for (uint32_t mode : {u, v, states[kSampAddressW]}) {
        if (mode < D3DTADDRESS_WRAP || mode > D3DTADDRESS_BORDER) return false;  // mirror once among them
        if (!Has(addressCaps, kModeCaps[mode - D3DTADDRESS_WRAP])) return false;
    }
    return true;
}

}  // namespace

// Checks the current device image against the textures bound now, rather than one record. Samplers
// without a texture are skipped, whatever their states. A cube or conditional failure returns at
// once, while an unsupported mode is only noted, so at most one failure is reported per call.
eDependentCheck ValidateAddressingDependencies(const cDeviceState& state, const D3DCAPS9& caps, bool report) {
    const cDeviceStateImage& image = state.GetCurrentImage();
    bool valid = true;
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) {
        const sBoundTexture bound = BoundTexture(state, sampler);
        if (!bound.texture) continue;
        const uint32_t* states = image.samplerStates[sampler];
        if (bound.type == D3DRTYPE_CUBETEXTURE) {
            // Cube faces meet at their edges: only clamping samples across them.
            for (uint32_t i : {kSampAddressU, kSampAddressV, kSampAddressW})
                if (states[i] != D3DTADDRESS_CLAMP) return Invalid(report, kAddressingFailure);
            continue;
        }
        // A 100 by 64 texture on a POW2 device comes here. With the conditional bit both u and v
        // must clamp; w is not looked at, as a plain texture has no third coordinate.
        if (IsLimitedNonPow2(bound, caps)) {
            if (Has(caps.TextureCaps, D3DPTEXTURECAPS_NONPOW2CONDITIONAL) &&
                (states[kSampAddressU] != D3DTADDRESS_CLAMP || states[kSampAddressV] != D3DTADDRESS_CLAMP))
                return Invalid(report, kAddressingFailure);
            continue;
        }
        if (bound.type != D3DRTYPE_TEXTURE && bound.type != D3DRTYPE_VOLUMETEXTURE) continue;
        // Here the type is known, so only its own caps count: a border mode that only volume
        // textures support passes ValidateAddressing but fails for a plain texture.
        const uint32_t addressCaps =
            bound.type == D3DRTYPE_TEXTURE ? caps.TextureAddressCaps : caps.VolumeTextureAddressCaps;
        if (!AddressModesSupported(states, addressCaps)) valid = false;
    }
    return valid ? eDependentCheck::kValid : Invalid(report, kAddressingFailure);
}

eDependentCheck ValidateTexCoordInterpolationDependencies(const cDeviceState& state, const D3DCAPS9& caps,
                                                          bool report) {
    // The rule concerns only devices that take other sizes under conditions, so the loop is
    // skipped unless both bits are reported.
    if (!Has(caps.TextureCaps, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL))
        return eDependentCheck::kValid;
    const cDeviceStateImage& image = state.GetCurrentImage();
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) {
        const sBoundTexture bound = BoundTexture(state, sampler);
        if (!bound.texture || bound.type != D3DRTYPE_TEXTURE || !IsLevelZeroNonPow2(bound.texture)) continue;
        // Coordinate set N is paired with the texture on sampler N. Any wrap flag at all fails for
        // a texture whose size is not a power of two.
        if (image.renderStates[kRsWrap0 + sampler] != 0)
            return Invalid(report, "TexCoordInterpolationStateValidateDependentState failed validation\n");
    }
    return eDependentCheck::kValid;
}

eDependentCheck ValidateFilterDependencies(const cDeviceState& state, const D3DCAPS9& caps, bool report) {
    constexpr uint32_t kPointOnly = D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MINFPOINT;
    constexpr uint32_t kMagCaps[] = {D3DPTFILTERCAPS_MAGFPOINT, D3DPTFILTERCAPS_MAGFLINEAR,
                                     D3DPTFILTERCAPS_MAGFANISOTROPIC};
    constexpr uint32_t kMinCaps[] = {D3DPTFILTERCAPS_MINFPOINT, D3DPTFILTERCAPS_MINFLINEAR,
                                     D3DPTFILTERCAPS_MINFANISOTROPIC};
    // Filters here are device values from 1 to 3, so D3DTEXF_NONE is refused for magnification and
    // minification. The range test comes before the subtraction that indexes the table.
    const auto supported = [](uint32_t filter, const uint32_t* bits, uint32_t filterCaps) {
        return filter >= D3DTEXF_POINT && filter <= D3DTEXF_ANISOTROPIC &&
               Has(filterCaps, bits[filter - D3DTEXF_POINT]);
    };
    const cDeviceStateImage& image = state.GetCurrentImage();
    bool valid = true;
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) {
        const sBoundTexture bound = BoundTexture(state, sampler);
        if (!bound.texture) continue;
        uint32_t filterCaps = 0;
        switch (bound.type) {
            case D3DRTYPE_TEXTURE:
                // A format that cannot be filtered leaves only point sampling, whatever the device
                // offers for other formats. Linear then looks up MAGFLINEAR or MINFLINEAR, which
                // kPointOnly lacks, and fails.
                filterCaps = IsFilterablePlain(bound.texture) ? caps.TextureFilterCaps : kPointOnly;
                break;
            case D3DRTYPE_VOLUMETEXTURE: filterCaps = caps.VolumeTextureFilterCaps; break;
            case D3DRTYPE_CUBETEXTURE:
                filterCaps = IsFilterableCube(bound.texture) ? caps.CubeTextureFilterCaps : kPointOnly;
                break;
            // An unknown type ends the whole check without a report, even if an earlier sampler
            // was already found invalid. Failures below only clear the flag, so the loop still
            // gets to such a type on a later sampler.
            default: return eDependentCheck::kAbort;
        }
        const uint32_t* states = image.samplerStates[sampler];
        const uint32_t mag = states[kSampMagFilter], min = states[kSampMinFilter];
        if ((mag == D3DTEXF_ANISOTROPIC || min == D3DTEXF_ANISOTROPIC) &&
            caps.MaxAnisotropy < states[kSampMaxAnisotropy])
            valid = false;
        if (!supported(mag, kMagCaps, filterCaps) || !supported(min, kMinCaps, filterCaps)) valid = false;
    }
    return valid ? eDependentCheck::kValid : Invalid(report, kFilterFailure);
}

eDependentCheck ValidateMipFilterDependencies(const cDeviceState& state, const D3DCAPS9& caps, bool report) {
    const cDeviceStateImage& image = state.GetCurrentImage();
    bool valid = true;
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) {
        const sBoundTexture bound = BoundTexture(state, sampler);
        if (!bound.texture) continue;
        // Mipmapping is refused unless the type's case grants it. The filter caps start at point,
        // which is what remains for plain and cube formats that cannot be filtered.
        bool allowed = false;
        uint32_t filterCaps = D3DPTFILTERCAPS_MIPFPOINT;
        switch (bound.type) {
            case D3DRTYPE_TEXTURE:
                // Leaving the switch here keeps allowed false, so with such a texture only
                // D3DTEXF_NONE passes.
                if (Has(caps.TextureCaps, D3DPTEXTURECAPS_NONPOW2CONDITIONAL) && IsLevelZeroNonPow2(bound.texture))
                    break;
                allowed = Has(caps.TextureCaps, D3DPTEXTURECAPS_MIPMAP);
                if (IsFilterablePlain(bound.texture)) filterCaps = caps.TextureFilterCaps;
                break;
            case D3DRTYPE_VOLUMETEXTURE:
                allowed = Has(caps.TextureCaps, D3DPTEXTURECAPS_MIPVOLUMEMAP);
                filterCaps = caps.VolumeTextureFilterCaps;
                break;
            case D3DRTYPE_CUBETEXTURE:
                allowed = Has(caps.TextureCaps, D3DPTEXTURECAPS_MIPCUBEMAP);
                if (IsFilterableCube(bound.texture)) filterCaps = caps.CubeTextureFilterCaps;
                break;
            default: return eDependentCheck::kAbort;
        }
        // No mip filter is valid even where mipmapping is not allowed. Point and linear need both
        // the type's mipmap bit and the filter bit; other values, such as anisotropic, fail.
        switch (image.samplerStates[sampler][kSampMipFilter]) {
            case D3DTEXF_NONE: break;
            case D3DTEXF_POINT: valid = valid && allowed && Has(filterCaps, D3DPTFILTERCAPS_MIPFPOINT); break;
            case D3DTEXF_LINEAR: valid = valid && allowed && Has(filterCaps, D3DPTFILTERCAPS_MIPFLINEAR); break;
            default: valid = false; break;
        }
    }
    return valid ? eDependentCheck::kValid : Invalid(report, kMipFilterFailure);
}

}  // namespace nKRGraphic4
