#pragma once
#include "graphics/KRGraphic4StateValue.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

// The three routines of every render-state kind: apply (turn the record into Direct3D
// values through the device state's setters), default (set the kind's neutral values
// once, when the default image is captured) and validate (check a record against the
// capabilities of one vertex-processing mode). Grouped in modules by pipeline area.
namespace nKRGraphic4 {

class cDeviceState;

struct sStateKindRoutines {
    void (*apply)(cDeviceState& state, const cStateValue& value);
    void (*setDefaults)(cDeviceState& state);
    // Null: every record of the kind is valid.
    bool (*validate)(cDeviceState& state, const cStateValue& value, const D3DCAPS9& caps, bool report);
};

// The routines of a kind below kStateKindCount.
const sStateKindRoutines& GetStateKindRoutines(uint8_t kind);

// Writes a validation message to "Shader validation" as a debug message naming the
// module (the caller's source file). The builtins rather than std::source_location,
// which the clang of the fuzz build cannot provide with this standard library.
void WriteValidationMessage(const char* text, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Answers false after writing the message when report is set.
bool ValidationFailure(bool report, const char* text, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// A colour channel given as a float (1.0 full) times scale, rounded to nearest and
// limited to a byte.
uint32_t ColourChannelByte(float value, float scale);

// The record as its own class; the kind was checked by the dispatch.
template <class tRecord>
const tRecord& As(const cStateValue& value) {
    return static_cast<const tRecord&>(value);
}

// A value taken from a record as an index into a table of count rows; refused like an
// index beyond the device state's arrays.
uint32_t CheckedRow(uint32_t value, uint32_t count);

// Each module's kinds, in kind order.
extern const sStateKindRoutines kRenderTargetsStateRoutines, kViewportStateRoutines, kDepthRangeStateRoutines,
    kScissorTestStateRoutines;
extern const sStateKindRoutines kClippingStateRoutines, kCullModeStateRoutines, kFillModeStateRoutines,
    kShadeModeStateRoutines, kColorWriteEnableStateRoutines, kFogStateRoutines;
extern const sStateKindRoutines kFFLightingStateRoutines, kFFLightStateRoutines, kFFActiveLightsStateRoutines,
    kFFMaterialStateRoutines, kFFMaterialSourceStateRoutines, kFFTextureCoordsSourceStateRoutines,
    kFFTextureTransformStateRoutines, kFFTextureTransformTypeStateRoutines;
extern const sStateKindRoutines kAlphaBlendStateRoutines, kAlphaTestStateRoutines, kAlphaTestFunctionRoutines;
extern const sStateKindRoutines kDepthTestStateRoutines, kDepthTestFunctionRoutines;
extern const sStateKindRoutines kStencilTestStateRoutines, kStencilTestFunctionRoutines,
    kStencilOperationStateRoutines;
extern const sStateKindRoutines kTextureBlendStateRoutines, kTextureFactorStateRoutines, kSpecularAddStateRoutines;
extern const sStateKindRoutines kTextureAddressingStateRoutines, kTexCoordInterpolationStateRoutines,
    kTextureFilterStateRoutines, kTextureMipFilterStateRoutines;

}  // namespace nKRGraphic4
