#pragma once
#include "framework/com/KRAutoRef.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/device/KRGraphic4DeviceFrame.h"
#include "graphics/device/KRGraphic4DeviceRecovery.h"
#include "graphics/base/KRGraphic4ObjectBase.h"
#include "graphics/device/KRGraphic4PresentSettings.h"
#include "platform/d3d9/D3D9Device.h"

#include <cstdint>

namespace nKRGraphic4 {

class cResourceRegistry;
class cDeviceState;
class cIDeviceWindow;

// One graphics device per usable adapter: it owns the adapter's Direct3D device while one
// exists and, around it, the objects that live as long as the adapter (capabilities,
// resource registry, device state, the monitor's display information). It creates,
// resets, loses and releases the Direct3D device in its display settings and tells the
// rest of the program through DeviceEvent; it draws a frame per paint of the device
// window in three announced stages. Main thread only.
class cDevice final : public cObjectBase,
                      public cIDevice,
                      public cIDeviceSetup,
                      private cIDeviceCapsHost,
                      private cIFrameTarget {
public:
    static constexpr uint32_t kCLSID = kDeviceCLSID;
    static cIKRUnknown* Create();

    cDevice();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cObjectBase::AddRef(); }
    uint32_t Release() override;

    // The connectable operations of both bases are the object base's.
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;
    bool HandleQuery(uint32_t messageId, uintptr_t word, void* data) override {
        return cObjectBase::HandleQuery(messageId, word, data);
    }
    void BroadcastMessage(uint32_t messageId, uintptr_t word, void* data) override {
        cObjectBase::BroadcastMessage(messageId, word, data);
    }
    bool BroadcastQuery(uint32_t messageId, uintptr_t word, void* data) override {
        return cObjectBase::BroadcastQuery(messageId, word, data);
    }
    void SetAttribute(uint32_t id, uint32_t index, const cKRTypedValue* value) override {
        cObjectBase::SetAttribute(id, index, value);
    }
    void Connect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) override {
        cObjectBase::Connect(messageId, target, cookie);
    }
    void Disconnect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) override {
        cObjectBase::Disconnect(messageId, target, cookie);
    }
    void GetAttribute(cKRTypedValue* out, uint32_t id, uint32_t index) override {
        cObjectBase::GetAttribute(out, id, index);
    }
    bool HasConnections() override { return cObjectBase::HasConnections(); }
    uint32_t GetAttributeInfoCount() override { return cObjectBase::GetAttributeInfoCount(); }
    cKREventTypeRange GetAttributeInfos() override { return cObjectBase::GetAttributeInfos(); }
    sKREventType* FindAttributeInfo(sKREventType* out, uint32_t messageId) override {
        return cObjectBase::FindAttributeInfo(out, messageId);
    }

    // cIDevice.
    cIDeviceCaps* GetCaps() override;
    cIResourceRegistry* GetResourceRegistry() override;
    cIDeviceState* GetDeviceState() override;
    bool SetModeFlags(uint32_t flags) override;
    bool ApplySettings(const sDisplaySettings& settings) override;
    void MarkLost() override;
    void ReleaseDeviceResources() override;
    void ProcessVertices(uint32_t sourceStart, uint32_t destinationIndex, uint32_t count,
                         cIBuffer* destination, cIVertexDeclaration* declaration) override;
    void Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
    void ClearTargets(const cRenderTargetsState& targets, const sSurfaceRect& rect, uint32_t flags, uint32_t color,
                      float z, uint32_t stencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
    HRESULT DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t primitiveCount) override;
    void GetDisplaySettings(sDisplaySettings* out) override { *out = mSettings; }
    bool HasDevice() override { return mD3DDevice || mLost; }
    bool IsUsable() override { return mD3DDevice && !mResetFailed && !mBusy; }
    bool IsInScene() override { return IsUsable() && mScene.Count() != 0; }
    bool IsFullScreen() override { return IsUsable() && mFullScreen; }
    uint32_t GetBackBufferCount() override { return mBackBufferCount; }
    cISurface* GetRenderTarget(uint32_t index) override;
    cISurface* GetDepthStencilSurface() override { return mDepthStencil; }
    sRenderTargetSize GetRenderTargetSize() override;
    cIDisplayDeviceInfo* GetDisplayDeviceInfo() override { return mDisplayInfo; }
    void WriteInfo(cIKROStream* stream) override;
    cIDeviceCaps* GetCapsDX() override { return GetCaps(); }
    void Flush(uint32_t) override { Flush(); }
    cIDisplayDeviceInfo* GetDisplayDeviceInfoDX() override { return mDisplayInfo; }
    IDirect3DDevice9* GetD3DDevice() override { return mD3DDevice; }

    // cIDeviceSetup.
    bool Initialize(uint32_t adapter) override;
    void StoreSettingsAndMarkLost(const sDisplaySettings& settings) override;
    bool IsBusy() override { return mBusy; }
    bool IsMarkedLost() override { return mLost; }
    uint32_t GetAdapterOrdinal() override { return mAdapter; }

    // Creates the Direct3D device in the stored settings, or resets the one there is.
    bool CreateOrReset() override;
    // Waits until the GPU has done what it was given: the event query's last answer, the
    // flush target's result, or 0 when the device has neither.
    HRESULT Flush();
    // The device window's canvas event (paint and timer kinds) and size/move record.
    void RenderFrame(int32_t canvasKind) { nKRGraphic4::RenderFrame(*this, canvasKind); }
    void OnCanvasSizeMove(const sCanvasSizeMoveRecord& record) { FollowCanvasSize(*this, record); }

