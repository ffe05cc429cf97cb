#pragma once
#include "animation/channels/IChannelSources.h"
#include "animation/nodes/IChoreoQueue.h"
#include "framework/com/KRAutoRef.h"
#include "math/KRRigidTransform.h"
#include "math/Vector3f.h"
#include "scenegraph/extensions/Extension.h"
#include "scenegraph/extensions/ISGDataList.h"
#include "scenegraph/nodes/ITransformNode.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// The "choreo_queue" extension a character's root node carries: the playing animation
// nodes, the entries that bind them to controllers, the per-frame updaters and the uber
// outlets, updated in that order; the bone map by name id; the IK-target morph weights;
// the root-motion references. Nothing of it is persisted.
class cChoreoQueue final : public cExtension, public cIChoreoQueue, public cIChannelScaleSource {
public:
    static constexpr uint32_t kCLSID = 0xdaff3bda;
    static constexpr char kClassName[] = "cChoreoQueue";
    static constexpr uint32_t kVersion = 1;
    static constexpr char kName[] = "choreo_queue";
    // Entry sweeps of one update stop here even when the entries keep adding nodes.
    static constexpr uint32_t kMaxEntrySweeps = 16;
    static constexpr uint32_t kBoneAngleCount = 4;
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
    void SetRootSearchMask(int32_t mask) override { mRootSearchMask = mask; }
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
    uint32_t GetHeldObjectCount() override { return uint32_t(mHeld.size()); }
    int32_t FindNode(cIAnimNode* node) override;
    uint32_t GetNodeCount() override { return uint32_t(mNodes.size()); }
    bool FindEntryByInterface(uint32_t iid, void** out, uint32_t firstIndex) override;
    int32_t FindEntry(cIChoreoEntry* entry) override;
    uint32_t GetEntryCount() override { return uint32_t(mEntries.size()); }
    int32_t FindUpdater(cISimpleController* updater) override;
    uint32_t GetUpdaterCount() override { return uint32_t(mUpdaters.size()); }
    int32_t FindOutlet(cIChannelUberOutlet* outlet) override;
    uint32_t GetOutletCount() override { return uint32_t(mOutlets.size()); }
    int32_t GetRootSearchMask() override { return mRootSearchMask; }
    float GetScaleFactor() override { return mScaleFactor; }
    bool GetIKTargetMorphWeight(const char* name, float* out) override;
    int32_t GetIKTargetMorphCount() override;
    int32_t GetIKMorphNodeCount() override { return int32_t(mMorphNodes.size()); }
    const cKRRigidTransform* GetRootLocalReference() override { return &mRootLocal; }
    const cKRRigidTransform* GetRootWorldReference() override { return &mRootWorld; }
    bool HasRootBone() override { return bool(mRootTranslationBone); }
    cITransformNode* GetRootTranslationBone() override { return mRootTranslationBone.Get(); }
    cITransformNode* GetRootRotationBone() override { return mRootRotationBone.Get(); }
    const cKRRigidTransform* GetHeadReference() override { return &mHeadReference; }
    const Vector3f* GetBoneAngles(uint32_t index) override;
    uint8_t GetBillboard() override { return mBillboard; }
    bool IsOutputEnabled() override { return mOutputEnabled; }
    uint32_t GetBoneCount() override { return uint32_t(mBones.size()); }
    bool IsBoneMapEmpty() override { return mBones.empty(); }
    cIChannelScaleSource* GetScaleSource() override { return this; }

private:
    struct sBone {
        cKRAutoRef<cITransformNode> node;
        cKRAutoRef<cIExtension> boneData;
    };
    using cBoneMap = std::unordered_map<uint32_t, sBone>;

    ~cChoreoQueue() override;

    // The owner node as transform node, without a reference; null when it is none.
    cITransformNode* OwnerTransform();
    // Entry sweeps until one adds no node (bounded).
    void SweepEntries(int32_t time);
    void ApplyOutlets(int32_t time, int32_t pass);
    // Unbinds the node from every entry and resets its queue and offset.
    void ReleaseNode(cIAnimNode* node);
    // B and C of a node with an offset object, from the owner's world W and the root
    // translation bone's local R.
    void AlignRoot(cIAnimNode* node, const cKRRigidTransform& ownerWorld, const cKRRigidTransform& rootLocal);
    void AlignRoots();
    // The IK-target morphs of one morph node, weighted by the current weights.
    void ApplyMorphs(cITransformNode* node);
    void InsertOutletByDepth(std::vector<cIChannelUberOutlet*>& list, cIChannelUberOutlet* outlet);
    void AddBone(cITransformNode* node);

    cIAnimManager* mManager = nullptr;
    int32_t mRootSearchMask = -1;
    float mScaleFactor = 1.0f;
    cKRAutoRef<cISGDataList> mMorphWeights;
    std::vector<cKRAutoRef<cIKRUnknown>> mHeld;
    std::vector<cKRAutoRef<cIAnimNode>> mNodes;
    std::vector<cKRAutoRef<cIChoreoEntry>> mEntries;
    std::vector<cKRAutoRef<cISimpleController>> mUpdaters;
    std::vector<cKRAutoRef<cIChannelUberOutlet>> mOutlets;
    std::vector<cIChannelUberOutlet*> mLateOutlets;
    uint8_t mBillboard = 0;
    bool mOutputEnabled = true;
    cKRRigidTransform mRootLocal;
    cKRRigidTransform mRootWorld;
    cKRAutoRef<cITransformNode> mRootTranslationBone;
    cKRAutoRef<cITransformNode> mRootRotationBone;
    cKRRigidTransform mHeadReference;
    Vector3f mBoneAngles[kBoneAngleCount];
    cBoneMap mBones;
    std::vector<cKRAutoRef<cITransformNode>> mMorphNodes;
    cBoneMap::iterator mBoneCursor = mBones.end();
};
