/*
 * Implements the mesh as two zero-filled byte vectors and computes face and vertex orders for the
 * vertex cache. D3DXCreateMeshFVF makes all the checks; the constructor only allocates and takes a
 * device reference. Locks hand out pointers straight into the vectors, so an unlock has nothing to
 * write back. The optimize functions work on the caller's index array and not on a mesh: each
 * widens and checks it through ReadIndices, then copies the computed order out. Run on faces
 * already reordered, the vertex function gives the order that matches them.
 */
#include "platform/d3d9/D3DXMesh.h"

#include "platform/d3d9/VertexCacheOrder.h"
#include "platform/d3d9/VertexInput.h"

#include <cstring>

namespace {

// The indices widened to 32 bits, or empty with false when one is not below vertexCount.
bool ReadIndices(const void* indices, uint32_t faceCount, uint32_t vertexCount, bool indices32,
                 std::vector<uint32_t>* out) {
    // Widened before the multiplication, as three times a large faceCount would wrap in 32 bits.
    const size_t count = size_t(faceCount) * 3;
    out->resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t index = indices32 ? static_cast<const uint32_t*>(indices)[i]
                                         : static_cast<const uint16_t*>(indices)[i];
        // With vertexCount 4, index 3 passes and 4 is refused. The output is then only partly
        // filled, so callers must drop it.
        if (index >= vertexCount) return false;
        (*out)[i] = index;
    }
    return true;
}

}  // namespace

// Needs a device that is not null and sizes already checked. A face takes 6 index bytes, or 12
// with D3DXMESH_32BIT.
ID3DXMesh::ID3DXMesh(uint32_t faceCount, uint32_t vertexCount, uint32_t options, uint32_t fvf, uint32_t vertexSize,
                     IDirect3DDevice9* device)
    : mFaceCount(faceCount),
      mVertexCount(vertexCount),
      mOptions(options),
      mFVF(fvf),
      mVertexSize(vertexSize),
      mDevice(device),
      mVertices(size_t(vertexCount) * vertexSize, 0),
      mIndices(size_t(faceCount) * 3 * ((options & D3DXMESH_32BIT) ? 4 : 2), 0) {
    // Keeps the device alive as long as the mesh; the destructor gives this reference back.
    mDevice->AddRef();
}

ID3DXMesh::~ID3DXMesh() { mDevice->Release(); }

// Answers no interface at all, and clears the output so the caller is not left with a stale
// pointer.
HRESULT ID3DXMesh::QueryInterface(const GUID&, void** out) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT ID3DXMesh::GetDevice(IDirect3DDevice9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    mDevice->AddRef();
    *out = mDevice;
    return D3D_OK;
}

// The vectors are never resized after construction, so the pointer stays valid until the mesh is
// destroyed, even past the unlock.
HRESULT ID3DXMesh::LockVertexBuffer(uint32_t, void** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = mVertices.data();
    return D3D_OK;
}

HRESULT ID3DXMesh::UnlockVertexBuffer() { return D3D_OK; }

HRESULT ID3DXMesh::LockIndexBuffer(uint32_t, void** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = mIndices.data();
    return D3D_OK;
}

HRESULT ID3DXMesh::UnlockIndexBuffer() { return D3D_OK; }

HRESULT D3DXCreateMeshFVF(uint32_t faceCount, uint32_t vertexCount, uint32_t options, uint32_t fvf,
                          IDirect3DDevice9* device, ID3DXMesh** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Only the size is wanted here, hence the null layout; 0 marks a format that cannot be used
    // and is refused below.
    const uint32_t vertexSize = KRLayoutFromFVF(fvf, nullptr);
    if (!device || faceCount == 0 || vertexCount == 0 || vertexSize == 0) return D3DERR_INVALIDCALL;
    const bool wide = (options & D3DXMESH_32BIT) != 0;
    if (!wide && vertexCount > kKRD3DXMesh16BitVertexLimit) return D3DERR_INVALIDCALL;
    // Computed in 64 bits so the limit sees the true size: 134217728 vertices of 32 bytes are 2^32
    // bytes, which would wrap to 0 and pass.
    const uint64_t vertexBytes = uint64_t(vertexCount) * vertexSize;
    const uint64_t indexBytes = uint64_t(faceCount) * 3 * (wide ? 4 : 2);
    if (vertexBytes > kKRD3DXMeshByteLimit || indexBytes > kKRD3DXMeshByteLimit) return D3DERR_INVALIDCALL;
    *out = new ID3DXMesh(faceCount, vertexCount, options, fvf, vertexSize, device);
    // The mesh was born with one reference, which now belongs to the caller.
    return D3D_OK;
}

HRESULT D3DXOptimizeFaces(const void* indices, uint32_t faceCount, uint32_t vertexCount, bool indices32,
                          uint32_t* faceRemap) {
    if (!indices || !faceRemap) return D3DERR_INVALIDCALL;
    std::vector<uint32_t> wide;
    if (!ReadIndices(indices, faceCount, vertexCount, indices32, &wide)) return D3DERR_INVALIDCALL;
    const std::vector<uint32_t> order = KRVertexCacheFaceOrder(wide.data(), faceCount, vertexCount);
    // The caller's array needs room for one entry per face.
    std::memcpy(faceRemap, order.data(), order.size() * sizeof(uint32_t));
    return D3D_OK;
}

HRESULT D3DXOptimizeVertices(const void* indices, uint32_t faceCount, uint32_t vertexCount, bool indices32,
                             uint32_t* vertexRemap) {
    if (!indices || !vertexRemap) return D3DERR_INVALIDCALL;
    std::vector<uint32_t> wide;
    if (!ReadIndices(indices, faceCount, vertexCount, indices32, &wide)) return D3DERR_INVALIDCALL;
    // A single face 5, 2, 7 gives an order that begins 5, 2, 7, so the vertices can be fetched
    // nearly in sequence.
    const std::vector<uint32_t> order = KRFirstUseVertexOrder(wide.data(), faceCount, vertexCount);
    std::memcpy(vertexRemap, order.data(), order.size() * sizeof(uint32_t));
    return D3D_OK;
}
