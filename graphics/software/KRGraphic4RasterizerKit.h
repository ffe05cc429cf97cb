#pragma once
#include "platform/d3d9/D3D9DeviceState.h"
#include "platform/d3d9/SoftwareResources9.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class cKRD3DSoftwareRasterizer;

namespace nKRGraphic4 {

// The software rasterizer kit behind the layer's own software Direct3D device: a thin
// facade over the program's rasterizer. It keeps the pipeline state the device hands it
// (targets in outside memory, viewport, transforms, a vertex input program, stream
// pointers, two texture stages of 32-bit levels) and draws through the rasterizer; it
// clears, copies and stretches 32-bit pixels and presents through a presentation object.
// Its state is process-wide: one software device renders at a time, on the main thread.

// Primitive codes of the kit.
inline constexpr uint32_t kKitTriangleList = 0;
inline constexpr uint32_t kKitTriangleStrip = 1;
inline constexpr uint32_t kKitTriangleFan = 2;
inline constexpr uint32_t kKitPointList = 5;
inline constexpr uint32_t kKitLineList = 6;
inline constexpr uint32_t kKitLineStrip = 7;

// Words of a vertex input program; n is a count in bits 8-23.
inline constexpr uint32_t kKitSelectStream = 0x20000000;  // | stream x 0x100
inline constexpr uint32_t kKitSkip = 0x10000000;          // | (n x 0x100), n a signed 16-bit word count
inline constexpr uint32_t kKitPosition = 0x40000000;      // | n x 0x100, n floats (2-4)
inline constexpr uint32_t kKitPositionT = 0x41000000;     // pre-transformed, n floats (2-4)
inline constexpr uint32_t kKitNormal = 0x30D;
inline constexpr uint32_t kKitPointSize = 0x111;
inline constexpr uint32_t kKitStage0Coords = 5;  // | n x 0x100
inline constexpr uint32_t kKitStage1Coords = 9;  // | n x 0x100
inline constexpr uint32_t kKitDiffuse = 0x103;
inline constexpr uint32_t kKitSpecular = 0x104;
inline constexpr uint32_t kKitProgramEnd = 0xFFFFFFFFu;
uint32_t KitSkipWord(int32_t words);

inline constexpr uint32_t kKitSpecularOn = 0x4000;
inline constexpr uint32_t kKitDepth16 = 0;
inline constexpr uint32_t kKitDepth32 = 256;
inline constexpr uint32_t kKitDepth32Stencil = 768;
inline constexpr uint32_t kKitClearColour = 1;
inline constexpr uint32_t kKitClearStencil = 2;
inline constexpr uint32_t kKitClearDepth = 4;
inline constexpr uint32_t kKitFeatureSSE = 0x200;

// Local state slots: render states, then three stages of texture-stage and sampler states.
inline constexpr uint32_t kKitRenderSlots = 22;
inline constexpr uint32_t kKitStageSlots = 14;
inline constexpr uint32_t kKitSlotCount = kKitRenderSlots + 3 * kKitStageSlots;
inline constexpr int32_t kKitNoSlot = -1;
// The slot of each stage that holds its texture-transform flags, and the render-state
// slot that asks for the specular colour besides lighting with specular highlights.
inline constexpr uint32_t kKitStageTransformFlagsSlot = 13;
inline constexpr uint32_t kKitStageCoordIndexSlot = 6;
inline constexpr uint32_t kKitFogSlot = 15;
inline constexpr uint32_t kKitSpecularSlot = 14;

struct sKitProcessor {
    uint32_t features = 0;
};

// A window's frame buffer: 32-bit colour rows the kit draws into and presents from.
class cKitPresentation {
public:
    uint8_t* Colour() { return mAcquired ? mPixels.data() : nullptr; }
    uint32_t Width() const { return mWidth; }
    uint32_t Height() const { return mHeight; }
    uint32_t Pitch() const { return mWidth * 4; }
    // Bit 0: the frame is shown halved; bit 15: only vertically.
    uint32_t Flags() const { return mFlags; }
    bool Busy() const { return mBusy; }

private:
    friend class cRasterizerKit;
    HWND mWindow = nullptr;
    uint32_t mWidth = 0, mHeight = 0, mFlags = 0;
    bool mBusy = false;
    bool mAcquired = false;
    std::vector<uint8_t> mPixels;
};

class cRasterizerKit {
public:
    // Start-up: the process's kit, null when it cannot run.
    static cRasterizerKit* Start();
    void DescribeProcessor(sKitProcessor* out) const;

