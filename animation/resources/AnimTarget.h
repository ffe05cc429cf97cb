/*
 * Declares a reference-counted animation target that shares ownership of its channels and IK
 * chains but refers to its own owner by plain pointer. Positions in the two lists are the indices
 * callers use, so removing an element shifts those after it. Lookups hand out plain pointers
 * without adding a reference, and give null when nothing fits.
 */
#pragma once
#include "animation/channels/ISharedChannel.h"
#include "animation/ik/IIKChain.h"
#include "animation/packed/IAnimTarget.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

// A target of an editable animation, created by class id; its channels and chains are
// objects of the same record.
class cAnimTarget final : public cKRUnknownOfMT<cIAnimTarget> {
public:
    static constexpr uint32_t kCLSID = 0xa9de45ba;
    static constexpr char kClassName[] = "cAnimTarget";
    // Written into the class header by Write; Read takes the same layout whatever version the
    // header gives.
    static constexpr uint32_t kVersion = 3;

    // A new target (count 0), answered through cIAnimTarget.
    static cIKRUnknown* Create() { return static_cast<cIAnimTarget*>(new cAnimTarget); }

    bool QueryInterface(uint32_t iid, void** out) override;
    // Appends the channels and chains; one that already has an owner fails the read.
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    // The identity is the owner's, asked for on each call, so a target without an owner has none.
    cIKRPersistObject* GetIdentity() override { return mOwner ? mOwner->GetIdentity() : nullptr; }

    void SetOwner(cIKRPersistObject* owner) override { mOwner = owner; }
    // Null is stored as an empty name.
    void SetName(const char* text) override { mName.AssignCString(text ? text : ""); }
    void SetKind(int32_t kind) override { mKind = kind; }
    void AddChannel(cISharedChannel* channel) override;
    void RemoveChannel(uint32_t index) override;
    // The pointer is borrowed: a caller that keeps it past a removal needs its own reference.
    cISharedChannel* GetChannel(uint32_t index) const override {
        return index < mChannels.size() ? mChannels[index].Get() : nullptr;
    }
    cISharedChannel* FindChannel(const char* name, uint32_t attributeId) const override;
    cISharedChannel* FindChannelById(uint32_t nameId, uint32_t attributeId) const override;
    void AddIKChain(cIIKChain* chain) override;
    void RemoveIKChain(uint32_t index) override;
    cIIKChain* GetIKChain(uint32_t index) const override { return index < mChains.size() ? mChains[index].Get() : nullptr; }
    cIIKChain* FindIKChain(const char* name) const override;
    cIIKChain* FindIKChainById(uint32_t nameId) const override;
    cIKRPersistObject* GetOwner() const override { return mOwner; }
    const char* GetName() const override { return mName.CStr(); }
    int32_t GetKind() const override { return mKind; }
    // Both ends are included: kinds 1 and 6 are bone targets, while 7 and the default 0 are not.
    bool IsBoneTarget() const override { return mKind >= kFirstBoneKind && mKind <= kLastBoneKind; }
    int32_t IndexOfChannel(const cISharedChannel* channel) const override;
    uint32_t GetChannelCount() const override { return uint32_t(mChannels.size()); }
    bool IsChannelOutsideIK(uint32_t index) const override;
    bool IsIKPositionChannel(uint32_t index) const override;
    bool HasIKTargetIndex(int32_t index) const override;
    int32_t IndexOfIKChain(const cIIKChain* chain) const override;
    uint32_t GetIKChainCount() const override { return uint32_t(mChains.size()); }

private:
    static constexpr int32_t kFirstBoneKind = 1;
    static constexpr int32_t kLastBoneKind = 6;

    // Private, so outside code gets a target only through Create and must take the first reference
    // itself.
    cAnimTarget() = default;
    // Every channel and chain is told it has no owner before it is released.
    ~cAnimTarget();

    // No reference is taken, so the target does not keep its owner alive. Whoever sets it must
    // clear or replace it before the owner goes away, since GetIdentity calls through it.
    cIKRPersistObject* mOwner = nullptr;
    cKRString mName;
    int32_t mKind = 0;
    // Holds a reference to each channel and never a null; go through AddChannel and RemoveChannel
    // so that list and owner stay in step.
    std::vector<cKRAutoRef<cISharedChannel>> mChannels;
    std::vector<cKRAutoRef<cIIKChain>> mChains;
};
