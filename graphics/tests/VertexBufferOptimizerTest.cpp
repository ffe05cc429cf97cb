/*
 * Tests the reordering of triangle lists for the vertex cache and the packing of vertices from one
 * format into another. The optimiser reaches the mesh functions through the registered graphics
 * system, so a system of the test's own stands in for it, recording the vertex count it is given
 * and failing on request. Grids of quads serve as input, and results are compared as sets of
 * triangles because the new order itself is not fixed. The packing test needs no system and works
 * on plain words.
 */
#include "graphics/resources/BQGraphic4VertexBufferOptimizerDX.h"

#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/device/KRGraphic4System.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"
#include "graphics/tests/QuietSystem.h"
#include "platform/d3d9/D3DXMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using namespace nKRGraphic4;
using nBQGraphic4::OptimizeTriangleIndices;
using nBQGraphic4::OptimizeTriangleIndicesAndVertices;

// A graphics system whose mesh functions pass through to the stand-in's, or fail as told.
class MeshSystem final : public QuietSystem {
public:
    HRESULT OptimizeFaces(const void* indices, uint32_t faces, uint32_t vertices, bool wide, uint32_t* remap) override {
        // Recorded ahead of the failure switch, so the count is known even for a call that fails.
        lastVertexCount = vertices;
        return failFaces ? D3DERR_INVALIDCALL : D3DXOptimizeFaces(indices, faces, vertices, wide, remap);
    }
    HRESULT OptimizeVertices(const void* indices, uint32_t faces, uint32_t vertices, bool wide, uint32_t* remap) override {
        // Throws where the face step returns an error code, which covers the second way a mesh
        // function can fail.
        if (throwVertices) throw nBQGraphic4::cD3DException(D3DERR_OUTOFVIDEOMEMORY);
        return D3DXOptimizeVertices(indices, faces, vertices, wide, remap);
    }
    bool failFaces = false;
    bool throwVertices = false;
    uint32_t lastVertexCount = 0;

    const char* GetErrorString(HRESULT result) override { return KRD3DResultName(result); }

private:
    ~MeshSystem() override = default;
};

// A grid of quads 100 wide, two triangles each, row by row, its indices starting at
// `base`.
std::vector<uint16_t> QuadStrip(uint32_t triangles, uint32_t base) {
    constexpr uint32_t kColumns = 100;
    std::vector<uint16_t> out;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint32_t quad = t / 2;
        // A row of 100 quads has 101 vertices. With base 0, quad 150 is in row 1, column 50: a =
        // 101 + 50 = 151, b = 152, c = 252 and d = 253.
        const uint32_t a = base + (quad / kColumns) * (kColumns + 1) + quad % kColumns, b = a + 1;
        const uint32_t c = a + kColumns + 1, d = c + 1;
        // The two halves share the edge from b to c and wind the same way. The casts need every
        // index to stay within 65535.
        if (t % 2 == 0) out.insert(out.end(), {uint16_t(a), uint16_t(c), uint16_t(b)});
        else out.insert(out.end(), {uint16_t(b), uint16_t(c), uint16_t(d)});
    }
    return out;
}

// Triangles as sorted triples of (old) vertices, sorted: equal when one list is a
// reordering of the other.
std::vector<std::array<uint32_t, 3>> Triangles(const std::vector<uint16_t>& indices,
                                               const std::vector<uint32_t>* remap = nullptr) {
    std::vector<std::array<uint32_t, 3>> out;
    for (size_t i = 0; i < indices.size(); i += 3) {
        std::array<uint32_t, 3> t;
        // With a remap, each index is a new position and is turned back into the old vertex
        // number, so renumbered lists can be compared with the original.
        for (int k = 0; k < 3; ++k) t[k] = remap ? (*remap)[indices[i + k]] : indices[i + k];
        // Turns (7, 2, 5) into (2, 5, 7); a full sort would make it equal to its mirror image, (2,
        // 7, 5).
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());  // keeps the winding
        out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

class VertexBufferOptimizerTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        system = new MeshSystem;
        // The framework gets the service, and the pointer is kept so that tests can set its
        // switches and read the recorded count.
        ASSERT_TRUE(KRGetFrameWork()->AddSystemService(system));
    }
    MeshSystem* system = nullptr;
};

