/*
 * Runs a character's animation as one extension on its owner node. Playing nodes, entries and
 * updaters live in mPlayback, outlets in mOutlets, bones in mBones and mMorphs, root motion in
 * mRoot, and many methods only forward to these. What is added here is the link to the manager:
 * the queue registers for pass 0 when its first node arrives and for pass 1 when its first late
 * outlet arrives. RebuildBoneMap has to run before CaptureRoot, which looks up the root bone in
 * that map.
 */
#include "animation/choreo/ChoreoQueue.h"

#include "scenegraph/debug/SGTextOutput.h"

#include "animation/channels/IAnimNode.h"
#include "animation/channels/IChannelUberOutlet.h"
#include "animation/choreo/ChoreoQueueLists.h"
#include "animation/controllers/IAnimManager.h"
#include "animation/controllers/ISimpleController.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/nodes/IChoreoEntry.h"
#include "framework/text/KRString.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/IObjectGraphNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/nodes/SGTreeIterator.h"
#include "scenegraph/debug/SGTextOutput.h"


namespace {

// Key of the root translation bone in the bone map, used by CaptureRoot.
constexpr uint32_t kChoreoQueueRootTranslationId = 0xe6e97a71;

}  // namespace

// The cast settles which base the cIKRUnknown pointer comes from. No AddRef is made here, unlike
// in Clone.
cIKRUnknown* cChoreoQueue::Create() { return static_cast<cIChoreoQueue*>(new cChoreoQueue); }

// Clear has no step for the updaters, so they are detached separately. The class is final, so the
// virtual calls inside Clear still reach these overrides during destruction.
cChoreoQueue::~cChoreoQueue() {
    Clear(true);
    mPlayback.DetachUpdaters();
}

bool cChoreoQueue::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIChoreoQueue::kIID) return KRAnswerInterface<cIChoreoQueue>(this, out);
    return cExtension::QueryInterface(iid, out);
}

// Keep this in step with QueryInterface: both match the queue's own interface first and leave
// other ids to cExtension.
bool cChoreoQueue::IsSupportedInterface(uint32_t iid) {
    return iid == cIChoreoQueue::kIID || cExtension::IsSupportedInterface(iid);
}

cIExtension* cChoreoQueue::Clone() {
    auto* clone = new cChoreoQueue;
    // This reference belongs to the caller, who has to release it.
    clone->AddRef();
    return clone;
}

void cChoreoQueue::GetName(cKRString& out) { out = kName; }

void cChoreoQueue::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// The result is borrowed, so callers must not release it or keep it beyond the owner's life.
cITransformNode* cChoreoQueue::OwnerTransform() {
    cIObjectGraphNode* owner = GetOwner();
    cITransformNode* node = nullptr;
    if (!owner || !owner->QueryInterface(cITransformNode::kIID, reinterpret_cast<void**>(&node)) || !node)
        return nullptr;
    // Not kept: the owner holds the queue on its list.
    node->Release();
    return node;
}

cKRAutoRef<cICompositionTreeNode> cChoreoQueue::OwnerTree() {
    cKRAutoRef<cICompositionTreeNode> tree;
    cIObjectGraphNode* owner = GetOwner();
    if (!owner || !owner->QueryInterface(cICompositionTreeNode::kIID, tree.ReceiveVoid()) || !tree) return {};
    return tree;
}

// ---- Updates ----

void cChoreoQueue::ApplyOutlets(int32_t time, int32_t pass) {
    cKRAutoRef<cIChoreoEntryLookAt> lookAt;
    // Only the first look-at entry is refreshed, and before the outlets, so that what it changes
    // is in place when they are applied.
    if (FindEntryByInterface(cIChoreoEntryLookAt::kIID, lookAt.ReceiveVoid(), 0) && lookAt) lookAt->Refresh();
    mOutlets.Apply(time, pass);
}

