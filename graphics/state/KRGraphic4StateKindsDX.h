#pragma once
#include "graphics/state/KRGraphic4StateValue.h"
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

// What a check of one kind against the other states and the bound textures found. The
// checks run from ValidateDevice; a texture of a type no check knows ends the walk.
enum class eDependentCheck { kValid, kInvalid, kAbort };

// The texture bound to a sampler in the current image (null: none) and its resource type.
struct sBoundTexture {
    IDirect3DBaseTexture9* texture;
    D3DRESOURCETYPE type;
};
sBoundTexture BoundTexture(const cDeviceState& state, uint32_t sampler);
// Whether level 0 of a plain texture is not a power of two in width or height; a failed
// description throws.
bool IsLevelZeroNonPow2(IDirect3DBaseTexture9* plainTexture);

// The dependent checks of kinds 16, 25, 28, 29, 30 and 31, in their modules.
eDependentCheck ValidateTextureTransformTypeDependencies(const cDeviceState& state, const D3DCAPS9& caps, bool report);
eDependentCheck ValidateTextureBlendDependencies(const cDeviceState& state, const D3DCAPS9& caps, bool report);
eDependentCheck ValidateAddressingDependencies(const cDeviceState& state, const D3DCAPS9& caps, bool report);
eDependentCheck ValidateTexCoordInterpolationDependencies(const cDeviceState& state, const D3DCAPS9& caps,
                                                          bool report);
eDependentCheck ValidateFilterDependencies(const cDeviceState& state, const D3DCAPS9& caps, bool report);
eDependentCheck ValidateMipFilterDependencies(const cDeviceState& state, const D3DCAPS9& caps, bool report);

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
