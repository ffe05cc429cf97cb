#pragma once
#include "animation/channels/IChannelSources.h"
#include "animation/choreo/ChoreoQueueBones.h"
#include "animation/choreo/ChoreoQueueMorphs.h"
#include "animation/choreo/ChoreoQueueOutlets.h"
#include "animation/choreo/ChoreoQueuePlayback.h"
#include "animation/choreo/ChoreoQueueRoot.h"
#include "animation/nodes/IChoreoQueue.h"
#include "framework/com/KRAutoRef.h"
#include "math/KRRigidTransform.h"
#include "math/Vector3f.h"
#include "scenegraph/extensions/Extension.h"
#include "scenegraph/extensions/ISGDataList.h"
#include "scenegraph/nodes/ITransformNode.h"

#include <cstdint>

// The "choreo_queue" extension a character's root node carries: the playing animation
// nodes, the entries that bind them to controllers, the per-frame updaters and the uber
// outlets, updated in that order; the bone map by name id; the IK-target morph weights;
// the root-motion references. Nothing of it is persisted. Each topic keeps its state in a
// member (what plays, the outlets, the bone map, the root motion, the IK-target morphs);
// this class ties them to the owner node and the manager.
class cChoreoQueue final : public cExtension, public cIChoreoQueue, public cIChannelScaleSource {
public:
    static constexpr uint32_t kCLSID = 0xdaff3bda;
    static constexpr char kClassName[] = "cChoreoQueue";
    static constexpr uint32_t kVersion = 1;
    static constexpr char kName[] = "choreo_queue";
    // Entry sweeps of one update stop here even when the entries keep adding nodes.
    static constexpr uint32_t kMaxEntrySweeps = cChoreoQueuePlayback::kMaxEntrySweeps;
    static constexpr uint32_t kBoneAngleCount = cChoreoQueueBones::kAngleCount;
    static constexpr char kBillboardName[] = "AnimBillboard";
    // The debug display: its mode, place above the character, size and font size.
    static constexpr uint8_t kBillboardShown = 1;
    static constexpr Vector3f kBillboardOffset{0.0f, 0.0f, 3.0f};
    static constexpr uint32_t kBillboardWidth = 512;
    static constexpr uint32_t kBillboardHeight = 128;
    static constexpr uint32_t kBillboardFontSize = 20;

