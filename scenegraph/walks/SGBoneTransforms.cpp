/*
 * Carries a rigid transform down a skeleton into a table indexed by bone id, and compares two such
 * transforms within tolerances. The fill keeps pending nodes with their finished transforms on an
 * explicit stack, so a child is worked out from its parent's result.
 */
#include "scenegraph/walks/SGBoneTransforms.h"

#include "framework/com/KRAutoRef.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/SGNodeTypes.h"

#include <cmath>
#include <vector>

namespace {

// Compared with a squared distance: 0.01 * 0.01 = 0.0001, which saves a square root.
constexpr float kTranslationTolerance2 = 0.0001f;
constexpr float kRotationTolerance = 0.0001f;

struct sPending {
    cKRAutoRef<cICompositionTreeNode> node;
    cKRRigidTransform transform;
};

void Store(cKRRigidTransform* table, uint32_t size, cICompositionTreeNode* node, const cKRRigidTransform& transform) {
    const int32_t bone = node->GetBoneID();
    // Nodes without a table slot are left out, but their transform still passes on to their
    // children. If two nodes share a bone id, the one visited later wins.
    if (bone == kSGNoBone || bone < 0 || uint32_t(bone) >= size) return;
    table[bone] = transform;
}

}  // namespace

void FillBoneTransforms(cKRRigidTransform* table, uint32_t size, cICompositionTreeNode* node,
                        const cKRRigidTransform& transform) {
    if (!table || !node) return;
    // Children are pushed last first, so they come off the stack in child order.
    std::vector<sPending> stack;
    stack.push_back({cKRAutoRef<cICompositionTreeNode>(node), transform});
    std::vector<cICompositionTreeNode*> children;
    while (!stack.empty()) {
        // Moved out before the pop, since the pushes below may reallocate the stack.
        sPending current = std::move(stack.back());
        stack.pop_back();
        Store(table, size, current.node, current.transform);
        children.clear();
        for (cICompositionTreeNode* child = current.node->GetFirstChild(); child; child = child->GetNextSibling())
            if (child->GetBoneID() != kSGRootBone) children.push_back(child);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            sPending next{cKRAutoRef<cICompositionTreeNode>(*it), cKRRigidTransform{}};
            (*it)->ApplyLocalRigidTransform(&next.transform, current.transform);
            stack.push_back(std::move(next));
        }
    }
}

bool RigidTransformsNearlyEqual(const cKRRigidTransform& a, const cKRRigidTransform& b) {
    const float dx = a.translation.x - b.translation.x;
    const float dy = a.translation.y - b.translation.y;
    const float dz = a.translation.z - b.translation.z;
    if (dx * dx + dy * dy + dz * dz >= kTranslationTolerance2) return false;
    const float dot = a.rotation.x * b.rotation.x + a.rotation.y * b.rotation.y + a.rotation.z * b.rotation.z +
                      a.rotation.w * b.rotation.w;
    // Both rotations must be unit quaternions, or even equal ones can fail. The dot product is the
    // cosine of half the angle between them, so 0.0001 allows about 1.6 degrees; a dot of -0.99995
    // passes.
    return std::fabs(std::fabs(dot) - 1.0f) < kRotationTolerance;
}
