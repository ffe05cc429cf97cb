#include "MathTestSupport.h"

#include "math/KRBoxTreeBuilder.h"
#include "math/KRTriangleMesh.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>

namespace {

// A mesh of separate triangles, each given by its three corners.
cKRTriangleMesh MeshOf(std::initializer_list<std::array<Vector3f, 3>> triangles) {
    cKRTriangleMesh mesh;
    mesh.SetSize(static_cast<uint32_t>(3 * triangles.size()), static_cast<uint32_t>(triangles.size()));
    uint16_t v = 0;
    uint32_t t = 0;
    for (const auto& tri : triangles) {
        for (const Vector3f& corner : tri) mesh.SetVertex(v++, corner);
        mesh.SetTriangle(t++, static_cast<uint16_t>(v - 3), static_cast<uint16_t>(v - 2), static_cast<uint16_t>(v - 1));
    }
    return mesh;
}

std::array<Vector3f, 3> TriangleAt(float x, float y = 0, float z = 0) {
    return {Vector3f{x, y, z}, Vector3f{x + 1, y, z}, Vector3f{x, y + 1, z}};
}

TEST(KRTriangleMesh, OneTriangleGivesOneNodeWithBothCodesOne) {
    cKRTriangleMesh mesh = MeshOf({{Vector3f{0, 0, 0}, Vector3f{2, 0, 0}, Vector3f{0, 4, 1}}});
    ASSERT_TRUE(mesh.BuildTree());
    ASSERT_EQ(mesh.tree.nodes.size(), 1u);
    EXPECT_EQ(mesh.tree.nodes[0].left, 1);
    EXPECT_EQ(mesh.tree.nodes[0].right, 1);
    ExpectNear(mesh.tree.nodes[0].halfExtents, {1, 2, 0.5f});
    ExpectNear(mesh.tree.nodes[0].centre, {1, 2, 0.5f});
}

TEST(KRTriangleMesh, TwoTrianglesSideBySide) {
    cKRTriangleMesh mesh = MeshOf({TriangleAt(0), TriangleAt(5)});
    ASSERT_TRUE(mesh.BuildTree());
    ASSERT_EQ(mesh.tree.nodes.size(), 1u);
    EXPECT_EQ(mesh.tree.nodes[0].left, 1);
    EXPECT_EQ(mesh.tree.nodes[0].right, 3);
}

TEST(KRTriangleMesh, EqualTrianglesFallBackToHalvingInRecordOrder) {
    cKRTriangleMesh mesh = MeshOf({TriangleAt(0), TriangleAt(0), TriangleAt(0), TriangleAt(0)});
    ASSERT_TRUE(mesh.BuildTree());
    const auto& nodes = mesh.tree.nodes;
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].left, 2);   // node 1
    EXPECT_EQ(nodes[0].right, 4);  // node 2
    EXPECT_EQ(nodes[1].left, 1);   // triangles 0, 1, 2, 3 in order
    EXPECT_EQ(nodes[1].right, 3);
    EXPECT_EQ(nodes[2].left, 5);
    EXPECT_EQ(nodes[2].right, 7);
}

TEST(KRTriangleMesh, CubeBoundsSplitOnZ) {
    // Bounds (0,0,0)-(2,2,2); only the z centres lie on both sides of 1.
    cKRTriangleMesh mesh = MeshOf({{Vector3f{0, 0, 1.5f}, Vector3f{2, 2, 2}, Vector3f{0, 2, 2}},
                                   {Vector3f{0, 0, 0}, Vector3f{2, 2, 0.2f}, Vector3f{2, 0, 0}},
                                   {Vector3f{0, 0, 1.8f}, Vector3f{2, 2, 2}, Vector3f{2, 0, 2}}});
    ASSERT_TRUE(mesh.BuildTree());
    const auto& nodes = mesh.tree.nodes;
    ASSERT_EQ(nodes.size(), 2u);
    ExpectNear(nodes[0].halfExtents, {1, 1, 1});
    EXPECT_EQ(nodes[0].left, 3);   // triangle 1, the only one below z = 1
    EXPECT_EQ(nodes[0].right, 2);  // node 1 over triangles 0 and 2
    EXPECT_TRUE(KRIsTriangleCode(nodes[1].left) && KRIsTriangleCode(nodes[1].right));
}

