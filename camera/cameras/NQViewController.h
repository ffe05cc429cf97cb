#pragma once
#include "camera/cameras/INQCameraController.h"
#include "console/INQGameComponents.h"
#include "framework/com/KRAutoRef.h"
#include "graphics/base/KRGraphic4ObjectBase.h"

#include <cstdint>
#include <vector>

class cIKRCommandFileParser;
class cIKRInputState;
class cINQCameraRegistry;

// The cameras of one 3D view: the controllers the camera script makes, the index of the
// active one, the viewer they drive, the registry and the file parser of the script. One
// camera is active at a time: it is connected for "ViewerUpdated" (relayed to this
// object's own connections), gets the frame time and a fresh input state with its
// bindings. The device window's activation resets every camera's motion. Main thread only.
class cNQViewController final : public nKRGraphic4::cObjectBase, public cINQViewController {
public:
    // The saved state's version byte and the camera it holds.
    static constexpr uint8_t kStateVersion = 1;
    static constexpr char kLiveCameraName[] = "Live";
    // The longest camera name a saved state may carry; longer names are cut and then
    // match no camera.
    static constexpr uint32_t kMaxStateNameLength = 255;
    // The longest frame a camera is given, in milliseconds.
    static constexpr uint32_t kMaxFrameMillis = 100;

    // Class factory: a new object's component face, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cObjectBase::AddRef(); }
    uint32_t Release() override { return cObjectBase::Release(); }

    // cINQViewController
    bool Start() override;
    bool Shutdown() override;
    void LoadCameraScript(const cKRString& path) override;
    void NextCamera() override;
    void PreviousCamera() override;
    bool SelectCameraByName(const char* name) override;
    void SelectCamera(int32_t index) override;
    void AddCamera(cINQCameraController* camera) override;
    void RemoveCamera(int32_t index) override;
    void SetViewer(cIKRUnknown* viewer) override;
    void Update(int32_t elapsedMillis) override;
    void Suspend() override { ++mSuspendCount; }
    void Resume() override;
    bool HandleInput(const cKRMessage& message) override;
    void SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue) override;
    bool SaveLiveCameraState(cIKROStream& stream) override;
    bool LoadCameraState(cIKRIStream& stream) override;
    void RegisterCameraType(const char* name, uint32_t classId) override;
    cIKRUnknown* GetViewer() override { return mViewer.Get(); }
    int32_t GetCameraCount() override { return int32_t(mCameras.size()); }
    int32_t FindCamera(const char* name) override;
    cINQCameraController* GetCamera(int32_t index) override;
    cINQCameraController* GetCurrentCamera() override { return GetCamera(mCurrentIndex); }
    int32_t GetCurrentCameraIndex() override { return mCurrentIndex; }
    bool IsSuspended() override { return mSuspendCount != 0; }
    cINQCameraController* GetPreviousCamera() override { return mPreviousCamera.Get(); }

    // The device window's activation and the active camera's "ViewerUpdated".
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;

    // Read-outs for tests.
    cINQCameraRegistry* GetRegistry() const { return mRegistry.Get(); }
    cIKRCommandFileParser* GetFileParser() const { return mFileParser.Get(); }
    cIKRInputState* GetInputState() const { return mInputState.Get(); }

private:
    cNQViewController();
    ~cNQViewController() override;
    const cKREventTypeTable& GetEventTable() override;

    // This object as a connection target.
    cIKRConnectable* Self() { return static_cast<cIKRConnectable*>(this); }
    // Listening to the device window's canvas events, when there is a device window.
    void ListenToDeviceWindow(bool listen);
    // Clears the definitions, parses the script and builds or updates its cameras.
    void RebuildCameras();
    void Deactivate(cINQCameraController* camera);
    void Activate(cINQCameraController* camera);
    void ResetEveryCamerasMotion(bool windowActive);

    int32_t mSuspendCount = 0;
    std::vector<cKRAutoRef<cINQCameraController>> mCameras;
    int32_t mCurrentIndex = -1;
    cKRAutoRef<cIKRInputState> mInputState;
    cKRAutoRef<cIKRUnknown> mViewer;
    cKRAutoRef<cIKRCommandFileParser> mFileParser;
    cKRAutoRef<cINQCameraRegistry> mRegistry;
    cKRAutoRef<cINQCameraController> mPreviousCamera;
};
