#include "animation/choreo/ChoreoQueue.h"

#include "scenegraph/debug/SGTextOutput.h"

#include "animation/channels/IAnimNode.h"
#include "animation/channels/IChannelUberOutlet.h"
#include "animation/common/AnimLog.h"
#include "animation/controllers/IAnimManager.h"
#include "animation/controllers/ISimpleController.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/nodes/IChoreoEntry.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/IObjectGraphNode.h"
#include "scenegraph/debug/SGTextOutput.h"

#include <algorithm>

namespace {

template <class tItem>
int32_t ChoreoQueueIndexOf(const std::vector<cKRAutoRef<tItem>>& list, const tItem* item) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Get() == item) return int32_t(i);
    return -1;
}

// A call refused for its index: nothing changes, and the log says why.
bool ChoreoQueueRefused(const char* operation, uint32_t index, size_t count) {
    if (index < count) return false;
    cBQDebugMessage(kAnimMessageLevel, __FILE__, __LINE__)
        .Log(kAnimLogGroup, kAnimLogLevelError, "choreography queue: %s index %u is past the count %zu\n", operation,
             index, count);
    return true;
}

template <class tItem>
tItem* ChoreoQueueAt(const std::vector<cKRAutoRef<tItem>>& list, uint32_t index) {
    return index < list.size() ? list[index].Get() : nullptr;
}

}  // namespace

cIKRUnknown* cChoreoQueue::Create() { return static_cast<cIChoreoQueue*>(new cChoreoQueue); }

cChoreoQueue::~cChoreoQueue() {
    Clear(true);
    // Updaters hold the queue without a reference: they forget it before it goes.
    std::vector<cKRAutoRef<cISimpleController>> updaters = std::move(mUpdaters);
    mUpdaters.clear();
    for (cKRAutoRef<cISimpleController>& updater : updaters) updater->Detach();
}

bool cChoreoQueue::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIChoreoQueue::kIID) return KRAnswerInterface<cIChoreoQueue>(this, out);
    return cExtension::QueryInterface(iid, out);
}

bool cChoreoQueue::IsSupportedInterface(uint32_t iid) {
    return iid == cIChoreoQueue::kIID || cExtension::IsSupportedInterface(iid);
}

cIExtension* cChoreoQueue::Clone() {
    auto* clone = new cChoreoQueue;
    clone->AddRef();
    return clone;
}

void cChoreoQueue::GetName(cKRString& out) { out = kName; }

void cChoreoQueue::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

void cChoreoQueue::SweepEntries(int32_t time) {
    for (uint32_t sweep = 0; sweep < kMaxEntrySweeps; ++sweep) {
        const size_t nodesBefore = mNodes.size();
        const size_t entryCount = mEntries.size();
        for (size_t i = 0; i < entryCount && i < mEntries.size(); ++i) {
            cKRAutoRef<cIChoreoEntry> entry = mEntries[i];
            entry->Update(time);
        }
        if (mNodes.size() <= nodesBefore) return;
    }
    cBQDebugMessage(kAnimMessageLevel, __FILE__, __LINE__)
        .Log(kAnimLogGroup, kAnimLogLevelError, "choreography queue: entry sweeps stopped after %u (nodes %zu)\n",
             kMaxEntrySweeps, mNodes.size());
}

void cChoreoQueue::ApplyOutlets(int32_t time, int32_t pass) {
    cKRAutoRef<cIChoreoEntryLookAt> lookAt;
    if (FindEntryByInterface(cIChoreoEntryLookAt::kIID, lookAt.ReceiveVoid(), 0) && lookAt) lookAt->Refresh();
    if (pass == 0) {
        // Applying writes into nodes only: no outlet leaves the list during the walk.
        for (size_t i = 0; i < mOutlets.size(); ++i) mOutlets[i]->Apply(time);
        return;
    }
    for (size_t i = 0; i < mLateOutlets.size(); ++i) mLateOutlets[i]->Apply(time);
}

