#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimClock;
class cIChoreoQueue;
class cISceneNode;

// The driver of choreography queues in time: reads its clock on Update and hands the time
// to the queues on its two update lists, deferring removals and deactivations asked for
// during an update to ProcessRemovals. Index arguments past a list answer null.
class cIAnimManager : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3afeef61;

    // Null leaves the held clock.
    virtual void SetClock(cIAnimClock* clock) = 0;
    // Removes every queue, leaves the clock and leaves the owner node.
    virtual void Detach() = 0;
    virtual void Update(bool updateOutlets, bool finishNodes) = 0;
    virtual void OffsetTime(int32_t offset) = 0;
    virtual cIChoreoQueue* GetQueue(int32_t index) = 0;
    // The result of the queue's SetManager.
    virtual bool AddQueue(cIChoreoQueue* queue) = 0;
    virtual void RemoveQueue(cIChoreoQueue* queue) = 0;
    virtual cIChoreoQueue* GetUpdateItem(int32_t index, int32_t list) = 0;
    virtual void Activate(cIChoreoQueue* queue, int32_t list) = 0;
    virtual void Deactivate(cIChoreoQueue* queue, int32_t list) = 0;
    virtual void ProcessRemovals() = 0;
    // The owner node as scene, without a reference.
    virtual cISceneNode* GetSceneNode() = 0;
    virtual cIAnimClock* GetClock() = 0;
    virtual int32_t FindQueue(cIChoreoQueue* queue) = 0;
    virtual uint32_t GetQueueCount() = 0;
    virtual int32_t FindUpdateItem(cIChoreoQueue* queue, int32_t list) = 0;
    virtual int32_t GetUpdateItemCount(int32_t list) = 0;
};