    // The state translator: maps Direct3D states to local slots and runs their handlers.
    void ResetTranslator();
    int32_t MapRenderState(uint32_t state) const;
    int32_t MapStageState(uint32_t stage, uint32_t type) const;
    int32_t MapSamplerState(uint32_t stage, uint32_t type) const;
    // The documented default of the state in a slot.
    uint32_t DefaultValue(uint32_t slot) const;
    // Puts the value in force; true when the inner device must have it as well.
    bool RunHandler(uint32_t slot, uint32_t value, uint32_t stage);

    void SetColourTarget(uint8_t* bits, uint32_t pitch, uint32_t width, uint32_t height);
    // Null bits: no depth buffer. Draws that test depth against rows smaller than the
    // colour target are refused by the rasterizer.
    void SetDepthTarget(uint8_t* bits, uint32_t pitch, uint32_t mode, uint32_t width, uint32_t height);
    void SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void GetViewport(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) const;
    void SetDepthRange(float minZ, float maxZ);
    // Null: the identity.
    void SetWorld(const D3DMATRIX* m) { SetMatrix(D3DTS_WORLD, 0, m); }
    void SetView(const D3DMATRIX* m) { SetMatrix(D3DTS_VIEW, 1, m); }
    void SetProjection(const D3DMATRIX* m) { SetMatrix(D3DTS_PROJECTION, 2, m); }

    // False when the program cannot be read; the previous one stays.
    bool SetVertexInput(const uint32_t* program);
    // Every read of a stream is checked against its size.
    void SetStreamPointer(uint32_t stream, const uint8_t* bytes, uint64_t size);
    const uint8_t* GetStreamPointer(uint32_t stream) const;
    HRESULT Draw(uint32_t primitive, uint32_t vertexCount);
    void SetIndexRange(int32_t unused, uint32_t first, uint32_t end);
    HRESULT DrawIndexed(uint32_t primitive, const uint16_t* indices, uint32_t indexCount);

    void SetTextureStage(uint32_t stage, uint32_t bytesPerTexel, uint32_t width, uint32_t height, uint32_t levels);
    void SetTextureLevel(uint32_t stage, uint32_t level, uint8_t* texels);
    bool CommitTextureStage(uint32_t stage);
    void ClearTextureStage(uint32_t stage);
    void SetSetupValues(int32_t a, int32_t b, int32_t c);
    void SetSpecularFlag(uint32_t flag) { mSpecularFlag = flag; }
    uint32_t SpecularFlag() const { return mSpecularFlag; }

    // Clears clip to the targets.
    void ClearRect(uint32_t flags, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, float z,
                   uint32_t stencil);
    void ClearAll(uint32_t flags, uint32_t colour, float z, uint32_t stencil);

    // True when the current colour and alpha operations can be rasterized.
    bool ValidateColourOperations() const;
    // True when a colour or alpha argument of a stage is the specular colour.
    bool StagesReadSpecular() const { return mSpecularArgument; }

    cKitPresentation* CreatePresentation(HWND window, uint32_t width, uint32_t height, uint32_t flags);
    bool Acquire(cKitPresentation* presentation, bool wait);
    void Release(cKitPresentation* presentation);
    void Present(cKitPresentation* presentation);
    void Destroy(cKitPresentation* presentation);

    // The state the rasterizer draws with (for tests).
    const sKRD3DDeviceState& State() const { return mState; }
    uint32_t DrawCount() const { return mDrawCount; }

private:
    cRasterizerKit();
    ~cRasterizerKit();
    // index: the transform's bit in mIdentities. Draws of processed vertices ask for the
    // identity every time: once is enough.
    void SetMatrix(uint32_t which, uint32_t index, const D3DMATRIX* m) {
        if (m || !(mIdentities & 1u << index)) StoreMatrix(which, index, m);
    }
    void StoreMatrix(uint32_t which, uint32_t index, const D3DMATRIX* m);
    template <class T>
    void Replace(T*& slot, T* object);
    bool BindVertexLayout();
    void NoteSpecularArguments();
    HRESULT Run(const sKRD3DDrawCall& call);
    // The rasterizer a draw goes through: one hooked in for the process, else the kit's own.
    cIKRD3DRasterizer* Rasterizer();

