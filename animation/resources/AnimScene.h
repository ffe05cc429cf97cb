#pragma once
#include "animation/resources/IAnimScene.h"
#include "framework/text/KRString.h"
#include "scenegraph/persist/SGResource.h"

#include <cstdint>
#include <vector>

// The "_ansc" resource: animation entries in tick order and a scene string.
class cAnimScene final : public cSGResource, public cIAnimScene {
public:
    static constexpr uint32_t kCLSID = 0x499743e5;
    static constexpr char kClassName[] = "cAnimScene";
    static constexpr uint32_t kVersion = 4;
    // Record versions that added the parent and bone names, the other object's name and
    // the scene string.
    static constexpr uint32_t kParentVersion = 2;
    static constexpr uint32_t kOtherObjectVersion = 3;
    static constexpr uint32_t kSceneStringVersion = 4;

    // A new empty scene, answered through its resource interface.
    static cIKRUnknown* Create() { return static_cast<cISGResource*>(new cAnimScene); }

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cSGResource::AddRef(); }
    uint32_t Release() override { return cSGResource::Release(); }
    // Appends the entries in record order (not sorted again).
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    const char* GetNameSuffix() override { return "_ansc"; }
    const char* GetTypeCode() override { return "5as"; }

    void AddEntry(float ticks, const char* anim, const char* object, const char* parent, const char* bone,
                  const char* other) override;
    void RemoveEntry(int32_t index) override;
    void MakeTicksRelative() override;
    void SetSceneString(const char* text) override { mSceneString.AssignCString(text ? text : ""); }
    float GetTicks(int32_t index) const override;
    const char* GetAnimName(int32_t index) const override;
    const char* GetObjectNameAt(int32_t index) const override;
    const char* GetParentName(int32_t index) const override;
    const char* GetBoneName(int32_t index) const override;
    const char* GetOtherObjectName(int32_t index) const override;
    int32_t GetEntryCount() const override { return int32_t(mEntries.size()); }
    const char* GetSceneString() const override { return mSceneString.CStr(); }

private:
    struct sEntry {
        float ticks = 0.0f;
        cKRString anim;
        cKRString object;
        cKRString parent;
        cKRString bone;
        cKRString other;
    };

    cAnimScene() = default;
    ~cAnimScene() override = default;

    // Null outside the range.
    const sEntry* Entry(int32_t index) const;
    static bool ReadEntry(cIKRPersistInputSerializer* serializer, uint32_t version, sEntry& entry);

    std::vector<sEntry> mEntries;
    cKRString mSceneString;
};
