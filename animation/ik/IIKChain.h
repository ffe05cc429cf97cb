#pragma once
#include "resdb/persist/KRSerializable.h"

#include <cstdint>

class cIIKStrategy;
class cIIKTarget;

// One inverse-kinematics problem of a skeleton: its name, the two bones that bound it,
// a pole, an auxiliary name, the strategy that solves it and its targets. Names are kept
// with their side-mirrored forms and the name ids of both. Index arguments outside the
// range answer null and change nothing.
class cIIKChain : public cIKRPersistObject {
public:
    static constexpr uint32_t kIID = 0x1d55b138;

    // The holder; not referenced.
    virtual void SetOwner(cIKRPersistObject* owner) = 0;
    // Each sets the string, its mirrored form and the ids of both.
    virtual void SetName(const char* text) = 0;
    virtual void SetFirstBoneName(const char* text) = 0;
    virtual void SetSecondBoneName(const char* text) = 0;
    // The string and its id.
    virtual void SetPoleName(const char* text) = 0;
    // The string, its id and the id of its mirrored form (the mirrored string is not kept).
    virtual void SetAuxiliaryName(const char* text) = 0;
    virtual void SetChainChannelName(const char* text) = 0;
    // Each stores the id and makes the matching string the id's four bytes.
    virtual void SetNameId(uint32_t id) = 0;
    virtual void SetMirroredNameId(uint32_t id) = 0;
    virtual void SetFirstBoneId(uint32_t id) = 0;
    virtual void SetSecondBoneId(uint32_t id) = 0;
    virtual void SetMirroredFirstBoneId(uint32_t id) = 0;
    virtual void SetMirroredSecondBoneId(uint32_t id) = 0;
    // Counted replace; null leaves the chain without a solver.
    virtual void SetStrategy(cIIKStrategy* strategy) = 0;
    // Appends a reference and makes this chain the target's owner; null is ignored.
    virtual void AddTarget(cIIKTarget* target) = 0;
    virtual void RemoveTarget(uint32_t index) = 0;
    // No reference is added.
    virtual cIIKTarget* GetTarget(uint32_t index) = 0;
    virtual const cIIKTarget* GetTarget(uint32_t index) const = 0;
    virtual cIKRPersistObject* GetOwner() const = 0;
    virtual const char* GetName() const = 0;
    virtual const char* GetMirroredName() const = 0;
    virtual const char* GetFirstBoneName() const = 0;
    virtual const char* GetMirroredFirstBoneName() const = 0;
    virtual const char* GetSecondBoneName() const = 0;
    virtual const char* GetMirroredSecondBoneName() const = 0;
    virtual const char* GetPoleName() const = 0;
    virtual const char* GetAuxiliaryName() const = 0;
    virtual const char* GetChainChannelName() const = 0;
    virtual uint32_t GetNameId() const = 0;
    virtual uint32_t GetMirroredNameId() const = 0;
    virtual uint32_t GetFirstBoneId() const = 0;
    virtual uint32_t GetSecondBoneId() const = 0;
    virtual uint32_t GetMirroredFirstBoneId() const = 0;
    virtual uint32_t GetMirroredSecondBoneId() const = 0;
    virtual uint32_t GetPoleId() const = 0;
    virtual uint32_t GetAuxiliaryId() const = 0;
    virtual uint32_t GetMirroredAuxiliaryId() const = 0;
    virtual uint32_t GetChainChannelId() const = 0;
    // No reference is added.
    virtual cIIKStrategy* GetStrategy() const = 0;
    // -1 when the target is not one of this chain's.
    virtual int32_t FindTarget(const cIIKTarget* target) const = 0;
    virtual uint32_t GetTargetCount() const = 0;
    // A translation named by the pole id or a chain channel by its id belongs to the
    // chain; otherwise whatever belongs to one of its targets.
    virtual bool MatchesChannel(uint32_t nameId, uint32_t attributeId) const = 0;
    // The pole's channel when the chain has no auxiliary, or the first target's position.
    virtual bool IsPositionChannel(uint32_t nameId) const = 0;
    // Index 1 when the chain has an auxiliary, or the index of one of its targets.
    virtual bool HasTargetIndex(int32_t index) const = 0;
};