protected:
    const cKREventTypeTable& GetEventTable() override;

private:
    ~cDevice() override;

    // The side of the render target a GPU flush clears and reads back.
    static constexpr uint32_t kFlushTargetSize = 16;

    // cIDeviceCapsHost: the graphics system's Direct3D objects and this device's monitor.
    IDirect3D9* GetDirect3D(int32_t type) override;
    bool HasDirect3D(int32_t type) override;
    cIDevice* GetOwnerDevice() override { return this; }
    float GetMonitorAspect() override;

    // cIFrameTarget.
    bool HasD3DDevice() override { return mD3DDevice != nullptr; }
    void WaitMilliseconds(uint32_t milliseconds) override;
    HRESULT TestCooperativeLevel() override;
    HRESULT DrawFrame() override;
    bool GetBackBufferSize(uint32_t* width, uint32_t* height) override;

    // Steps of CreateOrReset.
    struct sChosenFormats;
    bool ChooseMode(sDisplayMode* mode);
    bool ChooseFormats(const sDisplayMode& mode, sChosenFormats* out);
    void PrepareForCreateOrReset();
    HRESULT ResetExisting(D3DPRESENT_PARAMETERS* parameters, bool windowed);
    HRESULT CreateNew(D3DPRESENT_PARAMETERS* parameters, uint32_t behaviour);
    // After a successful creation or reset: false when the device did not validate.
    bool BuildDeviceObjects(const D3DPRESENT_PARAMETERS& parameters, bool created);
    bool FinishCreateOrReset();
    void AttachBackBuffers(uint32_t count);
    void MakeSynchronisationObjects(D3DFORMAT backBufferFormat);
    void ReleaseOwnedD3DObjects();
    void CloseOpenSceneAndReset();
    void BroadcastDeviceEvent(int32_t code);
    void BroadcastRenderSceneStage(int32_t stage);
    // Loss or a driver failure during a reset: the device's objects go, reset-failed stays.
    void MarkResetFailed();
    HRESULT FlushThroughTarget();
    cIPixelFormat* BoundDepthStencilFormat(IDirect3DSurface9* depthStencil);
    void EndSceneIfOpen();

    sDisplaySettings mSettings;
    uint32_t mAdapter = 0;
    IDirect3DDevice9* mD3DDevice = nullptr;  // owning
    cKRAutoRef<cDeviceCaps> mCaps;
    cKRAutoRef<cResourceRegistry> mRegistry;
    cKRAutoRef<cDeviceState> mState;
    cKRAutoRef<cIDisplayDeviceInfo> mDisplayInfo;
    uint32_t mBackBufferCount = 0;
    cKRAutoRef<cISurface> mBackBuffers[kMaxBackBufferCount];
    cKRAutoRef<cISurface> mDepthStencil;
    IDirect3DQuery9* mEventQuery = nullptr;
    IDirect3DSurface9* mFlushTarget = nullptr;
    IDirect3DTexture9* mWorkaroundTexture = nullptr;
    cSceneNesting mScene;
    bool mFullScreen = false;
    bool mLost = false;
    bool mResetFailed = false;
    bool mBusy = false;
};

}  // namespace nKRGraphic4
