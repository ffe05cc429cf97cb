#include "math/KRBoxTreeBuilder.h"

#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <utility>

namespace {

void SetBox(Vector3f& halfExtents, Vector3f& centre, const cKRBoundingBox& box) {
    halfExtents = (box.max - box.min) * 0.5f;
    centre = box.min + halfExtents;
}

float Component(const Vector3f& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// x only when strictly the largest; y wins a tie with x; z wins any tie with the largest.
int SplitAxis(const Vector3f& size) {
    int axis = size.x > size.y ? 0 : 1;
    if (!(size.z < Component(size, axis))) axis = 2;
    return axis;
}

}  // namespace

void cKRBoxTreeBuilder::Reset(uint32_t triangleCount) {
    mNodeCount = 0;
    mNodes.clear();
    // The root and the leaves, and one inner node per leaf beyond the second; a lone
    // triangle still takes the root and its leaf.
    mNodes.reserve(std::max<size_t>(2, 2 * static_cast<size_t>(triangleCount) - 1));
    mNodes.emplace_back();
    mNodeCount = 1;
}

cKRBoxTreeBuilder::sNode* cKRBoxTreeBuilder::Allocate() {
    KR_ASSERT(mNodes.size() < mNodes.capacity());  // a move would invalidate child addresses
    ++mNodeCount;
    mNodes.emplace_back();
    return &mNodes.back();
}

cKRBoxTreeBuilder::sNode* cKRBoxTreeBuilder::AddLeaf(int32_t triangle, const cKRBoundingBox& bounds) {
    sNode* leaf = Allocate();
    SetBox(leaf->halfExtents, leaf->centre, bounds);
    leaf->triangle = triangle;
    return leaf;
}

uint32_t cKRBoxTreeBuilder::SplitNode(sNode& node, sRecord* records, uint32_t count) {
    cKRBoundingBox box = cKRBoundingBox::Empty();
    for (uint32_t i = 0; i < count; ++i) box.ExtendByBox(records[i].bounds);
    SetBox(node.halfExtents, node.centre, box);
    const int axis = SplitAxis(box.max - box.min);
    const float split = Component(node.centre, axis);
    auto inFront = [&](uint32_t i) { return Component(records[i].leaf->centre, axis) < split; };

    // Front cursor skips records that pass, back cursor skips those that fail; swap and go on.
    uint32_t front = 0;
    uint32_t back = count;
    for (;;) {
        while (front < back && inFront(front)) ++front;
        while (front < back && !inFront(back - 1)) --back;
        if (front >= back) break;
        std::swap(records[front], records[back - 1]);
        ++front;
        --back;
    }
    if (front == 0 || front == count) front = count / 2;
    return front;
}

void cKRBoxTreeBuilder::BuildRoot(sRecord* records, uint32_t count) {
    struct sWork {
        sNode* node;
        sRecord* records;
        uint32_t count;
    };
    std::vector<sWork> stack{{&mNodes.front(), records, count}};
    while (!stack.empty()) {
        const sWork work = stack.back();
        stack.pop_back();
        const uint32_t m = SplitNode(*work.node, work.records, work.count);
        const uint32_t rest = work.count - m;
        sWork pending[2];
        int pendingCount = 0;
        if (m == 1) {
            work.node->left = work.records[0].leaf;
        } else {
            work.node->left = Allocate();
            pending[pendingCount++] = {work.node->left, work.records, m};
        }
        if (rest == 1) {
            work.node->right = work.records[m].leaf;
        } else {
            work.node->right = Allocate();
            pending[pendingCount++] = {work.node->right, work.records + m, rest};
        }
        // The left side is taken off the stack first.
        for (int i = pendingCount - 1; i >= 0; --i) stack.push_back(pending[i]);
    }
}

void cKRBoxTreeBuilder::Flatten(cKRBoxTree& out) const {
    // Each node takes the next number when it is taken off the stack, and the left child is
    // taken off before the right: a depth-first pre-order, left first.
    struct sWork {
        const sNode* node;
        int32_t parent;  // -1 for the root
        bool isRight;
    };
    std::vector<sWork> stack{{&mNodes.front(), -1, false}};
    int32_t counter = 0;
    while (!stack.empty()) {
        const sWork work = stack.back();
        stack.pop_back();
        const int32_t j = counter++;
        if (work.parent >= 0) {
            sKRBoxTreeNode& parent = out.nodes[static_cast<size_t>(work.parent)];
            (work.isRight ? parent.right : parent.left) = KRNodeCode(j);
        }
        sKRBoxTreeNode& node = out.nodes[static_cast<size_t>(j)];
        node.halfExtents = work.node->halfExtents;
        node.centre = work.node->centre;
        const sNode* left = work.node->left;
        const sNode* right = work.node->right;
        if (right->triangle >= 0) node.right = KRTriangleCode(right->triangle);
        else stack.push_back({right, j, true});
        if (left->triangle >= 0) node.left = KRTriangleCode(left->triangle);
        else stack.push_back({left, j, false});
    }
}
