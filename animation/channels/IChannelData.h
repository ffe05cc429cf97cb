#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIChannelType;

// One value of a channel type: the type, its floats and a value flag. Index arguments at
// or beyond the type's float count are ignored (reads answer 0).
class cIChannelData : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xbb017251;

    // References the type, releases the old one, and makes zeroed storage of its float
    // count (none for null). Returns 0.
    virtual uint32_t SetType(cIChannelType* type) = 0;
    // Null while no type is set.
    virtual float* GetData() = 0;
    virtual void SetComponent(float value, uint32_t index) = 0;
    // Copies the type's byte size from source.
    virtual void CopyFrom(const float* source) = 0;
    virtual void SetFlag(bool on) = 0;
    // No reference is added.
    virtual cIChannelType* GetType() = 0;
    virtual float GetComponent(uint32_t index) = 0;
    virtual const float* GetConstData() = 0;
    virtual bool GetFlag() = 0;
};
