#pragma once
#include "math/Quaternionf.h"
#include "scenegraph/extensions/Extension.h"
#include "scenegraph/extensions/IBoneDataExtension.h"

// The bone data extension. Its block: its class header, the "cExtension" part, then
// axisH, axisM, axisS (int32), factorS (float32) and, from version 4, the rotation
// (x, y, z, w). An older block leaves the rotation as it was.
class cBoneDataExtension final : public cExtension, public cIBoneDataExtension {
public:
    static constexpr uint32_t kCLSID = 0xe9075bc5;
    static constexpr char kClassName[] = "cBoneDataExtension";
    static constexpr uint32_t kVersion = 4;
    // The first version that stores the rotation.
    static constexpr uint32_t kRotationVersion = 4;

    cBoneDataExtension() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cExtension::AddRef(); }
    uint32_t Release() override { return cExtension::Release(); }

    cIExtension* Clone() override;
    bool IsSupportedInterface(uint32_t iid) override;
    const char* GetTypeName() override { return "bone_data"; }
    // "(H%c M%c S%c)", with ":%3.2f" and the factor after the S letter unless the
    // factor is exactly 1.
    void GetName(cKRString& out) override;

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

    void SetAxisH(int32_t axis) override { mAxisH = axis; }
    void SetAxisM(int32_t axis) override { mAxisM = axis; }
    void SetAxisS(int32_t axis) override { mAxisS = axis; }
    void SetFactorS(float factor) override { mFactorS = factor; }
    void SetRotation(const Quaternionf& rotation) override { mRotation = rotation; }
    int32_t GetAxisH() override { return mAxisH; }
    int32_t GetAxisM() override { return mAxisM; }
    int32_t GetAxisS() override { return mAxisS; }
    float GetFactorS() override { return mFactorS; }
    const Quaternionf& GetRotation() override { return mRotation; }

private:
    ~cBoneDataExtension() override = default;

    int32_t mAxisH = 3;
    int32_t mAxisM = 0;
    int32_t mAxisS = 1;
    float mFactorS = 1.0f;
    Quaternionf mRotation{0.0f, 0.0f, 0.0f, 1.0f};
};
