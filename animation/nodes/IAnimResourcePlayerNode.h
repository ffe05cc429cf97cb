#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// A look request's own operations: what to look at and how (speeds in radians per
// second, times in milliseconds), and the look state the look-at controller writes back.
// Setters store the value unchanged.
class cIAnimResourcePlayerNode : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0a6f2e8d;

    // Null is taken as empty.
    virtual void SetLookTargetName(const char* name) = 0;
    virtual void SetLookSpeed(float speed) = 0;
    virtual void SetReturnSpeed(float speed) = 0;
    virtual void SetReservedTime(int32_t time) = 0;
    virtual void SetKeepLooking(bool keep) = 0;
    virtual void SetLookState(int32_t state) = 0;
    virtual void SetHoldTime(int32_t time) = 0;
    virtual void SetBodyTwist(bool twist) = 0;
    virtual void SetDebugDisplay(bool display) = 0;
    virtual const char* GetLookTargetName() = 0;
    virtual float GetLookSpeed() = 0;
    virtual float GetReturnSpeed() = 0;
    virtual int32_t GetReservedTime() = 0;
    virtual bool GetKeepLooking() = 0;
    virtual int32_t GetLookState() = 0;
    virtual int32_t GetHoldTime() = 0;
    virtual bool GetBodyTwist() = 0;
    virtual bool GetDebugDisplay() = 0;
};
