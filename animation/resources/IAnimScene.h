#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// A time-ordered list of entries (at a tick, an animation applied to an object, with the
// names of a parent, a bone and another object) and one scene string. Index arguments
// outside the range answer 0 or "" and change nothing.
class cIAnimScene : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x499743df;

    // Placed after every entry whose ticks are at most the new ticks. Null names are "".
    virtual void AddEntry(float ticks, const char* anim, const char* object, const char* parent, const char* bone,
                          const char* other) = 0;
    // Later entries move down.
    virtual void RemoveEntry(int32_t index) = 0;
    // Subtracts the first entry's ticks from every entry's.
    virtual void MakeTicksRelative() = 0;
    virtual void SetSceneString(const char* text) = 0;
    virtual float GetTicks(int32_t index) const = 0;
    virtual const char* GetAnimName(int32_t index) const = 0;
    virtual const char* GetObjectNameAt(int32_t index) const = 0;
    virtual const char* GetParentName(int32_t index) const = 0;
    virtual const char* GetBoneName(int32_t index) const = 0;
    virtual const char* GetOtherObjectName(int32_t index) const = 0;
    virtual int32_t GetEntryCount() const = 0;
    virtual const char* GetSceneString() const = 0;
};
