#pragma once
#include "animation/ik/IIKChain.h"
#include "animation/ik/IIKStrategy.h"
#include "animation/packed/PackedViewBase.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownOwned.h"

#include <cstdint>

// An IK chain record of a packed animation (70 bytes: owning target, IK target count, ten
// name ids, the strategy's class id) read in place. It keeps no names: the name queries
// answer null. The strategy is created from its class id when the view is built and held
// until the blob goes; setters and editing do nothing.
class cIKChainConstProxy final : public cKRUnknownOwned<cIIKChain>, private cPackedViewBase {
public:
    // The editable chain's class id and version, as the packed form reports them.
    static constexpr uint32_t kCLSID = 0x7d55b13e;
    static constexpr char kClassName[] = "cIKChainConstProxy";
    static constexpr uint32_t kVersion = 8;

    // firstIKTarget: the resource-wide index of its first IK target.
    cIKChainConstProxy(cAnimBlobViews* views, uint32_t record, uint32_t firstIKTarget);

    bool QueryInterface(uint32_t iid, void** out) override;
    bool Read(cIKRPersistInputSerializer*) override { return true; }
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer*) override { return true; }
    cIKRPersistObject* GetIdentity() override;

    void SetOwner(cIKRPersistObject*) override {}
    void SetName(const char*) override {}
    void SetFirstBoneName(const char*) override {}
    void SetSecondBoneName(const char*) override {}
    void SetPoleName(const char*) override {}
    void SetAuxiliaryName(const char*) override {}
    void SetChainChannelName(const char*) override {}
    void SetNameId(uint32_t) override {}
    void SetMirroredNameId(uint32_t) override {}
    void SetFirstBoneId(uint32_t) override {}
    void SetSecondBoneId(uint32_t) override {}
    void SetMirroredFirstBoneId(uint32_t) override {}
    void SetMirroredSecondBoneId(uint32_t) override {}
    void SetStrategy(cIIKStrategy*) override {}
    void AddTarget(cIIKTarget*) override {}
    void RemoveTarget(uint32_t) override {}
    cIIKTarget* GetTarget(uint32_t index) override;
    const cIIKTarget* GetTarget(uint32_t index) const override;
    // The target record that holds the chain.
    cIKRPersistObject* GetOwner() const override;
    const char* GetName() const override { return nullptr; }
    const char* GetMirroredName() const override { return nullptr; }
    const char* GetFirstBoneName() const override { return nullptr; }
    const char* GetMirroredFirstBoneName() const override { return nullptr; }
    const char* GetSecondBoneName() const override { return nullptr; }
    const char* GetMirroredSecondBoneName() const override { return nullptr; }
    const char* GetPoleName() const override { return nullptr; }
    const char* GetAuxiliaryName() const override { return nullptr; }
    const char* GetChainChannelName() const override { return nullptr; }
    uint32_t GetNameId() const override;
    uint32_t GetMirroredNameId() const override;
    uint32_t GetFirstBoneId() const override;
    uint32_t GetSecondBoneId() const override;
    uint32_t GetMirroredFirstBoneId() const override;
    uint32_t GetMirroredSecondBoneId() const override;
    uint32_t GetPoleId() const override;
    uint32_t GetAuxiliaryId() const override;
    uint32_t GetMirroredAuxiliaryId() const override;
    uint32_t GetChainChannelId() const override;
    cIIKStrategy* GetStrategy() const override { return mStrategy.Get(); }
    int32_t FindTarget(const cIIKTarget* target) const override;
    uint32_t GetTargetCount() const override;
    bool MatchesChannel(uint32_t nameId, uint32_t attributeId) const override;
    bool IsPositionChannel(uint32_t nameId) const override;
    bool HasTargetIndex(int32_t index) const override;

    // The index of the target record that holds the chain.
    uint32_t OwningTarget() const;

private:
    uint32_t Field(uint32_t at) const;

    uint32_t mFirstIKTarget;
    cKRAutoRef<cIIKStrategy> mStrategy;
};