// Nodes and updaters advance in pass 0 only, so a frame that runs both passes moves them once.
// Pass 1 exists for late outlets: with at least one present it sweeps the entries again, skips the
// nodes and applies outlets for pass 1; with none it returns at once.
void cChoreoQueue::Update(int32_t time, int32_t pass, bool updateOutlets, bool finishNodes, int32_t) {
    if (pass == 1 && !mOutlets.HasLateOutlets()) return;
    // The manager or a node's owner may let go of the queue while it runs.
    cKRAutoRef<cIChoreoQueue> keep(static_cast<cIChoreoQueue*>(this));
    // With no nodes playing, outlets are not applied even when updateOutlets is set; only the
    // billboard step below can still run.
    if (mPlayback.HasNodes()) {
        mPlayback.SweepEntries(time);
        if (pass == 0) {
            mPlayback.UpdateNodes(time);
            if (mOutputEnabled) mPlayback.SetUpdatersTime(time);
        }
        // Disabling output holds back updaters and outlets, while entries and nodes keep running,
        // so playback time is not lost.
        if (updateOutlets && mOutputEnabled) ApplyOutlets(time, pass);
        if (finishNodes) {
            // Stopping comes first, so nodes that finished in this update are removed in the same
            // call. The removal may also deactivate the queue in the manager.
            mPlayback.StopFinishedNodes();
            RemoveStoppedNodes();
        }
    }
    // Outside the node check, so the display is refreshed when nothing plays too.
    if (mBillboard != 0 && pass == 0)
        if (cKRAutoRef<cICompositionTreeNode> tree = OwnerTree()) UpdateAnimBillboard(tree, kBillboardName);
}

void cChoreoQueue::SetBillboard(uint8_t mode) {
    // Stored before the owner is looked up, so GetBillboard reports the mode even when there is no
    // tree to carry a display.
    mBillboard = mode;
    cKRAutoRef<cICompositionTreeNode> tree = OwnerTree();
    if (!tree) return;
    // Mode 1 shows the debug display above the character; any other mode takes it away.
    if (mode == kBillboardShown)
        CreateTextOutput(tree, kBillboardOffset.x, kBillboardOffset.y, kBillboardOffset.z, kBillboardName,
                         kBillboardWidth, kBillboardHeight, {1.0f, 0.0f, 0.0f, 0.0f}, kBillboardFontSize);
    else
        RemoveTextOutput(tree, kBillboardName);
}

void cChoreoQueue::OffsetTime(int32_t delta) { mPlayback.OffsetTime(delta); }

// With all false, held objects and entries stay. Nodes, outlets, morph weights, the bone map and
// the root bones go in both cases, so the map has to be rebuilt and the root captured again before
// root motion can be applied.
void cChoreoQueue::Clear(bool all) {
    if (all) mPlayback.RemoveAllHeldObjects();
    RemoveAllNodes();
    if (all) mPlayback.RemoveAllEntries();
    RemoveAllOutlets(true);
    ClearIKTargetMorphs();
    ClearBoneMap();
    mRoot.ForgetBones();
}

// ---- Held objects, nodes, entries and updaters ----

cIKRUnknown* cChoreoQueue::GetHeldObject(uint32_t index) { return mPlayback.GetHeldObject(index); }

void cChoreoQueue::AddHeldObject(cIKRUnknown* object) { mPlayback.AddHeldObject(object); }

void cChoreoQueue::RemoveHeldObject(uint32_t index) { mPlayback.RemoveHeldObject(index); }

int32_t cChoreoQueue::FindHeldObject(cIKRUnknown* object) { return mPlayback.FindHeldObject(object); }

cIAnimNode* cChoreoQueue::GetNode(uint32_t index) { return mPlayback.GetNode(index); }

int32_t cChoreoQueue::FindNode(cIAnimNode* node) { return mPlayback.FindNode(node); }

void cChoreoQueue::AddNode(cIAnimNode* node) {
    if (!node) return;
    // A node that plays relative to another object is aligned before it is added, because
    // AlignRoots otherwise reaches it only at the next ApplyRootMotion.
    if (HasRootBone() && node->GetOffsetObject()) {
        cKRRigidTransform world;
        if (cITransformNode* owner = OwnerTransform()) owner->GetWorldRigidTransform(&world);
        cChoreoQueueRoot::AlignNode(node, world, mRoot.BoneLocal());
    }
    // Tested before the node is added, since afterwards HasNodes could no longer tell the first
    // one. The first node activates pass 0, a second one does not. Set the manager beforehand:
    // SetManager only stores the pointer and registers nothing.
    if (!mPlayback.HasNodes() && mManager) mManager->Activate(this, 0);
    mPlayback.AddNode(node, this);
}

