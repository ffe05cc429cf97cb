#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cChannelBase;
struct Vector3f;

// The objects a controller plugs into a channel besides key data.

// Writes a channel's constant value from outside every tick (mode 9). The channel holds
// it counted and tells it when it starts and stops being its source (null).
class cIChannelExternalSource : public cIKRUnknown {
public:
    virtual void SetChannel(cChannelBase* channel) = 0;
};

// The scale by which positions are adjusted; not counted by the channel.
class cIChannelScaleSource {
public:
    virtual float GetScale() = 0;

protected:
    ~cIChannelScaleSource() = default;
};

// A heading and an offset added to a channel's value; not counted by the channel. Kind 1
// takes the first angle, any other kind the second.
class cIChannelMotionSource {
public:
    virtual int32_t GetKind() = 0;
    virtual float GetFirstAngle() = 0;
    virtual float GetSecondAngle() = 0;
    virtual Vector3f GetOffset() = 0;

protected:
    ~cIChannelMotionSource() = default;
};
