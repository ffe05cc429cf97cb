/*
 * Answers whether a line, ray or segment meets a triangle, a box-tree subtree or a whole mesh, and
 * finds the smallest hit parameter. The three kinds share one triangle solve that yields t; the
 * kind then decides which t counts. Yes/no walks prune by box and stop at the first accepted
 * triangle, while the nearest-hit walk carries a shrinking upper limit through the tree. Mesh
 * entry points start at node 0 and, given a placement, bring the query into the mesh's frame so
 * the tree stays as built.
 */
#include "math/KRLinearTreeTests.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// The code must already be known to be a triangle code; both walks check KRIsTriangleCode before
// coming here.
void Triangle(Vector3f out[3], const cKRTriangleMesh& mesh, int32_t code) {
    mesh.GetTriangle(static_cast<uint32_t>(KRCodeTriangle(code)), out[0], out[1], out[2]);
}

// The plain box test of the class against a node's box.
bool NodeAccepts(eKRLinearKind kind, const sKRBoxTreeNode& node, const sKRLinearData& data) {
    // The box test receives half extents without a centre, so the query has to be expressed
    // relative to the node's centre first.
    return KRIntersectLinearBox(kind, KRLinearMinusCentre(kind, data, node.centre), node.halfExtents);
}

bool TriangleAccepts(eKRLinearKind kind, const cKRTriangleMesh& mesh, int32_t code, const sKRLinearData& data) {
    Vector3f corners[3];
    Triangle(corners, mesh, code);
    return KRIntersectLinearTriangle(kind, corners, data);
}

}  // namespace

// u, v and t are solved still multiplied by det, and the one division waits until the hit is
// certain. With e1 = (1,0,0), e2 = (0,1,0), s = (0.25,0.25,1) and d = (0,0,-1), det is 1, u and v
// are 0.25 and t is 1. On a miss t is left unwritten.
bool KRLineTriangleParameter(float& t, const Vector3f& e1, const Vector3f& e2, const Vector3f& s, const Vector3f& d) {
    const Vector3f p = Vector3fCross(d, e2);
    const float det = Vector3fDot(p, e1);
    if (std::fabs(det) <= kKRTriangleDeterminantTolerance) return false;
    const float u = Vector3fDot(p, s);
    const Vector3f q = Vector3fCross(s, e1);
    const float v = Vector3fDot(q, d);
    // A line meeting the other face makes det negative, which flips the bounds: reversing d in the
    // example above gives det = -1 and u = v = -0.25, still a hit, at t = -1.
    if (det > 0.0f) {
        if (u < 0.0f || u > det || v < 0.0f || u + v > det) return false;
    } else {
        if (u > 0.0f || u < det || v > 0.0f || u + v < det) return false;
    }
    t = Vector3fDot(e2, q) / det;
    return true;
}

bool KRHitLineTriangle(float& t, const Vector3f triangle[3], const Vector3f& origin, const Vector3f& direction) {
    return KRLineTriangleParameter(t, triangle[1] - triangle[0], triangle[2] - triangle[0], origin - triangle[0],
                                   direction);
}

bool KRIntersectLinearTriangle(eKRLinearKind kind, const Vector3f triangle[3], const sKRLinearData& data) {
    float t = 0.0f;
    if (!KRHitLineTriangle(t, triangle, data.first, KRLinearDirection(kind, data))) return false;
    switch (kind) {
    case eKRLinearKind::kLine: return true;
    case eKRLinearKind::kRay: return t >= 0.0f;
    case eKRLinearKind::kSegment: return t >= 0.0f && t <= 1.0f;
    }
    return false;
}

bool KRIntersectLineTriangle(const Vector3f triangle[3], const sKRLinearData& line) {
    return KRIntersectLinearTriangle(eKRLinearKind::kLine, triangle, line);
}

bool KRIntersectRayTriangle(const Vector3f triangle[3], const sKRLinearData& ray) {
    return KRIntersectLinearTriangle(eKRLinearKind::kRay, triangle, ray);
}

bool KRIntersectSegmentTriangle(const Vector3f triangle[3], const sKRLinearData& segment) {
    return KRIntersectLinearTriangle(eKRLinearKind::kSegment, triangle, segment);
}

int32_t KRClipLineToNodeBox(float& tmin, float& tmax, const sKRBoxTreeNode& box, const Vector3f& o, const Vector3f& d) {
    return KRClipLineToBox(tmin, tmax, box.halfExtents, o - box.centre, d) ? 2 : 0;
}

bool KRIntersectLinearTree(eKRLinearKind kind, int32_t node, const cKRTriangleMesh& mesh, const sKRLinearData& data) {
    if (mesh.tree.nodes.empty()) return false;
    std::vector<int32_t> stack{node};
    while (!stack.empty()) {
        const sKRBoxTreeNode& n = mesh.tree.nodes[static_cast<size_t>(stack.back())];
        stack.pop_back();
        if (!NodeAccepts(kind, n, data)) continue;
        // Leaf triangles before inner children; the left inner child is walked first.
        for (int32_t code : {n.left, n.right}) {
            if (KRIsTriangleCode(code) && TriangleAccepts(kind, mesh, code, data)) return true;
        }
        // Last in, first out: the right child goes on first so that the left one comes off next.
        if (!KRIsTriangleCode(n.right)) stack.push_back(KRCodeNode(n.right));
        if (!KRIsTriangleCode(n.left)) stack.push_back(KRCodeNode(n.left));
    }
    return false;
}

