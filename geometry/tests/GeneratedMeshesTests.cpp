// Meshes the scene graph generates through builders made by class id: the polygons they
// feed, what the node's container holds after the build, and the sizes refused.
#include "geometry/tests/NodeTestSupport.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/api/IIndexedMeshBuilder.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/generated/SGGeneratedMeshes.h"

#include <cmath>

using namespace geomtest;

namespace {

// Checks the geometry nodes that the scene graph's Create functions return, and the relative
// transform between two nodes. A mesh is looked at from both ends: PositionsFed asks the node's
// mesh builder how many positions it was given, while GroupIndices reads the indices in the node's
// container after the build. Sizes that cannot be built are expected to give a null node.
class GeneratedMeshesTest : public GeometryFixture {
protected:
    // The indices of the container's first group.
    static std::vector<uint16_t> GroupIndices(cIGeometryNode* node) {
        cKRAutoRef<cIGeometryDataContainer> container;
        EXPECT_TRUE(node->GetGeometryDataContainer(container.Receive()));
        // An empty result makes the size checks in the tests fail, instead of reading a group that
        // does not exist.
        if (!container || container->GetGroupCount() == 0) return {};
        cGeometryIndexRange range;
        container->GetGroupVertexIndices(&range, 0);
        return Walk(range);
    }
    static int32_t PositionsFed(cIGeometryNode* node) {
        // The mesh builder is the chain's first.
        cKRAutoRef<cIGeometryBuilder> builder;
        // No real count is -1, so a missing builder shows up as a plain mismatch.
        if (!node->FindBuilder(cIGeometryBuilder::kIID, builder.ReceiveVoid()) || !builder) return -1;
        void* face = nullptr;
        if (!builder->QueryInterface(cIIndexedMeshBuilder::kIID, &face)) return -1;
        builder->Release();  // the face's reference: the node holds the builder
        return static_cast<cIIndexedMeshBuilder*>(face)->GetPositionCount();
    }
};

TEST_F(GeneratedMeshesTest, AFourSegmentSphereHasFifteenVerticesAndEightTriangles) {
    cKRAutoRef<cIGeometryNode> sphere;
    sphere.Adopt(CreateSphereGeometryNode(2.0f, 4, "ball", true));
    ASSERT_TRUE(sphere);
    // Four segments give 5 points per ring, with the seam doubled, and 4 / 2 + 1 = 3 rings.
    EXPECT_EQ(PositionsFed(sphere), 15);
    // Both bands touch a pole, where a quad shrinks to one triangle, so 2 x 4 triangles remain
    // instead of 16.
    EXPECT_EQ(GroupIndices(sphere).size(), 8u * 3u);
}

TEST_F(GeneratedMeshesTest, AlternateSplitOfATwoByTwoGridCutsAlongBD) {
    cKRAutoRef<cIGeometryNode> grid;
    // The sizes count points, not cells: 2 x 2 means four points around a single cell.
    grid.Adopt(CreateGridGeometryNode(2, 2, 0, true, false, true, kGridSplitAlternate));
    ASSERT_TRUE(grid);
    EXPECT_EQ(PositionsFed(grid), 4);
    const std::vector<uint16_t> indices = GroupIndices(grid);
    ASSERT_EQ(indices.size(), 6u);
    // Mode 1: A, B, D then D, B, C (A = 0, B = 1, D = 2, C = 3 in the order fed).
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
}

TEST_F(GeneratedMeshesTest, BoxesAndRectanglesAreBuilt) {
    cKRAutoRef<cIGeometryNode> box, flat, rect;
    box.Adopt(CreateBoxGeometryNode({-1, -2, -3}, {1, 2, 3}));
    // A box without extent is still accepted, with its eight corners on one point.
    flat.Adopt(CreateBoxGeometryNode({1, 1, 1}, {1, 1, 1}));
    rect.Adopt(CreateRectGeometryNode(0.5f, 0.0f, 1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(box && flat && rect);
    EXPECT_EQ(PositionsFed(box), 8);
    EXPECT_EQ(GroupIndices(box).size(), 6u * 2u * 3u);
    EXPECT_EQ(PositionsFed(flat), 8);
    EXPECT_EQ(PositionsFed(rect), 4);
    EXPECT_EQ(GroupIndices(rect).size(), 2u * 3u);
}

TEST_F(GeneratedMeshesTest, SizesBeyondTheBuildersAreRefused) {
    EXPECT_EQ(CreateSphereGeometryNode(1.0f, 1, "s", false), nullptr);
    // That makes 80,601 vertices, more than a 16-bit index can number.
    EXPECT_EQ(CreateSphereGeometryNode(1.0f, 400, "s", false), nullptr);  // 201 x 401 vertices
    // A single line of points encloses no cell, whichever direction it runs in.
    EXPECT_EQ(CreateGridGeometryNode(1, 5, 0, true, false, false, 0), nullptr);
    EXPECT_EQ(CreateGridGeometryNode(5, 1, 0, true, false, false, 0), nullptr);
    EXPECT_EQ(CreateGridGeometryNode(4, 4, 1, true, false, false, 0), nullptr);
    // 90,000 points, again beyond the 65,536 that 16-bit indices reach.
    EXPECT_EQ(CreateGridGeometryNode(300, 300, 0, true, false, false, 0), nullptr);
}

TEST_F(GeneratedMeshesTest, ANodeRelativeToItselfIsTheIdentity) {
    cKRAutoRef<cITransformNode> parent, node;
    cTransformNode::Create()->QueryInterface(cITransformNode::kIID, parent.ReceiveVoid());
    cTransformNode::Create()->QueryInterface(cITransformNode::kIID, node.ReceiveVoid());
    parent->SetLocalRigidTransform({{1, 2, 3}, {0, std::sqrt(0.5f), 0, std::sqrt(0.5f)}});
    node->SetLocalRigidTransform({{-4, 0, 1}, {0.5f, 0.5f, 0.5f, 0.5f}});
    // The nodes must be linked before the last checks, which expect the parent's own transform to
    // cancel out.
    ASSERT_TRUE(parent->AddChild(node.Get()));
    cKRRigidTransform relative;
    GetRelativeTransform(&relative, node.Get(), node.Get());
    EXPECT_NEAR(relative.translation.x, 0.0f, 1e-5f);
    EXPECT_NEAR(relative.translation.y, 0.0f, 1e-5f);
    EXPECT_NEAR(relative.translation.z, 0.0f, 1e-5f);
    // A quaternion and its negative describe the same rotation, so w may come out as 1 or -1.
    EXPECT_NEAR(std::fabs(relative.rotation.w), 1.0f, 1e-5f);
    // Against its parent it is its own local transform.
    GetRelativeTransform(&relative, node.Get(), parent.Get());
    EXPECT_NEAR(relative.translation.x, -4.0f, 1e-5f);
    EXPECT_NEAR(relative.translation.z, 1.0f, 1e-5f);
}

}  // namespace
