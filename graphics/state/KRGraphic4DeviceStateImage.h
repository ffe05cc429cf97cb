#pragma once
#include "graphics/state/KRGraphic4DeviceStateTables.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>
#include <cstring>

// The device state's images of the pipeline: what the device holds now (with the shader
// constants) and the neutral values (without). Direct3D pointers are raw and hold no
// references: the callers keep their objects alive while bound.
namespace nKRGraphic4 {

struct sStreamBinding {
    IDirect3DVertexBuffer9* buffer = nullptr;
    uint32_t stride = 0;
    uint32_t offset = 0;
    bool operator==(const sStreamBinding&) const = default;
    bool IsEmpty() const { return !buffer && !stride && !offset; }
};

struct cDeviceStateImage {
    // The part state blocks describe: textures through the index buffer.
    IDirect3DBaseTexture9* textures[kSamplerCount];
    uint32_t softwareVertexProcessing;  // 0 or 1
    IDirect3DVertexShader9* vertexShader;
    IDirect3DPixelShader9* pixelShader;
    uint32_t renderStates[kRenderStateCount];
    uint32_t stageStates[kStageCount][kStageStateCount];
    uint32_t samplerStates[kSamplerCount][kSamplerStateCount];
    D3DMATRIX textureTransforms[kStageCount];  // Direct3D layout
    D3DMATERIAL9 material;
    IDirect3DVertexDeclaration9* declaration;
    sStreamBinding streams[kStreamCount];
    IDirect3DIndexBuffer9* indices;

    // Deferred groups, as last set (sent by Flush).
    IDirect3DSurface9* targets[kTargetCount];
    IDirect3DSurface9* depthStencil;
    uint32_t targetWidth, targetHeight;  // of target 0, in pixels
    float scissor[4];                    // left, top, right, bottom as fractions of the target
    uint8_t scissorEnable;
    float viewport[4];
    float depthRange[2];

    uint32_t clipping;
    D3DMATRIX projection;
    D3DMATRIX world;
    uint32_t ambient;        // D3DRS_AMBIENT
    uint32_t enabledLights;  // lights 0 .. n-1 are enabled
    D3DLIGHT9 lights[kLightCount];

    // The built-in start values: everything 0 but the identity transforms, the whole
    // target as viewport and scissor, depth range 0-1, clipping on and lights pointing
    // down z.
    void SetStartValues();
};

// Register counts of the constant banks.
inline constexpr uint32_t kVertexFloatRegisters = 1024;
inline constexpr uint32_t kVertexIntegerRegisters = 256;
inline constexpr uint32_t kVertexBooleanRegisters = 256;
inline constexpr uint32_t kPixelFloatRegisters = 224;
inline constexpr uint32_t kPixelIntegerRegisters = 16;
inline constexpr uint32_t kPixelBooleanRegisters = 16;

enum eConstantBank : uint32_t {
    kVertexFloatBank = 0,
    kVertexIntegerBank,
    kVertexBooleanBank,
    kPixelFloatBank,
    kPixelIntegerBank,
    kPixelBooleanBank,
    kConstantBankCount
};

inline constexpr uint32_t kBankRegisters[kConstantBankCount] = {
    kVertexFloatRegisters, kVertexIntegerRegisters, kVertexBooleanRegisters,
    kPixelFloatRegisters,  kPixelIntegerRegisters,  kPixelBooleanRegisters};
// Four values per float or integer register, one per boolean.
inline constexpr uint32_t kBankBytesPerRegister[kConstantBankCount] = {16, 16, 4, 16, 16, 4};

struct sShaderConstants {
    float vertexF[kVertexFloatRegisters][4];
    int32_t vertexI[kVertexIntegerRegisters][4];
    int32_t vertexB[kVertexBooleanRegisters];
    float pixelF[kPixelFloatRegisters][4];
    int32_t pixelI[kPixelIntegerRegisters][4];
    int32_t pixelB[kPixelBooleanRegisters];
};

// One bit per pixel state changed since it was last known to equal the default image.
// Its 84 bytes are also the mask block of a state-block record.
struct sPixelMasks {
    uint32_t renderStates[3];        // bit = compact index
    uint16_t stages;                 // stages with a stage-state bit
    uint16_t samplers;               // samplers with a sampler-state bit
    uint16_t textures;               // bit per sampler
    uint8_t textureTransforms;       // bit per stage
    uint8_t misc;                    // eMiscMask
    uint32_t stageStates[kStageCount];        // bit = compact stage-state index
    uint16_t samplerStates[kSamplerCount];    // bit = compact sampler-state index

    bool Any() const;
    void Clear() { std::memset(this, 0, sizeof(*this)); }
    void Or(const sPixelMasks& other);
    // Clears every bit the other sets.
    void AndNot(const sPixelMasks& other);
};
static_assert(sizeof(sPixelMasks) == 84);

enum eMiscMask : uint8_t {
    kMiscMaterial = 0x1,
    kMiscSoftwareVertexProcessing = 0x2,
    kMiscVertexShader = 0x4,
    kMiscPixelShader = 0x8,
};

struct sVertexMasks {
    uint16_t streams = 0;
    uint8_t declaration = 0;
    uint8_t indices = 0;

    bool Any() const { return streams || declaration || indices; }
    void Clear() { *this = {}; }
};
static_assert(sizeof(sVertexMasks) == 4);

// Words compared as Direct3D compares them: bit for bit.
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace nKRGraphic4
