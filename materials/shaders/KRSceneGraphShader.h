#pragma once
#include "framework/com/KRCreationSerial.h"
#include "materials/shaders/KRSceneGraphShaderPass.h"
#include "materials/shaders/KRShareableCounted.h"
#include "materials/shaders/KRShaderDescription.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nKRGraphic4 {
class cIDeviceCaps;
}

// A material's shader bound to the device: the description's passes, each set up and
// checked against the device (one message per failure when verbose), drawn through the
// geometry's parts interface. Equal shaders are pooled by the material manager through
// the hash and IsEqual. Made by class id; objects come from their own page pool.
class cKRSceneGraphShader final : public cKRShareableCounted<cIKRSceneGraphShader> {
public:
    static constexpr uint32_t kCLSID = cIKRSceneGraphShader::kCLSID;
    // This class, answered without a reference: the type test of IsEqual.
    static constexpr uint32_t kOwnClassIID = 0xcd2e1086;
    // More streams than this in a vertex format fail a pass.
    static constexpr uint32_t kMaxStreams = 16;
    // Buffer-array entries (hardware / software vertex buffers by stream, index buffers).
    static constexpr uint32_t kHardwareBuffers = 0;
    static constexpr uint32_t kSoftwareBuffers = 16;
    static constexpr uint32_t kHardwareIndices = 32;
    static constexpr uint32_t kSoftwareIndices = 33;

    static cIKRUnknown* Create();

    static void* operator new(size_t size);
    static void operator delete(void* memory);

    bool QueryInterface(uint32_t iid, void** out) override;

    void ReleaseDeviceResources() override;
    uint32_t GetHash() override { return mRenderInfo.hash; }
    bool IsEqual(cIKRShareableRenderObject* other) override;
    uint32_t GetCreationSerial() override { return mSerial; }
    bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDevice* device, const cKRShaderDescription& description,
                                        nKRGraphic4::cIBuffer* const* buffers, const cKRRenderShaderContext& context,
                                        bool verbose) override;
    const cKRShaderRenderInfo& GetRenderInfo() override { return mRenderInfo; }
    bool IsSupported(const cKRRenderShaderContext& reference, const cKRRenderShaderContext& context,
                     nKRGraphic4::cIBuffer* const* buffers, nKRGraphic4::cIDevice* device) override;
    void Render(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;
    void Dump(cIKROStream* stream, int32_t indent) override;

    const std::vector<cKRSceneGraphShaderPass>& GetPasses() const { return mPasses; }
    const std::array<cKRShaderLightRange, kShaderLightTypes>& GetLightRanges() const { return mLightRanges; }

private:
    cKRSceneGraphShader() { mLightRanges.fill(cKRShaderLightRange{}); }
    ~cKRSceneGraphShader() override = default;

    // The light counts of context against the declared ranges, or the reference's counts
    // where a range is not declared.
    bool LightCountsSupported(const cKRRenderShaderContext& reference, const cKRRenderShaderContext& context) const;
    // Binds pass i to the device (KRSceneGraphShaderSetUp.cpp).
    bool SetUpPass(uint32_t i, nKRGraphic4::cIDevice* device, const cKRShaderDescription& description,
                   const cKRRenderShaderContext& context, bool verbose);
    bool SetUpPassDeclarations(uint32_t i, nKRGraphic4::cIDevice* device, const cKRShaderPassDescription& pass,
                               const cKRRenderShaderContext& context, bool verbose);
    bool SetUpPassControllers(uint32_t i, nKRGraphic4::cIDeviceCaps* caps, const cKRShaderDescription& description,
                              const cKRShaderPassDescription& pass, const cKRRenderShaderContext& context,
                              bool verbose);
    bool SetUpPassTextures(uint32_t i, const cKRShaderPassDescription& pass, bool verbose);
    bool RecordStateBlock(uint32_t i, nKRGraphic4::cIDeviceState* state, const cKRShaderDescription& description,
                          const cKRShaderPassDescription& pass, const cKRRenderShaderContext& context, bool verbose);
    // Checks pass i as the device would draw it with the context.
    bool ValidateDeviceState(nKRGraphic4::cIDeviceState* state, uint32_t i, nKRGraphic4::cIBuffer* const* buffers,
                             const cKRRenderShaderContext& context, bool verbose);
    bool ValidatePreprocess(nKRGraphic4::cIDeviceState* state, uint32_t i, nKRGraphic4::cIBuffer* const* buffers,
                            const cKRRenderShaderContext& context, bool verbose);
    bool ValidatePasses(nKRGraphic4::cIDevice* device, nKRGraphic4::cIBuffer* const* buffers,
                        const cKRRenderShaderContext& context, bool verbose);
    // The render-info summary and the shader hash.
    void Summarize();

    std::vector<cKRSceneGraphShaderPass> mPasses;
    std::array<cKRShaderLightRange, kShaderLightTypes> mLightRanges;
    cKRShaderRenderInfo mRenderInfo;
    uint32_t mSerial = KRNextCreationSerial();
};

// A validation failure's message: debug level 8, group "Shader validation", record level
// 4, only when verbose.
void LogShaderRefusal(bool verbose, int32_t line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The context a pass is set up and validated with: its renderer's adjustment, or as given.
cKRRenderShaderContext PassContext(const cKRSceneGraphShaderPass& pass, const cKRRenderShaderContext& context);
