#pragma once
#include "animation/packed/AnimKeyFormats.h"
#include "animation/packed/PackedChannelBase.h"

#include <cstdint>

// A format-6 channel record (24 bytes: name id, packed word of duration, flags, attribute
// and channel-type codes, linked IK chain and component count) read in place, its keys
// decoded from their component descriptors on demand.
class cSharedChannelCubicKeysConstProxy4 final : public cPackedChannelBase {
public:
    static constexpr uint32_t kCLSID = 0x5d35d713;
    static constexpr char kClassName[] = "cSharedChannelCubicKeysConstProxy4";
    static constexpr uint32_t kVersion = 2;

    // index: the channel's position among the resource's channels.
    cSharedChannelCubicKeysConstProxy4(cAnimBlobViews* views, uint32_t index, uint32_t record);

    void GetClassInfo(cKRSerialClassInfo* out) override;
    cIChannelType* GetChannelType() override;
    uint32_t GetTypeParam() override;
    const char* GetName() override;
    void GetMirroredName(cKRString& out) override;
    uint32_t GetNameId() override;
    uint32_t GetMirroredNameId() override;
    // What the linked chain reports as its name: packed chains keep none, so null.
    const char* GetLinkedChainName() override;
    float GetDuration() override;
    bool GetValueFlag() override;
    bool IsConstant() override;

    float GetKey(uint32_t k, uint32_t c, float* value, float* in, float* out) override;
    float GetKeyTime(uint32_t k, uint32_t c) override;
    float GetKeyValue(uint32_t k, uint32_t c) override;
    float GetKeyInTangent(uint32_t k, uint32_t c) override;
    float GetKeyOutTangent(uint32_t k, uint32_t c) override;
    int32_t FindKey(float time, int32_t hint, uint32_t c) override;
    bool FindKeyRange(float time0, float time1, int32_t hint, uint32_t c, int32_t* first, int32_t* last) override;
    uint32_t GetKeyCount(uint32_t c) override;
    bool IsModified() override;
    void EvaluatePair(float timeA, float timeB, float timeRef, int32_t* hint, uint32_t c, float* valueA,
                      float* valueB) override;
    bool Evaluate(float time, int32_t* hint, uint32_t c, float* value) override;
    int32_t FindLinkedChainIndex() override;

private:
    uint32_t Word() const;
    // Component c's keys; an empty array outside the channel.
    cAnimKeyArray Keys(uint32_t c) const;
    // The search of FindKey; forward tells whether it stepped forward.
    static int32_t Search(const cAnimKeyArray& keys, float time, int32_t hint, bool& forward);
    // The value at time in the segment that starts at key k.
    static float SegmentValue(const cAnimKeyArray& keys, uint32_t k, float time);

    uint32_t mIndex;
};
