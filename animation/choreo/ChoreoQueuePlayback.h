#pragma once
#include "framework/com/KRAutoRef.h"

#include <cstdint>
#include <vector>

class cIAnimNode;
class cIChoreoEntry;
class cIChoreoQueue;
class cIKRUnknown;
class cISimpleController;

// What a choreography queue plays: the animation nodes, the entries (kept in order of
// kind) that bind each node to its controllers, the per-frame updaters and the objects
// it only holds. The queue that owns them is handed in where nodes and entries must
// know it; starting and stopping the queue's updates is the queue's.
class cChoreoQueuePlayback {
public:
    // Entry sweeps of one update stop here even when the entries keep adding nodes.
    static constexpr uint32_t kMaxEntrySweeps = 16;

    cChoreoQueuePlayback();
    ~cChoreoQueuePlayback();
    cChoreoQueuePlayback(const cChoreoQueuePlayback&) = delete;
    cChoreoQueuePlayback& operator=(const cChoreoQueuePlayback&) = delete;

    // ---- Held objects ----
    cIKRUnknown* GetHeldObject(uint32_t index) const;
    void AddHeldObject(cIKRUnknown* object);
    void RemoveHeldObject(uint32_t index);
    void RemoveAllHeldObjects();
    int32_t FindHeldObject(cIKRUnknown* object) const;
    uint32_t GetHeldObjectCount() const { return uint32_t(mHeld.size()); }

    // ---- Nodes ----
    cIAnimNode* GetNode(uint32_t index) const;
    int32_t FindNode(cIAnimNode* node) const;
    uint32_t GetNodeCount() const { return uint32_t(mNodes.size()); }
    bool HasNodes() const { return !mNodes.empty(); }
    // Appends the node, tells it its queue and binds it to every entry.
    void AddNode(cIAnimNode* node, cIChoreoQueue* queue);
    // Releases and drops the stopped nodes; true when that emptied the list.
    bool RemoveStoppedNodes();
    // Releases and drops every node; true when there were any.
    bool RemoveAllNodes();
    void StopFinishedNodes();
    // Stops every finished node but the one that started last.
    void StopAllButLatest();
    void UpdateNodes(int32_t time);

    // ---- Entries ----
    cIChoreoEntry* GetEntry(uint32_t index) const;
    int32_t FindEntry(cIChoreoEntry* entry) const;
    uint32_t GetEntryCount() const { return uint32_t(mEntries.size()); }
    // Placed after the entries of its kind and lower; told its queue.
    void AddEntry(cIChoreoEntry* entry, cIChoreoQueue* queue);
    void RemoveEntry(uint32_t index);
    void RemoveAllEntries();
    bool FindEntryByInterface(uint32_t iid, void** out, uint32_t firstIndex) const;
    // Entry sweeps until one adds no node (bounded).
    void SweepEntries(int32_t time);

    // ---- Updaters ----
    cISimpleController* GetUpdater(uint32_t index) const;
    void AddUpdater(cISimpleController* updater);
    void RemoveUpdater(uint32_t index);
    int32_t FindUpdater(cISimpleController* updater) const;
    uint32_t GetUpdaterCount() const { return uint32_t(mUpdaters.size()); }
    void SetUpdatersTime(int32_t time);
    // Updaters hold the queue without a reference: they forget it before it goes.
    void DetachUpdaters();

    // Moves every node, entry and updater by delta.
    void OffsetTime(int32_t delta);

private:
    // Unbinds the node from every entry and resets its queue and offset.
    void ReleaseNode(cIAnimNode* node);

    std::vector<cKRAutoRef<cIKRUnknown>> mHeld;
    std::vector<cKRAutoRef<cIAnimNode>> mNodes;
    std::vector<cKRAutoRef<cIChoreoEntry>> mEntries;
    std::vector<cKRAutoRef<cISimpleController>> mUpdaters;
};
