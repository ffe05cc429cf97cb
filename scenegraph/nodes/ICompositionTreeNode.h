#pragma once
#include "scenegraph/nodes/IObjectGraphNode.h"

class cISGNodeFilter;
class cISGNodeVisitor;
struct Matrix3f;
struct cKRRigidTransform;
struct cKRTransform;
struct sSGAttributeGroupRange;
struct sSGBoneEntry;
struct sSGNodeRange;
struct sSGSpatialView;
struct sSGSubtreeRange;

// Nodes that form trees: ordered children, mask bits, visitors and the local transform
// queries that every tree node answers (the identity below the transform level).
class cICompositionTreeNode : public cIObjectGraphNode {
public:
    static constexpr uint32_t kIID = 0x4512dd13;
    // Answers the node without a reference.
    static constexpr uint32_t kNodeIdentityIID = 0xdb01d4b2;

    virtual void SetMaskBit(uint32_t bit, bool value) = 0;
    virtual bool Accept(cISGNodeVisitor* visitor) = 0;
    // The enclosing scene node; null at a root that is no scene.
    virtual const cICompositionTreeNode* GetScene() const = 0;
    virtual cICompositionTreeNode* GetScene() = 0;
    virtual const cICompositionTreeNode* GetParent() const = 0;
    virtual cICompositionTreeNode* GetParent() = 0;
    virtual const cICompositionTreeNode* GetPreviousSibling() const = 0;
    virtual cICompositionTreeNode* GetPreviousSibling() = 0;
    virtual const cICompositionTreeNode* GetNextSibling() const = 0;
    virtual cICompositionTreeNode* GetNextSibling() = 0;
    virtual const cICompositionTreeNode* GetFirstChild() const = 0;
    virtual cICompositionTreeNode* GetFirstChild() = 0;
    virtual void GetChildRange(sSGNodeRange* out) const = 0;
    virtual void GetChildRange(sSGNodeRange* out) = 0;
    // Pre-order (or post-order) from this node; a null filter visits every node.
    virtual void GetSubtreeRange(sSGSubtreeRange* out, bool postOrder, cISGNodeFilter* filter) const = 0;
    virtual void GetSubtreeRange(sSGSubtreeRange* out, bool postOrder, cISGNodeFilter* filter) = 0;
    // Puts the child first. False (nothing changed) for null, a child that has a parent,
    // the node itself or one of its ancestors.
    virtual bool AddChild(cICompositionTreeNode* child) = 0;
    // False (nothing changed) when the node is not a child of this one.
    virtual bool RemoveChild(cICompositionTreeNode* child) = 0;
    // which: 0 parent, 1 previous sibling, 2 next sibling.
    virtual void SetLink(uint32_t which, cICompositionTreeNode* node) = 0;
    // 1 when the bit is set, else 0.
    virtual uint32_t TestMaskBit(uint32_t bit) = 0;
    virtual uint32_t GetMaskBits() = 0;
    // The same as Accept.
    virtual bool AcceptVisitor(cISGNodeVisitor* visitor) = 0;
    virtual void GetAttributeGroupRange(sSGAttributeGroupRange* out, uint32_t groupId) = 0;
    virtual bool HasChildren() = 0;
    virtual void GetLocalRigidTransform(cKRRigidTransform* out) = 0;
    virtual void GetWorldRigidTransform(cKRRigidTransform* out) = 0;
    virtual int32_t GetBoneID() = 0;
    // The local transform first, then the given one.
    virtual void ApplyLocalTransform(cKRTransform* out, const cKRTransform& in) = 0;
    virtual void ApplyLocalRigidTransform(cKRRigidTransform* out, const cKRRigidTransform& in) = 0;
    // The same with R(in.rotation) given: a walk composing every child under one parent
    // builds the parent's matrix once.
    virtual void ApplyLocalRigidTransformRotated(cKRRigidTransform* out, const cKRRigidTransform& in,
                                                 const Matrix3f& inRotation) = 0;
    // The given transform first, then the local one.
    virtual void PreApplyLocalTransform(cKRTransform* out, const cKRTransform& in) = 0;
    virtual void PreApplyLocalRigidTransform(cKRRigidTransform* out, const cKRRigidTransform& in) = 0;
    virtual void UpdateCachedSpatialData(const cKRRigidTransform& world, const sSGBoneEntry* bones,
                                         uint32_t boneCount) = 0;
    // The links, local transform, bone id and mask bits in one call, for the refresh that
    // reads them of every node. A class that answers any of those queries otherwise
    // answers the same here.
    virtual void GetSpatialView(sSGSpatialView* out) = 0;
};
