/*
 * Decides whether a viewer reference met in a visibility walk gets a nested view, and records it
 * on the display list if so. The cheap refusals come first, then the clip plane test in world
 * space, then the box test in camera space.
 */
#include "scenegraph/nodes/SGViewerRefCulling.h"

#include "math/KRFrustum.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/nodes/IPartitionNode.h"
#include "scenegraph/nodes/IViewerRefNode.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"

namespace {

// Whether the eye lies on the negative side of the target's clip plane, carried into
// world space by the target's world transform.
bool EyeBehindClipPlane(cIViewerRefNode* node, cIBoundedNode* target, const Vector3f& eye) {
    cKRRigidTransform world;
    target->GetWorldRigidTransform(&world);
    Planef plane = node->GetClipPlane();
    world.TransformPlane(plane);
    // An eye exactly on the plane counts as in front. With normal (0, 0, 1) and d = -5, an eye at
    // z = 3 gives -2 and is behind.
    return Vector3fDot(plane.normal, eye) + plane.d < 0.0f;
}

}  // namespace

bool SGCullViewerRef(cIViewerRefNode* node, cISGDrawContext* context, uint8_t mask) {
    if (!node || !context || context->GetViewingNode() == node) return false;
    cIBoundedNode* target = node->GetTarget();
    if (!target) {
        mask = 0;
    } else {
        if ((node->GetTargetFlags() & cIViewerRefNode::kCullByClipPlane) &&
            EyeBehindClipPlane(node, target, context->GetEyePosition()))
            return false;
        // With every plane already known to contain the target, the box test could not refuse it
        // and is skipped.
        if (mask != cKRFrustum::kFrustumAllInside) {
            cKRBoundingBox box;
            target->GetWorldBox(&box, context->GetViewTransform());
            // The test wants half extents and a centre: a side from 2 to 6 gives half 2 and centre
            // 2 + 2 = 4. The box is in camera space, like the frustum planes.
            const Vector3f half = (box.max - box.min) * 0.5f;
            if (cKRFrustum::TestBox(context->GetFrustumPlanes(), mask, half, box.min + half) == 1) return false;
        }
    }
    cIDisplayList* list = context->GetDisplayList();
    return list && list->RecordViewerRefNode(node, char(mask)) > 0;
}
