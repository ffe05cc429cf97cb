#pragma once
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/resources/IEffectLights.h"
#include "scenegraph/resources/LightT.h"

// A cube texture and four rows of four values for the environment-mapping effect; its
// radiance is the constant 1000 everywhere. Block "cEnvironmentCubeLight" version 2: the
// cLightT block, the texture name, then (version 2 and later) the sixteen values.
class cEnvironmentCubeLight final : public cLightT<cIEnvironmentCubeLight, 1000> {
public:
    static constexpr uint32_t kCLSID = 0x6a97042f;
    static constexpr char kClassName[] = "cEnvironmentCubeLight";
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kFirstVersionWithRows = 2;
    static constexpr uint32_t kRowValues = 4;

    static cIKRUnknown* Create() { return static_cast<cILight*>(new cEnvironmentCubeLight); }

    uint32_t GetLightType() override { return kSGLightEnvironmentCube; }
    void SetCubeTexture(const char* name) override;
    bool SetRow(uint32_t index, const float values[4]) override;
    bool GetRow(float out[4], uint32_t index) override;

    bool Clone(uint32_t mode, uint32_t iid, void** out, cSGCloneContext* context) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Read(cIKRPersistInputSerializer* serializer) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    const char* GetTypeCode() override { return "5el"; }

private:
    cEnvironmentCubeLight();
    ~cEnvironmentCubeLight() override = default;

    cSGTextureHandle mCubeTexture;
    float mRows[kRowCount][kRowValues];
};
