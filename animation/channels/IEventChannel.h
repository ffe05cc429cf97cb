#pragma once
#include "animation/channels/IEventKeyList.h"

#include <cstdint>

class cIKRPersistObject;

// The event keys of an animation in ascending time order (equal times in the order
// added), with the searches playback uses, and an owner.
class cIEventChannel : public cIEventKeyList {
public:
    static constexpr uint32_t kIID = 0xfb426c63;

    // The channel itself as its list (not referenced).
    virtual cIEventKeyList* GetKeyList() = 0;
    // Not referenced: the owner outlives the channel or clears itself.
    virtual void SetOwner(cIKRPersistObject* owner) = 0;
    virtual cIKRPersistObject* GetOwner() = 0;
    // The first index at or after start whose time is later than time (n when none).
    virtual int32_t FindFirstKeyAfter(float time, uint32_t start) = 0;
    // The same with times not earlier than time.
    virtual int32_t FindFirstKeyAtOrAfter(float time, uint32_t start) = 0;
    // Forward from start, or backward from min(start, n - 1); -1 when none.
    virtual int32_t FindKeyById(int32_t id, uint32_t start, bool backward) = 0;
    // Keys of the id whose parameter value equals text without regard to case.
    virtual int32_t FindKeyByParameter(int32_t id, const char* key, const char* text, uint32_t start,
                                       bool backward) = 0;
    // Keys of the id whose parameter parses (decimal; missing or not numeric as 0) to value.
    virtual int32_t FindKeyByIntParameter(int32_t id, const char* key, int32_t value, uint32_t start,
                                          bool backward) = 0;
};