    cChoreoQueue() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cExtension::AddRef(); }
    uint32_t Release() override { return cExtension::Release(); }
    bool IsSupportedInterface(uint32_t iid) override;
    // A new empty queue.
    cIExtension* Clone() override;
    const char* GetTypeName() override { return kName; }
    void GetName(cKRString& out) override;

    // A queue has no persisted content: both do nothing and succeed.
    bool Read(cIKRPersistInputSerializer*) override { return true; }
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer*) override { return true; }

    float GetScale() override { return mScaleFactor; }

    void Clear(bool all) override;
    void Update(int32_t time, int32_t pass, bool updateOutlets, bool finishNodes, int32_t unused) override;
    void OffsetTime(int32_t delta) override;
    void SetManager(cIAnimManager* manager) override { mManager = manager; }
    cIKRUnknown* GetHeldObject(uint32_t index) override;
    void AddHeldObject(cIKRUnknown* object) override;
    void RemoveHeldObject(uint32_t index) override;
    cIAnimNode* GetNode(uint32_t index) override;
    void AddNode(cIAnimNode* node) override;
    void RemoveAllNodes() override;
    void RemoveStoppedNodes() override;
    void StopFinishedNodes() override;
    void StopAllButLatest() override;
    cIChoreoEntry* GetEntry(uint32_t index) override;
    void AddEntry(cIChoreoEntry* entry) override;
    void RemoveEntry(uint32_t index) override;
    cISimpleController* GetUpdater(uint32_t index) override;
    void AddUpdater(cISimpleController* updater) override;
    void RemoveUpdater(uint32_t index) override;
    cIChannelUberOutlet* GetOutlet(uint32_t index) override;
    void AddOutlet(cIChannelUberOutlet* outlet) override;
    void RemoveOutlet(uint32_t index) override;
    void RemoveAllOutlets(bool detach) override;
    void AddLateOutlet(cIChannelUberOutlet* outlet) override;
    void RemoveLateOutlet(cIChannelUberOutlet* outlet) override;
    void SetRootSearchMask(int32_t mask) override { mRoot.SetSearchMask(mask); }
    void SetScaleFactor(float factor) override { mScaleFactor = factor; }
    void SetIKTargetMorph(const char* name, float weight, bool apply) override;
    void RemoveIKTargetMorph(const char* name) override;
    void ClearIKTargetMorphs() override;
    void CaptureRoot() override;
    void SetRootReferences(const cKRRigidTransform& local, const cKRRigidTransform& world) override;
    void ApplyRootMotion(const cKRRigidTransform& transform) override;
    void SetBillboard(uint8_t mode) override;
    void SetOutputEnabled(bool enabled) override { mOutputEnabled = enabled; }
    void RebuildBoneMap(bool includeOwner) override;
    void ClearBoneMap() override;
    cITransformNode* FirstBone(cIExtension** outExtension) override;
    cITransformNode* NextBone(cIExtension** outExtension) override;
    cITransformNode* FindBone(uint32_t nameId, cIExtension** outExtension) override;
    cITransformNode* FindBoneNode(uint32_t nameId) override;
    cITransformNode* GetIKMorphNode(uint32_t index) override;
    cIAnimManager* GetManager() override { return mManager; }
    int32_t FindHeldObject(cIKRUnknown* object) override;
    uint32_t GetHeldObjectCount() override { return mPlayback.GetHeldObjectCount(); }
    int32_t FindNode(cIAnimNode* node) override;
    uint32_t GetNodeCount() override { return mPlayback.GetNodeCount(); }
    bool FindEntryByInterface(uint32_t iid, void** out, uint32_t firstIndex) override;
    int32_t FindEntry(cIChoreoEntry* entry) override;
    uint32_t GetEntryCount() override { return mPlayback.GetEntryCount(); }
    int32_t FindUpdater(cISimpleController* updater) override;
    uint32_t GetUpdaterCount() override { return mPlayback.GetUpdaterCount(); }
    int32_t FindOutlet(cIChannelUberOutlet* outlet) override;
    uint32_t GetOutletCount() override { return mOutlets.GetOutletCount(); }
    int32_t GetRootSearchMask() override { return mRoot.GetSearchMask(); }
    float GetScaleFactor() override { return mScaleFactor; }
    bool GetIKTargetMorphWeight(const char* name, float* out) override;
    int32_t GetIKTargetMorphCount() override;
    int32_t GetIKMorphNodeCount() override { return mMorphs.GetNodeCount(); }
    const cKRRigidTransform* GetRootLocalReference() override { return mRoot.GetLocalReference(); }
    const cKRRigidTransform* GetRootWorldReference() override { return mRoot.GetWorldReference(); }
    bool HasRootBone() override { return mRoot.HasBone(); }
    cITransformNode* GetRootTranslationBone() override { return mRoot.GetTranslationBone(); }
    cITransformNode* GetRootRotationBone() override { return mRoot.GetRotationBone(); }
    const cKRRigidTransform* GetHeadReference() override { return mBones.GetHeadReference(); }
    const Vector3f* GetBoneAngles(uint32_t index) override;
    uint8_t GetBillboard() override { return mBillboard; }
    bool IsOutputEnabled() override { return mOutputEnabled; }
    uint32_t GetBoneCount() override { return mBones.GetBoneCount(); }
    bool IsBoneMapEmpty() override { return mBones.IsEmpty(); }
    cIChannelScaleSource* GetScaleSource() override { return this; }

private:
    ~cChoreoQueue() override;

    // The owner node as transform node, without a reference; null when it is none.
    cITransformNode* OwnerTransform();
    // The owner node as composition-tree node (counted), or null.
    cKRAutoRef<cICompositionTreeNode> OwnerTree();
    void ApplyOutlets(int32_t time, int32_t pass);
    // Aligns every node that plays relative to another object.
    void AlignRoots();

    cIAnimManager* mManager = nullptr;
    float mScaleFactor = 1.0f;
    uint8_t mBillboard = 0;
    bool mOutputEnabled = true;
    cChoreoQueuePlayback mPlayback;
    cChoreoQueueOutlets mOutlets;
    cChoreoQueueBones mBones;
    cChoreoQueueRoot mRoot;
    cChoreoQueueMorphs mMorphs;
};
