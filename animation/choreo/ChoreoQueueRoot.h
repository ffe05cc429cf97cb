#pragma once
#include "framework/com/KRAutoRef.h"
#include "math/KRRigidTransform.h"

#include <cstdint>

class cIAnimNode;
class cITransformNode;

// A choreography queue's root motion: the root translation bone and the rotation bone
// below it, the owner's local and world placement they were captured with, and the
// alignment of nodes that play relative to another object.
class cChoreoQueueRoot {
public:
    cChoreoQueueRoot();
    ~cChoreoQueueRoot();
    cChoreoQueueRoot(const cChoreoQueueRoot&) = delete;
    cChoreoQueueRoot& operator=(const cChoreoQueueRoot&) = delete;

    void SetSearchMask(int32_t mask) { mSearchMask = mask; }
    int32_t GetSearchMask() const { return mSearchMask; }
    // Takes the translation bone (kept only when its rotation bone is found below it) and
    // the owner's placement.
    void Capture(cITransformNode* owner, cITransformNode* translationBone);
    void SetReferences(const cKRRigidTransform& local, const cKRRigidTransform& world);
    void ForgetBones();

    bool HasBone() const { return bool(mTranslationBone); }
    cITransformNode* GetTranslationBone() const { return mTranslationBone.Get(); }
    cITransformNode* GetRotationBone() const { return mRotationBone.Get(); }
    const cKRRigidTransform* GetLocalReference() const { return &mLocal; }
    const cKRRigidTransform* GetWorldReference() const { return &mWorld; }

    // The translation bone's local placement; there must be a bone.
    cKRRigidTransform BoneLocal() const;
    // B and C of a node with an offset object, from the owner's world W and the root
    // translation bone's local R.
    static void AlignNode(cIAnimNode* node, const cKRRigidTransform& ownerWorld, const cKRRigidTransform& rootLocal);
    // Moves the root bones by the transform against the owner's world placement and takes
    // the owner's placement anew; there must be a bone.
    void ApplyMotion(cITransformNode* owner, const cKRRigidTransform& transform);

private:
    int32_t mSearchMask = -1;
    cKRRigidTransform mLocal;
    cKRRigidTransform mWorld;
    cKRAutoRef<cITransformNode> mTranslationBone;
    cKRAutoRef<cITransformNode> mRotationBone;
};
