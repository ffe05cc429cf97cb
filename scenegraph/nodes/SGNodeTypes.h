#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRTypedValue.h"
#include "math/KRRigidTransform.h"

#include <cstdint>
#include <string>

class cICompositionTreeNode;
class cSGTreeIterator;

// Mask bits of tree nodes.
inline constexpr uint32_t kTransformNodeMaskBit = 0;
inline constexpr uint32_t kBoundedNodeMaskBit = 1;
inline constexpr uint32_t kLightRefNodeMaskBit = 2;
inline constexpr uint32_t kResourceNodeMaskBit = 3;
inline constexpr uint32_t kShapeRefNodeMaskBit = 4;
inline constexpr uint32_t kRenderableNodeMaskBit = 5;
inline constexpr uint32_t kPartitionNodeMaskBit = 6;
inline constexpr uint32_t kSceneNodeMaskBit = 7;
inline constexpr uint32_t kViewerRefNodeBaseMaskBit = 8;
inline constexpr uint32_t kExplicitBoundNodeMaskBit = 9;
inline constexpr uint32_t kAddToDisplayListMaskBit = 10;
inline constexpr uint32_t kIncludeInPartitionMaskBit = 11;
inline constexpr uint32_t kCachedSpatialDataUpdateReqMaskBit = 12;
inline constexpr uint32_t kPartitioningUpdateReqMaskBit = 13;

// The bone id of a node that is no bone, and of a skeleton's root.
inline constexpr int32_t kSGNoBone = 0x7fffffff;
inline constexpr int32_t kSGRootBone = 0;

// Tree messages and their payload kinds.
inline constexpr uint32_t kSGMsgGraphConnChanged = 0x7b54c99c;
inline constexpr uint32_t kSGMsgSubordinateListChanged = 0x1d05597b;
inline constexpr uint32_t kSGMsgPartitioningUpdateReqStateChanged = 0x0a884a15;
inline constexpr uint32_t kSGMsgIncludeInPartitionStateChanged = 0xcc6c9992;
inline constexpr uint32_t kSGTypeGraphConnChanged = kKRTypedGraphConnection;
inline constexpr uint32_t kSGTypeSubordinateListChanged = kKRTypedSubordinateList;

// "GraphConnChanged": a child attached to (kind 0) or detaching from (kind 1) its parent.
// The nodes are pointers, so the record is pointer-sized like the connection payload.
struct sSGGraphConnChanged {
    static constexpr uint32_t kAttached = 0;
    static constexpr uint32_t kDetaching = 1;

    uint32_t type = kSGTypeGraphConnChanged;
    uint32_t kind = kAttached;
    cICompositionTreeNode* parent = nullptr;
    cICompositionTreeNode* child = nullptr;
    uint32_t interfaceId = 0;
};

// "SubordinateListChanged": the child list is about to change or has changed.
struct sSGSubordinateListChanged {
    static constexpr uint32_t kBeforeAdd = 0;
    static constexpr uint32_t kBeforeRemove = 1;
    static constexpr uint32_t kAfterAdd = 2;
    static constexpr uint32_t kAfterRemove = 3;

    uint32_t type = kSGTypeSubordinateListChanged;
    uint32_t kind = kBeforeAdd;
    uint32_t interfaceId = 0;
};

// An entry of the spatial work lists: a node or a bone number (the two keys are kept
// apart: a pointer does not fit a bone word) and a world transform.
struct sSGBoneEntry {
    cICompositionTreeNode* node = nullptr;
    int32_t bone = kSGNoBone;
    cKRRigidTransform world;
};

// What the spatial refresh reads of every node, answered by one call: the first child,
// the next sibling, the local transform (null for the identity), the bone id and the mask
// bits, as GetFirstChild, GetNextSibling, ApplyLocalRigidTransform, GetBoneID and
// GetMaskBits answer them. A node whose class keeps nothing but the stale mark may take
// its refresh in the same call: it clears the mark and sets refreshed, and the refresh
// makes no UpdateCachedSpatialData call for it. It may do so only when that call would
// come now: not for a skeleton root (bone kSGRootBone) nor a node with the shape bit.
struct sSGSpatialView {
    cICompositionTreeNode* firstChild = nullptr;
    cICompositionTreeNode* nextSibling = nullptr;
    const cKRRigidTransform* local = nullptr;
    int32_t bone = kSGNoBone;
    uint32_t maskBits = 0;
    bool refreshed = false;
};

// Decides per node of a subtree walk: 0 visit it and enter its children, 1 enter its
// children only, 2 skip it and its subtree.
class cISGNodeFilter {
public:
    static constexpr uint32_t kVisit = 0;
    static constexpr uint32_t kEnterOnly = 1;
    static constexpr uint32_t kSkip = 2;
    virtual uint32_t Filter(cICompositionTreeNode* node) = 0;

protected:
    ~cISGNodeFilter() = default;
};

// The children of a node: walk from first with GetNextSibling until end (null).
struct sSGNodeRange {
    cICompositionTreeNode* first = nullptr;
    cICompositionTreeNode* current = nullptr;
    cICompositionTreeNode* end = nullptr;
};

// A subtree walk: begin advances until it equals end.
struct sSGSubtreeRange {
    cKRAutoRef<cSGTreeIterator> begin;
    cKRAutoRef<cSGTreeIterator> end;
};

// One element of a node's attribute group: the part (group) it is listed under and the
// attribute's name. Its position in the range is the index the attribute is set at.
struct sSGAttributeGroupRow {
    std::string group;
    const char* name = "";
};

// The attribute groups of a node (none below the renderable level): rows of
// sSGAttributeGroupRow from begin to end.
struct sSGAttributeGroupRange {
    const void* begin = nullptr;
    const void* end = nullptr;
};
