#pragma once
#include "camera/cameras/NQCameraController.h"

#include <cstdint>

// The own face of the simple camera controller: no operations, it names the class.
class cINQSimpleCameraController : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0xcd374e0f;
    static constexpr uint32_t kIID = 0xad374e09;
};

// The controller of the "Animated" camera type: no motion of its own (the viewer keeps
// the pose the scene gives it) and no input. It switches the application property
// "enablePostProcessing" on while active and off when deactivated.
class cNQSimpleCameraController final : public cNQCameraController, public cINQSimpleCameraController {
public:
    static constexpr const char* kPostProcessingProperty = "enablePostProcessing";

    // Class factory: a new object's component face, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cNQCameraController::AddRef(); }
    uint32_t Release() override { return cNQCameraController::Release(); }

    // Sets "enablePostProcessing" to active (nothing without the property service).
    void SetActive(bool active, cIKRUnknown* viewer) override;
    // The pose stays as it is.
    void ResetToDefaults() override {}
    void SetupDefaultBindings(cIKRInputState*) override {}

private:
    cNQSimpleCameraController() = default;
    ~cNQSimpleCameraController() override = default;
};
