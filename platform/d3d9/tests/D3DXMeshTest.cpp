/*
 * Tests the face and vertex reordering functions and the creation of meshes from a vertex format.
 * Face orders are judged by simulation: the remap is applied to the fixture's indices, and the
 * resulting cache-miss ratio is compared with that of the input order and of meshoptimizer's own
 * order. Vertex orders and refused calls are checked against exact values, with marker values in
 * the output to show what was written. The mesh creation test runs on a software device and also
 * checks that reference counts fall to zero.
 */
#include "platform/d3d9/D3DXMesh.h"

#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/SoftwareDirect3D9.h"
#include "platform/d3d9/tests/MeshFixtures.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>

namespace {

// Cache the optimisers are compared on: a 16-entry FIFO, as post-transform caches were.
constexpr unsigned kMeasuredCache = 16;
// Our cache-miss ratio may exceed the reference's by at most this factor (measured: 1.046
// on the grid, 1.029 on the irregular mesh).
constexpr double kMissRatioBound = 1.05;

// The ratio is vertices transformed per triangle, so lower is better and 3 means that nothing was
// reused. The two zeros switch off the warp and primitive-group limits, leaving only the cache
// size to matter.
double MissRatio(const std::vector<uint32_t>& indices, uint32_t vertexCount) {
    return meshopt_analyzeVertexCache(indices.data(), indices.size(), vertexCount, kMeasuredCache, 0, 0).acmr;
}

// Entry i of the remap names the old face that moves to place i; an entry of 2 copies indices 6, 7
// and 8. Entries must be valid face numbers, since they are used unchecked.
std::vector<uint32_t> Reordered(const sKRFixtureMesh& mesh, const std::vector<uint32_t>& faceRemap) {
    std::vector<uint32_t> out;
    for (uint32_t f : faceRemap) out.insert(out.end(), &mesh.indices[3 * f], &mesh.indices[3 * f] + 3);
    return out;
}

std::vector<uint32_t> Sorted(std::vector<uint32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<uint32_t> Iota(size_t n) {
    std::vector<uint32_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint32_t(i);
    return v;
}

TEST(D3DXMeshTest, FaceOrderIsAPermutationWithinTheReferencesMissRatio) {
    const struct {
        const char* name;
        sKRFixtureMesh mesh;
    } cases[] = {{"grid", KRGridMesh(125, 200)}, {"irregular", KRIrregularMesh(5)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t faces = uint32_t(c.mesh.indices.size() / 3);
        // The filler is no valid face number, so an entry left unwritten fails the permutation
        // check below.
        std::vector<uint32_t> remap(faces, UINT32_MAX);
        ASSERT_EQ(D3DXOptimizeFaces(c.mesh.indices.data(), faces, c.mesh.vertexCount, true, remap.data()), D3D_OK);
        // Sorted, the remap must read 0, 1, 2 and so on, which holds only if each face appears
        // exactly once.
        EXPECT_EQ(Sorted(remap), Iota(faces));
        std::vector<uint32_t> reference(c.mesh.indices.size());
        meshopt_optimizeVertexCache(reference.data(), c.mesh.indices.data(), c.mesh.indices.size(), c.mesh.vertexCount);
        const double ours = MissRatio(Reordered(c.mesh, remap), c.mesh.vertexCount);
        const double theirs = MissRatio(reference, c.mesh.vertexCount);
        // Coming close to the reference is not enough: the new order must also be strictly better
        // than the order the mesh came in.
        EXPECT_LT(ours, MissRatio(c.mesh.indices, c.mesh.vertexCount));
        EXPECT_LE(ours, theirs * kMissRatioBound) << "ours " << ours << ", reference " << theirs;
    }
}

TEST(D3DXMeshTest, SixteenBitIndicesGiveTheSameOrder) {
    const sKRFixtureMesh mesh = KRIrregularMesh(3);
    // Narrowing keeps the indices intact only while they fit in 16 bits, so the fixture must stay
    // small enough for that.
    const std::vector<uint16_t> narrow(mesh.indices.begin(), mesh.indices.end());
    const uint32_t faces = uint32_t(mesh.indices.size() / 3);
    std::vector<uint32_t> wide(faces), small(faces);
    ASSERT_EQ(D3DXOptimizeFaces(mesh.indices.data(), faces, mesh.vertexCount, true, wide.data()), D3D_OK);
    ASSERT_EQ(D3DXOptimizeFaces(narrow.data(), faces, mesh.vertexCount, false, small.data()), D3D_OK);
    EXPECT_EQ(wide, small);
}

TEST(D3DXMeshTest, VertexOrderFollowsFirstUseAndPutsUnusedVerticesLast) {
    // The faces first use 4, 2, 0 and then 5; vertices 1, 3 and 6 are unused and follow in
    // ascending order. The remap gives the old vertex for each new place. The inverse mapping
    // would read 2, 4, 1, 5, 0, 3, 6, so the expected value also fixes the direction.
    const uint16_t indices[] = {4, 2, 0, 2, 4, 5};
    std::vector<uint32_t> remap(7, UINT32_MAX);
    ASSERT_EQ(D3DXOptimizeVertices(indices, 2, 7, false, remap.data()), D3D_OK);
    EXPECT_EQ(remap, (std::vector<uint32_t>{4, 2, 0, 5, 1, 3, 6}));
}

TEST(D3DXMeshTest, AnIndexOutsideTheVertexCountIsRefusedAndNothingWritten) {
    // Only the very last index is out of range for three vertices, so a function that wrote
    // results while still checking would disturb the 77s.
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    std::vector<uint32_t> remap(4, 77);
    EXPECT_EQ(D3DXOptimizeFaces(indices, 2, 3, false, remap.data()), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXOptimizeVertices(indices, 2, 3, false, remap.data()), D3DERR_INVALIDCALL);
    EXPECT_EQ(remap, std::vector<uint32_t>(4, 77));
    EXPECT_EQ(D3DXOptimizeFaces(nullptr, 2, 4, false, remap.data()), D3DERR_INVALIDCALL);
}

TEST(D3DXMeshTest, CreateMeshFVFSizesItsBuffersAndChecksItsCounts) {
    IDirect3D9* d3d = new cKRSoftwareDirect3D9({{1024, 768, 60, D3DFMT_X8R8G8B8}});
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = 8;
    params.BackBufferHeight = 8;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = 1;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);

    // One texture coordinate set with no size bits means two floats, which is the 8 in the vertex
    // size below.
    constexpr uint32_t kFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | (1u << D3DFVF_TEXCOUNT_SHIFT);
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(2, 4, 0, kFVF, device, &mesh), D3D_OK);
    EXPECT_EQ(mesh->GetNumFaces(), 2u);
    EXPECT_EQ(mesh->GetNumVertices(), 4u);
    EXPECT_EQ(mesh->GetFVF(), kFVF);
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), 12u + 12u + 4u + 8u);
    void* vertices = nullptr;
    void* indices = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, &vertices), D3D_OK);
    ASSERT_EQ(mesh->LockIndexBuffer(0, &indices), D3D_OK);
    std::memset(vertices, 0xAB, 4 * 36);  // the whole buffer is there (the sanitizer checks)
    // Without the 32-bit option two faces take six 16-bit indices, 12 bytes in all.
    std::memset(indices, 0xCD, 6 * sizeof(uint16_t));
    mesh->UnlockVertexBuffer();
    mesh->UnlockIndexBuffer();
    EXPECT_EQ(mesh->Release(), 0u);

    // Each row breaks one condition. In the last, the 32-bit option lifts the vertex limit, and
    // 0x7fffffff faces of 12 index bytes come to about 25.8 billion bytes, more than a 32-bit size
    // can hold.
    const struct {
        uint32_t faces, vertices, options, fvf;
    } refused[] = {
        {0, 4, 0, kFVF},                                       // no faces
        {2, 0, 0, kFVF},                                       // no vertices
        {2, 4, 0, 0},                                          // a vertex without a size
        {2, kKRD3DXMesh16BitVertexLimit + 1, 0, kFVF},         // too many for 16-bit indices
        {0x7fffffff, 4, D3DXMESH_32BIT, kFVF},                 // beyond the byte limit
    };
    for (const auto& r : refused) {
        // The pointer starts as a non-null value that is never dereferenced, so finding null
        // afterwards proves that the refused call cleared it.
        ID3DXMesh* out = reinterpret_cast<ID3DXMesh*>(&params);
        EXPECT_EQ(D3DXCreateMeshFVF(r.faces, r.vertices, r.options, r.fvf, device, &out), D3DERR_INVALIDCALL);
        EXPECT_EQ(out, nullptr);
    }
    // A count of zero shows that neither the released mesh nor the refused calls left a reference
    // on the device.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

}  // namespace
