/*
 * Tests lines, rays and segments against boxes, cones, spheres, triangles and triangle trees. The
 * Intersect functions answer yes or no, while the Hit functions also write a parameter t, measured
 * in lengths of the given direction or, for a segment, as a fraction from its first point to its
 * second. A line accepts any t, a ray needs t of at least 0 and a segment needs t between 0 and 1.
 * Most tests are tables of cases, and the generic functions that take a kind are compared with the
 * entry points for a single kind.
 */
#include "MathTestSupport.h"

#include "math/KRLinearTests.h"
#include "math/KRLinearTreeTests.h"

#include <cfloat>

namespace {

using K = eKRLinearKind;
// Used as half extents, so the box spans -1 to 1 on each axis.
const Vector3f kUnit{1, 1, 1};

TEST(KRLinearTests, BoxClipTable) {
    // Clipping treats the input as an endless line, so tmin may be negative. From x = -5 the faces
    // at -1 and 1 give 4 and 6. A line lying in a face plane counts as inside, and a zero
    // direction is refused even from within the box. The diagonal has y from 3.4 to 3.6 while x is
    // within the box, so it misses.
    struct Case {
        const char* name;
        Vector3f o, d;
        bool clipped;
        float tmin, tmax;
    } cases[] = {
        {"through along x", {-5, 0, 0}, {1, 0, 0}, true, 4, 6},
        {"from the centre", {0, 0, 0}, {1, 0, 0}, true, -1, 1},
        {"on the top face plane", {0, 1, 0}, {1, 0, 0}, true, -1, 1},
        {"just above the top face", {0, 1.0001f, 0}, {1, 0, 0}, false, 0, 0},
        {"zero direction inside", {0, 0, 0}, {0, 0, 0}, false, 0, 0},
        {"diagonal miss", {-5, 3, 0}, {1, 0.1f, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        float tmin = 0, tmax = 0;
        EXPECT_EQ(KRClipLineToBox(tmin, tmax, kUnit, c.o, c.d), c.clipped) << c.name;
        // The interval is compared only on success; what a failed clip leaves in tmin and tmax is
        // not checked.
        if (c.clipped) {
            EXPECT_FLOAT_EQ(tmin, c.tmin) << c.name;
            EXPECT_FLOAT_EQ(tmax, c.tmax) << c.name;
        }
    }
}

TEST(KRLinearTests, AcceptanceAndReportingByClass) {
    // Accepted means overlap, reported means a surface crossing within the allowed range. The
    // segment from -0.5 to 0.5 meets the faces at t = -0.5 and 1.5, both outside 0 to 1, so it is
    // accepted without a hit. From -5 to 5 the entry is 4 / 10 = 0.4. A ray starting inside skips
    // the entry at -1 and reports the exit at 1.
    struct Case {
        const char* name;
        K kind;
        sKRLinearData data;
        bool accepted, reported;
        float t;
    } cases[] = {
        {"line through", K::kLine, {{-5, 0, 0}, {1, 0, 0}}, true, true, 4},
        {"line reports a negative tmin", K::kLine, {{5, 0, 0}, {1, 0, 0}}, true, true, -6},
        {"ray through", K::kRay, {{-5, 0, 0}, {1, 0, 0}}, true, true, 4},
        {"ray from inside reports the exit", K::kRay, {{0, 0, 0}, {1, 0, 0}}, true, true, 1},
        {"ray pointing away", K::kRay, {{5, 0, 0}, {1, 0, 0}}, false, false, 0},
        {"segment through", K::kSegment, {{-5, 0, 0}, {5, 0, 0}}, true, true, 0.4f},
        {"segment inside: accepted, no hit", K::kSegment, {{-0.5f, 0, 0}, {0.5f, 0, 0}}, true, false, 0},
        {"segment short of the box", K::kSegment, {{-5, 0, 0}, {-2, 0, 0}}, false, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KRIntersectLinearBox(c.kind, c.data, kUnit), c.accepted) << c.name;
        // The marker value reveals whether a miss writes to t.
        float t = -123;
        EXPECT_EQ(KRHitLinearBox(c.kind, t, c.data, kUnit), c.reported) << c.name;
        if (c.reported) EXPECT_FLOAT_EQ(t, c.t) << c.name;
        else EXPECT_EQ(t, -123) << c.name << ": t written on a miss";
    }
}

TEST(KRLinearTests, ConeClipTable) {
    // The cone runs from a base of radius 1 at z = -h to its apex at z = h. At z = 0.5 the radius
    // is (1 - 0.5) / 2 = 0.25, giving 4.75 and 5.25. Lines along the axis or parallel to the side
    // give false although they pass through the solid, so false does not mean a clear miss here.
    struct Case {
        const char* name;
        float h;
        Vector3f o, d;
        bool clipped;
        float tmin, tmax;
    } cases[] = {
        {"between the caps", 1, {-5, 0, 0}, {1, 0, 0}, true, 4.5f, 5.5f},
        {"higher, narrower", 1, {-5, 0, 0.5f}, {1, 0, 0}, true, 4.75f, 5.25f},
        {"grazing the apex height", 1, {-5, 0, 1}, {1, 0, 0}, false, 0, 0},
        {"along the axis", 1, {0, 0, -5}, {0, 0, 1}, false, 0, 0},
        {"below the base", 1, {-5, 0, -1.5f}, {1, 0, 0}, false, 0, 0},
        {"zero height", 0, {-5, 0, 0}, {1, 0, 0}, false, 0, 0},
        {"zero direction", 1, {0, 0, 0}, {0, 0, 0}, false, 0, 0},
        {"parallel to the side", 1, {0, 0, 0}, {0.5f, 0, -1}, false, 0, 0},
    };
    for (const Case& c : cases) {
        float tmin = 0, tmax = 0;
        EXPECT_EQ(KRClipLineToCone(tmin, tmax, 1, c.h, c.o, c.d), c.clipped) << c.name;
        if (c.clipped) {
            EXPECT_NEAR(tmin, c.tmin, 1e-5f) << c.name;
            EXPECT_NEAR(tmax, c.tmax, 1e-5f) << c.name;
        }
    }
}

TEST(KRLinearTests, Spheres) {
    const sKRLinearData toward{{0, 0, -3}, {0, 0, 1}};  // sphere of radius 1 at (0, 0, 3), moved to the origin
    const sKRLinearData away{{0, 0, -3}, {0, 0, -1}};
    float t = 0;
    EXPECT_TRUE(KRIntersectLinearSphere(K::kRay, toward, 1));
    EXPECT_TRUE(KRHitLinearSphere(K::kRay, t, toward, 1));
    EXPECT_FLOAT_EQ(t, 2);
    EXPECT_FALSE(KRIntersectLinearSphere(K::kRay, away, 1));
    EXPECT_FALSE(KRHitLinearSphere(K::kRay, t, away, 1));
    // Degenerate: a zero direction has no crossing; its distance is the point's.
    const sKRLinearData point{{0, 0, 0.5f}, {0, 0, 0}};
    EXPECT_FALSE(KRHitLinearSphere(K::kLine, t, point, 1));
    EXPECT_FLOAT_EQ(KRPointLineDistanceSquared({0, 0, 0}, point.first, point.second), 0.25f);
    // The nearest point is clamped to the first end (1, 1, 0), and 1 + 1 = 2. The next check
    // clamps to the other end, and the last one to the ray's origin.
    EXPECT_FLOAT_EQ(KRPointSegmentDistanceSquared({0, 0, 0}, {1, 1, 0}, {3, 1, 0}), 2);
    EXPECT_FLOAT_EQ(KRPointSegmentDistanceSquared({4, 0, 0}, {1, 1, 0}, {3, 1, 0}), 2);
    EXPECT_FLOAT_EQ(KRPointRayDistanceSquared({0, 0, 0}, {1, 1, 0}, {1, 0, 0}), 2);
}

const Vector3f kTri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// The per-class entry points, chosen by the case's class.
bool NamedTriangleTest(K kind, const sKRLinearData& data) {
    switch (kind) {
    case K::kLine: return KRIntersectLineTriangle(kTri, data);
    case K::kRay: return KRIntersectRayTriangle(kTri, data);
    case K::kSegment: return KRIntersectSegmentTriangle(kTri, data);
    }
    // Reached only for a value outside the listed kinds, since each case returns.
    return false;
}

bool NamedTreeTest(K kind, const cKRTriangleMesh& mesh, const sKRLinearData& data) {
    switch (kind) {
    case K::kLine: return KRIntersectLineTree(0, mesh, data);
    case K::kRay: return KRIntersectRayTree(0, mesh, data);
    case K::kSegment: return KRIntersectSegmentTree(0, mesh, data);
    }
    return false;
}

TEST(KRLinearTests, TriangleTable) {
    // The corner and the edges belong to the triangle, and 1e-4 beyond an edge is already a miss.
    // A line lying in the triangle's plane gives false even where it crosses the triangle. The
    // same upward direction hits as a line, at t = -1, and misses as a ray.
    struct Case {
        const char* name;
        K kind;
        sKRLinearData data;
        bool hit;
    } cases[] = {
        {"ray down through", K::kRay, {{0.25f, 0.25f, 1}, {0, 0, -1}}, true},
        {"ray up, behind", K::kRay, {{0.25f, 0.25f, 1}, {0, 0, 1}}, false},
        {"line up, behind", K::kLine, {{0.25f, 0.25f, 1}, {0, 0, 1}}, true},
        {"through the corner", K::kRay, {{0, 0, 1}, {0, 0, -1}}, true},
        {"through an edge", K::kRay, {{0.5f, 0, 1}, {0, 0, -1}}, true},
        {"just outside the edge", K::kRay, {{0.5f, -1e-4f, 1}, {0, 0, -1}}, false},
        {"in the plane", K::kLine, {{-1, 0.25f, 0}, {1, 0, 0}}, false},
        {"segment short", K::kSegment, {{0.25f, 0.25f, 1}, {0.25f, 0.25f, 0.5f}}, false},
        {"segment through", K::kSegment, {{0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KRIntersectLinearTriangle(c.kind, kTri, c.data), c.hit) << c.name;
        EXPECT_EQ(NamedTriangleTest(c.kind, c.data), c.hit) << c.name;
    }
    float t = 0;
    EXPECT_TRUE(KRHitLineTriangle(t, kTri, {0.25f, 0.25f, 1}, {0, 0, 1}));
    EXPECT_FLOAT_EQ(t, -1);
    EXPECT_TRUE(KRHitLineTriangle(t, kTri, {0, 0, 1}, {0, 0, -1}));
    EXPECT_FLOAT_EQ(t, 1);
}

// Stacked triangles at z = 0, 1, ..., listed in the given order.
cKRTriangleMesh Stack(const std::vector<float>& heights) {
    cKRTriangleMesh mesh;
    // Each triangle gets its own three vertices, with nothing shared.
    mesh.SetSize(static_cast<uint32_t>(3 * heights.size()), static_cast<uint32_t>(heights.size()));
    for (size_t i = 0; i < heights.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            Vector3f v = kTri[k];
            v.z = heights[i];
            mesh.SetVertex(static_cast<uint32_t>(3 * i + k), v);
        }
        // Vertex indices are 16 bits wide, so a stack can hold at most 21845 triangles before the
        // casts wrap.
        mesh.SetTriangle(static_cast<uint32_t>(i), static_cast<uint16_t>(3 * i), static_cast<uint16_t>(3 * i + 1),
                         static_cast<uint16_t>(3 * i + 2));
    }
    EXPECT_TRUE(mesh.BuildTree());
    return mesh;
}

TEST(KRLinearTests, TreeNearestHitDoesNotDependOnLeafOrder) {
    const sKRLinearData ray{{0.25f, 0.25f, 10}, {0, 0, -1}};
    // Each list has 4 as its highest and 0 as its lowest height, so the expected distances stay
    // the same: 10 - 4 = 6 for the ray and 0 - 2.5 = -2.5 for the line.
    for (const auto& heights : {std::vector<float>{0, 1, 2, 3, 4}, std::vector<float>{4, 3, 2, 1, 0},
                                std::vector<float>{2, 0, 4, 1, 3}, std::vector<float>{0, 4}, std::vector<float>{4, 0}}) {
        const cKRTriangleMesh mesh = Stack(heights);
        float t = 0;
        ASSERT_TRUE(KRHitLinearMesh(K::kRay, t, mesh, ray));
        EXPECT_FLOAT_EQ(t, 6) << heights.front();
        EXPECT_TRUE(KRIntersectLinearMesh(K::kRay, mesh, ray));
        // A line from the middle reports the smallest t, behind its origin.
        const sKRLinearData line{{0.25f, 0.25f, 2.5f}, {0, 0, 1}};
        ASSERT_TRUE(KRHitLinearMesh(K::kLine, t, mesh, line));
        EXPECT_FLOAT_EQ(t, -2.5f);
    }
}

TEST(KRLinearTests, TreeFirstHitTable) {
    const cKRTriangleMesh mesh = Stack({0, 1, 2});
    // The segment from 0.2 to 0.8 fits between two triangles, while the one from 1.5 to 0.5
    // crosses the triangle at z = 1.
    struct Case {
        const char* name;
        K kind;
        sKRLinearData data;
        bool hit;
    } cases[] = {
        {"ray down through", K::kRay, {{0.25f, 0.25f, 10}, {0, 0, -1}}, true},
        {"ray up, above the stack", K::kRay, {{0.25f, 0.25f, 10}, {0, 0, 1}}, false},
        {"line up, above the stack", K::kLine, {{0.25f, 0.25f, 10}, {0, 0, 1}}, true},
        {"ray beside", K::kRay, {{5, 5, 10}, {0, 0, -1}}, false},
        {"segment between two", K::kSegment, {{0.25f, 0.25f, 0.2f}, {0.25f, 0.25f, 0.8f}}, false},
        {"segment across one", K::kSegment, {{0.25f, 0.25f, 1.5f}, {0.25f, 0.25f, 0.5f}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KRIntersectLinearTree(c.kind, 0, mesh, c.data), c.hit) << c.name;
        EXPECT_EQ(NamedTreeTest(c.kind, mesh, c.data), c.hit) << c.name;
    }
}

TEST(KRLinearTests, TreeMissesAndSegments) {
    const cKRTriangleMesh mesh = Stack({0, 1, 2});
    float t = 0;
    const sKRLinearData beside{{5, 5, 10}, {0, 0, -1}};
    EXPECT_FALSE(KRIntersectLinearMesh(K::kRay, mesh, beside));
    EXPECT_FALSE(KRHitLinearMesh(K::kRay, t, mesh, beside));
    const sKRLinearData between{{0.25f, 0.25f, 0.2f}, {0.25f, 0.25f, 0.8f}};  // inside the root box, no triangle
    EXPECT_FALSE(KRIntersectLinearMesh(K::kSegment, mesh, between));
    EXPECT_FALSE(KRHitLinearMesh(K::kSegment, t, mesh, between));
    // t started at 0 and now holds the segment's far end. Unlike the box test, a mesh miss can
    // overwrite t, so the return value has to be checked before t is used.
    EXPECT_EQ(t, 1.0f);
    const sKRLinearData down{{0.25f, 0.25f, 1.5f}, {0.25f, 0.25f, -0.5f}};
    EXPECT_TRUE(KRHitLinearMesh(K::kSegment, t, mesh, down));
    // The segment is 2 long and meets z = 1 after 0.5, so t = 0.25. The triangle at z = 0 is
    // farther along and must not win.
    EXPECT_FLOAT_EQ(t, 0.25f);
    cKRTransform lifted;
    lifted.flags = cKRTransform::kTranslated;
    lifted.translation = {0, 0, 10};
    EXPECT_TRUE(KRHitLinearMesh(K::kRay, t, mesh, lifted, {{0.25f, 0.25f, 20}, {0, 0, -2}}));
    // The lifted stack has its top at z = 12. The ray covers the 8 units from z = 20 at 2 per unit
    // of t, so t = 4.
    EXPECT_FLOAT_EQ(t, 4);
    // A mesh with no triangles and no BuildTree call must answer false.
    cKRTriangleMesh empty;
    EXPECT_FALSE(KRIntersectLinearMesh(K::kLine, empty, beside));
    EXPECT_FALSE(KRHitLinearMesh(K::kLine, t, empty, beside));
}

}  // namespace
