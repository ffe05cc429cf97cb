// The optimized-geometry builder: per-vertex rewrite at level 0, the stream layout, the
// level caps and flags, vertex reordering that keeps the mesh, failures that leave the
// container as it was, and its record.
#include "geometry/builders/OptimizedGeometryBuilder.h"

#include "framework/com/KRServiceLookups.h"
#include "geometry/tests/BuilderResource.h"
#include "geometry/tests/GeometryTestSupport.h"
#include "geometry/tests/OptimizerTestSupport.h"

#include <algorithm>
#include <array>

using namespace geomtest;
using namespace optimizertest;
using namespace nGeometryElement;

namespace {

class OptimizedGeometryTest : public GeometryFixture {
protected:
    void SetUp() override {
        GeometryFixture::SetUp();
        ASSERT_TRUE(mFrameWork->AddSystemService(new MeshSystem));
        KRResetCachedServices();
    }
    void Build(cGeometryDataContainer* c, int32_t level) {
        cKRAutoRef<cOptimizedGeometryBuilder> builder(new cOptimizedGeometryBuilder);
        builder->SetOptimizationLevel(level);
        builder->BuildGeometry(c);
    }
};

std::vector<uint16_t> OptimizedGroupIndices(cIGeometryDataContainer* c, uint32_t group) {
    cGeometryIndexRange range;
    c->GetGroupVertexIndices(&range, group);
    return Walk(range);
}

std::vector<uint16_t> OptimizedListElements(cIGeometryDataContainer* c, uint32_t list) {
    cGeometryIndexRange range;
    c->GetListElements(&range, list);
    return Walk(range);
}

sGeometryElementInfo OptimizedElementOf(cIGeometryDataContainer* c, uint32_t element) {
    sGeometryElementInfo info;
    c->GetVertexElement(&info, element);
    return info;
}

std::vector<Vector3f> OptimizedVectors(cIGeometryDataContainer* c, uint32_t element) {
    cGeometryVector3Range range;
    c->GetVector3Values(&range, element);
    return Walk(range);
}

// The triangles as corner positions, each turned to start at its smallest corner (the
// winding kept), sorted: equal for two numberings of one mesh.
using OptimizedTriangle = std::array<std::array<float, 3>, 3>;
std::vector<OptimizedTriangle> OptimizedTriangles(const std::vector<uint16_t>& indices, const std::vector<Vector3f>& at) {
    std::vector<OptimizedTriangle> out;
    for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
        OptimizedTriangle tri;
        for (int k = 0; k < 3; ++k) {
            const Vector3f p = at[indices[t + k]];
            tri[k] = {p.x, p.y, p.z};
        }
        std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
        out.push_back(tri);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Level 0: every element the format holds becomes one value per vertex, read through the
// class index arrays, which are cleared; indices keep their values, trailing ones dropped.
// A replaced element is emptied only when no other list still uses it.
TEST_F(OptimizedGeometryTest, LevelZeroRewritesPerVertexAndKeepsIndices) {
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    const uint32_t pos = AddElement(c.Get(), kPosition, kGeometryFloat3, kGeometryPositionClass,
                                    {0, 0, 0, 1, 0, 0, 0, 1, 0});
    const uint32_t norm = AddElement(c.Get(), kNormal, kGeometryFloat3, kGeometryPerVertex,
                                     {0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4});
    const uint32_t other = AddElement(c.Get(), 0x12345678, kGeometryFloat1, kGeometryPerVertex, {7, 7, 7, 7});
    const uint32_t list = AddList(c.Get(), 4, {pos, norm, other});
    const uint16_t classes[] = {0, 1, 2, 2};
    c->SetListClassIndices(list, kGeometryPositionClass, classes, 4);
    AddList(c.Get(), 4, {norm});  // drawn by no group
    AddGroup(c.Get(), kGeometryTriangleList, "a", list, -1, {0, 1, 2, 2, 1, 3, 0});
    Build(c.Get(), 0);

    EXPECT_EQ(OptimizedGroupIndices(c.Get(), 0), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    const std::vector<uint16_t> elements = OptimizedListElements(c.Get(), list);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[2], other);
    EXPECT_FALSE(c->HasListClassIndices(list, kGeometryPositionClass));
    const sGeometryElementInfo newPos = OptimizedElementOf(c.Get(), elements[0]);
    EXPECT_EQ(newPos.classKind, uint32_t(kGeometryPerVertex));
    EXPECT_EQ(newPos.id, kPosition);
    EXPECT_EQ(OptimizedVectors(c.Get(), elements[0]),
              (std::vector<Vector3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}}));
    EXPECT_EQ(OptimizedVectors(c.Get(), elements[1]),
              (std::vector<Vector3f>{{0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}}));
    EXPECT_EQ(OptimizedElementOf(c.Get(), pos).valueCount, 0u);
    EXPECT_EQ(OptimizedElementOf(c.Get(), norm).valueCount, 4u);  // the second list still uses it
}

