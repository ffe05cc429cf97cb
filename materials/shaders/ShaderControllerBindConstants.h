#pragma once
#include "materials/shaders/ShaderControllerBase.h"
#include "materials/shaders/ShaderControllerParameters.h"
#include "materials/shaders/ShaderEntryLights.h"
#include "math/KRTransform.h"
#include "math/Matrix4f.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// One constant binding: where in which register file a value of the render context or the
// display-list entry goes for every draw. Kept by value; 32 bytes without padding, so the
// parameter hash and comparison can take the records as bytes.
struct sShaderConstantBinding {
    // Register files.
    static constexpr uint8_t kVertexFloat = 0;
    static constexpr uint8_t kVertexInteger = 1;
    static constexpr uint8_t kVertexBoolean = 2;
    static constexpr uint8_t kPixelFloat = 3;
    static constexpr uint8_t kPixelInteger = 4;
    static constexpr uint8_t kPixelBoolean = 5;
    static constexpr uint32_t kRegisterFiles = 6;

    uint8_t kind = 20;  // immediate data
    uint8_t registerFile = kVertexFloat;
    uint8_t dimension = 4;     // floats of a material attribute
    uint8_t startChannel = 0;  // 0..3
    uint32_t baseRegister = 0;
    uint32_t count = 1;
    int32_t attributeOffset = -1;  // bytes into the entry's attribute data; -1 none
    std::array<float, 4> data{};
};
static_assert(sizeof(sShaderConstantBinding) == 32);

// The bytes of a light that come from the list: every field before the cosines.
inline constexpr size_t kShaderBindingLightReadBytes = offsetof(sShaderEntryLight, cosOuterHalf);
// The standard lights of an entry in list order (light-count fields hold at most 15).
struct sShaderBindingLights {
    static constexpr uint32_t kCapacity = 16;
    std::array<sShaderEntryLight, kCapacity> items;
    uint32_t count = 0;
};

// What evaluations share from draw to draw: the inverses of the last view matrices seen
// (the same for every entry of a view), and the light kinds' registers as last written
// with the lights they came from. Entries of a view mostly get the same lights, yet each
// has its own list: so the lights are read for every entry and every value compared
// (with the light counts); while they read the same, a light kind's registers are copied
// instead of made again (kept from the second entry with those lights on).
struct sShaderBindingCache {
    struct sInverse {
        bool valid = false;
        Matrix4f matrix;
        Matrix4f inverse;
    };
    // One light kind's registers: the components it wrote, as bit patterns, in runs.
    struct sLightKindRegisters {
        uint64_t generation = 0;      // of the lights they came from; 0: never kept
        uint64_t madeGeneration = 0;  // of the lights it was last made from without keeping
        uint32_t count = 0;           // the binding's registers
        bool integer = false;         // written for an integer register file
        std::vector<uint32_t> values;
        std::vector<std::pair<uint32_t, uint32_t>> runs;  // (first component, components)
    };
    // A slot per kind from 25 to 38; 36 and 37 leave theirs unused (they read only the
    // counts, which costs less than a copy).
    static constexpr uint32_t kLightKinds = 14;
    // Larger bindings are made every time, so a slot never holds more than this.
    static constexpr uint32_t kMostCopiedRegisters = 256;

    sInverse projection;
    sInverse globalToClip;
    sShaderBindingLights lights;              // the last lights read, with their cosines
    std::array<uint32_t, 2> lightCounts{};  // the light-count words they were read with
    uint64_t lightsGeneration = 0;          // counts the changes of the two; 0: none read
    std::array<sLightKindRegisters, kLightKinds> lightKinds;
    std::vector<uint8_t> written;  // scratch: a bit per component a kind wrote, a byte per register
};

// The binding kinds (the language's bindingID keywords; kind 21 is made for "@" data).
enum eShaderConstantBindingKind : uint8_t {
    kBindGeomToCamera = 0,
    kBindCameraToGeom = 1,
    kBindGlobalToCamera = 2,
    kBindCameraToGlobal = 3,
    kBindGeomToGlobal = 4,
    kBindGlobalToGeom = 5,
    kBindClipToCamera = 6,
    kBindCameraToClip = 7,
    kBindClipToViewTarget = 8,
    kBindGeomToClip = 9,
    kBindGeomToClipFromParentView = 10,
    kBindClipToGeom = 11,
    kBindGlobalToClip = 12,
    kBindClipToGlobal = 13,
    kBindCameraToClipWithDepthOffset = 14,
    kBindPosesToCamera = 15,
    kBindPosesToCameraPacked = 16,
    kBindMorphWeights = 17,
    kBindFrameInfo = 18,
    kBindAmbientLight = 19,
    kBindImmediateData = 20,
    kBindMaterialAttribute = 21,
    kBindShapeColorIndex0 = 22,
    kBindLinearFog = 23,
    kBindAllTextureLights = 24,
    kBindAllStandardLightData = 25,
    kBindAllStandardLightData2 = 26,
    kBindLightDirections = 27,
    kBindLightPositions = 28,
    kBindLightColors = 29,
    kBindLightColorsHalf = 30,
    kBindLightSquaredRangesPacked = 31,
    kBindLightFalloffRatesPacked = 32,
    kBindSpotHelper1Packed = 33,
    kBindSpotHelper2Packed = 34,
    kBindLightExtraData = 35,
    kBindLightLoopDataPerPixel = 36,
    kBindLightLoopDataPerVertex = 37,
    kBindPerPixelLightColors = 38,
    kBindKindCount = 39,
};

