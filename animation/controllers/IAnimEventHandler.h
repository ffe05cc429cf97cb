#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimNode;
class cIEventKeyList;

// What receives the events an animation node passes: the node's event target, or the
// objects its choreography queue holds. Objects that do not answer it get no events.
class cIAnimEventHandler : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xc8ebff3e;

    // The keys from firstKey to the end of keys were passed by node in the update to time:
    // elapsed milliseconds since the previous update, the new position, the distance moved
    // (with the clip or path length added when it wrapped), that length and the direction.
    // The list is only valid during the call.
    virtual void HandleAnimEvents(int32_t time, int32_t elapsed, float position, float distance, float length,
                                  bool backward, cIEventKeyList* keys, uint32_t firstKey, cIAnimNode* node) = 0;
};
