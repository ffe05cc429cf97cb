#pragma once
#include "camera/render/INQRenderSettings.h"
#include "camera/render/NQRenderSummary.h"
#include "framework/com/KRAutoRef.h"
#include "graphics/base/KRGraphic4ObjectBase.h"

#include <cstdint>

class cINQConfigurationManager;
class cNQRenderSettingsListener;

// The render settings: own the graphics configuration manager, register the rendering
// properties through their listener, refresh the renderer when the graphics system
// reports a new current device, and give the render summary.
class cNQRenderSettings final : public nKRGraphic4::cObjectBase, public cINQRenderSettings {
public:
    cNQRenderSettings();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cObjectBase::AddRef(); }
    uint32_t Release() override { return cObjectBase::Release(); }
    // "CurrentDeviceEvent" with 1 (a device became current) refreshes the renderer.
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;

    bool Init() override;
    bool Shutdown() override;
    cIKRUnknown* GetConfigurationManager() override;
    void RegisterProperties() override;
    void SetSceneRoot(cIKRUnknown* node) override;
    cIKRUnknown* GetRenderer() override;
    void SetBloom(float a, float b, float c, float d) override;
    void SetVignette(float a, float b, float c) override;
    void SetFilmGrain(float a) override;
    void SetLetterbox(float a) override;
    bool QueryUnsupported(const float*, int32_t, cIKRUnknown*) override { return false; }
    void GetSummary(cIKRString& out) override;

private:
    ~cNQRenderSettings() override;
    const cKREventTypeTable& GetEventTable() override;
    // Connects to, or disconnects from, the graphics system's "CurrentDeviceEvent".
    void FollowCurrentDevice(bool follow);

    cKRAutoRef<cINQConfigurationManager> mConfigurationManager;
    cKRAutoRef<cNQRenderSettingsListener> mListener;
    bool mFollowingDevice = false;
    sNQRenderSummary mSummary;
};
