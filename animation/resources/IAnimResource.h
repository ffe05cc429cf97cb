#pragma once
#include "animation/resources/AnimResourceKey.h"
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimTarget;
class cIEventChannel;
class cKRString;

// An animation ("_anim" resource), in its editable or its packed read-only form. The
// packed form ignores every setter except the three cache operations, which keep the
// resource on one of the animation cache's intrusive lists. Reference counting and
// queries go through the object's base interface; the packed form does not count.
// Index arguments outside the range answer null and change nothing.
class cIAnimResource : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x7b007916;

    virtual void SetLabel(const char* text) = 0;
    // Null empties the text.
    virtual void SetPropertyText(const char* text) = 0;
    // Sets (or with a null value removes) one key=value line of the property text.
    virtual void SetProperty(const char* key, const char* value) = 0;
    virtual void SetDuration(float milliseconds) = 0;
    virtual void SetHeadingOffset(float radians) = 0;
    virtual void SetLocoType(int32_t type) = 0;
    virtual void SetTravelDistance(float distance) = 0;
    virtual void SetPhase(float fraction) = 0;
    virtual void SetMatchSpeed(float speed) = 0;
    virtual void SetParamG(float value) = 0;
    virtual void SetSpeed(float distancePerMillisecond) = 0;
    virtual void SetTurnAngle(float radians) = 0;
    virtual void SetParamJ(float value) = 0;
    virtual void SetParamK(float value) = 0;
    virtual void SetParamL(int32_t value) = 0;
    // References the new channel and makes this resource its owner; null is ignored.
    virtual void SetEventChannel(cIEventChannel* channel) = 0;
    // No reference is added.
    virtual cIEventChannel* GetEventChannel() = 0;
    virtual const cIEventChannel* GetEventChannel() const = 0;
    // Appends a reference and makes this resource the target's owner; null is ignored.
    virtual void AddTarget(cIAnimTarget* target) = 0;
    virtual void RemoveTarget(uint32_t index) = 0;
    // No reference is added by the target getters and searches.
    virtual cIAnimTarget* GetTarget(uint32_t index) = 0;
    virtual const cIAnimTarget* GetTarget(uint32_t index) const = 0;
    // The first target at index start or later of that kind.
    virtual cIAnimTarget* FindTargetOfKind(int32_t kind, uint32_t start) = 0;
    virtual const cIAnimTarget* FindTargetOfKind(int32_t kind, uint32_t start) const = 0;
    // The first bone target (kinds 1 to 6) at index start or later.
    virtual cIAnimTarget* FindBoneTarget(uint32_t start) = 0;
    virtual const cIAnimTarget* FindBoneTarget(uint32_t start) const = 0;
    virtual void SetFlagA(bool on) = 0;
    virtual void SetFlagB(bool on) = 0;
    // Removes the clothing, finger, toe and face-morph channels, once per resource.
    virtual void StripDetailChannels() = 0;

    // The animation cache's links: next is counted, previous is not.
    virtual void SetCacheNext(cIAnimResource* next) = 0;
    virtual void SetCachePrevious(cIAnimResource* previous) = 0;
    // Not listed clears both marks; listed marks the resource pinned or budgeted.
    virtual void SetCacheMarks(bool listed, bool pinned) = 0;
    virtual void GetInstanceId(sAnimResourceKey& out) const = 0;

    // The animation's name, as the cache compares it.
    virtual const char* GetLabel() const = 0;
    virtual const char* GetPropertyText() const = 0;
    // The value of the property line with that key (case ignored), or the empty string.
    virtual void GetProperty(const char* key, cKRString& out) const = 0;
    virtual float GetDuration() const = 0;
    virtual float GetHeadingOffset() const = 0;
    virtual int32_t GetLocoType() const = 0;
    virtual float GetTravelDistance() const = 0;
    virtual float GetPhase() const = 0;
    virtual float GetMatchSpeed() const = 0;
    virtual float GetParamG() const = 0;
    // The phase for one side of a walk cycle: the stored phase, or half a cycle on.
    virtual float GetSidePhase(bool side) const = 0;
    virtual float GetSpeed() const = 0;
    virtual float GetTurnAngle() const = 0;
    virtual float GetParamJ() const = 0;
    virtual float GetParamK() const = 0;
    virtual int32_t GetParamL() const = 0;
    // -1 when the target is not one of this resource's.
    virtual int32_t IndexOfTarget(const cIAnimTarget* target) const = 0;
    virtual uint32_t CountTargetsOfKind(int32_t kind) const = 0;
    virtual uint32_t GetTargetCount() const = 0;
    virtual uint32_t CountBoneTargets() const = 0;
    virtual bool GetFlagA() const = 0;
    virtual bool GetFlagB() const = 0;
    // Whether some target's IK chains name that IK target index.
    virtual bool HasIKTargetIndex(int32_t index) const = 0;
    // The size the animation cache budgets, in kilobytes.
    virtual uint32_t GetMemoryKB() const = 0;
    virtual bool IsCached() const = 0;
    virtual bool IsBudgeted() const = 0;
    virtual bool IsPinned() const = 0;
    virtual cIAnimResource* GetCacheNext() const = 0;
    virtual cIAnimResource* GetCachePrevious() const = 0;
};
