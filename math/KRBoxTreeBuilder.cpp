#include "math/KRBoxTreeBuilder.h"

#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <cstring>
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

    // The two-cursor partition (a front cursor skips records in front of the split, a back
    // cursor skips those behind it, and the two they stop at swap) swaps the k-th record
    // behind from the front with the k-th record in front from the back, for as long as
    // the first lies before the second: exactly the records behind among the first m (m
    // the number in front) with those in front among the rest, which are the last of the
    // records in front. Found in one pass without a branch per record, whose outcome
    // random triangles make unpredictable.
    // Plain pointers: a store could otherwise alias the vectors' own fields.
    uint32_t* const behindFromFront = mBehindFromFront.data();
    uint32_t* const inFrontFromFront = mInFrontFromFront.data();
    const size_t axisOffset = size_t(axis) * sizeof(float);
    uint32_t m = 0;
    uint32_t behind = 0;
    for (uint32_t i = 0; i < count; ++i) {
        float centre;
        std::memcpy(&centre, reinterpret_cast<const uint8_t*>(&records[i].leaf->centre) + axisOffset, sizeof centre);
        const bool inFront = centre < split;
        inFrontFromFront[m] = i;
        behindFromFront[behind] = i;
        m += inFront;
        behind += !inFront;
    }
    // The list of those in front is ascending: the ones at or past m are its tail.
    const uint32_t* const firstPastM = std::lower_bound(inFrontFromFront, inFrontFromFront + m, m);
    const uint32_t found = uint32_t(inFrontFromFront + m - firstPastM);
    for (uint32_t k = 0; k < found; ++k) std::swap(records[behindFromFront[k]], records[inFrontFromFront[m - 1 - k]]);
    if (m == 0 || m == count) m = count / 2;
    return m;
}

void cKRBoxTreeBuilder::BuildRoot(sRecord* records, uint32_t count) {
    struct sWork {
        sNode* node;
        sRecord* records;
        uint32_t count;
    };
    // The scratch of every node's split, sized once for the largest, the root.
    mBehindFromFront.resize(count);
    mInFrontFromFront.resize(count);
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
