#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRCommandParser;
class cINQCameraController;

// The parts of the camera and effects components that the game set-up service drives.
// Their classes come from other modules; until one registers a class, the set-up service
// simply goes without that component.

// The view controller: started after creation, shut down with the service. It owns the
// cameras of one 3D view (camera controllers, declared by the camera library) and the
// viewer they drive; the camera registry and the controllers reach it through the
// operations below it.
class cINQViewController : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0x6afa13be;
    static constexpr uint32_t kIID = 0x8afa11d4;
    virtual bool Start() = 0;
    virtual bool Shutdown() = 0;
    // Appends the camera (the controller keeps a reference) and hands it this view.
    virtual void AddCamera(cINQCameraController* camera) = 0;
    // The viewer node the cameras drive, or null; no reference is added.
    virtual cIKRUnknown* GetViewer() = 0;
    virtual int32_t GetCameraCount() = 0;
    // The index of the camera of that name (ASCII case ignored), or -1.
    virtual int32_t FindCamera(const char* name) = 0;
    // The camera at the index, or null when out of range; no reference is added.
    virtual cINQCameraController* GetCamera(int32_t index) = 0;
    // True while the view is suspended.
    virtual bool IsSuspended() = 0;
};

// The render-target texture manager: initialised after creation, shut down with the service.
class cINQRenderTargetTextureManager : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0xed0e4590;
    static constexpr uint32_t kIID = 0xed0e458a;
    virtual bool Initialise() = 0;
    virtual bool Shutdown() = 0;
};

// The shader-effects component, called in this order after creation: Init, each
// configuration file, the effects file, the named transformer, the named shapes, and its
// command parser, which receives the application's property commands.
class cINQEffectsComponent : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0x49822f75;
    static constexpr uint32_t kIID = 0xc97cf5cd;
    virtual bool Init() = 0;
    virtual void AddConfigurationSource(const char* path) = 0;
    virtual void SetEffectsFile(const char* path) = 0;
    virtual void RegisterTransformer(const char* name, cIKRUnknown* transformer) = 0;
    virtual void RegisterShape(const char* name, cIKRUnknown* shape) = 0;
    // Without a reference.
    virtual cIKRCommandParser* GetCommandParser() = 0;
    virtual bool Shutdown() = 0;
    // The orbit camera's zoom after each update: 1.0 at the farthest level, the level
    // count at the nearest. Components that do not care keep this no-op.
    virtual void SetCameraZoom(float) {}
};
