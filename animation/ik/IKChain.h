#pragma once
#include "animation/ik/IIKChain.h"
#include "animation/ik/IIKStrategy.h"
#include "animation/ik/IIKTarget.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

// An IK chain, created by class id and held by an animation target or a controller. Its
// strategy is embedded in its record; its targets are objects of the same record.
class cIKChain final : public cKRUnknownOfMT<cIIKChain> {
public:
    static constexpr uint32_t kCLSID = 0x7d55b13e;
    static constexpr char kClassName[] = "cIKChain";
    static constexpr uint32_t kVersion = 8;
    // The first record version with the auxiliary name and its ids.
    static constexpr uint32_t kAuxiliaryVersion = 8;

    // A new chain (count 0), answered through cIIKChain.
    static cIKRUnknown* Create() { return static_cast<cIIKChain*>(new cIKChain); }

    bool QueryInterface(uint32_t iid, void** out) override;
    // Replaces the strategy and appends the targets; a target that already has an owner
    // fails the read.
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    cIKRPersistObject* GetIdentity() override { return mOwner ? mOwner->GetIdentity() : nullptr; }

    void SetOwner(cIKRPersistObject* owner) override { mOwner = owner; }
    void SetName(const char* text) override;
    void SetFirstBoneName(const char* text) override;
    void SetSecondBoneName(const char* text) override;
    void SetPoleName(const char* text) override;
    void SetAuxiliaryName(const char* text) override;
    void SetChainChannelName(const char* text) override;
    void SetNameId(uint32_t id) override { SetIdBytes(mName, kName, id); }
    void SetMirroredNameId(uint32_t id) override { SetIdBytes(mMirroredName, kMirroredName, id); }
    void SetFirstBoneId(uint32_t id) override { SetIdBytes(mFirstBone, kFirstBone, id); }
    void SetSecondBoneId(uint32_t id) override { SetIdBytes(mSecondBone, kSecondBone, id); }
    void SetMirroredFirstBoneId(uint32_t id) override { SetIdBytes(mMirroredFirstBone, kMirroredFirstBone, id); }
    void SetMirroredSecondBoneId(uint32_t id) override { SetIdBytes(mMirroredSecondBone, kMirroredSecondBone, id); }
    void SetStrategy(cIIKStrategy* strategy) override { mStrategy = strategy; }
    void AddTarget(cIIKTarget* target) override;
    void RemoveTarget(uint32_t index) override;
    cIIKTarget* GetTarget(uint32_t index) override { return index < mTargets.size() ? mTargets[index].Get() : nullptr; }
    const cIIKTarget* GetTarget(uint32_t index) const override {
        return index < mTargets.size() ? mTargets[index].Get() : nullptr;
    }
    cIKRPersistObject* GetOwner() const override { return mOwner; }
    const char* GetName() const override { return mName.CStr(); }
    const char* GetMirroredName() const override { return mMirroredName.CStr(); }
    const char* GetFirstBoneName() const override { return mFirstBone.CStr(); }
    const char* GetMirroredFirstBoneName() const override { return mMirroredFirstBone.CStr(); }
    const char* GetSecondBoneName() const override { return mSecondBone.CStr(); }
    const char* GetMirroredSecondBoneName() const override { return mMirroredSecondBone.CStr(); }
    const char* GetPoleName() const override { return mPole.CStr(); }
    const char* GetAuxiliaryName() const override { return mAuxiliary.CStr(); }
    const char* GetChainChannelName() const override { return mChainChannel.CStr(); }
    uint32_t GetNameId() const override { return mIds[kName]; }
    uint32_t GetMirroredNameId() const override { return mIds[kMirroredName]; }
    uint32_t GetFirstBoneId() const override { return mIds[kFirstBone]; }
    uint32_t GetSecondBoneId() const override { return mIds[kSecondBone]; }
    uint32_t GetMirroredFirstBoneId() const override { return mIds[kMirroredFirstBone]; }
    uint32_t GetMirroredSecondBoneId() const override { return mIds[kMirroredSecondBone]; }
    uint32_t GetPoleId() const override { return mIds[kPole]; }
    uint32_t GetAuxiliaryId() const override { return mIds[kAuxiliary]; }
    uint32_t GetMirroredAuxiliaryId() const override { return mIds[kMirroredAuxiliary]; }
    uint32_t GetChainChannelId() const override { return mIds[kChainChannel]; }
    cIIKStrategy* GetStrategy() const override { return mStrategy.Get(); }
    int32_t FindTarget(const cIIKTarget* target) const override;
    uint32_t GetTargetCount() const override { return uint32_t(mTargets.size()); }
    bool MatchesChannel(uint32_t nameId, uint32_t attributeId) const override;
    bool IsPositionChannel(uint32_t nameId) const override;
    bool HasTargetIndex(int32_t index) const override;

private:
    // The ten ids, in the order of the getters.
    enum eId {
        kName,
        kMirroredName,
        kFirstBone,
        kSecondBone,
        kMirroredFirstBone,
        kMirroredSecondBone,
        kPole,
        kAuxiliary,
        kMirroredAuxiliary,
        kChainChannel,
        kIdCount
    };

    cIKChain() = default;
    // Every target is told it has no owner before it is released.
    ~cIKChain();

    // text := the name, mirrored := its side-mirrored form, both ids from them. Zero
    // bytes (of a name set by id) are kept.
    void SetMirroredPair(cKRString& text, eId id, cKRString& mirrored, eId mirroredId, const cKRString& name);
    void SetIdBytes(cKRString& text, eId slot, uint32_t id);
    // The string fields of the record after the strategy; false when a read failed.
    bool ReadNames(cIKRPersistInputSerializer* serializer, uint32_t version);
    bool ReadTargets(cIKRPersistInputSerializer* serializer);

    cIKRPersistObject* mOwner = nullptr;
    cKRAutoRef<cIIKStrategy> mStrategy;
    cKRString mName;
    cKRString mMirroredName;
    cKRString mFirstBone;
    cKRString mMirroredFirstBone;
    cKRString mSecondBone;
    cKRString mMirroredSecondBone;
    cKRString mPole;
    cKRString mAuxiliary;
    cKRString mChainChannel;
    std::vector<cKRAutoRef<cIIKTarget>> mTargets;
    uint32_t mIds[kIdCount] = {};
};