    struct sSlot {
        uint8_t kind;  // 0 render, 1 texture stage, 2 sampler
        uint32_t type;
    };
    struct sTextureStage {
        uint32_t width = 0, height = 0, levels = 0;
        std::array<uint8_t*, 11> texels{};
    };

    tKRD3DCore mCore;
    sKRD3DDeviceState mState;
    std::array<sTextureStage, 2> mStages;
    uint32_t mStageCoordIndex[3] = {0, 1, 2};
    std::vector<D3DVERTEXELEMENT9> mElements;
    std::array<uint32_t, kD3DStreamCount> mStrides{};
    std::array<const uint8_t*, kD3DStreamCount> mStreamBytes{};
    std::array<uint64_t, kD3DStreamCount> mStreamSizes{};
    // What each stream's bound view covers, so that a draw over the same bytes keeps it.
    std::array<const uint8_t*, kD3DStreamCount> mBoundBytes{};
    std::array<uint64_t, kD3DStreamCount> mBoundSizes{};
    // The streams whose pointer or stride changed since the last draw, one bit each.
    static constexpr uint32_t kAllStreams = (1u << kD3DStreamCount) - 1;
    uint32_t mDirtyStreams = kAllStreams;
    // The transforms that are the identity (absent from the state): world, view, projection.
    uint32_t mIdentities = 7;
    bool mSpecularArgument = false;
    // The words of the input program in force, so that handing it again costs nothing.
    std::vector<uint32_t> mProgramWords;
    // The program's declaration without its specular colour; null when it has none.
    IDirect3DVertexDeclaration9* mLeanDeclaration = nullptr;
    // The inner device's draws and vertex processing go through the process's rasterizer;
    // the kit keeps one of its own so that the two do not throw away each other's decoded
    // program, vertex layout and vertex cache at every draw.
    std::unique_ptr<cKRD3DSoftwareRasterizer> mRasterizer;
    uint32_t mSpecularFlag = 0;
    uint32_t mDepthMode = kKitDepth32;
    uint32_t mIndexFirst = 0, mIndexEnd = 0;
    uint32_t mDrawCount = 0;
    cKRD3DSurface* mColour = nullptr;
    cKRD3DSurface* mDepth = nullptr;
};

// 32-bit pixel copies and stretches (destination, then source); rectangles lie inside
// both pixel blocks, which the caller has checked.
void KitCopyRect(uint8_t* dest, int32_t dx, int32_t dy, uint32_t destPitch, const uint8_t* source, int32_t sx,
                 int32_t sy, uint32_t width, uint32_t height, uint32_t sourcePitch);
void KitStretchPoint(uint8_t* dest, int32_t dx, int32_t dy, uint32_t dw, uint32_t dh, uint32_t destPitch,
                     const uint8_t* source, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh, uint32_t sourcePitch);
void KitStretchBilinear(uint8_t* dest, int32_t dx, int32_t dy, uint32_t dw, uint32_t dh, uint32_t destPitch,
                        const uint8_t* source, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh,
                        uint32_t sourcePitch);
// 32-bit pixels into 24-bit, R5G6B5 and X1R5G5B5 rows (copy rectangle's arguments).
void KitConvertTo24(uint8_t* dest, int32_t dx, int32_t dy, uint32_t destPitch, const uint8_t* source, int32_t sx,
                    int32_t sy, uint32_t width, uint32_t height, uint32_t sourcePitch);
void KitConvertTo16(uint8_t* dest, int32_t dx, int32_t dy, uint32_t destPitch, const uint8_t* source, int32_t sx,
                    int32_t sy, uint32_t width, uint32_t height, uint32_t sourcePitch);
void KitConvertTo15(uint8_t* dest, int32_t dx, int32_t dy, uint32_t destPitch, const uint8_t* source, int32_t sx,
                    int32_t sy, uint32_t width, uint32_t height, uint32_t sourcePitch);

}  // namespace nKRGraphic4