class cIShaderControllerBindConstants : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8a60ffeb;
    // Appends a copy and widens its register file's range.
    virtual void AddBinding(const sShaderConstantBinding& binding) = 0;

protected:
    ~cIShaderControllerBindConstants() override = default;
};

// A pass's one constant-binding controller: checked against the device's register counts at
// validation, evaluated into the device state's constant staging for every draw.
class cShaderControllerBindConstants final : public cShaderControllerBase, public cIShaderControllerBindConstants {
public:
    static constexpr uint32_t kCLSID = 0xaa60fff1;
    // A range no binding widened: lowest above every register, highest 0.
    static constexpr uint32_t kNoLowest = 0x7fffffff;

    struct sRange {
        uint32_t lowest = kNoLowest;
        uint32_t highest = 0;
    };

    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerBindConstants); }

    bool QueryInterface(uint32_t iid, void** out) override { return cShaderControllerBase::QueryInterface(iid, out); }
    uint32_t AddRef() override { return cShaderControllerBase::AddRef(); }
    uint32_t Release() override { return cShaderControllerBase::Release(); }

    void AddBinding(const sShaderConstantBinding& binding) override;

    bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities, const cKRRenderShaderContext& context,
                                        bool hardware, bool verbose) override;
    int32_t GetDynamicStateFlags() override;
    void ApplyForValidation(nKRGraphic4::cIDeviceState* state, const cKRRenderShaderContext& context) override;
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;

    const std::vector<sShaderConstantBinding>& Bindings() const { return mBindings; }
    const sRange& Range(uint32_t registerFile) const { return mRanges[registerFile]; }

protected:
    uint32_t HashParameters() override;
    bool HasEqualParameters(cShaderControllerBase* other) override;

private:
    cShaderControllerBindConstants()
        : cShaderControllerBase(cIShaderControllerBindConstants::kIID, static_cast<cIShaderControllerBindConstants*>(this)) {}
    ~cShaderControllerBindConstants() override = default;

    // The first refusal of a record's count, or null.
    static const char* CountRefusal(const sShaderConstantBinding& binding);
    // The staging area of a register file's range (null when the range is empty).
    static void* Staging(nKRGraphic4::cIDeviceState* state, uint32_t registerFile, const sRange& range);

    std::array<sRange, sShaderConstantBinding::kRegisterFiles> mRanges{};
    std::vector<sShaderConstantBinding> mBindings;
    sShaderBindingCache mCache;
};

// Evaluates records for one draw: writes a binding's count registers at out (16 bytes
// each) from the render context and the entry, never outside those registers; components
// a kind does not write keep what out held. The entry's lights are read once, on first use.
class cShaderConstantBindingEvaluator {
public:
    // The cache keeps the view inverses from one draw to the next.
    cShaderConstantBindingEvaluator(const cKRRenderContext& context, const cKRDisplayListEntry& entry,
                                    sShaderBindingCache& cache)
        : mContext(context), mEntry(entry), mCache(&cache), mAttributes(ShaderControllerAttributeData(&entry)) {}
    void EvaluateFloat(const sShaderConstantBinding& binding, float* out);
    void EvaluateInteger(const sShaderConstantBinding& binding, int32_t* out);
    // The entry's lights as the cache holds them (read into it when they differ). Every
    // light kind asks: after the first, only the flag is tested.
    const sShaderBindingLights& StandardLights() { return mLightsRead ? mCache->lights : ReadStandardLights(); }
    sShaderBindingCache* Cache() { return mCache; }
    // The inverse of the entry's geometry-to-camera transform, made on first use.
    const cKRTransform& CameraToGeom();
    // The entry's material-attribute data, with the first read that did not fit.
    const sShaderAttributeData& AttributeData() const { return mAttributes; }

private:
    const sShaderBindingLights& ReadStandardLights();

    const cKRRenderContext& mContext;
    const cKRDisplayListEntry& mEntry;
    sShaderBindingCache* mCache;
    sShaderAttributeData mAttributes;
    sShaderBindingLights mLights;  // as read, before the comparison
    bool mLightsRead = false;
    cKRTransform mCameraToGeom;
    bool mCameraToGeomMade = false;
};

// One record alone (a new evaluator and cache each call).
void ShaderConstantBindingEvaluateFloat(const sShaderConstantBinding& binding, const cKRRenderContext& context,
                                        const cKRDisplayListEntry& entry, float* out);
void ShaderConstantBindingEvaluateInteger(const sShaderConstantBinding& binding, const cKRRenderContext& context,
                                          const cKRDisplayListEntry& entry, int32_t* out);