// A first list of 10 vertices of 32 bytes, then one of 24 bytes: 320 is raised to 336,
// the second list starts at vertex 14. A list without a three-float position is not drawn.
TEST_F(OptimizedGeometryTest, ListsStartAtWholeVerticesOfEveryStream) {
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    const std::vector<float> zeros(40, 0.0f);
    const uint32_t pos = AddElement(c.Get(), kPosition, kGeometryFloat3, kGeometryPerVertex, zeros);
    const uint32_t norm = AddElement(c.Get(), kNormal, kGeometryFloat3, kGeometryPerVertex, zeros);
    const uint32_t tc = AddElement(c.Get(), kTexCoord, kGeometryFloat2, kGeometryPerVertex, zeros);
    const uint32_t flat = AddElement(c.Get(), kPosition, kGeometryFloat2, kGeometryPerVertex, zeros);
    const uint32_t a = AddList(c.Get(), 10, {pos, norm, tc});
    const uint32_t b = AddList(c.Get(), 5, {pos, norm});
    const uint32_t none = AddList(c.Get(), 5, {flat});
    for (uint32_t list : {a, b, none}) AddGroup(c.Get(), kGeometryTriangleList, "g", list, 0, {0, 1, 2});
    EXPECT_EQ(cOptimizedGeometryBuilder::ListBaseVertices(c.Get()),
              (std::vector<uint32_t>{0, 14, cOptimizedGeometryBuilder::kNotPlaced}));
}

// Which groups are reordered: triangle groups whose flags word is -1, at level 1 or above.
TEST_F(OptimizedGeometryTest, OnlyMarkedTriangleGroupsAreReordered) {
    const Grid grid = MakeGrid(8, 8, true);
    const struct {
        uint32_t type;
        int32_t flags, level;
        bool reordered;
    } cases[] = {
        {kGeometryTriangleList, -1, 0, false}, {kGeometryTriangleList, -1, 1, true},
        {kGeometryTriangleList, -1, 2, true},  {kGeometryTriangleList, -1, 9, true},
        {kGeometryTriangleList, 0, 2, false},  {kGeometryTriangleList, 5, 1, false},
        {kGeometryTriangleList, -1, -3, false}, {kGeometryLineList, -1, 2, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.type << " " << k.flags << " " << k.level);
        cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
        const uint32_t pos = AddElement(c.Get(), kPosition, kGeometryFloat3, kGeometryPerVertex, grid.positions);
        const uint32_t list = AddList(c.Get(), grid.vertexCount, {pos});
        AddGroup(c.Get(), k.type, "g", list, k.flags, grid.indices);
        Build(c.Get(), k.level);
        const std::vector<uint16_t> after = OptimizedGroupIndices(c.Get(), 0);
        EXPECT_EQ(after != grid.indices, k.reordered);
        const std::vector<Vector3f> at = OptimizedVectors(c.Get(), OptimizedListElements(c.Get(), list)[0]);
        if (k.type == kGeometryTriangleList) {
            std::vector<Vector3f> before;
            for (size_t i = 0; i < grid.positions.size(); i += 3)
                before.push_back({grid.positions[i], grid.positions[i + 1], grid.positions[i + 2]});
            EXPECT_EQ(OptimizedTriangles(after, at), OptimizedTriangles(grid.indices, before));
        }
    }
}

