#pragma once
#include "resdb/persist/KRSerializable.h"

#include <cstdint>

class cIChannelData;
class cIChannelType;
class cKRString;

// The key data of one animated quantity of an animation target, named by the quantity's
// name and answering to its side-mirrored name too.
class cISharedChannel : public cIKRPersistObject {
public:
    static constexpr uint32_t kIID = 0xfb01a840;

    // References the type (releasing the old one) and stores the type parameter.
    virtual void SetChannelType(cIChannelType* type, uint32_t typeParam) = 0;
    // The holder; not referenced, it outlives the channel or clears itself.
    virtual void SetOwner(cIKRPersistObject* owner) = 0;
    // The holder (not referenced), null when none: a record that gives one channel to two
    // holders is refused by the second.
    virtual cIKRPersistObject* GetOwner() = 0;
    // Also sets the mirrored name and both name ids.
    virtual void SetName(const char* text) = 0;
    virtual void SetLinkedChainName(const char* text) = 0;
    // Has no effect in any kind.
    virtual void Unused(uint32_t value) = 0;
    virtual bool UpdateConstant() = 0;
    virtual void RemoveRedundantKeys() = 0;
    virtual void ClearKeyRange(float start, float end, float channelEnd, bool exclusive) = 0;
    // No reference is added.
    virtual cIChannelType* GetChannelType() = 0;
    virtual uint32_t GetTypeParam() = 0;
    virtual bool SampleCached(float time, int32_t* hints, float* cache, float* outRotation) = 0;
    virtual bool Sample(float time, int32_t* hints, cIChannelData* out) = 0;
    virtual const char* GetName() = 0;
    virtual void GetMirroredName(cKRString& out) = 0;
    virtual uint32_t GetNameId() = 0;
    virtual uint32_t GetMirroredNameId() = 0;
    virtual const char* GetLinkedChainName() = 0;
    virtual float GetDuration() = 0;
    virtual bool GetValueFlag() = 0;
    virtual bool IsConstant() = 0;
};
