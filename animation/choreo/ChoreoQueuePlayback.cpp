/*
 * Holds what a queue plays and keeps nodes and entries connected. AddNode gives a node its queue
 * and binds it to each listed entry; ReleaseNode undoes both before the node is dropped.
 * SweepEntries lets entries react to the time and repeats while they add nodes. Calls into nodes
 * and entries may come back and change these lists, so several walks go by index, check the size
 * again and hold a reference to the current item.
 */
#include "animation/choreo/ChoreoQueuePlayback.h"

#include "animation/channels/IAnimNode.h"
#include "animation/choreo/ChoreoQueueLists.h"
#include "animation/common/AnimLog.h"
#include "animation/controllers/ISimpleController.h"
#include "animation/nodes/IChoreoEntry.h"
#include "framework/log/BQDebugMessage.h"
#include "math/KRRigidTransform.h"

cChoreoQueuePlayback::cChoreoQueuePlayback() = default;

cChoreoQueuePlayback::~cChoreoQueuePlayback() = default;

// ---- Held objects ----

cIKRUnknown* cChoreoQueuePlayback::GetHeldObject(uint32_t index) const { return ChoreoQueueAt(mHeld, index); }

void cChoreoQueuePlayback::AddHeldObject(cIKRUnknown* object) {
    if (object) mHeld.emplace_back(object);
}

void cChoreoQueuePlayback::RemoveHeldObject(uint32_t index) {
    if (!ChoreoQueueRefused("RemoveHeldObject", index, mHeld.size())) mHeld.erase(mHeld.begin() + index);
}

void cChoreoQueuePlayback::RemoveAllHeldObjects() {
    while (!mHeld.empty()) RemoveHeldObject(0);
}

int32_t cChoreoQueuePlayback::FindHeldObject(cIKRUnknown* object) const { return ChoreoQueueIndexOf(mHeld, object); }

// ---- Nodes ----

cIAnimNode* cChoreoQueuePlayback::GetNode(uint32_t index) const { return ChoreoQueueAt(mNodes, index); }

int32_t cChoreoQueuePlayback::FindNode(cIAnimNode* node) const { return ChoreoQueueIndexOf(mNodes, node); }

void cChoreoQueuePlayback::AddNode(cIAnimNode* node, cIChoreoQueue* queue) {
    // The node is listed and knows its queue before any entry binds it, so an entry that looks at
    // either during Bind finds them in place. The node must not be null.
    mNodes.emplace_back(node);
    node->SetQueue(queue);
    for (size_t i = 0; i < mEntries.size(); ++i) {
        cKRAutoRef<cIChoreoEntry> entry = mEntries[i];
        entry->Bind(node, true);
    }
}

// The entries let go while the node still has its queue; only then are queue and offset reset. The
// node stays in mNodes, and the caller erases it.
void cChoreoQueuePlayback::ReleaseNode(cIAnimNode* node) {
    for (size_t i = 0; i < mEntries.size(); ++i) {
        cKRAutoRef<cIChoreoEntry> entry = mEntries[i];
        entry->Bind(node, false);
    }
    node->SetQueue(nullptr);
    node->SetOffsetTransform(cKRRigidTransform{}, nullptr);
}

bool cChoreoQueuePlayback::RemoveStoppedNodes() {
    const bool held = !mNodes.empty();
    for (size_t i = mNodes.size(); i-- > 0;) {
        // Walking backwards keeps the lower indices valid after an erase. Releasing a node may
        // shorten the list further, so the index is checked again before it is used.
        if (i >= mNodes.size() || !mNodes[i]->IsStopped()) continue;
        cKRAutoRef<cIAnimNode> node = mNodes[i];
        ReleaseNode(node);
        // The position is looked up anew because the release may have shifted the list; if the
        // node is already gone, nothing is erased.
        const int32_t at = FindNode(node);
        if (at >= 0) mNodes.erase(mNodes.begin() + at);
    }
    // A list that was empty from the start gives false, so the caller learns of the emptying just
    // once.
    return held && mNodes.empty();
}

bool cChoreoQueuePlayback::RemoveAllNodes() {
    const bool held = !mNodes.empty();
    for (size_t i = mNodes.size(); i-- > 0;) {
        if (i >= mNodes.size()) continue;
        cKRAutoRef<cIAnimNode> node = mNodes[i];
        ReleaseNode(node);
    }
    // The nodes stay listed until each has been released, then go together.
    mNodes.clear();
    return held;
}

void cChoreoQueuePlayback::StopFinishedNodes() {
    for (cKRAutoRef<cIAnimNode>& node : mNodes)
        if (node->IsFinished()) node->Stop();
}

void cChoreoQueuePlayback::StopAllButLatest() {
    cIAnimNode* latest = nullptr;
    for (cKRAutoRef<cIAnimNode>& node : mNodes) {
        if (!node->IsFinished() || node->IsStopped()) continue;
        // Only finished nodes not yet stopped compete, and a tie keeps the earlier listed: with
        // start times 100, 300 and 300 the second node stays and the other two are stopped.
        // Unfinished nodes are left alone.
        if (!latest || node->GetStartTime() > latest->GetStartTime()) latest = node.Get();
    }
    for (cKRAutoRef<cIAnimNode>& node : mNodes)
        if (node.Get() != latest && node->IsFinished() && !node->IsStopped()) node->Stop();
}