void cChoreoQueue::Update(int32_t time, int32_t pass, bool updateOutlets, bool finishNodes, int32_t) {
    if (pass == 1 && mLateOutlets.empty()) return;
    // The manager or a node's owner may let go of the queue while it runs.
    cKRAutoRef<cIChoreoQueue> keep(static_cast<cIChoreoQueue*>(this));
    if (!mNodes.empty()) {
        SweepEntries(time);
        if (pass == 0) {
            for (size_t i = 0; i < mNodes.size(); ++i) {
                cKRAutoRef<cIAnimNode> node = mNodes[i];
                node->Update(time);
            }
            if (mOutputEnabled)
                for (size_t i = 0; i < mUpdaters.size(); ++i) mUpdaters[i]->SetTime(time);
        }
        if (updateOutlets && mOutputEnabled) ApplyOutlets(time, pass);
        if (finishNodes) {
            for (size_t i = 0; i < mNodes.size(); ++i)
                if (mNodes[i]->IsFinished()) mNodes[i]->Stop();
            RemoveStoppedNodes();
        }
    }
    if (mBillboard != 0 && pass == 0) {
        cKRAutoRef<cICompositionTreeNode> tree;
        cIObjectGraphNode* owner = GetOwner();
        if (owner && owner->QueryInterface(cICompositionTreeNode::kIID, tree.ReceiveVoid()) && tree)
            UpdateAnimBillboard(tree, kBillboardName);
    }
}

void cChoreoQueue::SetBillboard(uint8_t mode) {
    mBillboard = mode;
    cKRAutoRef<cICompositionTreeNode> tree;
    cIObjectGraphNode* owner = GetOwner();
    if (!owner || !owner->QueryInterface(cICompositionTreeNode::kIID, tree.ReceiveVoid()) || !tree) return;
    // Mode 1 shows the debug display above the character; any other mode takes it away.
    if (mode == kBillboardShown)
        CreateTextOutput(tree, kBillboardOffset.x, kBillboardOffset.y, kBillboardOffset.z, kBillboardName,
                         kBillboardWidth, kBillboardHeight, {1.0f, 0.0f, 0.0f, 0.0f}, kBillboardFontSize);
    else
        RemoveTextOutput(tree, kBillboardName);
}

void cChoreoQueue::OffsetTime(int32_t delta) {
    for (cKRAutoRef<cIAnimNode>& node : mNodes) node->ShiftTimes(delta);
    for (cKRAutoRef<cIChoreoEntry>& entry : mEntries) entry->OffsetTime(delta);
    for (cKRAutoRef<cISimpleController>& updater : mUpdaters) updater->AdvanceTime(delta);
}

void cChoreoQueue::Clear(bool all) {
    if (all)
        while (!mHeld.empty()) RemoveHeldObject(0);
    RemoveAllNodes();
    if (all)
        while (!mEntries.empty()) RemoveEntry(0);
    RemoveAllOutlets(true);
    ClearIKTargetMorphs();
    ClearBoneMap();
    mRootTranslationBone.Reset();
    mRootRotationBone.Reset();
}

cIKRUnknown* cChoreoQueue::GetHeldObject(uint32_t index) { return ChoreoQueueAt(mHeld, index); }

void cChoreoQueue::AddHeldObject(cIKRUnknown* object) {
    if (object) mHeld.emplace_back(object);
}

void cChoreoQueue::RemoveHeldObject(uint32_t index) {
    if (!ChoreoQueueRefused("RemoveHeldObject", index, mHeld.size())) mHeld.erase(mHeld.begin() + index);
}

int32_t cChoreoQueue::FindHeldObject(cIKRUnknown* object) { return ChoreoQueueIndexOf(mHeld, object); }

cIAnimNode* cChoreoQueue::GetNode(uint32_t index) { return ChoreoQueueAt(mNodes, index); }

int32_t cChoreoQueue::FindNode(cIAnimNode* node) { return ChoreoQueueIndexOf(mNodes, node); }

