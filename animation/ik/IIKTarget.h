#pragma once
#include "resdb/persist/KRSerializable.h"

#include <cstdint>

// One target of an IK chain: its index, its name (with the side-mirrored form) and the
// names of the channels that belong to it, each with its name id.
class cIIKTarget : public cIKRPersistObject {
public:
    static constexpr uint32_t kIID = 0xeb2a8dfb;

    // The chain that holds the target; not referenced.
    virtual void SetOwner(cIKRPersistObject* owner) = 0;
    virtual void SetIndex(int32_t index) = 0;
    // Also the mirrored name and the ids of both.
    virtual void SetName(const char* text) = 0;
    // Each sets the string and its id.
    virtual void SetOrientationName(const char* text) = 0;
    virtual void SetSecondOrientationName(const char* text) = 0;
    virtual void SetPositionName(const char* text) = 0;
    virtual void SetTargetChannelName(const char* text) = 0;
    virtual cIKRPersistObject* GetOwner() const = 0;
    virtual int32_t GetIndex() const = 0;
    virtual const char* GetName() const = 0;
    virtual const char* GetMirroredName() const = 0;
    virtual const char* GetOrientationName() const = 0;
    virtual const char* GetSecondOrientationName() const = 0;
    virtual const char* GetPositionName() const = 0;
    virtual const char* GetTargetChannelName() const = 0;
    virtual uint32_t GetNameId() const = 0;
    virtual uint32_t GetMirroredNameId() const = 0;
    virtual uint32_t GetOrientationId() const = 0;
    virtual uint32_t GetSecondOrientationId() const = 0;
    virtual uint32_t GetPositionId() const = 0;
    virtual uint32_t GetTargetChannelId() const = 0;
    // Whether the channel of that name id and attribute id belongs to the target: an
    // orientation by either orientation id, a translation by the position id, the target
    // channel attribute by its id.
    virtual bool MatchesChannel(uint32_t nameId, uint32_t attributeId) const = 0;
    // Whether this is target 0 and the id is its position id.
    virtual bool IsFirstPosition(uint32_t nameId) const = 0;
};