TEST(KRTriangleMesh, PreOrderNumberingAndOneNodePerInnerVertex) {
    cKRTriangleMesh mesh;
    constexpr uint32_t kCount = 37;
    mesh.SetSize(3 * kCount, kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        const auto tri = TriangleAt(static_cast<float>((i * 7) % 11), static_cast<float>(i % 5), static_cast<float>(i % 3));
        for (int k = 0; k < 3; ++k) mesh.SetVertex(3 * i + k, tri[k]);
        mesh.SetTriangle(i, static_cast<uint16_t>(3 * i), static_cast<uint16_t>(3 * i + 1), static_cast<uint16_t>(3 * i + 2));
    }
    ASSERT_TRUE(mesh.BuildTree());
    const auto& nodes = mesh.tree.nodes;
    ASSERT_EQ(nodes.size(), kCount - 1);
    std::vector<int> seen(kCount, 0);
    for (size_t j = 0; j < nodes.size(); ++j) {
        for (int32_t code : {nodes[j].left, nodes[j].right}) {
            if (KRIsTriangleCode(code)) {
                ++seen[static_cast<size_t>(KRCodeTriangle(code))];
            } else {
                EXPECT_GT(static_cast<size_t>(KRCodeNode(code)), j);  // children follow their parent
            }
        }
        if (!KRIsTriangleCode(nodes[j].left)) {
            EXPECT_EQ(static_cast<size_t>(KRCodeNode(nodes[j].left)), j + 1);
        }
    }
    for (uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(seen[i], 1) << "triangle " << i;
}

TEST(KRTriangleMesh, ChainShapedTreeBuildsWithoutRecursion) {
    // Centres at powers of two: every split peels one triangle off, a chain of n - 1 nodes.
    constexpr uint32_t kCount = 120;
    cKRTriangleMesh mesh;
    mesh.SetSize(3 * kCount, kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        const float x = std::ldexp(1.0f, static_cast<int>(i));
        mesh.SetVertex(3 * i, {x, 0, 0});
        mesh.SetVertex(3 * i + 1, {x, 1, 0});
        mesh.SetVertex(3 * i + 2, {x, 0, 1e-3f});
        mesh.SetTriangle(i, static_cast<uint16_t>(3 * i), static_cast<uint16_t>(3 * i + 1), static_cast<uint16_t>(3 * i + 2));
    }
    ASSERT_TRUE(mesh.BuildTree());
    EXPECT_EQ(mesh.tree.nodes.size(), kCount - 1);
    EXPECT_EQ(mesh.tree.nodes.back().left % 2, 1);
}

TEST(KRTriangleMesh, SettersAndRefusals) {
    cKRTriangleMesh mesh;
    mesh.SetSize(3, 1);
    EXPECT_TRUE(mesh.SetVertex(65537, {7, 8, 9}));  // low 16 bits: vertex 1
    EXPECT_EQ(mesh.vertices[1], (Vector3f{7, 8, 9}));
    EXPECT_FALSE(mesh.SetVertex(3, {}));
    EXPECT_FALSE(mesh.SetTriangle(1, 0, 1, 2));
    mesh.SetSize(3, 3);
    for (uint32_t i = 3; i < 9; ++i) EXPECT_EQ(mesh.indices[i], 0) << i;

    std::string reason;
    mesh.SetTriangle(2, 0, 1, 3);
    EXPECT_FALSE(mesh.BuildTree(&reason));
    EXPECT_EQ(reason, "triangle 2 names vertex 3 but the mesh has 3 vertices");
    EXPECT_TRUE(mesh.tree.nodes.empty());

    cKRTriangleMesh empty;
    EXPECT_FALSE(empty.BuildTree(&reason));
    EXPECT_EQ(reason, "the mesh has no triangles");
}

}  // namespace

