#pragma once
#include "buffers2d/KRGraphic4App.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServicePart.h"
#include "graphics/base/KRGraphic4ObjectBase.h"
#include "graphics/draw2d/KRGraphic4WindowSurface.h"

#include <cstdint>

class cITovBufferCanvas;

namespace nKRGraphic4 {

class cIDeviceWindow;

// The graphics front's application service. At its start it gives the font system the 2D
// library's text drawer and listens for device changes; while a device is current its
// render target is the window surface, wrapped in a canvas buffer whose drawing ends in
// the 2D drawer. It answers screen information, colour packing, the cursor position,
// message boxes and update locks. With a window size set, its start also sizes, titles
// and centres the device window and makes a device current itself.
class cApp final : public cObjectBase, public cIApp {
public:
    static constexpr uint32_t kCLSID = 0x20732180;
    static constexpr uint32_t kServiceID = kAppServiceID;
    static constexpr int32_t kPriority = 1499998;
    static constexpr float kFrameRate = 60.0f;
    static constexpr char kCaption[] = "KRGraphic4 App";

    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cObjectBase::AddRef(); }
    uint32_t Release() override { return cObjectBase::Release(); }
    // "CurrentDeviceEvent": kinds 0 and 3 detach the window surface, kind 1 attaches it.
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;

    bool CreateImage(cITovBuffer** out) override;
    bool CreateBufferAs(uint32_t iid, void** out) override;
    cITovBuffer* GetScreenBuffer() override;
    cTovBufferFormat* GetScreenFormat(cTovBufferFormat* out) override;
    // The current adapter's display mode while the graphics system has devices; the
    // device window's display (else the desktop) otherwise.
    void GetScreenInfo(sAppScreenInfo* out) override;
    // False without a current device.
    bool IsFullScreen() override;
    bool GetInputService(void** out) override;
    int32_t LockUpdates() override;
    bool UnlockUpdates() override;
    bool IsUpdateLocked() override;
    int32_t MessageBox(const cKRString& text, const cKRString& caption) override;
    void SetCursorImage(cITovBuffer*, int32_t, int32_t) override {}
    bool UsesSystemCursor() override { return true; }
    bool GetCursorPos(int32_t* x, int32_t* y) override;
    uint32_t PackScreenColor(uint32_t red, uint32_t green, uint32_t blue) override;
    bool PackColor(uint32_t* out, uint32_t red, uint32_t green, uint32_t blue) override;
    void SplitColor(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) override;
    float* GetFrameRate(float* out) override;
    void SetSettings(const sAppSettings& settings) override { mSettings = settings; }
    void SetWindowed(bool windowed) override { mWindowed = windowed; }

    bool Init();
    bool Shutdown();

    cWindowSurface* GetWindowSurface() { return mWindowSurface.Get(); }

protected:
    const cKREventTypeTable& GetEventTable() override;

private:
    cApp();
    ~cApp() override;

    void InstallTextDrawer(bool install);
    void SetUpWindow();
    bool ChooseDevice();
    void AttachRenderTarget();
    cIDeviceWindow* DeviceWindow();

    cKRServicePart<cApp> mService{this, kServiceID, kPriority};
    cKRAutoRef<cWindowSurface> mWindowSurface;
    cKRAutoRef<cITovBufferCanvas> mCanvas;
    sAppSettings mSettings;
    bool mWindowed = false;
};

}  // namespace nKRGraphic4