TEST_F(VertexBufferOptimizerTest, OnlyListsWithinTheLimitsAreReordered) {
    // The accepted range runs from 4 to 50000 triangles. The last case starts at index 40185 and
    // spans 25350 vertices, so it passes only if the vertex limit applies to the span and not to
    // the highest index.
    const struct {
        uint32_t triangles, base;
        bool optimised;
    } cases[] = {
        {3, 0, false}, {4, 0, true}, {50000, 0, true}, {50001, 0, false},
        {49998, 40185, true},  // lowest index above 0, highest 65535
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.triangles);
        std::vector<uint16_t> indices = QuadStrip(c.triangles, c.base);
        const std::vector<uint16_t> before = indices;
        EXPECT_EQ(OptimizeTriangleIndices(c.triangles, indices.data()), c.optimised);
        // An accepted list may change its order but must keep its triangles and their winding; a
        // refused one must stay exactly as it was.
        if (c.optimised) EXPECT_EQ(Triangles(indices), Triangles(before));
        else EXPECT_EQ(indices, before);
    }
}

TEST_F(VertexBufferOptimizerTest, TheVertexCountCoversTheHighestIndexAndTheSpanIsBounded) {
    // Indices 100..402: the optimiser must be told about 403 vertices, not the span.
    std::vector<uint16_t> indices = QuadStrip(400, 100);
    // The 400 triangles are two rows of quads, hence three rows of 101 vertices: 303 in use,
    // starting at 100. The remap still has 403 entries, as it covers the unused vertices 0 to 99
    // too.
    std::vector<uint32_t> remap;
    uint32_t triangles = 0, vertices = 0;
    ASSERT_TRUE(OptimizeTriangleIndicesAndVertices(400, indices.data(), &remap, &triangles, &vertices));
    EXPECT_EQ(system->lastVertexCount, 403u);
    EXPECT_EQ(vertices, 403u);
    EXPECT_EQ(remap.size(), 403u);

    // 0 and 50000 in one list: 50001 vertices.
    std::vector<uint16_t> wide = QuadStrip(10, 0);
    // Raises the last corner of the second triangle from 102 to 50000, which alone widens the span
    // beyond the limit.
    wide[5] = 50000;
    const std::vector<uint16_t> before = wide;
    EXPECT_FALSE(OptimizeTriangleIndices(10, wide.data()));
    EXPECT_EQ(wide, before);
}