void cChoreoQueue::RemoveStoppedNodes() {
    // Touches pass 0 only; the registration for pass 1 is left to the late outlets.
    if (mPlayback.RemoveStoppedNodes() && mManager) mManager->Deactivate(this, 0);
}

void cChoreoQueue::RemoveAllNodes() {
    if (!mPlayback.RemoveAllNodes() || !mManager) return;
    // Both passes are dropped here. Each is looked up first, because a negative index means the
    // queue is not registered for that pass.
    if (mManager->FindUpdateItem(this, 1) >= 0) mManager->Deactivate(this, 1);
    if (mManager->FindUpdateItem(this, 0) >= 0) mManager->Deactivate(this, 0);
}

void cChoreoQueue::StopFinishedNodes() { mPlayback.StopFinishedNodes(); }

void cChoreoQueue::StopAllButLatest() { mPlayback.StopAllButLatest(); }

cIChoreoEntry* cChoreoQueue::GetEntry(uint32_t index) { return mPlayback.GetEntry(index); }

int32_t cChoreoQueue::FindEntry(cIChoreoEntry* entry) { return mPlayback.FindEntry(entry); }

void cChoreoQueue::AddEntry(cIChoreoEntry* entry) { mPlayback.AddEntry(entry, this); }

void cChoreoQueue::RemoveEntry(uint32_t index) { mPlayback.RemoveEntry(index); }

bool cChoreoQueue::FindEntryByInterface(uint32_t iid, void** out, uint32_t firstIndex) {
    return mPlayback.FindEntryByInterface(iid, out, firstIndex);
}

cISimpleController* cChoreoQueue::GetUpdater(uint32_t index) { return mPlayback.GetUpdater(index); }

void cChoreoQueue::AddUpdater(cISimpleController* updater) { mPlayback.AddUpdater(updater); }

void cChoreoQueue::RemoveUpdater(uint32_t index) { mPlayback.RemoveUpdater(index); }

int32_t cChoreoQueue::FindUpdater(cISimpleController* updater) { return mPlayback.FindUpdater(updater); }

// ---- Outlets ----

cIChannelUberOutlet* cChoreoQueue::GetOutlet(uint32_t index) { return mOutlets.GetOutlet(index); }

int32_t cChoreoQueue::FindOutlet(cIChannelUberOutlet* outlet) { return mOutlets.FindOutlet(outlet); }

void cChoreoQueue::AddOutlet(cIChannelUberOutlet* outlet) {
    if (outlet) mOutlets.AddOutlet(outlet, this);
}

void cChoreoQueue::RemoveOutlet(uint32_t index) {
    if (ChoreoQueueRefused("RemoveOutlet", index, mOutlets.GetOutletCount())) return;
    // Holds the outlet while it leaves both lists, as either removal may drop the last other
    // reference.
    cKRAutoRef<cIChannelUberOutlet> outlet(mOutlets.GetOutlet(index));
    // Goes through the queue's own method rather than mOutlets, so that pass 1 is deactivated when
    // this was the last late outlet.
    RemoveLateOutlet(outlet);
    mOutlets.DropOutlet(outlet);
}

void cChoreoQueue::RemoveAllOutlets(bool detach) { mOutlets.RemoveAllOutlets(detach); }

void cChoreoQueue::AddLateOutlet(cIChannelUberOutlet* outlet) {
    if (!outlet) return;
    // The same first-one test as in AddNode, here for pass 1, and it too must precede the
    // insertion.
    if (!mOutlets.HasLateOutlets() && mManager) mManager->Activate(this, 1);
    mOutlets.AddLateOutlet(outlet);
}

void cChoreoQueue::RemoveLateOutlet(cIChannelUberOutlet* outlet) {
    if (!mOutlets.RemoveLateOutlet(outlet)) return;
    // With two late outlets, removing one leaves pass 1 active and removing the other ends it. The
    // lookup is needed because RemoveAllNodes may have dropped the pass already.
    if (!mOutlets.HasLateOutlets() && mManager && mManager->FindUpdateItem(this, 1) >= 0)
        mManager->Deactivate(this, 1);
}

