/*
 * Moves a character's root bones and places nodes relative to another object. Capture finds the
 * pair of root bones and stores the owner's placement; ApplyMotion later turns a target placement
 * into a change of those bones and renews the stored placement. AlignNode stands apart, using only
 * its arguments. Transforms are chained through two helpers that read left to right.
 */
#include "animation/choreo/ChoreoQueueRoot.h"

#include "animation/channels/IAnimNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/walks/SGNodeSearch.h"

namespace {

constexpr char kChoreoRootRotationName[] = "root_rot";

// Taken by value, so the caller's transform stays as it was.
cKRRigidTransform ChoreoRootInverse(cKRRigidTransform t) { return t.Invert(); }

// first, then second.
cKRRigidTransform ChoreoRootThen(cKRRigidTransform first, const cKRRigidTransform& second) {
    return first.Compose(second);
}

}  // namespace

cChoreoQueueRoot::cChoreoQueueRoot() = default;

cChoreoQueueRoot::~cChoreoQueueRoot() = default;

void cChoreoQueueRoot::Capture(cITransformNode* owner, cITransformNode* translationBone) {
    mTranslationBone = translationBone;
    mRotationBone.Reset();
    if (mTranslationBone) {
        // The search mask must be set before the capture. The two bones are kept together or not
        // at all, so HasBone also vouches for a rotation bone after a capture.
        mRotationBone = FindNodeByName(kChoreoRootRotationName, mTranslationBone, mSearchMask);
        if (!mRotationBone) mTranslationBone.Reset();
    }
    // The owner's placement is stored even when no bones were found.
    owner->GetLocalRigidTransform(&mLocal);
    owner->GetWorldRigidTransform(&mWorld);
}

void cChoreoQueueRoot::SetReferences(const cKRRigidTransform& local, const cKRRigidTransform& world) {
    mLocal = local;
    mWorld = world;
}

// Only the bones go; the stored placements stay readable.
void cChoreoQueueRoot::ForgetBones() {
    mTranslationBone.Reset();
    mRotationBone.Reset();
}

cKRRigidTransform cChoreoQueueRoot::BoneLocal() const {
    cKRRigidTransform local;
    mTranslationBone->GetLocalRigidTransform(&local);
    return local;
}

void cChoreoQueueRoot::AlignNode(cIAnimNode* node, const cKRRigidTransform& ownerWorld,
                                 const cKRRigidTransform& rootLocal) {
    cKRAutoRef<cICompositionTreeNode> object;
    // A node without an offset object, or with one that has no place in the scene tree, keeps its
    // B and C.
    cIKRUnknown* offsetObject = node->GetOffsetObject();
    if (!offsetObject || !offsetObject->QueryInterface(cICompositionTreeNode::kIID, object.ReceiveVoid()) || !object)
        return;
    cKRRigidTransform objectWorld;
    object->GetWorldRigidTransform(&objectWorld);
    // B is the offset placed by the object and then seen from the owner. With translations alone
    // along one axis, offset 1, object at 10 and owner at 4 give 1 + 10 - 4 = 7.
    const cKRRigidTransform b =
        ChoreoRootThen(ChoreoRootThen(*node->GetOffsetTransform(), objectWorld), ChoreoRootInverse(ownerWorld));
    // C is the same change expressed around the root bone's local placement; it equals B when
    // nothing rotates.
    const cKRRigidTransform c = ChoreoRootThen(ChoreoRootThen(rootLocal, b), ChoreoRootInverse(rootLocal));
    node->SetTransformB(b);
    node->SetTransformC(c);
}

void cChoreoQueueRoot::ApplyMotion(cITransformNode* owner, const cKRRigidTransform& transform) {
    cKRRigidTransform world;
    owner->GetWorldRigidTransform(&world);
    const cKRRigidTransform rootLocal = BoneLocal();
    // The motion is what leads from the owner's world placement to the transform, so equal
    // placements give no motion. Along one axis, owner 4, transform 6 and root 1 give motion 2 and
    // a new root translation of 3.
    const cKRRigidTransform motion = ChoreoRootThen(transform, ChoreoRootInverse(world));
    const cKRRigidTransform moved = ChoreoRootThen(rootLocal, motion);
    mTranslationBone->SetTranslation(moved.translation);
    // The translation bone receives only the translation. The change in rotation is taken out here
    // and passed to the rotation bone, added to the rotation it already has.
    const cKRRigidTransform turn = ChoreoRootThen(moved, ChoreoRootInverse(rootLocal));
    if (mRotationBone) {
        cKRRigidTransform rotationLocal;
        mRotationBone->GetLocalRigidTransform(&rotationLocal);
        Quaternionf rotation = rotationLocal.rotation;
        rotation.Multiply(turn.rotation);
        mRotationBone->SetRotation(rotation);
    }
    owner->GetLocalRigidTransform(&mLocal);
    mWorld = world;
}