void cChoreoQueue::AddNode(cIAnimNode* node) {
    if (!node) return;
    if (HasRootBone() && node->GetOffsetObject()) {
        cKRRigidTransform world;
        if (cITransformNode* owner = OwnerTransform()) owner->GetWorldRigidTransform(&world);
        cKRRigidTransform rootLocal;
        mRootTranslationBone->GetLocalRigidTransform(&rootLocal);
        AlignRoot(node, world, rootLocal);
    }
    if (mNodes.empty() && mManager) mManager->Activate(this, 0);
    mNodes.emplace_back(node);
    node->SetQueue(this);
    for (size_t i = 0; i < mEntries.size(); ++i) {
        cKRAutoRef<cIChoreoEntry> entry = mEntries[i];
        entry->Bind(node, true);
    }
}

void cChoreoQueue::ReleaseNode(cIAnimNode* node) {
    for (size_t i = 0; i < mEntries.size(); ++i) {
        cKRAutoRef<cIChoreoEntry> entry = mEntries[i];
        entry->Bind(node, false);
    }
    node->SetQueue(nullptr);
    node->SetOffsetTransform(cKRRigidTransform{}, nullptr);
}

void cChoreoQueue::RemoveStoppedNodes() {
    const bool held = !mNodes.empty();
    for (size_t i = mNodes.size(); i-- > 0;) {
        if (i >= mNodes.size() || !mNodes[i]->IsStopped()) continue;
        cKRAutoRef<cIAnimNode> node = mNodes[i];
        ReleaseNode(node);
        const int32_t at = FindNode(node);
        if (at >= 0) mNodes.erase(mNodes.begin() + at);
    }
    if (held && mNodes.empty() && mManager) mManager->Deactivate(this, 0);
}

void cChoreoQueue::RemoveAllNodes() {
    const bool held = !mNodes.empty();
    for (size_t i = mNodes.size(); i-- > 0;) {
        if (i >= mNodes.size()) continue;
        cKRAutoRef<cIAnimNode> node = mNodes[i];
        ReleaseNode(node);
    }
    mNodes.clear();
    if (!held || !mManager) return;
    if (mManager->FindUpdateItem(this, 1) >= 0) mManager->Deactivate(this, 1);
    if (mManager->FindUpdateItem(this, 0) >= 0) mManager->Deactivate(this, 0);
}

void cChoreoQueue::StopFinishedNodes() {
    for (cKRAutoRef<cIAnimNode>& node : mNodes)
        if (node->IsFinished()) node->Stop();
}

void cChoreoQueue::StopAllButLatest() {
    cIAnimNode* latest = nullptr;
    for (cKRAutoRef<cIAnimNode>& node : mNodes) {
        if (!node->IsFinished() || node->IsStopped()) continue;
        if (!latest || node->GetStartTime() > latest->GetStartTime()) latest = node.Get();
    }
    for (cKRAutoRef<cIAnimNode>& node : mNodes)
        if (node.Get() != latest && node->IsFinished() && !node->IsStopped()) node->Stop();
}

cIChoreoEntry* cChoreoQueue::GetEntry(uint32_t index) { return ChoreoQueueAt(mEntries, index); }

int32_t cChoreoQueue::FindEntry(cIChoreoEntry* entry) { return ChoreoQueueIndexOf(mEntries, entry); }

void cChoreoQueue::AddEntry(cIChoreoEntry* entry) {
    if (!entry) return;
    const int32_t kind = entry->GetKind();
    size_t at = mEntries.size();
    while (at > 0 && mEntries[at - 1]->GetKind() > kind) --at;
    mEntries.emplace(mEntries.begin() + at, entry);
    entry->SetQueue(this);
}

void cChoreoQueue::RemoveEntry(uint32_t index) {
    if (ChoreoQueueRefused("RemoveEntry", index, mEntries.size())) return;
    cKRAutoRef<cIChoreoEntry> entry = std::move(mEntries[index]);
    mEntries.erase(mEntries.begin() + index);
    entry->SetQueue(nullptr);
}