void cChoreoQueuePlayback::UpdateNodes(int32_t time) {
    // The size is read on each step, so a node appended during an update is updated in this same
    // walk.
    for (size_t i = 0; i < mNodes.size(); ++i) {
        cKRAutoRef<cIAnimNode> node = mNodes[i];
        node->Update(time);
    }
}

// ---- Entries ----

cIChoreoEntry* cChoreoQueuePlayback::GetEntry(uint32_t index) const { return ChoreoQueueAt(mEntries, index); }

int32_t cChoreoQueuePlayback::FindEntry(cIChoreoEntry* entry) const { return ChoreoQueueIndexOf(mEntries, entry); }

void cChoreoQueuePlayback::AddEntry(cIChoreoEntry* entry, cIChoreoQueue* queue) {
    if (!entry) return;
    const int32_t kind = entry->GetKind();
    // Goes back past higher kinds only, so entries of one kind stay in the order they were added.
    // Nodes already listed are not bound here; that happens only in AddNode.
    size_t at = mEntries.size();
    while (at > 0 && mEntries[at - 1]->GetKind() > kind) --at;
    mEntries.emplace(mEntries.begin() + at, entry);
    entry->SetQueue(queue);
}

void cChoreoQueuePlayback::RemoveEntry(uint32_t index) {
    if (ChoreoQueueRefused("RemoveEntry", index, mEntries.size())) return;
    // The reference is moved out before the erase, so the entry is off the list but still alive
    // when it is told it has no queue.
    cKRAutoRef<cIChoreoEntry> entry = std::move(mEntries[index]);
    mEntries.erase(mEntries.begin() + index);
    entry->SetQueue(nullptr);
}

void cChoreoQueuePlayback::RemoveAllEntries() {
    while (!mEntries.empty()) RemoveEntry(0);
}

bool cChoreoQueuePlayback::FindEntryByInterface(uint32_t iid, void** out, uint32_t firstIndex) const {
    if (!out) return false;
    // The search starts at firstIndex, so a caller can go on past an earlier match; a start beyond
    // the end gives null and false.
    for (size_t i = firstIndex; i < mEntries.size(); ++i)
        if (mEntries[i]->QueryInterface(iid, out) && *out) return true;
    *out = nullptr;
    return false;
}

void cChoreoQueuePlayback::SweepEntries(int32_t time) {
    for (uint32_t sweep = 0; sweep < kMaxEntrySweeps; ++sweep) {
        const size_t nodesBefore = mNodes.size();
        // The count is taken once per sweep, so entries added meanwhile wait for the next sweep;
        // the second test covers entries removed meanwhile.
        const size_t entryCount = mEntries.size();
        for (size_t i = 0; i < entryCount && i < mEntries.size(); ++i) {
            cKRAutoRef<cIChoreoEntry> entry = mEntries[i];
            entry->Update(time);
        }
        // Growth of the node list asks for another sweep. If the first takes it from 3 to 5 and
        // the second leaves it at 5, the second is the last. Entries can thus get the same time
        // more than once in a call.
        if (mNodes.size() <= nodesBefore) return;
    }
    cBQDebugMessage(kAnimMessageLevel, __FILE__, __LINE__)
        .Log(kAnimLogGroup, kAnimLogLevelError, "choreography queue: entry sweeps stopped after %u (nodes %zu)\n",
             kMaxEntrySweeps, mNodes.size());
}

// ---- Updaters ----

cISimpleController* cChoreoQueuePlayback::GetUpdater(uint32_t index) const { return ChoreoQueueAt(mUpdaters, index); }

void cChoreoQueuePlayback::AddUpdater(cISimpleController* updater) {
    if (updater) mUpdaters.emplace_back(updater);
}

void cChoreoQueuePlayback::RemoveUpdater(uint32_t index) {
    if (!ChoreoQueueRefused("RemoveUpdater", index, mUpdaters.size())) mUpdaters.erase(mUpdaters.begin() + index);
}

int32_t cChoreoQueuePlayback::FindUpdater(cISimpleController* updater) const {
    return ChoreoQueueIndexOf(mUpdaters, updater);
}

void cChoreoQueuePlayback::SetUpdatersTime(int32_t time) {
    for (size_t i = 0; i < mUpdaters.size(); ++i) mUpdaters[i]->SetTime(time);
}

void cChoreoQueuePlayback::DetachUpdaters() {
    // The list is moved to a local first, so an updater that removes itself during Detach can't
    // disturb the walk, and the references last until all are detached.
    std::vector<cKRAutoRef<cISimpleController>> updaters = std::move(mUpdaters);
    mUpdaters.clear();
    for (cKRAutoRef<cISimpleController>& updater : updaters) updater->Detach();
}

// Nodes, entries and updaters move by the same delta, which keeps their times consistent with one
// another. These loops hold iterators, so the calls must not add or remove items.
void cChoreoQueuePlayback::OffsetTime(int32_t delta) {
    for (cKRAutoRef<cIAnimNode>& node : mNodes) node->ShiftTimes(delta);
    for (cKRAutoRef<cIChoreoEntry>& entry : mEntries) entry->OffsetTime(delta);
    for (cKRAutoRef<cISimpleController>& updater : mUpdaters) updater->AdvanceTime(delta);
}
