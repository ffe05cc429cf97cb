/*
 * Defines a light that carries two switches instead of illumination settings of its own. Setters
 * change the switches in place and GetFlags exposes them, while cloning, reading and writing build
 * on the shared light part.
 */
#pragma once
#include "scenegraph/resources/IEffectLights.h"
#include "scenegraph/resources/LightT.h"

// Two draw-state switches; its radiance is the constant 3000 everywhere. Block
// "cDrawStateLight" version 1: the cLightT block alone (the format has no room for the
// switches, so a read light has both on).
class cDrawStateLight final : public cLightT<cIDrawStateLight, 3000> {
public:
    static constexpr uint32_t kCLSID = 0xac06a676;
    static constexpr char kClassName[] = "cDrawStateLight";
    static constexpr uint32_t kVersion = 1;

    static cIKRUnknown* Create() { return static_cast<cILight*>(new cDrawStateLight); }

    uint32_t GetLightType() override { return kSGLightDrawState; }
    void SetFirstFlag(bool value) override { mFlags.firstFlag = value; }
    void SetSecondFlag(bool value) override { mFlags.secondFlag = value; }
    // The pointer refers to the light's own member, so it shows later changes by the setters and
    // is valid only while the light lives.
    const sSGDrawStateFlags* GetFlags() override { return &mFlags; }

    bool Clone(uint32_t, uint32_t iid, void** out, cSGCloneContext*) override {
        if (!out) return false;
        cKRAutoRef<cDrawStateLight> clone(new cDrawStateLight);
        CopyLightPartInto(clone);
        // The switches lie outside the shared light part and need their own copy; without it a
        // clone would start with the default switches.
        clone->mFlags = mFlags;
        return clone->QueryInterface(iid, out);
    }
    void GetClassInfo(cKRSerialClassInfo* out) override {
        out->mName = kClassName;
        out->mTag = kCLSID;
        out->mVersion = kVersion;
    }
    bool Read(cIKRPersistInputSerializer* serializer) override {
        cKRSerialClassInfo header;
        // The header must be consumed before the light part, matching the order Write uses; a
        // failed header read skips the rest.
        return serializer->ReadClassHeader(&header) && ReadLightPart(serializer);
    }
    bool Write(cIKRPersistOutputSerializer* serializer) override {
        return WriteHeader(serializer, kClassName, kCLSID, kVersion) && WriteLightPart(serializer);
    }
    const char* GetTypeCode() override { return "5ds"; }

private:
    cDrawStateLight() = default;
    ~cDrawStateLight() override = default;

    sSGDrawStateFlags mFlags;
};
