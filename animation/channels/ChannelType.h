#pragma once
#include "animation/channels/IChannelType.h"
#include "animation/channels/IChannelValueOps.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "resdb/persist/KRSerializable.h"

#include <cstdint>

// What tells one channel type from another.
struct sChannelTypeInfo {
    uint32_t classId;
    const char* name;
    // The interface of the class itself; 0 where none.
    uint32_t ownIID;
    // The base type whose class header follows the type's own in its block, and whose own
    // interface the type answers too; null for the four float types.
    const sChannelTypeInfo* base;
    uint32_t floatCount;
    uint32_t componentCount;
};

// What the six channel types (cChannelTypeF1 ... cChannelTypeQ) share; each names its
// kind in its info. The six instances are process-wide (ChannelTypes.h); persisted as
// class headers only: its own, then its base's.
class cChannelType : public cKRUnknownOfMT<cIChannelType, cIKRSerializable> {
public:
    static constexpr uint32_t kVersion = 1;

    bool QueryInterface(uint32_t iid, void** out) override;

    uint32_t GetFloatCount() override { return mInfo.floatCount; }
    uint32_t GetDerivedFloatCount() override { return mInfo.floatCount; }
    uint32_t GetByteSize() override { return GetDerivedFloatCount() * sizeof(float); }
    uint32_t GetComponentCount() override { return mInfo.componentCount; }
    cIChannelValueOps* GetValueOps() override { return mValueOps.Get(); }

    // References the new operations and releases the old ones.
    void SetValueOps(cIChannelValueOps* valueOps);

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

protected:
    // Holds the value operations of its kind (valueOps referenced).
    cChannelType(const sChannelTypeInfo& info, cIChannelValueOps* valueOps);
    ~cChannelType() override = default;

private:
    const sChannelTypeInfo& mInfo;
    cKRAutoRef<cIChannelValueOps> mValueOps;
};
