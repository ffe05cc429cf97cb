// The queue's bone map and root motion.
#include "animation/choreo/ChoreoQueue.h"

#include "animation/channels/IAnimNode.h"
#include "animation/common/NameId.h"
#include "animation/common/RotationFunctions.h"
#include "scenegraph/extensions/IBoneDataExtension.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/nodes/SGTreeIterator.h"
#include "scenegraph/walks/SGDataListSearch.h"
#include "scenegraph/walks/SGNodeSearch.h"

namespace {

// Bone map keys. AddBone files nodes under NameToIdNoCase of their name, so an id used for a
// lookup must come from that function.
constexpr uint32_t kChoreoQueueRootTranslationId = 0xe6e97a71;
constexpr uint32_t kChoreoQueueHeadId = 0x42cd1793;
// The spine bones and the neck, in the order of the bone angles.
constexpr uint32_t kChoreoQueueAngleBones[] = {0xe446cac7, 0xe087d770, 0xedc4f1a9, 0x1a9f50fd};
// Searched by name below the translation bone, not through the bone map.
constexpr char kChoreoQueueRootRotationName[] = "root_rot";
constexpr char kChoreoQueueMorphBase[] = "IKTargetMorphBase";
constexpr char kChoreoQueueMorphDelta[] = "IKTargetMorphDelta";

// Works on a copy, so the caller's transform keeps its value.
cKRRigidTransform ChoreoQueueInverse(cKRRigidTransform t) { return t.Invert(); }

// first, then second.
cKRRigidTransform ChoreoQueueThen(cKRRigidTransform first, const cKRRigidTransform& second) {
    return first.Compose(second);
}

}  // namespace

cITransformNode* cChoreoQueue::OwnerTransform() {
    cIObjectGraphNode* owner = GetOwner();
    cITransformNode* node = nullptr;
    if (!owner || !owner->QueryInterface(cITransformNode::kIID, reinterpret_cast<void**>(&node)) || !node)
        return nullptr;
    // Not kept: the owner holds the queue on its list.
    node->Release();
    return node;
}

void cChoreoQueue::AddBone(cITransformNode* node) {
    cKRAutoRef<cIExtension> boneData;
    node->FindExtension(cIBoneDataExtension::kIID, boneData.ReceiveVoid(), nullptr);
    // The id ignores case, so names that differ only in case share one slot and the node visited
    // last wins. Node and bone data are replaced together and stay a matching pair.
    const uint32_t id = NameToIdNoCase(node->GetName());
    sBone& bone = mBones[id];
    bone.node = node;
    bone.boneData = boneData;
    // Both extensions are required. There is no check for duplicates, so a second rebuild without
    // ClearBoneMap lists the node again.
    if (FindDataListExtension(node, kChoreoQueueMorphBase, nullptr) &&
        FindDataListExtension(node, kChoreoQueueMorphDelta, nullptr))
        mMorphNodes.emplace_back(node);
}

void cChoreoQueue::RebuildBoneMap(bool includeOwner) {
    cIObjectGraphNode* owner = GetOwner();
    cKRAutoRef<cICompositionTreeNode> tree;
    if (owner && owner->QueryInterface(cICompositionTreeNode::kIID, tree.ReceiveVoid()) && tree) {
        sSGSubtreeRange range;
        tree->GetSubtreeRange(&range, false, nullptr);
        for (; range.begin && range.end && !range.begin->Equals(*range.end); range.begin->Advance()) {
            cICompositionTreeNode* node = range.begin->Get();
            if (!includeOwner && node == tree.Get()) continue;
            cKRAutoRef<cITransformNode> transform;
            if (node->QueryInterface(cITransformNode::kIID, transform.ReceiveVoid()) && transform) AddBone(transform);
        }
    }
    // Ends any walk in progress: NextBone returns null until FirstBone is called again.
    mBoneCursor = mBones.end();
    // Reset first, so a skeleton without a head or one of the angle bones does not keep values
    // from an earlier build.
    mHeadReference = cKRRigidTransform{};
    for (Vector3f& angles : mBoneAngles) angles = Vector3f{};
    if (cITransformNode* head = FindBoneNode(kChoreoQueueHeadId)) head->GetLocalRigidTransform(&mHeadReference);
    for (uint32_t i = 0; i < kBoneAngleCount; ++i) {
        cITransformNode* bone = FindBoneNode(kChoreoQueueAngleBones[i]);
        // A missing bone leaves its slot at the reset value and the others do not shift: without
        // the second bone, mBoneAngles[2] still belongs to the third id.
        if (!bone) continue;
        cKRRigidTransform local;
        bone->GetLocalRigidTransform(&local);
        const float q[4] = {local.rotation.x, local.rotation.y, local.rotation.z, local.rotation.w};
        float euler[4];
        QuatToEuler(euler, q, kEulerOrderXYZ);
        mBoneAngles[i] = Vector3f{euler[0], euler[1], euler[2]};
    }
}

void cChoreoQueue::ClearBoneMap() {
    mBones.clear();
    mMorphNodes.clear();
    // Clearing invalidates the old iterator. The head reference and bone angles are kept until the
    // next rebuild.
    mBoneCursor = mBones.end();
}

// The cursor is a member, so only one walk can run at a time; a nested walk would move the outer
// one. Both returned pointers are borrowed.
cITransformNode* cChoreoQueue::FirstBone(cIExtension** outExtension) {
    mBoneCursor = mBones.begin();
    if (outExtension) *outExtension = mBoneCursor == mBones.end() ? nullptr : mBoneCursor->second.boneData.Get();
    return mBoneCursor == mBones.end() ? nullptr : mBoneCursor->second.node.Get();
}

