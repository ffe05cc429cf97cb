/*
 * Declares a named, indexed target whose texts and ids lie side by side: the strings serve callers
 * and the record, the id array serves quick matching. Changes go through the setters, which keep
 * both in step, while the getters only hand out what is stored.
 */
#pragma once
#include "animation/ik/IIKTarget.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"

#include <cstdint>

// A target of an IK chain, created by class id and held by its chain.
class cIKTarget final : public cKRUnknownOfMT<cIIKTarget> {
public:
    static constexpr uint32_t kCLSID = 0xeb2a8e03;
    static constexpr char kClassName[] = "cIKTarget";
    // Written into the class header. Raise it when the field order in Write changes, and let Read
    // tell the records apart.
    static constexpr uint32_t kVersion = 2;

    // A new target (count 0), answered through cIIKTarget.
    static cIKRUnknown* Create() { return static_cast<cIIKTarget*>(new cIKTarget); }

    bool QueryInterface(uint32_t iid, void** out) override;
    // The stored ids are read back as they are; the mirrored name is derived.
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    // The target has no identity of its own: it passes on its owner's, or null while it has none.
    cIKRPersistObject* GetIdentity() override { return mOwner ? mOwner->GetIdentity() : nullptr; }

    // Stores the bare pointer and takes no reference, so the owner has to stay alive or be reset
    // here before it goes.
    void SetOwner(cIKRPersistObject* owner) override { mOwner = owner; }
    // Index 0 has a meaning of its own: IsFirstPosition answers true only for that target.
    void SetIndex(int32_t index) override { mIndex = index; }
    void SetName(const char* text) override;
    void SetOrientationName(const char* text) override;
    void SetSecondOrientationName(const char* text) override;
    void SetPositionName(const char* text) override;
    void SetTargetChannelName(const char* text) override;
    cIKRPersistObject* GetOwner() const override { return mOwner; }
    int32_t GetIndex() const override { return mIndex; }
    // The text belongs to the member; fetch it again after SetName or Read instead of keeping the
    // pointer.
    const char* GetName() const override { return mName.CStr(); }
    const char* GetMirroredName() const override { return mMirroredName.CStr(); }
    const char* GetOrientationName() const override { return mOrientationName.CStr(); }
    const char* GetSecondOrientationName() const override { return mSecondOrientationName.CStr(); }
    const char* GetPositionName() const override { return mPositionName.CStr(); }
    const char* GetTargetChannelName() const override { return mTargetChannelName.CStr(); }
    uint32_t GetNameId() const override { return mIds[kName]; }
    uint32_t GetMirroredNameId() const override { return mIds[kMirroredName]; }
    uint32_t GetOrientationId() const override { return mIds[kOrientation]; }
    uint32_t GetSecondOrientationId() const override { return mIds[kSecondOrientation]; }
    uint32_t GetPositionId() const override { return mIds[kPosition]; }
    uint32_t GetTargetChannelId() const override { return mIds[kTargetChannel]; }
    bool MatchesChannel(uint32_t nameId, uint32_t attributeId) const override;
    bool IsFirstPosition(uint32_t nameId) const override;

private:
    // The six ids, in their record order.
    enum eId { kName, kMirroredName, kOrientation, kSecondOrientation, kPosition, kTargetChannel, kIdCount };

    cIKTarget() = default;
    ~cIKTarget() = default;

    cIKRPersistObject* mOwner = nullptr;
    int32_t mIndex = 0;
    cKRString mName;
    // Has no setter; SetName derives it anew whenever the name changes.
    cKRString mMirroredName;
    cKRString mOrientationName;
    cKRString mSecondOrientationName;
    cKRString mPositionName;
    cKRString mTargetChannelName;
    // Indexed by eId and saved as one block, so reordering the enum would give existing records
    // another meaning.
    uint32_t mIds[kIdCount] = {};
};
