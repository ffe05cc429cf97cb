// How primitives are drawn: clipping, culling, fill and shade modes, colour writes, fog.
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/state/KRGraphic4StateKindsDX.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

#include <bit>

namespace nKRGraphic4 {

namespace {

// Turns the value records for primitive drawing into Direct3D render states. For each kind an
// apply routine reads its record out of the cStateValue and hands the translated numbers to
// cDeviceState. Except for clipping, the default routine fills a record and calls that same apply
// routine, so the translation stands in one place. Validators look only at the record and the
// D3DCAPS9 and leave the device state alone; apply does not call them, so their range checks help
// only when validation is run first. The tables at the end bundle the routines by kind.
void ApplyClipping(cDeviceState& state, const cStateValue& value) {
    state.SetClipping(As<cClippingState>(value).enabled);
}

void DefaultClipping(cDeviceState& state) { state.SetClipping(1); }

void ApplyCullMode(cDeviceState& state, const cStateValue& value) {
    // D3DCULL starts at 1 for no culling while the record counts from 0: mode 1 is sent as 2,
    // D3DCULL_CW.
    state.SetRenderState(kRsCullMode, As<cCullModeState>(value).mode + 1u);
}

void DefaultCullMode(cDeviceState& state) {
    cCullModeState r;
    r.mode = 1;  // clockwise
    ApplyCullMode(state, r);
}

bool ValidateCullMode(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    // Indexed by the record's mode, not by the D3DCULL value, so the order must stay none,
    // clockwise, counter-clockwise.
    constexpr uint32_t kCaps[3] = {D3DPMISCCAPS_CULLNONE, D3DPMISCCAPS_CULLCW, D3DPMISCCAPS_CULLCCW};
    const uint32_t mode = As<cCullModeState>(value).mode;
    // The range test has to come first, as it keeps the lookup within the three entries: mode 3
    // fails without touching the table.
    if (mode < 3 && (caps.PrimitiveMiscCaps & kCaps[mode])) return true;
    return ValidationFailure(report, "cCullModeState failed validation\n");
}

void ApplyFillMode(cDeviceState& state, const cStateValue& value) {
    // The offset is 2 because the record has no value for point fill: 0 becomes D3DFILL_WIREFRAME
    // (2), 1 becomes D3DFILL_SOLID (3).
    state.SetRenderState(kRsFillMode, As<cFillModeState>(value).mode + 2u);
}

void DefaultFillMode(cDeviceState& state) {
    cFillModeState r;
    r.mode = 1;  // solid
    ApplyFillMode(state, r);
}

void ApplyShadeMode(cDeviceState& state, const cStateValue& value) {
    state.SetRenderState(kRsShadeMode, As<cShadeModeState>(value).smooth ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
}

void DefaultShadeMode(cDeviceState& state) {
    cShadeModeState r;
    r.smooth = 1;
    ApplyShadeMode(state, r);
}

// Always valid; a device short of Gouraud shading is only mentioned.
bool ValidateShadeMode(cDeviceState&, const cStateValue&, const D3DCAPS9& caps, bool report) {
    constexpr uint32_t kNeeded = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                                 D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    // One missing bit of the four is enough for the message. The record is not consulted, so flat
    // shading gets it too.
    if ((caps.ShadeCaps & kNeeded) != kNeeded && report) WriteValidationMessage("Device has missing shade caps!\n");
    return true;
}

void ApplyColorWriteEnable(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cColorWriteEnableState>(value);
    // Relies on the kRs indexes of the four targets being consecutive, which Direct3D's own
    // D3DRS_COLORWRITEENABLE numbers are not.
    const uint8_t indexes[4] = {kRsColorWriteEnable, kRsColorWriteEnable + 1, kRsColorWriteEnable + 2,
                                kRsColorWriteEnable + 3};
    const uint32_t values[4] = {r.masks[0], r.masks[1], r.masks[2], r.masks[3]};
    state.SetRenderStates(4, indexes, values);
}

void DefaultColorWriteEnable(cDeviceState& state) {
    cColorWriteEnableState r;
    for (uint8_t& mask : r.masks) mask = 15;
    ApplyColorWriteEnable(state, r);
}

bool ValidateColorWriteEnable(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    const auto& r = As<cColorWriteEnableState>(value);
    const bool maskable = caps.PrimitiveMiscCaps & D3DPMISCCAPS_COLORWRITEENABLE;
    for (uint32_t i = 0; i < 4; ++i) {
        // 15 writes all four channels, which needs no masking, so it passes even for a target the
        // device lacks. With one simultaneous target, masks 7, 15, 15, 15 pass if the device can
        // mask, but 15, 7, 15, 15 fail at i = 1.
        if (r.masks[i] == 15) continue;
        if (!maskable || i >= caps.NumSimultaneousRTs)
            return ValidationFailure(report, "cColorWriteEnableState failed validation\n");
    }
    return true;
}

void ApplyFog(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cFogState>(value);
    // Packed as opaque ARGB by adding, which equals joining the bits only while each channel stays
    // within 0 to 255.
    const uint32_t colour = 0xFF000000u + ColourChannelByte(r.red, 256.0f) * 65536u +
                            ColourChannelByte(r.green, 256.0f) * 256u + ColourChannelByte(r.blue, 256.0f);
    const uint8_t indexes[8] = {kRsFogEnable,    kRsRangeFogEnable, kRsFogColor, kRsFogTableMode,
                                kRsFogVertexMode, kRsFogDensity,    kRsFogStart, kRsFogEnd};
    // The mode goes to either the table or the vertex state and the other gets 0 (D3DFOG_NONE), so
    // a switch between per-pixel and vertex fog leaves no old mode behind. Render states are
    // 32-bit integers, hence the floats travel as bit patterns: 1.0f is sent as 0x3F800000.
    const uint32_t values[8] = {r.enabled,
                                r.rangeFog,
                                colour,
                                r.perPixel ? r.mode : 0u,
                                r.perPixel ? 0u : r.mode,
                                std::bit_cast<uint32_t>(r.density),
                                std::bit_cast<uint32_t>(r.start),
                                std::bit_cast<uint32_t>(r.end)};
    state.SetRenderStates(8, indexes, values);
}

void DefaultFog(cDeviceState& state) {
    cFogState r;
    r.rangeFog = 1;
    r.start = 1.0f;
    r.end = 2.0f;
    ApplyFog(state, r);
}

bool ValidateFog(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    const auto& r = As<cFogState>(value);
    if (!r.enabled) return true;
    // Mode 0 needs neither the table nor the vertex capability. Range fog is tested apart from
    // both, whatever the mode.
    const bool table = r.perPixel && r.mode, vertex = !r.perPixel && r.mode;
    if ((table && !(caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE)) ||
        (vertex && !(caps.RasterCaps & D3DPRASTERCAPS_FOGVERTEX)) ||
        (r.rangeFog && !(caps.RasterCaps & D3DPRASTERCAPS_FOGRANGE)))
        return ValidationFailure(report, "cFogState failed validation\n");
    return true;
}

}  // namespace

// Order of the routines: apply, default, validate; nullptr means the kind has no validator. The
// functions have internal linkage, so other files can reach them only through these pointers.
const sStateKindRoutines kClippingStateRoutines{ApplyClipping, DefaultClipping, nullptr};
const sStateKindRoutines kCullModeStateRoutines{ApplyCullMode, DefaultCullMode, ValidateCullMode};
const sStateKindRoutines kFillModeStateRoutines{ApplyFillMode, DefaultFillMode, nullptr};
const sStateKindRoutines kShadeModeStateRoutines{ApplyShadeMode, DefaultShadeMode, ValidateShadeMode};
const sStateKindRoutines kColorWriteEnableStateRoutines{ApplyColorWriteEnable, DefaultColorWriteEnable,
                                                        ValidateColorWriteEnable};
const sStateKindRoutines kFogStateRoutines{ApplyFog, DefaultFog, ValidateFog};

}  // namespace nKRGraphic4