// Level 2 moves vertices into the order the new triangles use them, keeping every
// triangle, and the cache misses do not grow; two groups drawing overlapping vertex
// ranges cap the build at level 1, so vertices stay where they are.
TEST_F(OptimizedGeometryTest, VertexOrderKeepsTheMeshAndOverlapsKeepVertices) {
    const Grid grid = MakeGrid(20, 20, true);
    std::vector<Vector3f> before;
    for (size_t i = 0; i < grid.positions.size(); i += 3)
        before.push_back({grid.positions[i], grid.positions[i + 1], grid.positions[i + 2]});
    for (bool overlapping : {false, true}) {
        SCOPED_TRACE(overlapping);
        cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
        const uint32_t pos = AddElement(c.Get(), kPosition, kGeometryFloat3, kGeometryPerVertex, grid.positions);
        const uint32_t list = AddList(c.Get(), grid.vertexCount, {pos});
        AddGroup(c.Get(), kGeometryTriangleList, "g", list, -1, grid.indices);
        if (overlapping)
            AddGroup(c.Get(), kGeometryTriangleList, "h", list, -1,
                     std::vector<uint16_t>(grid.indices.begin(), grid.indices.begin() + 60));
        Build(c.Get(), 2);
        const std::vector<uint16_t> after = OptimizedGroupIndices(c.Get(), 0);
        const std::vector<Vector3f> at = OptimizedVectors(c.Get(), OptimizedListElements(c.Get(), list)[0]);
        EXPECT_EQ(OptimizedTriangles(after, at), OptimizedTriangles(grid.indices, before));
        EXPECT_LE(CacheMissRatio(after), CacheMissRatio(grid.indices));
        EXPECT_EQ(at == before, overlapping);
    }
}

// A group reaching past its list's vertices fails the build: the container stays as it
// was, the other group's list included.
TEST_F(OptimizedGeometryTest, AFailureLeavesTheContainerAsItWas) {
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    const uint32_t pos = AddElement(c.Get(), kPosition, kGeometryFloat3, kGeometryPositionClass,
                                    {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    const uint32_t good = AddList(c.Get(), 4, {pos});
    const uint32_t bad = AddList(c.Get(), 3, {pos});
    AddGroup(c.Get(), kGeometryTriangleList, "good", good, -1, {0, 1, 2, 2, 1, 3});
    AddGroup(c.Get(), kGeometryTriangleList, "bad", bad, -1, {0, 1, 9});
    Build(c.Get(), 2);
    EXPECT_EQ(c->GetVertexElementCount(), 1u);
    EXPECT_EQ(OptimizedListElements(c.Get(), good), (std::vector<uint16_t>{uint16_t(pos)}));
    EXPECT_EQ(OptimizedListElements(c.Get(), bad), (std::vector<uint16_t>{uint16_t(pos)}));
    EXPECT_EQ(OptimizedGroupIndices(c.Get(), 1), (std::vector<uint16_t>{0, 1, 9}));
    EXPECT_EQ(OptimizedElementOf(c.Get(), pos).valueCount, 4u);
}

// The level is stored as its low 16 bits and read back with sign extension; a block cut
// short fails.
TEST_F(OptimizedGeometryTest, TheLevelRecordKeepsSixteenSignedBits) {
    cKRAutoRef<cIKRPersistInputSerializer> reader;
    ASSERT_TRUE(KRCreateInstance(cKRPersistInputSerializer::kCLSID, reader.Receive()));
    const struct {
        int32_t level, read;
    } cases[] = {{2, 2}, {-1, -1}, {0x18000, -32768}, {70000, 4464}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.level);
        cKRAutoRef<cOptimizedGeometryBuilder> builder(new cOptimizedGeometryBuilder);
        builder->SetOptimizationLevel(k.level);
        const buildertest::Bytes record = buildertest::WriteRecord(builder.Get());
        ASSERT_FALSE(record.empty());
        cKRAutoRef<cIGeometryBuilder> read = buildertest::ReadRecord(reader, record);
        auto* back = dynamic_cast<cOptimizedGeometryBuilder*>(read.Get());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetOptimizationLevel(), k.read);
        buildertest::Bytes block = buildertest::BlockOf(record);
        block.pop_back();
        EXPECT_FALSE(buildertest::ReadRecord(reader, buildertest::RecordAround(cOptimizedGeometryBuilder::kCLSID, block)));
    }
}

}  // namespace
