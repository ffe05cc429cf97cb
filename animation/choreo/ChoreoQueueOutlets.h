#pragma once
#include "framework/com/KRAutoRef.h"

#include <cstdint>
#include <vector>

class cIChannelUberOutlet;
class cIChoreoQueue;

// Where a choreography queue's animation goes out: the uber outlets in order of depth,
// applied in the first pass, and the late outlets (a second, uncounted list of some of
// them) applied in the second pass. Starting and stopping the second pass is the queue's.
class cChoreoQueueOutlets {
public:
    cChoreoQueueOutlets();
    ~cChoreoQueueOutlets();
    cChoreoQueueOutlets(const cChoreoQueueOutlets&) = delete;
    cChoreoQueueOutlets& operator=(const cChoreoQueueOutlets&) = delete;

    cIChannelUberOutlet* GetOutlet(uint32_t index) const;
    int32_t FindOutlet(cIChannelUberOutlet* outlet) const;
    uint32_t GetOutletCount() const { return uint32_t(mOutlets.size()); }
    // Placed after the outlets of its depth and lower, tagged with the queue.
    void AddOutlet(cIChannelUberOutlet* outlet, cIChoreoQueue* queue);
    // Untags and drops the outlet (it must be off the late list already).
    void DropOutlet(cIChannelUberOutlet* outlet);
    // Drops every outlet and empties the late list; with detach, each outlet's extension
    // leaves the node that carries it.
    void RemoveAllOutlets(bool detach);

    bool HasLateOutlets() const { return !mLateOutlets.empty(); }
    void AddLateOutlet(cIChannelUberOutlet* outlet);
    // Takes the last listing of the outlet off the late list; false when it was not on it.
    bool RemoveLateOutlet(cIChannelUberOutlet* outlet);

    // The outlets of the pass (0: all outlets, else the late ones) apply the time.
    void Apply(int32_t time, int32_t pass);

private:
    std::vector<cKRAutoRef<cIChannelUberOutlet>> mOutlets;
    // Not counted: every late outlet is on the counted list too.
    std::vector<cIChannelUberOutlet*> mLateOutlets;
};
