#pragma once
#include "platform/d3d9/D3D9Device.h"
#include "platform/d3d9/D3DCounted.h"

#include <cstdint>
#include <vector>

// The D3DX mesh functions the graphics layer passes through, written for the software
// device: a vertex-cache face order, the matching vertex order, and a mesh that is a
// plain container of vertices and 16- or 32-bit indices.

inline constexpr uint32_t D3DXMESH_32BIT = 0x001;
// A 16-bit mesh addresses at most this many vertices.
inline constexpr uint32_t kKRD3DXMesh16BitVertexLimit = 0x10000;
// What one mesh may hold, so a stranger's counts cannot ask for unbounded memory.
inline constexpr uint64_t kKRD3DXMeshByteLimit = uint64_t(1) << 30;

class ID3DXMesh : public cKRD3DCounted<uint32_t, IKRD3DUnknown> {
public:
    HRESULT QueryInterface(const GUID& iid, void** out) override;

    uint32_t GetNumFaces() const { return mFaceCount; }
    uint32_t GetNumVertices() const { return mVertexCount; }
    uint32_t GetFVF() const { return mFVF; }
    uint32_t GetOptions() const { return mOptions; }
    uint32_t GetNumBytesPerVertex() const { return mVertexSize; }
    // The device holds a reference; the caller releases it.
    HRESULT GetDevice(IDirect3DDevice9** out);
    // The whole buffer, zero-filled at creation; flags are accepted and ignored.
    HRESULT LockVertexBuffer(uint32_t flags, void** out);
    HRESULT UnlockVertexBuffer();
    HRESULT LockIndexBuffer(uint32_t flags, void** out);
    HRESULT UnlockIndexBuffer();

private:
    friend HRESULT D3DXCreateMeshFVF(uint32_t, uint32_t, uint32_t, uint32_t, IDirect3DDevice9*, ID3DXMesh**);
    ID3DXMesh(uint32_t faceCount, uint32_t vertexCount, uint32_t options, uint32_t fvf, uint32_t vertexSize,
              IDirect3DDevice9* device);
    ~ID3DXMesh() override;

    uint32_t mFaceCount;
    uint32_t mVertexCount;
    uint32_t mOptions;
    uint32_t mFVF;
    uint32_t mVertexSize;
    IDirect3DDevice9* mDevice;
    std::vector<uint8_t> mVertices;
    std::vector<uint8_t> mIndices;
};

// D3DERR_INVALIDCALL for no device or output, zero counts, a vertex format without a
// size, more than 65536 vertices in a 16-bit mesh, or buffers beyond the byte limit.
HRESULT D3DXCreateMeshFVF(uint32_t faceCount, uint32_t vertexCount, uint32_t options, uint32_t fvf,
                          IDirect3DDevice9* device, ID3DXMesh** out);

// faceRemap[newFace] = oldFace, ordered for the vertex cache. D3DERR_INVALIDCALL for null
// pointers or an index not below vertexCount (nothing written then).
HRESULT D3DXOptimizeFaces(const void* indices, uint32_t faceCount, uint32_t vertexCount, bool indices32,
                          uint32_t* faceRemap);
// vertexRemap[newVertex] = oldVertex for vertexCount entries: vertices in the order the
// faces first use them, unused ones last. Same failures as D3DXOptimizeFaces.
HRESULT D3DXOptimizeVertices(const void* indices, uint32_t faceCount, uint32_t vertexCount, bool indices32,
                             uint32_t* vertexRemap);