namespace {

// FNV-1a over the flat tree's bytes.
uint64_t TreeDigest(const cKRTriangleMesh& mesh) {
    uint64_t digest = 0xcbf29ce484222325ull;
    const auto* bytes = reinterpret_cast<const uint8_t*>(mesh.tree.nodes.data());
    for (size_t i = 0; i < mesh.tree.nodes.size() * sizeof(sKRBoxTreeNode); ++i)
        digest = (digest ^ bytes[i]) * 0x100000001b3ull;
    return digest;
}

// Shared corners on a coarse grid: many equal centres, and centres on the split planes.
cKRTriangleMesh RandomMesh(uint32_t seed, uint32_t grid, uint32_t vertices, uint32_t triangles) {
    std::mt19937 random(seed);
    cKRTriangleMesh mesh;
    mesh.SetSize(vertices, triangles);
    // A grid of 2 holds 0 and -0 (and -1 and 1): boxes whose bounds tie between the two zeros.
    // A grid of 0 draws NaN, the infinities, the zeros and +-1: bounds a NaN never moves,
    // infinite boxes whose centres are NaN.
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 0.0f, -0.0f, 1.0f, -1.0f};
    const auto coordinate = [&] {
        if (grid == 0) return odd[random() % std::size(odd)];
        const uint32_t r = random() % grid;
        return grid == 2 ? (random() % 2 ? -float(r) : float(r)) : float(r);
    };
    for (uint32_t v = 0; v < vertices; ++v) {
        const float x = coordinate(), y = coordinate(), z = coordinate();
        mesh.SetVertex(uint16_t(v), {x, y, z});
    }
    for (uint32_t t = 0; t < triangles; ++t)
        mesh.SetTriangle(t, uint16_t(random() % vertices), uint16_t(random() % vertices), uint16_t(random() % vertices));
    mesh.BuildTree();
    return mesh;
}

}  // namespace

// The tree of larger meshes, node for node as the two-cursor partition of every node's
// triangles about its centre builds it (digests of that build).
TEST(KRTriangleMesh, LargeTreesKeepTheirShape) {
    const struct {
        uint32_t seed, grid, vertices, triangles;
        uint64_t digest;
    } cases[] = {
        {20, 100, 4096, 8000, 0x7df61573423ec91eull},
        {7, 4, 300, 2000, 0x11fcb8e2c6acd06bull},
        {3, 1000, 50, 777, 0xa4b2e3db6315cad3ull},
        {11, 2, 200, 3000, 0xb9580f0e3e82fb86ull},
        {9, 0, 64, 1500, 0x8e26b36e88fcae1aull},
    };
    for (const auto& c : cases) {
        const cKRTriangleMesh mesh = RandomMesh(c.seed, c.grid, c.vertices, c.triangles);
        EXPECT_EQ(mesh.tree.nodes.size(), c.triangles - 1);
        EXPECT_EQ(TreeDigest(mesh), c.digest) << c.seed << std::hex << " 0x" << TreeDigest(mesh);
    }
}

// A node's box is ExtendByBox over its records in order, to the bit: where the records'
// bounds tie between 0 and -0 the first record's zeros stay (its max -0 and min 0 give
// a half extent of -0), however many records the box is grown from.
TEST(KRBoxTreeBuilder, NodeBoxKeepsTheFirstRecordsZeros) {
    for (uint32_t count : {2u, 4u, 6u, 9u}) {
        cKRBoxTreeBuilder builder;
        builder.Reset(count);
        std::vector<cKRBoxTreeBuilder::sRecord> records(count);
        cKRBoundingBox expected = cKRBoundingBox::Empty();
        for (uint32_t i = 0; i < count; ++i) {
            const float zero = i == 0 ? 0.0f : -0.0f;
            records[i].bounds = {{float(i), 0.0f, zero}, {float(i) + 1.0f, 1.0f, -zero}};
            records[i].leaf = builder.AddLeaf(int32_t(i), records[i].bounds);
            expected.ExtendByBox(records[i].bounds);
        }
        builder.BuildRoot(records.data(), count);
        const Vector3f half = (expected.max - expected.min) * 0.5f;
        const Vector3f centre = expected.min + half;
        const cKRBoxTreeBuilder::sNode& root = builder.GetNode(0);
        EXPECT_EQ(std::memcmp(&root.halfExtents, &half, sizeof half), 0) << count << " records";
        EXPECT_EQ(std::memcmp(&root.centre, &centre, sizeof centre), 0) << count << " records";
        EXPECT_TRUE(std::signbit(root.halfExtents.z)) << count << " records";
    }
}
