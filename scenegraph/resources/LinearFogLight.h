#pragma once
#include "scenegraph/resources/IEffectLights.h"
#include "scenegraph/resources/LightT.h"

// The range and colour of a linear fog; its radiance is the constant 2000 everywhere.
// Block "cLinearFogLight" version 1: the cLightT block alone (the format has no room for
// the fog, so a read light has the default fog).
class cLinearFogLight final : public cLightT<cILinearFogLight, 2000> {
public:
    static constexpr uint32_t kCLSID = 0xac06a66f;
    static constexpr char kClassName[] = "cLinearFogLight";
    static constexpr uint32_t kVersion = 1;

    static cIKRUnknown* Create() { return static_cast<cILight*>(new cLinearFogLight); }

    uint32_t GetLightType() override { return kSGLightLinearFog; }
    void SetFogRange(float start, float end) override {
        mFog.fogStart = start;
        mFog.fogEnd = end;
    }
    void SetFogColor(const Vector3f& color) override { mFog.fogColor = color; }
    const sSGFogParameters* GetFogParameters() override { return &mFog; }

    bool Clone(uint32_t, uint32_t iid, void** out, cSGCloneContext*) override {
        if (!out) return false;
        cKRAutoRef<cLinearFogLight> clone(new cLinearFogLight);
        CopyLightPartInto(clone);
        clone->mFog = mFog;
        return clone->QueryInterface(iid, out);
    }
    void GetClassInfo(cKRSerialClassInfo* out) override {
        out->mName = kClassName;
        out->mTag = kCLSID;
        out->mVersion = kVersion;
    }
    bool Read(cIKRPersistInputSerializer* serializer) override {
        cKRSerialClassInfo header;
        return serializer->ReadClassHeader(&header) && ReadLightPart(serializer);
    }
    bool Write(cIKRPersistOutputSerializer* serializer) override {
        return WriteHeader(serializer, kClassName, kCLSID, kVersion) && WriteLightPart(serializer);
    }
    const char* GetTypeCode() override { return "5lf"; }

private:
    cLinearFogLight() = default;
    ~cLinearFogLight() override = default;

    sSGFogParameters mFog;
};