cITransformNode* cChoreoQueue::NextBone(cIExtension** outExtension) {
    // The cursor stays at the end once there, so further calls keep returning null.
    if (mBoneCursor != mBones.end()) ++mBoneCursor;
    if (outExtension) *outExtension = mBoneCursor == mBones.end() ? nullptr : mBoneCursor->second.boneData.Get();
    return mBoneCursor == mBones.end() ? nullptr : mBoneCursor->second.node.Get();
}

cITransformNode* cChoreoQueue::FindBone(uint32_t nameId, cIExtension** outExtension) {
    auto found = mBones.find(nameId);
    // A miss writes null here too, so the caller never reads a stale extension.
    if (outExtension) *outExtension = found == mBones.end() ? nullptr : found->second.boneData.Get();
    return found == mBones.end() ? nullptr : found->second.node.Get();
}

cITransformNode* cChoreoQueue::FindBoneNode(uint32_t nameId) { return FindBone(nameId, nullptr); }

cITransformNode* cChoreoQueue::GetIKMorphNode(uint32_t index) {
    return index < mMorphNodes.size() ? mMorphNodes[index].Get() : nullptr;
}

// Ends with both root bones or neither. The owner's transforms are recorded even when the bones
// are missing; without an owner transform nothing changes.
void cChoreoQueue::CaptureRoot() {
    cITransformNode* owner = OwnerTransform();
    if (!owner) return;
    mRootTranslationBone = FindBoneNode(kChoreoQueueRootTranslationId);
    // Cleared up front, because the search below is skipped without a translation bone and the old
    // rotation bone would remain.
    mRootRotationBone.Reset();
    if (mRootTranslationBone) {
        mRootRotationBone = FindNodeByName(kChoreoQueueRootRotationName, mRootTranslationBone, mRootSearchMask);
        if (!mRootRotationBone) mRootTranslationBone.Reset();
    }
    owner->GetLocalRigidTransform(&mRootLocal);
    owner->GetWorldRigidTransform(&mRootWorld);
}

void cChoreoQueue::SetRootReferences(const cKRRigidTransform& local, const cKRRigidTransform& world) {
    // Must come first, since it overwrites both references with the owner's current transforms.
    CaptureRoot();
    mRootLocal = local;
    mRootWorld = world;
}

void cChoreoQueue::AlignRoot(cIAnimNode* node, const cKRRigidTransform& ownerWorld,
                             const cKRRigidTransform& rootLocal) {
    cKRAutoRef<cICompositionTreeNode> object;
    cIKRUnknown* offsetObject = node->GetOffsetObject();
    if (!offsetObject || !offsetObject->QueryInterface(cICompositionTreeNode::kIID, object.ReceiveVoid()) || !object)
        return;
    cKRRigidTransform objectWorld;
    object->GetWorldRigidTransform(&objectWorld);
    // Places the offset in the world through its object, then brings it into the owner's space.
    // With translations only, offset 1, object at 10 and owner at 4 give 1 + 10 - 4 = 7.
    const cKRRigidTransform b =
        ChoreoQueueThen(ChoreoQueueThen(*node->GetOffsetTransform(), objectWorld), ChoreoQueueInverse(ownerWorld));
    // The same move seen from the root bone. Without rotation the root's part cancels: root at 2
    // gives 2 + 7 - 2 = 7. With rotation, b and c can differ.
    const cKRRigidTransform c = ChoreoQueueThen(ChoreoQueueThen(rootLocal, b), ChoreoQueueInverse(rootLocal));
    node->SetTransformB(b);
    node->SetTransformC(c);
}

void cChoreoQueue::AlignRoots() {
    cITransformNode* owner = OwnerTransform();
    if (!owner || !mRootTranslationBone) return;
    cKRRigidTransform world, rootLocal;
    owner->GetWorldRigidTransform(&world);
    mRootTranslationBone->GetLocalRigidTransform(&rootLocal);
    for (cKRAutoRef<cIAnimNode>& node : mNodes)
        if (node->GetOffsetObject()) AlignRoot(node, world, rootLocal);
}

// Moves the root bones so that the character follows a world transform while the owner node stays
// where it is. Translation goes to one bone and rotation to the other.
void cChoreoQueue::ApplyRootMotion(const cKRRigidTransform& transform) {
    cITransformNode* owner = OwnerTransform();
    if (!owner || !HasRootBone()) return;
    AlignRoots();
    cKRRigidTransform world, rootLocal;
    owner->GetWorldRigidTransform(&world);
    mRootTranslationBone->GetLocalRigidTransform(&rootLocal);
    // The world target in the owner's space. With translations only, owner at 4 and target 9 give
    // a motion of 5, and a root at 1 moves to 6. A target equal to the owner's world transform
    // leaves the root in place.
    const cKRRigidTransform motion = ChoreoQueueThen(transform, ChoreoQueueInverse(world));
    const cKRRigidTransform moved = ChoreoQueueThen(rootLocal, motion);
    mRootTranslationBone->SetTranslation(moved.translation);
    // Uses the root pose read before SetTranslation. Only the rotation of this result is used,
    // added to the rotation bone's own.
    const cKRRigidTransform turn = ChoreoQueueThen(moved, ChoreoQueueInverse(rootLocal));
    if (mRootRotationBone) {
        cKRRigidTransform rotationLocal;
        mRootRotationBone->GetLocalRigidTransform(&rotationLocal);
        Quaternionf rotation = rotationLocal.rotation;
        rotation.Multiply(turn.rotation);
        mRootRotationBone->SetRotation(rotation);
    }
    owner->GetLocalRigidTransform(&mRootLocal);
    // The world transform read above still holds, as only bones below the owner were changed.
    mRootWorld = world;
}
