/*
 * Abstract interface for giving a tree node its bone index and its local placing, set whole from
 * two parts or one rigid transform, or changed one part at a time.
 */
#pragma once
#include "scenegraph/nodes/ICompositionTreeNode.h"

struct Quaternionf;
struct Vector3f;

// Tree nodes with a local rigid transform and a bone id.
class cITransformNode : public cICompositionTreeNode {
public:
    static constexpr uint32_t kIID = 0xe51c10f5;

    virtual void SetBoneID(int32_t index) = 0;
    virtual void SetLocalTransform(const Vector3f& translation, const Quaternionf& rotation) = 0;
    virtual void SetLocalRigidTransform(const cKRRigidTransform& transform) = 0;
    virtual void SetTranslation(const Vector3f& translation) = 0;
    virtual void SetRotation(const Quaternionf& rotation) = 0;
};
