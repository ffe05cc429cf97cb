#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "graphics/state/KRGraphic4DeviceStateImage.h"
#include "graphics/resources/KRGraphic4IBuffer.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateBlockRecord.h"
#include "platform/d3d9/D3D9Device.h"

#include <cstdint>
#include <memory>
#include <vector>

class cIKROStream;

namespace nKRGraphic4 {

class cISurface;
class cStateBlock;
struct cStateDelta;

// The device state of one graphics device: the Direct3D 9 implementation of
// cIDeviceState. The device creates it with its capabilities, binds each new or reset
// Direct3D device with InitializeFromDevice, and before a reset or the destruction of the
// Direct3D device calls ResetToDefaults(kStateAll), Flush(kStateAll) and
// ReleaseDeviceObjects. Caches are updated before the Direct3D call, so a call that
// throws leaves the cache ahead of the device until the state is set again.
class cDeviceState final : public cKRUnknownOf<cIDeviceState> {
public:
    cDeviceState(cIDevice* device, cIDeviceCaps* caps);
    cDeviceState(const cDeviceState&) = delete;
    cDeviceState& operator=(const cDeviceState&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    cIDevice* GetDevice() override { return mDevice; }
    cIDevice* GetDeviceDX() override { return mDevice; }
    cIDeviceCaps* GetCapabilities() override { return mCaps; }
    cIDeviceCaps* GetCapabilitiesDX() override { return mCaps; }
    cIResourceRegistry* GetResourceRegistry() override;
    cIResourceRegistry* GetResourceRegistryDX() override { return GetResourceRegistry(); }

    void ResetToDefaults(uint32_t flags) override;
    void CreateStateBlock(uint32_t flags, cIStateBlock** out) override;
    void ApplyStateBlock(cIStateBlock* block) override;
    void ApplyStateValue(const cStateValue& value) override;

    void SetTexture(uint32_t sampler, cIBaseTexture* texture) override;
    void SetVertexShader(IDirect3DVertexShader9* shader, bool runsInHardware) override;
    void SetPixelShader(IDirect3DPixelShader9* shader) override;
    void SetVertexDeclaration(cIVertexDeclaration* declaration) override;
    void SetStreamSource(uint32_t stream, cIBuffer* buffer, uint32_t stride, uint32_t offset) override;
    void SetIndices(cIBuffer* indices) override;

    float* WriteVertexShaderConstantsF(uint32_t first, uint32_t count) override;
    int32_t* WriteVertexShaderConstantsI(uint32_t first, uint32_t count) override;
    int32_t* WriteVertexShaderConstantsB(uint32_t first, uint32_t count) override;
    float* WritePixelShaderConstantsF(uint32_t first, uint32_t count) override;
    int32_t* WritePixelShaderConstantsI(uint32_t first, uint32_t count) override;
    int32_t* WritePixelShaderConstantsB(uint32_t first, uint32_t count) override;

    void SetProjectionTransform(const Matrix4f& projection) override;
    void SetWorldTransform(const cKRTransform& world) override;

    bool ValidateStateValue(const cStateValue& value, bool hardware, bool report) override;
    // For fixed-function processing the test draw is one degenerate triangle.
    bool ValidateDevice(bool report) override;
    bool ValidateProcessVertices(cIVertexDeclaration* declaration, bool report) override;
    uint32_t GetStateChangeCount() override { return mChangeCount; }

    // What the owning device calls.
    // Binds a new or reset Direct3D device and brings it into line with the image; the
    // first call captures the default image from the state kinds' default routines.
    void InitializeFromDevice(IDirect3DDevice9* device);
    // Drops the temporary buffers and the current blocks and forgets the Direct3D device.
    void ReleaseDeviceObjects();
    // Sends the deferred groups named by flags (eStateGroup).
    void Flush(uint32_t flags);
    // Targets, viewport and scissor are sent again at the next Flush. Always true.
    bool InvalidateAppliedTargets();
    // Binds one target for a clear, bypassing the pending targets.
    void BindTargetForClear(IDirect3DSurface9* target, IDirect3DSurface9* depth, uint32_t width, uint32_t height);
    // Bracket a Direct3D ProcessVertices call: texture-coordinate indexes, transform
    // flags and clipping as that call needs them, and back.
    void BeginProcessVertices();
    void EndProcessVertices();
    // The state-block statistics of the device's information dump.
    void PrintStateBlockStatistics(cIKROStream* stream);

    // Setters of the state kinds, by compact index (eRenderStateIndex and its siblings).
    void SetRenderState(uint32_t index, uint32_t value);
    void SetRenderStates(uint32_t count, const uint8_t* indexes, const uint32_t* values);
    void SetTextureStageState(uint32_t stage, uint32_t index, uint32_t value);
    void SetTextureStageStates(uint32_t stage, uint32_t count, const uint8_t* indexes, const uint32_t* values);
    void SetSamplerStates(uint32_t sampler, uint32_t count, const uint8_t* indexes, const uint32_t* values);
    void SetMaterial(const D3DMATERIAL9& material);
    void SetTextureTransform(uint32_t stage, const Matrix4f& transform);
    void SetLight(uint32_t index, const D3DLIGHT9& light);
    void SetActiveLights(uint32_t count, uint32_t ambient);
    void SetClipping(uint32_t value);
    // Deferred: stored now, sent by Flush.
    void SetRenderTargets(cISurface* const targets[kTargetCount], cISurface* depthStencil);
    void SetViewportRect(float left, float top, float right, float bottom);
    void SetDepthRange(float minZ, float maxZ);
    void SetScissor(float left, float top, float right, float bottom, bool enable);

    // Read access for the state kinds, the blocks and tests.
    IDirect3DDevice9* GetD3DDevice() const { return mD3DDevice; }
    const cDeviceStateImage& GetCurrentImage() const { return mCurrent; }
    const cDeviceStateImage& GetDefaultImage() const { return mDefault; }
    const sShaderConstants& GetConstants() const { return *mConstants; }
    const sPixelMasks& GetPixelMasks() const { return mPixelMasks; }
    const sVertexMasks& GetVertexMasks() const { return mVertexMasks; }
    bool AreDefaultsCaptured() const { return mDefaultsCaptured; }
    size_t GetStateBlockCount() const { return mBlocks.size(); }
    // Any deferred group or constant range waits for Flush.
    bool IsAnythingPending() const;

private:
    friend class cStateBlock;

    // The applied deferred state: what was last sent.
    struct sAppliedTargets {
        IDirect3DSurface9* targets[kTargetCount];
        IDirect3DSurface9* depthStencil;
        D3DVIEWPORT9 viewport;
        RECT scissor;
        uint8_t scissorEnable;
    };
    // A bank's registers waiting for Flush: [first, end); first kCleanRange when none.
    struct sDirtyRange {
        int32_t first;
        uint32_t end;
    };
    static constexpr int32_t kCleanRange = 0x7FFFFFFF;

    ~cDeviceState() override;

    IDirect3DDevice9* Device() const;
    // Where a write of registers [first, first + count) of a bank lands, marked for the
    // next Flush; throws D3DERR_INVALIDCALL beyond the bank.
    void* ConstantAddress(eConstantBank bank, uint32_t first, uint32_t count);
    // The same for the writers: counted as a state change.
    void* WriteConstants(eConstantBank bank, uint32_t first, uint32_t count);
    void UploadConstants(eConstantBank bank);
    void SetSoftwareVertexProcessingMode(bool software);
    // Pixel coordinates of fractions, rounded to nearest with halves down.
    static int32_t ToPixels(float fraction, uint32_t size);
    void FlushTargets();
    void FlushScissor();
    void FlushViewport();

    // State blocks (KRGraphic4StateBlock.cpp).
    void BuildDelta(uint32_t flags, cStateDelta& delta) const;
    void ApplyPixelPart(const cStateBlock& block);
    void ApplyVertexPart(const cStateBlock& block);
    void RestoreDirtyPixelState();
    void RestoreDirtyVertexState();
    // The block's index in the sorted list, or the place it would go.
    size_t FindBlockPlace(const cStateBlockRecord& record) const;
    void RemoveBlock(cStateBlock* block);

    // Defaults (KRGraphic4DeviceStateResetDX.cpp; the kinds' routines run from
    // KRGraphic4StateKindsDX.cpp).
    void SetTableDefaults();
    void CaptureDefaults();
    void RefreshDeviceDefaults(uint32_t behaviour);
    void PushImage(bool softwareCreation);
    void ResetPixelState();
    void ResetVertexInput(bool software);
    void ResetConstants(bool software);
    void ResetLights(bool software);
    // ValidateDevice's parts (KRGraphic4DeviceStateValidationDX.cpp).
    bool ValidateDependentStates(const D3DCAPS9& caps, bool report, bool* aborted);
    bool ValidateTextures(const D3DCAPS9& caps, bool report, bool* aborted);
    bool ValidateStreams(const D3DCAPS9& caps, bool report);
    bool TestDraw(bool report);
    // The temporary index buffer of the test draw, made on first need; null when it
    // could not be made.
    cIIndexBuffer* TemporaryIndices();
    // A capability value that comes in a hardware and a software variant (the software
    // one at the next index).
    uint32_t ModeLimit(int32_t hardwareIndex, bool software) const;

    cIDevice* mDevice;
    cIDeviceCaps* mCaps;
    IDirect3DDevice9* mD3DDevice = nullptr;
    bool mDefaultsCaptured = false;
    bool mHardwareFixedFunction = false;
    uint8_t mTargetSlots = 1;
    uint32_t mChangeCount = 0;
    sPixelMasks mPixelMasks{};
    sVertexMasks mVertexMasks;
    bool mTargetsPending = false;
    bool mViewportPending = false;
    bool mScissorPending = false;
    sDirtyRange mDirty[kConstantBankCount];
    cStateBlock* mPixelBlock = nullptr;   // counted
    cStateBlock* mVertexBlock = nullptr;  // counted
    cDeviceStateImage mCurrent;
    std::unique_ptr<sShaderConstants> mConstants;
    sAppliedTargets mApplied{};
    cDeviceStateImage mDefault;
    std::unique_ptr<cStateDelta> mDelta;
    // Made on first need, dropped with the device objects.
    cKRAutoRef<cIVertexBuffer> mTempVertices;
    cKRAutoRef<cIIndexBuffer> mTempIndices;
    // Every live block of the device, sorted by record (shorter first, then bytes); not
    // counted.
    std::vector<cStateBlock*> mBlocks;
};

}  // namespace nKRGraphic4
