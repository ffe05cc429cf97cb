#pragma once
#include "camera/cameras/NQFramingCameraController.h"

#include <cstdint>

// The second framing camera type: the framing camera with every drag under alt (button 0
// turns, button 5 zooms, button 2 moves), a zoom drag that follows horizontal motion
// (right brings the camera closer) and key 70 ("F") sending "Reset", which turns it back
// to its default heading and tilt. Main thread only.
class cNQFramingCameraController2 final : public cNQFramingCameraController {
public:
    static constexpr uint32_t kCLSID = 0xaafc73d2;
    // The key that resets the camera, its modifiers and the key phase it acts on.
    static constexpr int32_t kResetKey = 70;
    static constexpr int32_t kResetModifiers = 0;

    // Class factory: a new object's component face, count 0.
    static cIKRUnknown* Create();

    void SetupDefaultBindings(cIKRInputState* inputState) override;

private:
    cNQFramingCameraController2() = default;
    ~cNQFramingCameraController2() override = default;
    const cKREventTypeTable& GetEventTable() override;

    bool HandleFramingMessage(uint32_t messageId, const cKRTypedValue* value) override;
    void StartZoomDrag(int32_t x, int32_t y) override;
    void ContinueZoomDrag(int32_t x, int32_t y) override;

    int32_t mZoomStartX = 0;
    int32_t mZoomStartY = 0;
    Vector3f mZoomStartOffset;
};
