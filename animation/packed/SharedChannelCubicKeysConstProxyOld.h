#pragma once
#include "animation/channels/IChannelType.h"
#include "animation/packed/PackedChannelBase.h"
#include "framework/com/KRAutoRef.h"

#include <cstdint>

// What the channels of formats 3 to 5 share: a channel record of 60 bytes (three names
// with their lengths and ids, attribute id, channel type, duration, flags, component
// count) read in place. Format 3 keeps float keys with stored tangents, format 4
// fixed-point keys with plain 16-bit tangents, format 5 fixed-point keys with tangent
// codes. The channel type named by class id in the record is created when the view is
// built and held until the blob goes. Each format's class (cSharedChannelCubicKeysConstProxy,
// ...Proxy2, ...Proxy3) names its format and its class.
class cSharedChannelCubicKeysConstProxyOld : public cPackedChannelBase {
public:
    static constexpr uint32_t kVersion = 2;

    void GetClassInfo(cKRSerialClassInfo* out) override;
    cIChannelType* GetChannelType() override { return mType.Get(); }
    uint32_t GetTypeParam() override;
    // Formats 4 and 5 refuse an output whose type is not of the channel's kind.
    bool Sample(float time, int32_t* hints, cIChannelData* out) override;
    const char* GetName() override;
    void GetMirroredName(cKRString& out) override;
    uint32_t GetNameId() override;
    uint32_t GetMirroredNameId() override;
    const char* GetLinkedChainName() override;
    float GetDuration() override;
    bool GetValueFlag() override;
    bool IsConstant() override;

    float GetKey(uint32_t k, uint32_t c, float* value, float* in, float* out) override;
    float GetKeyTime(uint32_t k, uint32_t c) override;
    float GetKeyValue(uint32_t k, uint32_t c) override;
    float GetKeyInTangent(uint32_t k, uint32_t c) override;
    float GetKeyOutTangent(uint32_t k, uint32_t c) override;
    // Stepping back, a key exactly at time is passed over.
    int32_t FindKey(float time, int32_t hint, uint32_t c) override;
    bool FindKeyRange(float, float, int32_t, uint32_t, int32_t*, int32_t*) override { return false; }
    uint32_t GetKeyCount(uint32_t c) override;
    bool IsModified() override { return false; }
    // Old formats sample through Sample only; a pair reads as no keys, both values 0.
    void EvaluatePair(float, float, float, int32_t*, uint32_t, float* valueA, float* valueB) override {
        if (valueA) *valueA = 0.0f;
        if (valueB) *valueB = 0.0f;
    }
    bool Evaluate(float time, int32_t* hint, uint32_t c, float* value) override;
    // By the linked chain name: packed chains report none, so only -1 is found.
    int32_t FindLinkedChainIndex() override;
    // The target record that holds the channel.
    cIKRPersistObject* GetOwningTarget();

protected:
    cSharedChannelCubicKeysConstProxyOld(cAnimBlobViews* views, uint32_t record, uint32_t format, uint32_t names[3],
                                         uint32_t firstComponent, const char* className, uint32_t classId);

private:
    class cKeys;
    cKeys Keys(uint32_t c) const;

    const char* mClassName;
    uint32_t mClassId;
    uint32_t mFormat;
    uint32_t mNames[3];
    uint32_t mFirstComponent;
    cKRAutoRef<cIChannelType> mType;
};
