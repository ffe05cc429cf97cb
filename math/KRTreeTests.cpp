/*
 * Decides whether a triangle mesh overlaps another mesh or an oriented box. The entry points
 * reject empty trees, build a context that maps A's frame into the other side's and back, and
 * start a walk at node 0. Each walk pops work from an explicit stack, drops nodes whose boxes a
 * face axis separates, and tests triangles exactly in the other side's frame. The first
 * overlapping triangle ends the walk with true; an emptied stack means false.
 */
#include "math/KRTreeTests.h"

#include "math/KRBoxTests.h"
#include "math/KRTriangleTests.h"

#include <cmath>
#include <vector>

namespace {

void AbsoluteEntries(float out[9], const Matrix3f& m) {
    // The tolerance widens the projected box extents below, so rounding leans towards keeping a
    // node pair, which costs time but loses no overlap.
    for (int i = 0; i < 9; ++i) out[i] = std::fabs(m.m[static_cast<size_t>(i)]) + kKRSeparatingAxisTolerance;
}

float At(const Vector3f& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

void SetUp(sKRTreeQueryContext& context, const cKRTransform& placeA, const cKRTransform& placeOther) {
    cKRTransform otherInverse = placeOther;
    otherInverse.Invert();
    context.t = placeA;
    // Compose applies its receiver first, so a point goes from A to the world and then into the
    // other frame. With A at x = 5 and the other at x = 3, t moves by 2 and tInverse by -2.
    context.t.Compose(otherInverse);
    context.tInverse = context.t;
    context.tInverse.Invert();
    AbsoluteEntries(context.absM, context.t.matrix);
    AbsoluteEntries(context.absMinv, context.tInverse.matrix);
}

// True when one of the six face axes separates box a (in A's frame) from box b (in B's).
bool FaceAxesSeparate(const sKRTreeQueryContext& context, const Vector3f& ea, const Vector3f& ca, const Vector3f& eb,
                      const Vector3f& cb) {
    // B's three axes, measured in B's frame: a's centre is mapped over and a's half extents are
    // projected through row k of |M|. Unrotated unit half extents reach about 2 together, so
    // centres 3 apart on one axis are separated. The comparison is strict, so touching boxes are
    // kept.
    Vector3f d;
    context.t.TransformPoint(d, ca);
    d = d - cb;
    for (int k = 0; k < 3; ++k) {
        const float* row = context.absM + 3 * k;
        if (At(eb, k) + ea.x * row[0] + ea.y * row[1] + ea.z * row[2] < std::fabs(At(d, k))) return true;
    }
    // A's three axes, measured in A's frame through the inverse, so that a scale in t is accounted
    // for on this side too.
    Vector3f dBack;
    context.tInverse.TransformPoint(dBack, cb);
    dBack = dBack - ca;
    for (int k = 0; k < 3; ++k) {
        const float* row = context.absMinv + 3 * k;
        if (At(ea, k) + eb.x * row[0] + eb.y * row[1] + eb.z * row[2] < std::fabs(At(dBack, k))) return true;
    }
    // This does not prove overlap: the edge-cross axes are not tried, so a kept pair may still be
    // apart and is settled further down.
    return false;
}

// Triangle i of A mapped into the other side's frame.
void MappedTriangleA(Vector3f out[3], const sKRTreeQueryContext& context, int32_t triangle) {
    Vector3f corners[3];
    context.meshA->GetTriangle(static_cast<uint32_t>(triangle), corners[0], corners[1], corners[2]);
    for (int k = 0; k < 3; ++k) context.t.TransformPoint(out[k], corners[k]);
}

bool TrianglePair(const sKRTreeQueryContext& context, int32_t codeA, int32_t codeB) {
    Vector3f p[3], q[3];
    MappedTriangleA(p, context, KRCodeTriangle(codeA));
    context.meshB->GetTriangle(static_cast<uint32_t>(KRCodeTriangle(codeB)), q[0], q[1], q[2]);
    return KRTestTriangleTriangle(p, q);
}

bool TriangleBox(const sKRTreeQueryContext& context, int32_t codeA) {
    Vector3f p[3];
    MappedTriangleA(p, context, KRCodeTriangle(codeA));
    // The corners are already in the box's frame, where the box is centred at the origin and
    // aligned with the axes.
    return KRTestTriangleBox(p, *context.boxHalfExtents);
}

// One step of the pair walk: a triangle pair (child codes) or a node pair (node indices).
struct sPairStep {
    bool triangles;
    int32_t a;
    int32_t b;
};

// The steps below a kept node pair, in the order they are tried.
int PairSteps(sPairStep steps[4], int32_t a, int32_t b, const sKRBoxTreeNode& na, const sKRBoxTreeNode& nb) {
    const bool aLeafL = KRIsTriangleCode(na.left), aLeafR = KRIsTriangleCode(na.right);
    const bool bLeafL = KRIsTriangleCode(nb.left), bLeafR = KRIsTriangleCode(nb.right);
    auto tri = [](int32_t x, int32_t y) { return sPairStep{true, x, y}; };
    auto node = [](int32_t x, int32_t y) { return sPairStep{false, x, y}; };
    const int32_t aL = KRCodeNode(na.left), aR = KRCodeNode(na.right);
    const int32_t bL = KRCodeNode(nb.left), bR = KRCodeNode(nb.right);
    // The X and Y names are meaningful just for a node with exactly one triangle child; the
    // branches below use them in that case alone.
    const int32_t aX = aLeafL ? na.left : na.right, aY = aLeafL ? aR : aL;  // mixed a: leaf, inner
    const int32_t bX = bLeafL ? nb.left : nb.right, bY = bLeafL ? bR : bL;  // mixed b: leaf, inner
    const int aLeaves = aLeafL + aLeafR, bLeaves = bLeafL + bLeafR;
    int n = 0;
    // Every branch covers all four child pairs, directly or through a node step, and each node
    // step replaces at least one node by its child, so the walk ends. No branch writes more than
    // the four steps the caller's array holds.
    if (aLeaves == 2) {
        if (bLeaves == 2) {
            steps[n++] = tri(na.left, nb.left);
            steps[n++] = tri(na.left, nb.right);
            steps[n++] = tri(na.right, nb.left);
            steps[n++] = tri(na.right, nb.right);
        } else if (bLeaves == 0) {
            steps[n++] = node(a, bR);
            steps[n++] = node(a, bL);
        } else {
            steps[n++] = tri(na.left, bX);
            steps[n++] = tri(na.right, bX);
            steps[n++] = node(a, bY);
        }
    } else if (aLeaves == 0) {
        if (bLeaves == 0) {
            steps[n++] = node(aL, bL);
            steps[n++] = node(aL, bR);
            steps[n++] = node(aR, bL);
            steps[n++] = node(aR, bR);
        } else {
            // b has at least one triangle child, so only a is opened and b stays whole until a's
            // side reaches triangles.
            steps[n++] = node(aR, b);
            steps[n++] = node(aL, b);
        }
    } else if (bLeaves == 0) {
        steps[n++] = node(a, bR);
        steps[n++] = node(a, bL);
    } else if (bLeaves == 1) {
        // Leaf against leaf is settled now. Keeping a whole against bY covers aX with bY, and
        // keeping b whole against aY covers aY with bX; inner against inner is reached by both.
        steps[n++] = tri(aX, bX);
        steps[n++] = node(a, bY);
        steps[n++] = node(aY, b);
    } else {
        steps[n++] = tri(aX, nb.left);
        steps[n++] = tri(aX, nb.right);
        steps[n++] = node(aY, b);
    }
    return n;
}

}  // namespace

bool KRTestTreeNodePair(const sKRTreeQueryContext& context, int32_t nodeA, int32_t nodeB) {
    const auto& nodesA = context.meshA->tree.nodes;
    const auto& nodesB = context.meshB->tree.nodes;
    std::vector<sPairStep> stack{{false, nodeA, nodeB}};
    while (!stack.empty()) {
        const sPairStep step = stack.back();
        stack.pop_back();
        if (step.triangles) {
            if (TrianglePair(context, step.a, step.b)) return true;
            continue;
        }
        const sKRBoxTreeNode& na = nodesA[static_cast<size_t>(step.a)];
        const sKRBoxTreeNode& nb = nodesB[static_cast<size_t>(step.b)];
        if (FaceAxesSeparate(context, na.halfExtents, na.centre, nb.halfExtents, nb.centre)) continue;
        sPairStep steps[4];
        const int n = PairSteps(steps, step.a, step.b, na, nb);
        // Pushed in reverse so that steps[0] is popped first; the order affects how soon a hit is
        // found, not the answer.
        for (int i = n - 1; i >= 0; --i) stack.push_back(steps[i]);
    }
    return false;
}

bool KRTestTreeNodeBox(const sKRTreeQueryContext& context, int32_t nodeA) {
    const auto& nodes = context.meshA->tree.nodes;
    const Vector3f origin{};
    std::vector<int32_t> stack{nodeA};
    while (!stack.empty()) {
        // The reference points into the mesh's node array, not the stack, so it survives the pop
        // and the later pushes.
        const sKRBoxTreeNode& node = nodes[static_cast<size_t>(stack.back())];
        stack.pop_back();
        if (FaceAxesSeparate(context, node.halfExtents, node.centre, *context.boxHalfExtents, origin)) continue;
        // Leaf triangles first, then inner children, left before right.
        for (int32_t code : {node.left, node.right}) {
            if (KRIsTriangleCode(code) && TriangleBox(context, code)) return true;
        }
        // Right goes on first so that left is popped first.
        if (!KRIsTriangleCode(node.right)) stack.push_back(KRCodeNode(node.right));
        if (!KRIsTriangleCode(node.left)) stack.push_back(KRCodeNode(node.left));
    }
    return false;
}

bool KRTestTreeTree(const cKRTriangleMesh& a, const cKRTransform& placeA, const cKRTriangleMesh& b,
                    const cKRTransform& placeB) {
    // The walk reads node 0 without a check, so both trees need at least one node.
    if (a.tree.nodes.empty() || b.tree.nodes.empty()) return false;
    sKRTreeQueryContext context;
    context.meshA = &a;
    context.meshB = &b;
    SetUp(context, placeA, placeB);
    return KRTestTreeNodePair(context, 0, 0);
}

bool KRTestTreeBox(const cKRTriangleMesh& a, const cKRTransform& placeA, const Vector3f& boxHalfExtents,
                   const cKRTransform& placeBox) {
    if (a.tree.nodes.empty()) return false;
    sKRTreeQueryContext context;
    context.meshA = &a;
    // The context borrows the caller's half extents for this call; meshB stays null because the
    // box walk does not read it.
    context.boxHalfExtents = &boxHalfExtents;
    SetUp(context, placeA, placeBox);
    return KRTestTreeNodeBox(context, 0);
}
