#pragma once
#include "animation/channels/ISharedChannel.h"

#include <cstdint>

// A shared channel whose components are piecewise cubic Hermite curves: per component a
// list of keys (time, value, in-tangent, out-tangent) in ascending time order, at most two
// keys at one time (a step). Tangents are per whole key interval. Component and key
// indices outside the channel are ignored (getters answer 0, searches -1).
class cISharedChannelCubicKeys : public cISharedChannel {
public:
    static constexpr uint32_t kIID = 0x7d35d70a;

    virtual void Reserve(uint32_t count, uint32_t c) = 0;
    // With replace set, a third key at the last key pair's time replaces the later one.
    virtual void AppendKey(float time, float value, float in, float out, uint32_t c, bool replace) = 0;
    // Placed after every key at or before time; with replace set as AppendKey.
    virtual void InsertKey(float time, float value, float in, float out, uint32_t c, bool replace) = 0;
    virtual void RemoveKey(uint32_t k, uint32_t c) = 0;
    virtual void ClearComponent(uint32_t c) = 0;
    virtual void ClearAllKeys() = 0;
    virtual void SetKeyTime(float value, uint32_t k, uint32_t c) = 0;
    virtual void SetKeyValue(float value, uint32_t k, uint32_t c) = 0;
    virtual void SetKeyInTangent(float value, uint32_t k, uint32_t c) = 0;
    virtual void SetKeyOutTangent(float value, uint32_t k, uint32_t c) = 0;
    virtual void SetValueFlag(bool on) = 0;
    virtual void MarkModified() = 0;
    // ranges (may be null): hold ranges, one per key of its component 0.
    virtual void CompactKeys(bool removeFlat, bool resample, cISharedChannelCubicKeys* ranges) = 0;
    // Returns the component count.
    virtual uint32_t FixFrameTimes(uint32_t mode) = 0;
    virtual void FitCubicTangents(uint32_t k, uint32_t c) = 0;
    virtual uint32_t GetKeyCapacity(uint32_t c) = 0;
    // The key's time; its value and tangents into the outputs (each may be null).
    virtual float GetKey(uint32_t k, uint32_t c, float* value, float* in, float* out) = 0;
    virtual float GetKeyTime(uint32_t k, uint32_t c) = 0;
    virtual float GetKeyValue(uint32_t k, uint32_t c) = 0;
    virtual float GetKeyInTangent(uint32_t k, uint32_t c) = 0;
    virtual float GetKeyOutTangent(uint32_t k, uint32_t c) = 0;
    // The last key at or before time, -1 before the first; the walk starts at the hint.
    virtual int32_t FindKey(float time, int32_t hint, uint32_t c) = 0;
    virtual bool FindKeyRange(float time0, float time1, int32_t hint, uint32_t c, int32_t* first, int32_t* last) = 0;
    virtual uint32_t GetKeyCount(uint32_t c) = 0;
    virtual bool IsModified() = 0;
    // The values at timeA and timeB for blending two frames, not crossing a step on the
    // wrong side of timeRef.
    virtual void EvaluatePair(float timeA, float timeB, float timeRef, int32_t* hint, uint32_t c, float* valueA,
                              float* valueB) = 0;
    // False outside the keyed span, with the value clamped to the first or last key.
    virtual bool EvaluateWithDerivative(float time, int32_t* hint, uint32_t c, float* value, float* derivative) = 0;
    virtual bool Evaluate(float time, int32_t* hint, uint32_t c, float* value) = 0;
};