bool cChoreoQueue::FindEntryByInterface(uint32_t iid, void** out, uint32_t firstIndex) {
    if (!out) return false;
    for (size_t i = firstIndex; i < mEntries.size(); ++i)
        if (mEntries[i]->QueryInterface(iid, out) && *out) return true;
    *out = nullptr;
    return false;
}

cISimpleController* cChoreoQueue::GetUpdater(uint32_t index) { return ChoreoQueueAt(mUpdaters, index); }

void cChoreoQueue::AddUpdater(cISimpleController* updater) {
    if (updater) mUpdaters.emplace_back(updater);
}

void cChoreoQueue::RemoveUpdater(uint32_t index) {
    if (!ChoreoQueueRefused("RemoveUpdater", index, mUpdaters.size())) mUpdaters.erase(mUpdaters.begin() + index);
}

int32_t cChoreoQueue::FindUpdater(cISimpleController* updater) { return ChoreoQueueIndexOf(mUpdaters, updater); }

cIChannelUberOutlet* cChoreoQueue::GetOutlet(uint32_t index) { return ChoreoQueueAt(mOutlets, index); }

int32_t cChoreoQueue::FindOutlet(cIChannelUberOutlet* outlet) { return ChoreoQueueIndexOf(mOutlets, outlet); }

void cChoreoQueue::InsertOutletByDepth(std::vector<cIChannelUberOutlet*>& list, cIChannelUberOutlet* outlet) {
    const int32_t depth = outlet->GetDepth();
    size_t at = list.size();
    while (at > 0 && list[at - 1]->GetDepth() > depth) --at;
    list.insert(list.begin() + at, outlet);
}

void cChoreoQueue::AddOutlet(cIChannelUberOutlet* outlet) {
    if (!outlet) return;
    const int32_t depth = outlet->GetDepth();
    size_t at = mOutlets.size();
    while (at > 0 && mOutlets[at - 1]->GetDepth() > depth) --at;
    mOutlets.emplace(mOutlets.begin() + at, outlet);
    outlet->SetTag(this);
}

void cChoreoQueue::RemoveOutlet(uint32_t index) {
    if (ChoreoQueueRefused("RemoveOutlet", index, mOutlets.size())) return;
    cKRAutoRef<cIChannelUberOutlet> outlet = mOutlets[index];
    RemoveLateOutlet(outlet);
    outlet->SetTag(nullptr);
    const int32_t at = FindOutlet(outlet);
    if (at >= 0) mOutlets.erase(mOutlets.begin() + at);
}

void cChoreoQueue::RemoveAllOutlets(bool detach) {
    mLateOutlets.clear();
    while (!mOutlets.empty()) {
        cKRAutoRef<cIChannelUberOutlet> outlet = mOutlets.front();
        cIExtension* extension = outlet->GetExtension();
        if (detach && extension)
            if (cIObjectGraphNode* node = extension->GetOwner()) node->RemoveExtension(extension);
        RemoveOutlet(0);
    }
}

void cChoreoQueue::AddLateOutlet(cIChannelUberOutlet* outlet) {
    if (!outlet) return;
    if (mLateOutlets.empty() && mManager) mManager->Activate(this, 1);
    InsertOutletByDepth(mLateOutlets, outlet);
}

void cChoreoQueue::RemoveLateOutlet(cIChannelUberOutlet* outlet) {
    auto last = std::find(mLateOutlets.rbegin(), mLateOutlets.rend(), outlet);
    if (last == mLateOutlets.rend()) return;
    mLateOutlets.erase(std::next(last).base());
    if (mLateOutlets.empty() && mManager && mManager->FindUpdateItem(this, 1) >= 0) mManager->Deactivate(this, 1);
}

const Vector3f* cChoreoQueue::GetBoneAngles(uint32_t index) {
    return ChoreoQueueRefused("GetBoneAngles", index, kBoneAngleCount) ? nullptr : &mBoneAngles[index];
}
