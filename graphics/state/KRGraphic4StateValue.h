#pragma once
#include "math/Matrix4f.h"

#include <cstddef>
#include <cstdint>
#include <new>

// Render-state value records: one small record per group of related pipeline states
// (blending, one sampler's filter, fog, ...). Code that wants a state describes it as a
// list of these; the device state applies and validates them by kind. Records are plain
// data plus a kind and a size, so lists keep them packed in one buffer; copies are always
// made through Clone. Payloads start zeroed; pointers in records are raw, never counted.
namespace nKRGraphic4 {

class cISurface;

// Records in a packed list start at multiples of this.
inline constexpr size_t kStateRecordAlignment = alignof(void*);

enum eStateKind : uint8_t {
    kRenderTargetsState = 0,
    kViewportState,
    kDepthRangeState,
    kClippingState,
    kCullModeState,
    kFillModeState,
    kShadeModeState,
    kColorWriteEnableState,
    kFogState,
    kFFLightingState,
    kFFLightState,
    kFFActiveLightsState,
    kFFMaterialState,
    kFFMaterialSourceState,
    kFFTextureCoordsSourceState,
    kFFTextureTransformState,
    kFFTextureTransformTypeState,
    kAlphaBlendState,
    kAlphaTestState,
    kAlphaTestFunction,
    kDepthTestState,
    kDepthTestFunction,
    kStencilTestState,
    kStencilTestFunction,
    kStencilOperationState,
    kTextureBlendState,
    kTextureFactorState,
    kSpecularAddState,
    kTextureAddressingState,
    kTexCoordInterpolationState,
    kTextureFilterState,
    kTextureMipFilterState,
    kScissorTestState,
    kStateKindCount  // kinds at or above this are not records of this family
};

class cStateValue {
public:
    virtual ~cStateValue() = default;
    // With out not null: constructs a copy of this record (same class, kind, size and
    // payload) in the memory at out, which must hold GetSize() bytes aligned to
    // kStateRecordAlignment, and returns it. With out null: returns this record.
    virtual cStateValue* Clone(void* out) const = 0;

    // Same kind, size and payload.
    bool operator==(const cStateValue&) const = default;
    uint8_t GetKind() const { return mKind; }
    // Bytes of the whole record object.
    uint16_t GetSize() const { return mSize; }

protected:
    cStateValue(uint8_t kind, uint16_t size) : mKind(kind), mSize(size) {}
    cStateValue(const cStateValue&) = default;
    cStateValue& operator=(const cStateValue&) = default;

private:
    uint8_t mKind;
    uint16_t mSize;
};

// The kind, size and Clone of one record class.
template <class tRecord, uint8_t tKind>
class cStateValueOf : public cStateValue {
public:
    static constexpr uint8_t kKind = tKind;
    bool operator==(const cStateValueOf&) const = default;

