#pragma once
#include "animation/channels/ISharedChannelCubicKeys.h"
#include "animation/channels/SharedChannel.h"

#include <cstdint>
#include <vector>

// The editable cubic-key shared channel: one sorted key list per component of its type.
class cSharedChannelCubicKeys final : public cSharedChannel<cISharedChannelCubicKeys> {
public:
    static constexpr uint32_t kCLSID = 0x5d35d710;
    static constexpr char kClassName[] = "cSharedChannelCubicKeys";
    static constexpr uint32_t kVersion = 3;
    // Records before this version have no modified flag.
    static constexpr uint32_t kModifiedFlagVersion = 3;

    struct sKey {
        float time, value, in, out;
    };

    cSharedChannelCubicKeys() = default;
    // An empty channel without type (count 0), answered through its cubic-key interface.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

    // The base behaviour, then one empty key list per component of the type.
    void SetChannelType(cIChannelType* type, uint32_t typeParam) override;
    bool UpdateConstant() override;
    void RemoveRedundantKeys() override;
    void ClearKeyRange(float start, float end, float channelEnd, bool exclusive) override;
    bool SampleCached(float time, int32_t* hints, float* cache, float* outRotation) override;
    bool Sample(float time, int32_t* hints, cIChannelData* out) override;
    float GetDuration() override { return mDuration; }
    bool GetValueFlag() override { return mValueFlag; }

    void Reserve(uint32_t count, uint32_t c) override;
    void AppendKey(float time, float value, float in, float out, uint32_t c, bool replace) override;
    void InsertKey(float time, float value, float in, float out, uint32_t c, bool replace) override;
    void RemoveKey(uint32_t k, uint32_t c) override;
    void ClearComponent(uint32_t c) override;
    void ClearAllKeys() override;
    void SetKeyTime(float value, uint32_t k, uint32_t c) override;
    void SetKeyValue(float value, uint32_t k, uint32_t c) override;
    void SetKeyInTangent(float value, uint32_t k, uint32_t c) override;
    void SetKeyOutTangent(float value, uint32_t k, uint32_t c) override;
    void SetValueFlag(bool on) override { mValueFlag = on; }
    void MarkModified() override { mModified = true; }
    void CompactKeys(bool removeFlat, bool resample, cISharedChannelCubicKeys* ranges) override;
    uint32_t FixFrameTimes(uint32_t mode) override;
    void FitCubicTangents(uint32_t k, uint32_t c) override;
    uint32_t GetKeyCapacity(uint32_t c) override;
    float GetKey(uint32_t k, uint32_t c, float* value, float* in, float* out) override;
    float GetKeyTime(uint32_t k, uint32_t c) override;
    float GetKeyValue(uint32_t k, uint32_t c) override;
    float GetKeyInTangent(uint32_t k, uint32_t c) override;
    float GetKeyOutTangent(uint32_t k, uint32_t c) override;
    int32_t FindKey(float time, int32_t hint, uint32_t c) override;
    bool FindKeyRange(float time0, float time1, int32_t hint, uint32_t c, int32_t* first, int32_t* last) override;
    uint32_t GetKeyCount(uint32_t c) override;
    bool IsModified() override { return mModified; }
    void EvaluatePair(float timeA, float timeB, float timeRef, int32_t* hint, uint32_t c, float* valueA,
                      float* valueB) override;
    bool EvaluateWithDerivative(float time, int32_t* hint, uint32_t c, float* value, float* derivative) override;
    bool Evaluate(float time, int32_t* hint, uint32_t c, float* value) override;

    // Makes component c hold each range of the ranges channel (component 0 keys: end time,
    // value after the end, start time in the in-tangent, hold value in the out-tangent).
    void HoldRanges(cISharedChannelCubicKeys* ranges, uint32_t c);
    // Whether c has no keys, or every key holds key 0's value with zero tangents.
    bool IsComponentConstant(uint32_t c);

private:
    ~cSharedChannelCubicKeys() override = default;

    // Null outside the channel.
    std::vector<sKey>* Keys(uint32_t c) { return c < mKeys.size() ? &mKeys[c] : nullptr; }
    sKey* KeyAt(uint32_t k, uint32_t c);
    void RaiseDuration(float time);
    void RecomputeDuration();
    float HermiteValue(const std::vector<sKey>& keys, uint32_t k, float time, float* derivative);
    void CopyRangesFromCurve(cISharedChannelCubicKeys* ranges, uint32_t c);
    void Resample(uint32_t c, cISharedChannelCubicKeys* ranges);
    void RemoveFlatKeys(uint32_t c);

    float mDuration = 0.0f;
    bool mValueFlag = true;
    bool mModified = false;
    std::vector<std::vector<sKey>> mKeys;
};
