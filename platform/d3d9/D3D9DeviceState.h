#pragma once
#include "platform/d3d9/D3D9Device.h"
#include "platform/d3d9/D3D9Types.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// The pipeline state the software device records: what its Set methods store and its
// Get methods answer, and what the rasterizer reads at every draw. Object slots hold
// one reference each, taken and dropped by the device.
struct sKRD3DLightSlot {
    D3DLIGHT9 light;
    bool enabled;
};

struct sKRD3DStreamSlot {
    IDirect3DVertexBuffer9* buffer = nullptr;
    uint32_t offset = 0;
    uint32_t stride = 0;
    uint32_t frequency = 1;
};

struct sKRD3DDeviceState {
    std::array<uint32_t, kD3DRenderStateCount> renderStates{};
    std::array<std::array<uint32_t, kD3DTextureStageStateCount>, kD3DTextureStageCount> stageStates{};
    std::array<std::array<uint32_t, kD3DSamplerStateCount>, kD3DSamplerCount> samplerStates{};
    // Transforms never set are the identity.
    std::map<uint32_t, D3DMATRIX> transforms;
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
    D3DMATERIAL9 material{};
    std::map<uint32_t, sKRD3DLightSlot> lights;
    std::array<std::array<float, 4>, 6> clipPlanes{};
    D3DCLIPSTATUS9 clipStatus{};
    std::array<IDirect3DBaseTexture9*, kD3DSamplerCount> textures{};
    std::array<sKRD3DStreamSlot, kD3DStreamCount> streams{};
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    uint32_t fvf = 0;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    // As many as software vertex processing offers (the graphics layer's capabilities
    // promise them to a software-processing device); programs read the first 256 floats.
    std::array<float, 1024 * 4> vertexConstantsF{};
    std::array<int32_t, 256 * 4> vertexConstantsI{};
    std::array<int32_t, 256> vertexConstantsB{};
    std::array<float, 224 * 4> pixelConstantsF{};
    std::array<int32_t, 16 * 4> pixelConstantsI{};
    std::array<int32_t, 16> pixelConstantsB{};
    std::array<IDirect3DSurface9*, 4> renderTargets{};
    IDirect3DSurface9* depthStencil = nullptr;
    int32_t softwareVertexProcessing = 0;
    float nPatchSegments = 0.0f;
};

// One draw call as the application made it. User-pointer draws carry their vertices
// (and indices); the others read the bound streams and index buffer.
struct sKRD3DDrawCall {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    uint32_t primitiveCount = 0;
    bool indexed = false;
    uint32_t startVertex = 0;  // non-indexed draws
    int32_t baseVertex = 0;    // indexed draws
    uint32_t minIndex = 0;
    uint32_t vertexCount = 0;
    uint32_t startIndex = 0;
    const void* userVertices = nullptr;
    uint32_t userStride = 0;
    const void* userIndices = nullptr;
    uint32_t userIndexFormat = 0;
};

// The documented defaults of the render states (the depth test on with an automatic
// depth buffer) and of the texture-stage and sampler states.
void KRD3DSetDefaultRenderStates(std::array<uint32_t, kD3DRenderStateCount>& rs, bool autoDepth);
void KRD3DSetDefaultStageStates(sKRD3DDeviceState& state);

// The rasterizer behind the software device: every draw reaches it with the device's
// state and its current targets.
class cIKRD3DRasterizer {
public:
    virtual HRESULT Draw(IDirect3DDevice9* device, const sKRD3DDeviceState& state, const sKRD3DDrawCall& call) = 0;
    // Runs count vertices from `source` on through the vertex stage and the viewport and
    // writes them as `output` lays them out, stride bytes apart from destination (which
    // the caller has checked holds them). Rasterizers without a vertex stage of their own
    // answer E_NOTIMPL.
    virtual HRESULT ProcessVertices(const sKRD3DDeviceState& /*state*/, uint32_t /*source*/, uint32_t /*count*/,
                                    const std::vector<D3DVERTEXELEMENT9>& /*output*/, uint8_t* /*destination*/,
                                    uint32_t /*stride*/) {
        return E_NOTIMPL;
    }

protected:
    virtual ~cIKRD3DRasterizer() = default;
};

// The process's rasterizer (not owned). A software device installs the default one
// (KRD3DDefaultRasterizer) when it is made and none is set; without one, draws answer
// E_NOTIMPL.
void KRD3DSetRasterizer(cIKRD3DRasterizer* rasterizer);
cIKRD3DRasterizer* KRD3DGetRasterizer();