    cStateValue* Clone(void* out) const override {
        static_assert(sizeof(tRecord) <= 0xffff);
        static_assert(alignof(tRecord) <= kStateRecordAlignment && sizeof(tRecord) % kStateRecordAlignment == 0,
                      "packed records must keep the records after them aligned");
        if (!out) return const_cast<cStateValueOf*>(this);
        return new (out) tRecord(static_cast<const tRecord&>(*this));
    }

protected:
    cStateValueOf() : cStateValue(tKind, static_cast<uint16_t>(sizeof(tRecord))) {}
};

class cRenderTargetsState final : public cStateValueOf<cRenderTargetsState, kRenderTargetsState> {
public:
    bool operator==(const cRenderTargetsState&) const = default;
    cISurface* targets[4] = {};          // target 0 is required
    cISurface* depthStencil = nullptr;  // or none
};

// Fractions of the render target.
class cViewportState final : public cStateValueOf<cViewportState, kViewportState> {
public:
    bool operator==(const cViewportState&) const = default;
    float left = 0, top = 0, right = 0, bottom = 0;
};

class cDepthRangeState final : public cStateValueOf<cDepthRangeState, kDepthRangeState> {
public:
    bool operator==(const cDepthRangeState&) const = default;
    float minZ = 0, maxZ = 0;
};

class cClippingState final : public cStateValueOf<cClippingState, kClippingState> {
public:
    bool operator==(const cClippingState&) const = default;
    uint8_t enabled = 0;
};

class cCullModeState final : public cStateValueOf<cCullModeState, kCullModeState> {
public:
    bool operator==(const cCullModeState&) const = default;
    uint8_t mode = 0;  // 0 none, 1 clockwise, 2 counter-clockwise
};

class cFillModeState final : public cStateValueOf<cFillModeState, kFillModeState> {
public:
    bool operator==(const cFillModeState&) const = default;
    uint8_t mode = 0;  // 0 wireframe, 1 solid
};

class cShadeModeState final : public cStateValueOf<cShadeModeState, kShadeModeState> {
public:
    bool operator==(const cShadeModeState&) const = default;
    uint8_t smooth = 0;  // 0 flat, other Gouraud
};

class cColorWriteEnableState final : public cStateValueOf<cColorWriteEnableState, kColorWriteEnableState> {
public:
    bool operator==(const cColorWriteEnableState&) const = default;
    uint8_t masks[4] = {};  // per target: red 1, green 2, blue 4, alpha 8
};

class cFogState final : public cStateValueOf<cFogState, kFogState> {
public:
    bool operator==(const cFogState&) const = default;
    uint8_t enabled = 0;
    uint8_t rangeFog = 0;
    uint8_t perPixel = 0;  // 1 table fog, 0 vertex fog
    uint8_t mode = 0;      // 0 none, 1 exponential, 2 exponential squared, 3 linear
    float red = 0, green = 0, blue = 0;
    float density = 0, start = 0, end = 0;
};

class cFFLightingState final : public cStateValueOf<cFFLightingState, kFFLightingState> {
public:
    bool operator==(const cFFLightingState&) const = default;
    uint8_t lighting = 0;
    uint8_t localViewer = 0;
    uint8_t normalizeNormals = 0;
};

class cFFLightState final : public cStateValueOf<cFFLightState, kFFLightState> {
public:
    bool operator==(const cFFLightState&) const = default;
    uint32_t index = 0;
    uint32_t type = 0;  // 0 directional, 1 point, 2 spot
    float position[3] = {};
    float direction[3] = {};
    float diffuse[3] = {};
    float specular[3] = {};
    float constantAttenuation = 0, linearAttenuation = 0, quadraticAttenuation = 0;
    float theta = 0, phi = 0;  // inner and outer cone angles
    float range = 0;
};

class cFFActiveLightsState final : public cStateValueOf<cFFActiveLightsState, kFFActiveLightsState> {
public:
    bool operator==(const cFFActiveLightsState&) const = default;
    uint32_t count = 0;  // enabled lights
    float ambient[3] = {};
};

// Colours as alpha, red, green, blue.
class cFFMaterialState final : public cStateValueOf<cFFMaterialState, kFFMaterialState> {
public:
    bool operator==(const cFFMaterialState&) const = default;
    float ambient[4] = {}, diffuse[4] = {}, specular[4] = {}, emissive[4] = {};
    float power = 0;
};

// Sources: 0 material, 1 vertex colour 1, 2 vertex colour 2.
class cFFMaterialSourceState final : public cStateValueOf<cFFMaterialSourceState, kFFMaterialSourceState> {
public:
    bool operator==(const cFFMaterialSourceState&) const = default;
    uint8_t colorVertex = 0;
    uint8_t ambient = 0, diffuse = 0, specular = 0, emissive = 0;
};

class cFFTextureCoordsSourceState final
    : public cStateValueOf<cFFTextureCoordsSourceState, kFFTextureCoordsSourceState> {
public:
    bool operator==(const cFFTextureCoordsSourceState&) const = default;
    static constexpr uint32_t kCameraSpaceNormal = 256;
    static constexpr uint32_t kCameraSpacePosition = 257;
    static constexpr uint32_t kCameraSpaceReflection = 258;
    uint32_t stage = 0;
    uint32_t source = 0;  // 0-7 a coordinate set, or one of the camera-space sources
};

class cFFTextureTransformState final : public cStateValueOf<cFFTextureTransformState, kFFTextureTransformState> {
public:
    bool operator==(const cFFTextureTransformState&) const = default;
    uint32_t stage = 0;
    Matrix4f transform {};
};

class cFFTextureTransformTypeState final
    : public cStateValueOf<cFFTextureTransformTypeState, kFFTextureTransformTypeState> {
public:
    bool operator==(const cFFTextureTransformTypeState&) const = default;
    uint32_t stage = 0;
    uint8_t count = 0;      // 0 disabled, 1-4 coordinates
    uint8_t projected = 0;  // 1 projected
};

// Factors and operations are the Direct3D values minus one (factor 0 zero, 1 one,
// 4 source alpha, 5 inverse source alpha; operation 0 add).
class cAlphaBlendState final : public cStateValueOf<cAlphaBlendState, kAlphaBlendState> {
public:
    bool operator==(const cAlphaBlendState&) const = default;
    uint8_t enabled = 0;
    uint8_t source = 0;
    uint8_t destination = 0;
    uint8_t operation = 0;
};

class cAlphaTestState final : public cStateValueOf<cAlphaTestState, kAlphaTestState> {
public:
    bool operator==(const cAlphaTestState&) const = default;
    uint8_t enabled = 0;
    uint8_t reference = 0;
};

// Comparisons are the Direct3D values minus one: 0 never .. 7 always.
class cAlphaTestFunction final : public cStateValueOf<cAlphaTestFunction, kAlphaTestFunction> {
public:
    bool operator==(const cAlphaTestFunction&) const = default;
    uint8_t function = 0;
};

class cDepthTestState final : public cStateValueOf<cDepthTestState, kDepthTestState> {
public:
    bool operator==(const cDepthTestState&) const = default;
    uint8_t testEnabled = 0;
    uint8_t writeEnabled = 0;
};

class cDepthTestFunction final : public cStateValueOf<cDepthTestFunction, kDepthTestFunction> {
public:
    bool operator==(const cDepthTestFunction&) const = default;
    uint8_t function = 0;  // less or equal
};

class cStencilTestState final : public cStateValueOf<cStencilTestState, kStencilTestState> {
public:
    bool operator==(const cStencilTestState&) const = default;
    uint8_t enabled = 0;
    uint32_t writeMask = 0;
};

class cStencilTestFunction final : public cStateValueOf<cStencilTestFunction, kStencilTestFunction> {
public:
    bool operator==(const cStencilTestFunction&) const = default;
    uint8_t function = 0;
    uint32_t reference = 0;
    uint32_t mask = 0;
};

// Operations are the Direct3D values minus one: 0 keep .. 7 decrement.
class cStencilOperationState final : public cStateValueOf<cStencilOperationState, kStencilOperationState> {
public:
    bool operator==(const cStencilOperationState&) const = default;
    uint8_t onFail = 0, onDepthFail = 0, onPass = 0;
};

// Texture blending of one stage. Operations 0-23 (0 disable, 1 select argument 1, 2 select
// argument 2, 3 modulate, ... 23 lerp); arguments: the low four bits the source (0 current,
// 1 temporary, 2 texture, 3 diffuse, 4 specular, 5 texture factor), 0x10 complement,
// 0x20 replicate alpha.
class cTextureBlendState final : public cStateValueOf<cTextureBlendState, kTextureBlendState> {
public:
    bool operator==(const cTextureBlendState&) const = default;
    static constexpr uint8_t kComplement = 0x10;
    static constexpr uint8_t kAlphaReplicate = 0x20;
    uint32_t stage = 0;
    uint8_t result = 0;
    uint8_t colorOperation = 0, colorArgument1 = 0, colorArgument2 = 0, colorArgument0 = 0;
    uint8_t alphaOperation = 0, alphaArgument1 = 0, alphaArgument2 = 0, alphaArgument0 = 0;
};

class cTextureFactorState final : public cStateValueOf<cTextureFactorState, kTextureFactorState> {
public:
    bool operator==(const cTextureFactorState&) const = default;
    uint32_t color = 0;  // ARGB
};

class cSpecularAddState final : public cStateValueOf<cSpecularAddState, kSpecularAddState> {
public:
    bool operator==(const cSpecularAddState&) const = default;
    uint8_t enabled = 0;
};

// Modes: 0 wrap, 1 mirror, 2 clamp, 3 border, 4 mirror once.
class cTextureAddressingState final : public cStateValueOf<cTextureAddressingState, kTextureAddressingState> {
public:
    bool operator==(const cTextureAddressingState&) const = default;
    uint32_t sampler = 0;
    uint8_t u = 0, v = 0, w = 0;
};

class cTexCoordInterpolationState final
    : public cStateValueOf<cTexCoordInterpolationState, kTexCoordInterpolationState> {
public:
    bool operator==(const cTexCoordInterpolationState&) const = default;
    uint8_t coordinateSet = 0;  // 0-15
    uint8_t wrap = 0;           // 1, 2, 4, 8: wrap coordinate 0, 1, 2, 3
};

// Filters: 0 point, 1 linear, 2 anisotropic.
class cTextureFilterState final : public cStateValueOf<cTextureFilterState, kTextureFilterState> {
public:
    bool operator==(const cTextureFilterState&) const = default;
    uint32_t sampler = 0;
    uint8_t magnification = 0, minification = 0;
    uint32_t maxAnisotropy = 0;
};

class cTextureMipFilterState final : public cStateValueOf<cTextureMipFilterState, kTextureMipFilterState> {
public:
    bool operator==(const cTextureMipFilterState&) const = default;
    uint32_t sampler = 0;
    uint8_t filter = 0;  // 0 none, 1 point, 2 linear
    float lodBias = 0;
};

// Fractions of the render target.
class cScissorTestState final : public cStateValueOf<cScissorTestState, kScissorTestState> {
public:
    bool operator==(const cScissorTestState&) const = default;
    float left = 0, top = 0, right = 0, bottom = 0;
    uint8_t enabled = 0;
};

}  // namespace nKRGraphic4
