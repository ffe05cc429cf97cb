#pragma once
#include "animation/channels/IChannelSources.h"

#include <cstdint>

class cChannelBase;
class cIChoreoQueue;

// A per-frame updater of a choreography queue (the hair dynamics controllers): attached to
// a queue and a channel, told the time every frame and shifted with the queue's times. It
// is also the external source of the channel it writes: that channel tells it (through
// SetChannel) when it starts and stops taking its value from it.
class cISimpleController : public cIChannelExternalSource {
public:
    static constexpr uint32_t kIID = 0x4c1e66e9;
    // The last time of a controller never updated.
    static constexpr int32_t kNeverUpdated = -2147483392;

    // Registers the controller as an updater of the queue; false when it cannot run.
    virtual bool Attach(cIChoreoQueue* queue, cIKRUnknown* channel) = 0;
    // Leaves the channel, the target channel and the queue's updaters.
    virtual void Detach() = 0;
    virtual void SetTime(int32_t time) = 0;
    // Adds delta to the last time unless the controller was never updated.
    virtual void AdvanceTime(int32_t delta) = 0;
    // Not counted: the queue holds the controller while it is attached.
    virtual cIChoreoQueue* GetQueue() = 0;
    virtual int32_t GetTime() = 0;
    // The channel given to Attach, without a reference.
    virtual cIKRUnknown* GetChannel() = 0;
    // The channel the controller writes (set through SetChannel), not counted.
    virtual cChannelBase* GetTarget() = 0;
};
