#pragma once
#include "framework/com/KRUnknown.h"

struct Quaternionf;

// The axis and factor data of a skeleton's bone: three axis selectors (0 X, 1 Y, 2 Z,
// any other value none), the factor that goes with the S axis, and a rotation. The
// setters store values unchanged.
class cIBoneDataExtension : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xe9075bbe;

    virtual void SetAxisH(int32_t axis) = 0;
    virtual void SetAxisM(int32_t axis) = 0;
    virtual void SetAxisS(int32_t axis) = 0;
    virtual void SetFactorS(float factor) = 0;
    virtual void SetRotation(const Quaternionf& rotation) = 0;
    virtual int32_t GetAxisH() = 0;
    virtual int32_t GetAxisM() = 0;
    virtual int32_t GetAxisS() = 0;
    virtual float GetFactorS() = 0;
    // The stored rotation itself.
    virtual const Quaternionf& GetRotation() = 0;
};