// ---- The bone map, the morphs and root motion ----

void cChoreoQueue::RebuildBoneMap(bool includeOwner) {
    // Without an owner tree no bones are added, but FinishRebuild still runs.
    if (cKRAutoRef<cICompositionTreeNode> tree = OwnerTree()) {
        sSGSubtreeRange range;
        tree->GetSubtreeRange(&range, false, nullptr);
        for (; range.begin && range.end && !range.begin->Equals(*range.end); range.begin->Advance()) {
            cICompositionTreeNode* node = range.begin->Get();
            // Skips the owner alone; the walk goes on to the nodes below it.
            if (!includeOwner && node == tree.Get()) continue;
            cKRAutoRef<cITransformNode> transform;
            if (!node->QueryInterface(cITransformNode::kIID, transform.ReceiveVoid()) || !transform) continue;
            mBones.AddBone(transform);
            mMorphs.NoteNode(transform);
        }
    }
    mBones.FinishRebuild();
}

// RebuildBoneMap does not call this, so call it first when nodes of an earlier build must not
// remain.
void cChoreoQueue::ClearBoneMap() {
    mBones.Clear();
    mMorphs.ClearNodes();
}

cITransformNode* cChoreoQueue::FirstBone(cIExtension** outExtension) { return mBones.FirstBone(outExtension); }

cITransformNode* cChoreoQueue::NextBone(cIExtension** outExtension) { return mBones.NextBone(outExtension); }

cITransformNode* cChoreoQueue::FindBone(uint32_t nameId, cIExtension** outExtension) {
    return mBones.FindBone(nameId, outExtension);
}

cITransformNode* cChoreoQueue::FindBoneNode(uint32_t nameId) { return mBones.FindBone(nameId, nullptr); }

const Vector3f* cChoreoQueue::GetBoneAngles(uint32_t index) { return mBones.GetBoneAngles(index); }

cITransformNode* cChoreoQueue::GetIKMorphNode(uint32_t index) { return mMorphs.GetNode(index); }

void cChoreoQueue::SetIKTargetMorph(const char* name, float weight, bool apply) {
    mMorphs.SetWeight(name, weight, apply);
}

void cChoreoQueue::RemoveIKTargetMorph(const char* name) { mMorphs.RemoveWeight(name); }

void cChoreoQueue::ClearIKTargetMorphs() { mMorphs.ClearWeights(); }

bool cChoreoQueue::GetIKTargetMorphWeight(const char* name, float* out) { return mMorphs.GetWeight(name, out); }

int32_t cChoreoQueue::GetIKTargetMorphCount() { return mMorphs.GetWeightCount(); }

void cChoreoQueue::CaptureRoot() {
    if (cITransformNode* owner = OwnerTransform()) mRoot.Capture(owner, FindBoneNode(kChoreoQueueRootTranslationId));
}

void cChoreoQueue::SetRootReferences(const cKRRigidTransform& local, const cKRRigidTransform& world) {
    // Capturing comes first so that the references passed in are the ones that stand.
    CaptureRoot();
    mRoot.SetReferences(local, world);
}

void cChoreoQueue::AlignRoots() {
    cITransformNode* owner = OwnerTransform();
    if (!owner || !mRoot.HasBone()) return;
    cKRRigidTransform world;
    owner->GetWorldRigidTransform(&world);
    // Owner and root pose are read once before the loop, so all nodes are aligned against the same
    // pose.
    const cKRRigidTransform rootLocal = mRoot.BoneLocal();
    for (uint32_t i = 0; i < mPlayback.GetNodeCount(); ++i) {
        cIAnimNode* node = mPlayback.GetNode(i);
        if (node->GetOffsetObject()) cChoreoQueueRoot::AlignNode(node, world, rootLocal);
    }
}

void cChoreoQueue::ApplyRootMotion(const cKRRigidTransform& transform) {
    cITransformNode* owner = OwnerTransform();
    if (!owner || !HasRootBone()) return;
    // Has to come before ApplyMotion, so the nodes are aligned to the root pose as it was before
    // this motion.
    AlignRoots();
    mRoot.ApplyMotion(owner, transform);
}
