/*
 * Backs the choreography queue interface with two vectors of counted references, so controllers
 * and nodes can be tested without a working queue. Held objects can be added, found and removed by
 * index. Entries can be added, read by index and searched by interface, but no method of the queue
 * removes them. Time, nodes, updaters, outlets and bones have no state here: their setters do
 * nothing and their lookups report null, -1 or 0.
 */
#pragma once
// A choreography queue for the tests of controllers and nodes: it holds objects and
// entries (counted) and answers every other operation with nothing.
#include "animation/nodes/IChoreoEntry.h"
#include "animation/nodes/IChoreoQueue.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"

#include <vector>

namespace animtest {

class FakeChoreoQueue final : public cKRUnknownOfMT<cIChoreoQueue> {
public:
    // Only the two ids named here are answered; for others out is left untouched.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIChoreoQueue::kIID) return false;
        return KRAnswerInterface<cIChoreoQueue>(this, out);
    }

    // An index past the end gives null. That also covers the -1 of FindHeldObject: passed on as
    // uint32_t it becomes 4294967295, which is beyond the size.
    cIKRUnknown* GetHeldObject(uint32_t index) override { return index < held.size() ? held[index].Get() : nullptr; }
    // Makes no check for duplicates: an object added twice fills two slots, holds two references
    // and must be removed twice.
    void AddHeldObject(cIKRUnknown* object) override { held.emplace_back(object); }
    void RemoveHeldObject(uint32_t index) override {
        // Erasing moves later objects down by one: after removing index 0 from {A, B, C}, B is at
        // 0. Remove from the back when looping over indices.
        if (index < held.size()) held.erase(held.begin() + index);
    }
    uint32_t GetHeldObjectCount() override { return uint32_t(held.size()); }
    // Compares pointers and returns the first match, so a duplicate further on is not reported.
    int32_t FindHeldObject(cIKRUnknown* object) override {
        for (size_t i = 0; i < held.size(); ++i)
            if (held[i].Get() == object) return int32_t(i);
        return -1;
    }

    // Held objects and entries survive a Clear; they go when the queue is destroyed or a test
    // empties the vectors.
    void Clear(bool) override {}
    void Update(int32_t, int32_t, bool, bool, int32_t) override {}
    void OffsetTime(int32_t) override {}
    void SetManager(cIAnimManager*) override {}
    cIAnimNode* GetNode(uint32_t) override { return nullptr; }
    void AddNode(cIAnimNode*) override {}
    void RemoveAllNodes() override {}
    void RemoveStoppedNodes() override {}
    void StopFinishedNodes() override {}
    void StopAllButLatest() override {}
    cIChoreoEntry* GetEntry(uint32_t index) override { return index < entries.size() ? entries[index].Get() : nullptr; }
    // The entry must not be null, because FindEntryByInterface calls through each slot it visits.
    void AddEntry(cIChoreoEntry* entry) override { entries.emplace_back(entry); }
    // The entry stays and GetEntryCount does not drop, so a loop that removes entries until the
    // count is 0 would not end.
    void RemoveEntry(uint32_t) override {}
    cISimpleController* GetUpdater(uint32_t) override { return nullptr; }
    void AddUpdater(cISimpleController*) override {}
    void RemoveUpdater(uint32_t) override {}
    cIChannelUberOutlet* GetOutlet(uint32_t) override { return nullptr; }
    void AddOutlet(cIChannelUberOutlet*) override {}
    void RemoveOutlet(uint32_t) override {}
    void RemoveAllOutlets(bool) override {}
    void AddLateOutlet(cIChannelUberOutlet*) override {}
    void RemoveLateOutlet(cIChannelUberOutlet*) override {}
    cIChannelScaleSource* GetScaleSource() override { return nullptr; }
    void SetRootSearchMask(int32_t) override {}
    void SetScaleFactor(float) override {}
    void SetIKTargetMorph(const char*, float, bool) override {}
    void RemoveIKTargetMorph(const char*) override {}
    void ClearIKTargetMorphs() override {}
    void CaptureRoot() override {}
    void SetRootReferences(const cKRRigidTransform&, const cKRRigidTransform&) override {}
    void ApplyRootMotion(const cKRRigidTransform&) override {}
    void SetBillboard(uint8_t) override {}
    void SetOutputEnabled(bool) override {}
    void RebuildBoneMap(bool) override {}
    void ClearBoneMap() override {}
    cITransformNode* FirstBone(cIExtension**) override { return nullptr; }
    cITransformNode* NextBone(cIExtension**) override { return nullptr; }
    cITransformNode* FindBone(uint32_t, cIExtension**) override { return nullptr; }
    cITransformNode* FindBoneNode(uint32_t) override { return nullptr; }
    cITransformNode* GetIKMorphNode(uint32_t) override { return nullptr; }
    cIAnimManager* GetManager() override { return nullptr; }
    int32_t FindNode(cIAnimNode*) override { return -1; }
    uint32_t GetNodeCount() override { return 0; }
    // Asks the entries in order from firstIndex and stops at the first that accepts the id; that
    // entry fills out. The index is not returned. A firstIndex at or past the end gives false
    // without asking any entry.
    bool FindEntryByInterface(uint32_t iid, void** out, uint32_t firstIndex) override {
        for (size_t i = firstIndex; i < entries.size(); ++i)
            if (entries[i]->QueryInterface(iid, out)) return true;
        return false;
    }
    // Gives -1 even for an entry that was added; look in the public vector to see what is there.
    int32_t FindEntry(cIChoreoEntry*) override { return -1; }
    uint32_t GetEntryCount() override { return uint32_t(entries.size()); }
    int32_t FindUpdater(cISimpleController*) override { return -1; }
    uint32_t GetUpdaterCount() override { return 0; }
    int32_t FindOutlet(cIChannelUberOutlet*) override { return -1; }
    uint32_t GetOutletCount() override { return 0; }
    int32_t GetRootSearchMask() override { return 0; }
    // A factor of 1 leaves whatever is multiplied by it unchanged.
    float GetScaleFactor() override { return 1.0f; }
    bool GetIKTargetMorphWeight(const char*, float*) override { return false; }
    int32_t GetIKTargetMorphCount() override { return 0; }
    int32_t GetIKMorphNodeCount() override { return 0; }
    const cKRRigidTransform* GetRootLocalReference() override { return nullptr; }
    const cKRRigidTransform* GetRootWorldReference() override { return nullptr; }
    bool HasRootBone() override { return false; }
    cITransformNode* GetRootTranslationBone() override { return nullptr; }
    cITransformNode* GetRootRotationBone() override { return nullptr; }
    const cKRRigidTransform* GetHeadReference() override { return nullptr; }
    const Vector3f* GetBoneAngles(uint32_t) override { return nullptr; }
    uint8_t GetBillboard() override { return 0; }
    bool IsOutputEnabled() override { return false; }
    uint32_t GetBoneCount() override { return 0; }
    bool IsBoneMapEmpty() override { return false; }

    // Public, so a test can inspect or change the slots directly. Each slot owns one reference,
    // released when the slot is erased or the queue ends.
    std::vector<cKRAutoRef<cIKRUnknown>> held;
    std::vector<cKRAutoRef<cIChoreoEntry>> entries;

private:
    // Private, so the queue must be created with new and held by reference, not placed on the
    // stack.
    ~FakeChoreoQueue() override = default;
};

}  // namespace animtest
