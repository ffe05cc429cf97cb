/*
 * Lets code work with a character's choreography queue through an abstract interface, without
 * seeing the classes that implement it. Nodes, entries, updaters, outlets and held objects each
 * have an indexed list with its own Get, Add, Find and count methods. Objects pass through as
 * pointers to forward-declared types, so a caller that uses one needs that type's own header. The
 * bone map, root references and IK target morphs are further state behind the same object.
 */
#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimManager;
class cIAnimNode;
class cIChannelScaleSource;
class cIChannelUberOutlet;
class cIChoreoEntry;
class cIExtension;
class cISimpleController;
class cITransformNode;
struct cKRRigidTransform;
struct Vector3f;

// A character's choreography queue: its animation nodes, entries, updaters and uber
// outlets, updated in a fixed order each tick, with its bone map, root references and IK
// target morphs. Members are held counted; outlets are tagged with the queue that applies
// them.
class cIChoreoQueue : public cIKRUnknown {
public:
    // QueryInterface matches ids by value, so this one must differ from that of every other
    // interface the same object answers.
    static constexpr uint32_t kIID = 0x1aff3bd4;

    virtual void Clear(bool all) = 0;
    virtual void Update(int32_t time, int32_t pass, bool updateOutlets, bool finishNodes, int32_t unused) = 0;
    virtual void OffsetTime(int32_t delta) = 0;
    virtual void SetManager(cIAnimManager* manager) = 0;
    virtual cIKRUnknown* GetHeldObject(uint32_t index) = 0;
    virtual void AddHeldObject(cIKRUnknown* object) = 0;
    // Removal goes by index, while FindHeldObject starts from a pointer. Find results are signed
    // and this index is unsigned, so a result of -1 passed on unchecked would arrive as
    // 4294967295.
    virtual void RemoveHeldObject(uint32_t index) = 0;
    virtual cIAnimNode* GetNode(uint32_t index) = 0;
    virtual void AddNode(cIAnimNode* node) = 0;
    virtual void RemoveAllNodes() = 0;
    virtual void RemoveStoppedNodes() = 0;
    virtual void StopFinishedNodes() = 0;
    virtual void StopAllButLatest() = 0;
    virtual cIChoreoEntry* GetEntry(uint32_t index) = 0;
    // The queue holds the entry counted, while the entry's link back through SetQueue is not
    // counted, so the two do not keep each other alive.
    virtual void AddEntry(cIChoreoEntry* entry) = 0;
    virtual void RemoveEntry(uint32_t index) = 0;
    virtual cISimpleController* GetUpdater(uint32_t index) = 0;
    virtual void AddUpdater(cISimpleController* updater) = 0;
    virtual void RemoveUpdater(uint32_t index) = 0;
    virtual cIChannelUberOutlet* GetOutlet(uint32_t index) = 0;
    virtual void AddOutlet(cIChannelUberOutlet* outlet) = 0;
    virtual void RemoveOutlet(uint32_t index) = 0;
    virtual void RemoveAllOutlets(bool detach) = 0;
    virtual void AddLateOutlet(cIChannelUberOutlet* outlet) = 0;
    // Late outlets have no index, Get or Find method here, so a caller must keep the pointer it
    // added in order to remove it.
    virtual void RemoveLateOutlet(cIChannelUberOutlet* outlet) = 0;
    virtual void SetRootSearchMask(int32_t mask) = 0;
    virtual void SetScaleFactor(float factor) = 0;
    virtual void SetIKTargetMorph(const char* name, float weight, bool apply) = 0;
    virtual void RemoveIKTargetMorph(const char* name) = 0;
    virtual void ClearIKTargetMorphs() = 0;
    virtual void CaptureRoot() = 0;
    virtual void SetRootReferences(const cKRRigidTransform& local, const cKRRigidTransform& world) = 0;
    virtual void ApplyRootMotion(const cKRRigidTransform& transform) = 0;
    virtual void SetBillboard(uint8_t mode) = 0;
    virtual void SetOutputEnabled(bool enabled) = 0;
    virtual void RebuildBoneMap(bool includeOwner) = 0;
    virtual void ClearBoneMap() = 0;
    virtual cITransformNode* FirstBone(cIExtension** outExtension) = 0;
    // Takes no position, so the walk's place is state of the queue: two interleaved walks over one
    // queue would share it.
    virtual cITransformNode* NextBone(cIExtension** outExtension) = 0;
    virtual cITransformNode* FindBone(uint32_t nameId, cIExtension** outExtension) = 0;
    virtual cITransformNode* FindBoneNode(uint32_t nameId) = 0;
    virtual cITransformNode* GetIKMorphNode(uint32_t index) = 0;
    virtual cIAnimManager* GetManager() = 0;
    virtual int32_t FindHeldObject(cIKRUnknown* object) = 0;
    virtual uint32_t GetHeldObjectCount() = 0;
    virtual int32_t FindNode(cIAnimNode* node) = 0;
    virtual uint32_t GetNodeCount() = 0;
    // iid is an interface id such as cIChoreoEntryLookAt::kIID; firstIndex lets a caller resume
    // past an earlier match.
    virtual bool FindEntryByInterface(uint32_t iid, void** out, uint32_t firstIndex) = 0;
    virtual int32_t FindEntry(cIChoreoEntry* entry) = 0;
    virtual uint32_t GetEntryCount() = 0;
    virtual int32_t FindUpdater(cISimpleController* updater) = 0;
    virtual uint32_t GetUpdaterCount() = 0;
    virtual int32_t FindOutlet(cIChannelUberOutlet* outlet) = 0;
    virtual uint32_t GetOutletCount() = 0;
    virtual int32_t GetRootSearchMask() = 0;
    virtual float GetScaleFactor() = 0;
    virtual bool GetIKTargetMorphWeight(const char* name, float* out) = 0;
    virtual int32_t GetIKTargetMorphCount() = 0;
    virtual int32_t GetIKMorphNodeCount() = 0;
    virtual const cKRRigidTransform* GetRootLocalReference() = 0;
    virtual const cKRRigidTransform* GetRootWorldReference() = 0;
    virtual bool HasRootBone() = 0;
    virtual cITransformNode* GetRootTranslationBone() = 0;
    virtual cITransformNode* GetRootRotationBone() = 0;
    virtual const cKRRigidTransform* GetHeadReference() = 0;
    // Null for an index above 3.
    virtual const Vector3f* GetBoneAngles(uint32_t index) = 0;
    virtual uint8_t GetBillboard() = 0;
    virtual bool IsOutputEnabled() = 0;
    virtual uint32_t GetBoneCount() = 0;
    virtual bool IsBoneMapEmpty() = 0;
    // The queue as the scale source of position channels (its scale factor), not counted.
    virtual cIChannelScaleSource* GetScaleSource() = 0;
};
