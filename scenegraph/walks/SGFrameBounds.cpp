/*
 * Grows a box by the shapes of a subtree as seen from a chosen frame node. The frame's inverse
 * world transform is worked out once and applied to each shape's world box during the walk. The
 * box is only extended, so the caller decides what it holds at the start.
 */
#include "scenegraph/walks/SGFrameBounds.h"

#include "framework/com/KRAutoRef.h"
#include "math/KRBoundingBox.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/nodes/IBoundedNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/nodes/SGVolumeQueries.h"
#include "scenegraph/walks/SGPrunedWalk.h"

namespace {

template <class T>
cKRAutoRef<T> QueryNode(cICompositionTreeNode* node) {
    cKRAutoRef<T> answer;
    if (!node->QueryInterface(T::kIID, answer.ReceiveVoid())) answer.Reset();
    return answer;
}

void ExtendByShapeRef(cKRBoundingBox* box, const cKRTransform& place, cICompositionTreeNode* node) {
    if (!node->TestMaskBit(kShapeRefNodeMaskBit)) return;
    cKRAutoRef<cIBoundedNode> bounded = QueryNode<cIBoundedNode>(node);
    cKRAutoRef<cIShapeRefNode> shapes = QueryNode<cIShapeRefNode>(node);
    if (!bounded || !shapes || bounded->IsInfinite() || !shapes->HasGeometry()) return;
    cKRBoundingBox world = cKRBoundingBox::Empty();
    bounded->GetWorldBox(&world, place);
    box->ExtendByBox(world);
}

}  // namespace

void ExtendBoundInFrame(cKRBoundingBox* box, int32_t pruneBit, cICompositionTreeNode* frame,
                        cICompositionTreeNode* node) {
    if (!box || !frame || !node) return;
    cKRRigidTransform inverse;
    // Holds the frame's world transform until Invert turns it around. With an unrotated frame at x
    // = 10, a point at x = 12 in the world lands at x = 2.
    frame->GetWorldRigidTransform(&inverse);
    inverse.Invert();
    const cKRTransform place = SGTransformOf(inverse);
    SGFindInPrunedSubtree(node, pruneBit, [&](cICompositionTreeNode* visited) {
        ExtendByShapeRef(box, place, visited);
        // Answering false keeps the search going, so it passes through the whole pruned subtree
        // and its result is not needed.
        return false;
    });
}
