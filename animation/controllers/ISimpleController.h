#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIChoreoQueue;

// A per-frame updater of a choreography queue (the hair dynamics controllers): attached to
// a queue and a channel, told the time every frame and shifted with the queue's times.
class cISimpleController : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4c1e66e9;

    // Registers the controller as an updater of the queue; false when it cannot run.
    virtual bool Attach(cIChoreoQueue* queue, cIKRUnknown* channel) = 0;
    // Leaves the channel and the queue's updaters.
    virtual void Detach() = 0;
    virtual void SetTime(int32_t time) = 0;
    virtual void AdvanceTime(int32_t delta) = 0;
};
