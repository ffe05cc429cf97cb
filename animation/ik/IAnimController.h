#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimNode;
class cIChannel;
class cIChoreoEntry;

// A procedural animation controller as the choreography entries and the queue see it:
// updated per tick, its times shifted, its channels held and fed, flushed when done.
class cIAnimController : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x5b008a36;

    // Per-tick evaluation at the time in milliseconds.
    virtual void Update(int32_t time) = 0;
    // Adds delta to every stored time but the kAnimTimeMin sentinels.
    virtual void ShiftTimes(int32_t delta) = 0;
    // Not counted.
    virtual void SetHost(cIAnimNode* host) = 0;
    virtual void SetUseCount(int32_t count) = 0;
    // Not counted.
    virtual void SetOwnerEntry(cIChoreoEntry* entry) = 0;
    // No reference added; null past the count.
    virtual cIChannel* GetChannel(uint32_t index) = 0;
    virtual void AddChannel(cIChannel* channel) = 0;
    // Puts the channel first.
    virtual void InsertChannel(cIChannel* channel) = 0;
    // No effect past the count.
    virtual void RemoveChannel(uint32_t index) = 0;
    // Binds the controller to its host; run when an entry adds it.
    virtual void SetUp() = 0;
    // Disconnects every channel from its outlet (a final flush also detaches outlets left
    // empty) and lets go of the sub-controllers.
    virtual void Flush(bool final) = 0;
    virtual cIAnimNode* GetHost() = 0;
    virtual cIChoreoEntry* GetOwnerEntry() = 0;
    // 1 with a host, else the number of controllers using this one.
    virtual int32_t GetUseCount() = 0;
    virtual int32_t FindChannel(cIChannel* channel) = 0;
    virtual uint32_t GetChannelCount() = 0;
    // 0 plain, 1 look-at, 2 head IK.
    virtual int32_t GetControllerKind() = 0;
};