bool KRIntersectLineTree(int32_t node, const cKRTriangleMesh& mesh, const sKRLinearData& line) {
    return KRIntersectLinearTree(eKRLinearKind::kLine, node, mesh, line);
}

bool KRIntersectRayTree(int32_t node, const cKRTriangleMesh& mesh, const sKRLinearData& ray) {
    return KRIntersectLinearTree(eKRLinearKind::kRay, node, mesh, ray);
}

bool KRIntersectSegmentTree(int32_t node, const cKRTriangleMesh& mesh, const sKRLinearData& segment) {
    return KRIntersectLinearTree(eKRLinearKind::kSegment, node, mesh, segment);
}

bool KRFindNearestHitInTree(float& best, float lower, int32_t node, const cKRTriangleMesh& mesh, const Vector3f& origin,
                            const Vector3f& direction) {
    bool found = false;
    std::vector<int32_t> stack{node};
    while (!stack.empty()) {
        const sKRBoxTreeNode& n = mesh.tree.nodes[static_cast<size_t>(stack.back())];
        stack.pop_back();
        // The node's own triangles come before the child boxes, so a hit here already lowers best
        // for the pruning below.
        for (int32_t code : {n.left, n.right}) {
            if (!KRIsTriangleCode(code)) continue;
            Vector3f corners[3];
            Triangle(corners, mesh, code);
            float t = 0.0f;
            // Equality with best is accepted so that a segment hit exactly at its end, t = 1,
            // still counts against the starting limit of 1.
            if (KRHitLineTriangle(t, corners, origin, direction) && t >= lower && t <= best) {
                best = t;
                found = true;
            }
        }
        // Candidates: inner children whose box is entered no later than the best hit and
        // left no earlier than the lower bound. The earlier-entered one is visited first.
        int32_t candidates[2];
        float entry[2];
        int count = 0;
        for (int32_t code : {n.left, n.right}) {
            if (KRIsTriangleCode(code)) continue;
            const sKRBoxTreeNode& child = mesh.tree.nodes[static_cast<size_t>(KRCodeNode(code))];
            float tmin = 0.0f, tmax = 0.0f;
            // Checked when pushed, not when popped: if best drops from 9 to 3 meanwhile, a waiting
            // node entered at 5 is still opened, but its triangles beyond 3 fail t <= best.
            if (KRClipLineToNodeBox(tmin, tmax, child, origin, direction) != 0 && tmin <= best && tmax >= lower) {
                candidates[count] = KRCodeNode(code);
                entry[count] = tmin;
                ++count;
            }
        }
        // The last one pushed is visited first. Entries of 2 and 5 push candidate 1, then
        // candidate 0; on a tie candidate 1 is visited first. The order affects how soon best
        // shrinks, not which t results.
        if (count == 2 && entry[1] <= entry[0]) {
            stack.push_back(candidates[0]);
            stack.push_back(candidates[1]);
        } else {
            for (int i = count - 1; i >= 0; --i) stack.push_back(candidates[i]);
        }
    }
    return found;
}

bool KRIntersectLinearMesh(eKRLinearKind kind, const cKRTriangleMesh& mesh, const sKRLinearData& data) {
    return KRIntersectLinearTree(kind, 0, mesh, data);
}

bool KRIntersectLinearMesh(eKRLinearKind kind, const cKRTriangleMesh& mesh, const cKRTransform& place,
                           const sKRLinearData& data) {
    return KRIntersectLinearTree(kind, 0, mesh, KRLinearIntoTransform(kind, data, place));
}

bool KRHitLinearMesh(eKRLinearKind kind, float& t, const cKRTriangleMesh& mesh, const sKRLinearData& data) {
    // An early false, here or from the root box, leaves the caller's t untouched.
    if (mesh.tree.nodes.empty()) return false;
    if (!NodeAccepts(kind, mesh.tree.nodes.front(), data)) return false;
    const Vector3f direction = KRLinearDirection(kind, data);
    float lower = 0.0f;
    switch (kind) {
    // A line also searches behind its origin, so with crossings at t = -3 and t = 2 it reports -3
    // where a ray reports 2.
    case eKRLinearKind::kLine: t = FLT_MAX; lower = -FLT_MAX; break;
    case eKRLinearKind::kRay: t = FLT_MAX; break;
    case eKRLinearKind::kSegment: t = 1.0f; break;
    }
    return KRFindNearestHitInTree(t, lower, 0, mesh, data.first, direction);
}

bool KRHitLinearMesh(eKRLinearKind kind, float& t, const cKRTriangleMesh& mesh, const cKRTransform& place,
                     const sKRLinearData& data) {
    return KRHitLinearMesh(kind, t, mesh, KRLinearIntoTransform(kind, data, place));
}
