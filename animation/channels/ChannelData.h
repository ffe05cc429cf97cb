#pragma once
#include "animation/channels/IChannelData.h"
#include "animation/channels/IChannelType.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "resdb/persist/KRSerializable.h"

#include <cstdint>

// One value of a channel type, persisted with its type, its floats and its flag. While a
// type is set the storage holds exactly the type's float count (at most four).
class cChannelData final : public cKRUnknownOfMT<cIKRPersistObject, cIChannelData> {
public:
    static constexpr uint32_t kCLSID = 0x3b071a5b;
    static constexpr char kClassName[] = "cChannelData";
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kMaxFloats = 4;

    cChannelData() = default;
    // A new value (count 0), answered through its data interface.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    cIKRPersistObject* GetIdentity() override { return nullptr; }

    uint32_t SetType(cIChannelType* type) override;
    float* GetData() override { return mType ? mData : nullptr; }
    void SetComponent(float value, uint32_t index) override;
    void CopyFrom(const float* source) override;
    void SetFlag(bool on) override { mFlag = on; }
    cIChannelType* GetType() override { return mType.Get(); }
    float GetComponent(uint32_t index) override;
    const float* GetConstData() override { return mType ? mData : nullptr; }
    bool GetFlag() override { return mFlag; }

private:
    ~cChannelData() override = default;
    uint32_t FloatCount() const;

    cKRAutoRef<cIChannelType> mType;
    float mData[kMaxFloats] = {};
    bool mFlag = true;
};