TEST_F(VertexBufferOptimizerTest, TheRemapGivesTheOldVertexOfEveryNewPosition) {
    std::vector<uint16_t> indices = QuadStrip(200, 0);
    std::reverse(indices.begin(), indices.end());  // an order worth changing
    // Copied after the reversal, because reversing the list also flips each triangle's winding.
    const std::vector<uint16_t> before = indices;
    // Begins with three stale entries to show that the function replaces the old content and size.
    std::vector<uint32_t> remap(3, 9);
    uint32_t triangles = 0, vertices = 0;
    ASSERT_TRUE(OptimizeTriangleIndicesAndVertices(200, indices.data(), &remap, &triangles, &vertices));
    EXPECT_EQ(triangles, 200u);
    EXPECT_EQ(vertices, 202u);
    std::vector<uint32_t> sorted = remap;
    std::sort(sorted.begin(), sorted.end());
    // Sorted, the remap must read 0, 1, 2 and so on: each old vertex appears once, so none is lost
    // or doubled.
    for (uint32_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
    EXPECT_EQ(Triangles(indices, &remap), Triangles(before));
    // Vertices are numbered in the order the new list first uses them.
    EXPECT_EQ(indices[0], 0);
    // Together with the first index being 0, a highest index of 2 shows that the first triangle
    // takes its numbers from the start of the vertex buffer.
    EXPECT_EQ(*std::max_element(indices.begin(), indices.begin() + 3), 2);
}

TEST_F(VertexBufferOptimizerTest, FailuresAnswerFalseAndLeaveTheCountsUnwritten) {
    std::vector<uint16_t> indices = QuadStrip(20, 0);
    std::reverse(indices.begin(), indices.end());
    const std::vector<uint16_t> before = indices;
    std::vector<uint32_t> remap;
    // The value 7 marks the counts, so that any write to them on a failing path shows.
    uint32_t triangles = 7, vertices = 7;

    system->failFaces = true;
    EXPECT_FALSE(OptimizeTriangleIndicesAndVertices(20, indices.data(), &remap, &triangles, &vertices));
    EXPECT_EQ(indices, before);

    // A Direct3D exception in the vertex step is caught; the face order stays.
    system->failFaces = false;
    system->throwVertices = true;
    EXPECT_FALSE(OptimizeTriangleIndicesAndVertices(20, indices.data(), &remap, &triangles, &vertices));
    // The face step had already stored its order when the vertex step threw, but no index was
    // renumbered, so the triangles compare without a remap.
    EXPECT_EQ(Triangles(indices), Triangles(before));
    EXPECT_EQ(triangles, 7u);
    EXPECT_EQ(vertices, 7u);
}

sVertexElement Element(uint32_t component, int32_t type, uint8_t position) {
    sVertexElement e;
    e.componentId = component;
    e.type = type;
    e.position = position;
    return e;
}

TEST(PackVerticesToStreamTest, ElementsAreCopiedIntoTheDestinationOrder) {
    // Source: position (3 floats), colour (ARGB), texture coordinates (2 floats); the
    // destination puts the coordinates first and holds the colour as four bytes.
    cVertexFormat* source = new cVertexFormat(
        1, {{Element(kComponentPos, kElementFloat3, 0), Element(kComponentCol, kElementARGB, 1),
             Element(kComponentTc, kElementFloat2, 2)}});
    cVertexFormat* destination = new cVertexFormat(
        2, {{Element(kComponentTc, kElementFloat2, 0), Element(kComponentPos, kElementFloat3, 1),
             Element(kComponentCol, kElementUByte4, 2)}});
    // The test holds its own reference to each format while it is in use, and the Release calls at
    // the end give them back.
    source->AddRef();
    destination->AddRef();
    // Three words of position, one of colour and two of coordinates, 24 bytes in both formats.
    constexpr uint32_t kWords = 6;
    std::vector<uint32_t> in(4 * kWords);
    // Each word holds its own index, so an output value tells where it came from: source vertex 1
    // has its position in 6 to 8, its colour in 9 and its coordinates in 10 and 11.
    for (uint32_t i = 0; i < in.size(); ++i) in[i] = i;
    std::vector<uint32_t> out(4 * kWords, 0xFFFFFFFF);
    // Copies two vertices, from source vertex 1 on to destination vertex 2 on, and returns the
    // bytes written, 48. The colour moves as a whole word, although its type differs between the
    // formats.
    EXPECT_EQ(nBQGraphic4::PackVerticesToStream(in.data(), 1, source, 0, out.data(), 2, destination, 0, 2), 2u * 24);
    const std::vector<uint32_t> expected = {
        0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,  // vertex 0 untouched
        0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,  // vertex 1 untouched
        10, 11, 6, 7, 8, 9,                                                      // source vertex 1
        16, 17, 12, 13, 14, 15};                                                 // source vertex 2
    EXPECT_EQ(out, expected);
    EXPECT_EQ(nBQGraphic4::PackVerticesToStream(in.data(), 0, source, 0, out.data(), 0, destination, 0, 0), 0u);

    // A destination element the source lacks: nothing is written.
    cVertexFormat* other = new cVertexFormat(
        3, {{Element(kComponentNorm, kElementFloat2, 0), Element(kComponentPos, kElementFloat3, 1),
             Element(kComponentCol, kElementUByte4, 2)}});
    other->AddRef();
    std::vector<uint32_t> untouched(kWords, 5);
    // Position and colour would match, yet the buffer must keep its fives, so the missing element
    // has to stop the call before anything is copied.
    EXPECT_EQ(nBQGraphic4::PackVerticesToStream(in.data(), 0, source, 0, untouched.data(), 0, other, 0, 1), 0u);
    EXPECT_EQ(untouched, std::vector<uint32_t>(kWords, 5));
    other->Release();
    destination->Release();
    source->Release();
}

}  // namespace
