#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRCommandParser;
class cIKRIStream;
class cIKROStream;
class cINQCameraController;
class cKRString;
struct cKRMessage;

// The parts of the camera and effects components that the game set-up service drives.
// Their classes come from other modules; until one registers a class, the set-up service
// simply goes without that component.

// The view controller: started after creation, shut down with the service. It owns the
// cameras of one 3D view (camera controllers, declared by the camera library), the viewer
// they drive and the camera script that makes them; it switches the active camera, feeds
// it time and input and keeps the "Live" camera's state. The same object is a connectable
// object (cIKRConnectable, reached by QueryInterface): it relays the active camera's
// "ViewerUpdated" to its own connections. Main thread only.
class cINQViewController : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0x6afa13be;
    static constexpr uint32_t kIID = 0x8afa11d4;
    // Makes the camera registry and the script's file parser and listens to the device
    // window's activation.
    virtual bool Start() = 0;
    // Lets every camera, the viewer and the script go.
    virtual bool Shutdown() = 0;
    // Reads the camera script (watched for changes from then on), builds its cameras and
    // activates the first.
    virtual void LoadCameraScript(const cKRString& path) = 0;
    // The next or previous camera, wrapping round; nothing without cameras.
    virtual void NextCamera() = 0;
    virtual void PreviousCamera() = 0;
    // False when no camera has that name (ASCII case ignored).
    virtual bool SelectCameraByName(const char* name) = 0;
    // -1 deactivates the active camera; an index out of range changes nothing.
    virtual void SelectCamera(int32_t index) = 0;
    // Appends the camera (the controller keeps a reference) and hands it this view.
    virtual void AddCamera(cINQCameraController* camera) = 0;
    // An index out of range changes nothing.
    virtual void RemoveCamera(int32_t index) = 0;
    // Holds the viewer node and lets every camera frame it.
    virtual void SetViewer(cIKRUnknown* viewer) = 0;
    // One frame: at most 100 ms reach the active camera; a changed script is read again.
    virtual void Update(int32_t elapsedMillis) = 0;
    // Suspensions nest; while suspended no camera is updated or fed input.
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // The active camera's bindings turn the input record into camera messages.
    virtual bool HandleInput(const cKRMessage& message) = 0;
    // The viewer's clear colour, opaque.
    virtual void SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue) = 0;
    // Version byte, "Live", then the camera's own state; false without a "Live" camera.
    virtual bool SaveLiveCameraState(cIKROStream& stream) = 0;
    // False for another version or a name no camera has.
    virtual bool LoadCameraState(cIKRIStream& stream) = 0;
    // Script camera types: a known name gets the new class.
    virtual void RegisterCameraType(const char* name, uint32_t classId) = 0;
    // The viewer node the cameras drive, or null; no reference is added.
    virtual cIKRUnknown* GetViewer() = 0;
    virtual int32_t GetCameraCount() = 0;
    // The index of the camera of that name (ASCII case ignored), or -1.
    virtual int32_t FindCamera(const char* name) = 0;
    // The camera at the index, or null when out of range; no reference is added.
    virtual cINQCameraController* GetCamera(int32_t index) = 0;
    // The active camera, or null; no reference is added.
    virtual cINQCameraController* GetCurrentCamera() = 0;
    // -1 while no camera is active.
    virtual int32_t GetCurrentCameraIndex() = 0;
    // True while the view is suspended.
    virtual bool IsSuspended() = 0;
    // The camera active before the last switch, or null; no reference is added.
    virtual cINQCameraController* GetPreviousCamera() = 0;
};

// Where a rectangle of the render-target texture manager lies: a page (one shared
// render-target texture) and a slot on it; (-1, -1) for none.
struct sNQRenderTargetSlot {
    int32_t page = -1;
    int32_t slot = -1;
    bool operator==(const sNQRenderTargetSlot&) const = default;
};

// The render-target texture manager: hands out rectangles of shared render-target
// textures ("pages") by size and texture type. Initialised after creation, shut down with
// the service.
class cINQRenderTargetTextureManager : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0xed0e4590;
    static constexpr uint32_t kIID = 0xed0e458a;
    // Registers the manager's console command; false when it is registered already.
    virtual bool Initialise() = 0;
    // Removes the command and destroys every page; false when not initialised.
    virtual bool Shutdown() = 0;
    // A width x height rectangle on a page that serves the type, a new page when none has
    // room; (-1, -1) when none can be made or the rectangle does not fit.
    virtual sNQRenderTargetSlot Allocate(int32_t width, int32_t height, int32_t type) = 0;
    // Gives the rectangle back; false for a page or slot that holds none.
    virtual bool Free(int32_t page, int32_t slot) = 0;
    // The page's texture handle value (the texture manager's index), or -1.
    virtual int32_t GetPageTexture(int32_t page) = 0;
    // The rectangle's corners as fractions of its page; false for a page or slot that
    // holds none.
    virtual bool GetTexCoords(int32_t page, int32_t slot, float topLeft[2], float bottomRight[2]) = 0;
    // The rectangle in pixels of its page {x0, y0, x1, y1}.
    virtual bool GetRect(int32_t page, int32_t slot, int32_t out[4]) = 0;
};

// One visual effect the effects component made: bound to a node, started and stopped,
// finished when it has played out.
class cINQEffect : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2bb263e1;
    // Attachment kind that binds the effect to a node (null unbinds it).
    static constexpr int32_t kAttachToNode = 2;

    virtual void Start(bool immediately) = 0;
    virtual void Stop(bool immediately) = 0;
    virtual bool IsRunning() = 0;
    // Whether the effect has played out (a running effect may still be finishing).
    virtual bool IsFinished() = 0;
    virtual void SetOptionB(bool on) = 0;
    virtual void SetOptionA(bool on) = 0;
    virtual void Notify(uint32_t a, uint32_t b, uint32_t c) = 0;
    virtual void Attach(int32_t kind, cIKRUnknown* target) = 0;
};

// What the effects component fills when it makes an effect: the effect (a reference for
// the caller) and the tag the caller gave.
struct sNQEffectRecord {
    cINQEffect* effect = nullptr;
    uint32_t tag = 0;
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
    // Makes the effect of that name into the record (its tag set by the caller); false,
    // the record's effect left null, for a name the component does not know.
    virtual bool CreateEffect(const char*, sNQEffectRecord*) { return false; }
};
