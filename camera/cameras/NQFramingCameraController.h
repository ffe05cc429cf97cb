#pragma once
#include "camera/cameras/NQCameraController.h"
#include "camera/cameras/NQValueFollower.h"

#include <cstdint>

// The camera of the "Mouse" type: it looks at a centre point from a heading and a tilt
// (half-turns: 1.0 is 180 degrees) and stands back by an offset, which FrameNode sets from
// the bounding box of the scene that holds a node. Mouse drags turn it, move it sideways
// and up, and move it closer; every drag measures from where it started, so repeated
// continuations replace rather than add up. It writes its pose into the viewer directly.
// Main thread only.
class cNQFramingCameraController : public cNQCameraController {
public:
    static constexpr uint32_t kCLSID = 0x8af06940;
    // Pixels to half-turns (and, times 4, to world units) of every drag.
    static constexpr float kDragScale = 0.0025f;
    static constexpr float kDragDistanceFactor = 4.0f;
    // Straight down to straight up.
    static constexpr float kTiltLimit = 0.5f;
    static constexpr float kResetHeading = 1.275f;
    static constexpr float kResetTilt = 0.145f;
    static constexpr uint32_t kCentreSteps = 5;
    static constexpr float kCentreMinChange = 0.01f;
    static constexpr float kDefaultFieldOfView = 60.0f;
    static constexpr float kDefaultNearClip = 1.0f;
    static constexpr float kDefaultFarClip = 100.0f;
    // FrameNode backs off to this many box diagonals.
    static constexpr float kFrameDistance = 1.1f;
    // Framing skips children with this mask bit.
    static constexpr int32_t kFramePruneBit = 31;

    // Class factory: a new object's component face, count 0.
    static cIKRUnknown* Create();

    // cINQCameraController
    // The parameters, then the first near and far clip of the definition when it has them.
    void ApplyDefinition(const cNQCameraDefinition& definition) override;
    // Heading, tilt and the centre's smoothing; centre, offset and clip planes stay.
    void ResetToDefaults() override;
    // Jumps to the centre of the box of the node's whole scene and stands 1.1 diagonals
    // back; an empty scene frames the origin as a unit box. Null changes nothing.
    void FrameNode(cIKRUnknown* node) override;
    // Steps the centre; with a viewer of at least one view writes the pose, the field of
    // view and the clip planes into it; always broadcasts "ViewerUpdated".
    void Update(uint32_t elapsed, cIKRUnknown* viewer) override;
    void SetupDefaultBindings(cIKRInputState* inputState) override;

    // The drags (input bindings arrive as queries); true when handled.
    bool HandleQuery(uint32_t messageId, uintptr_t word, void* data) override;
    // The drags sent as messages are handled the same way; others go to the base.
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;

    // The class's own operations.
    void SetCentreTarget(const Vector3f& target) { mCentre.SetTarget(target); }
    // Current value and target at once: the camera jumps.
    void SetCentre(const Vector3f& centre);
    // Looks along the direction from its length (plus offset.y) away, offset sideways by
    // offset.x and up by offset.z; a direction shorter than 1e-8 looks along +y.
    void LookAlong(const Vector3f& direction, const Vector3f& offset);
    Vector3f GetCentre() const { return mCentre.current; }
    void SetLookAtPoint(const Vector3f& point) { mLookAtPoint = point; }
    void SetOffset(const Vector3f& offset) { mOffset = offset; }

    // Read-outs for tests.
    float GetHeading() const { return mHeading; }
    float GetTilt() const { return mTilt; }
    Vector3f GetOffset() const { return mOffset; }
    Vector3f GetLookAtPoint() const { return mLookAtPoint; }
    float GetNearClip() const { return mNearClip; }
    float GetFarClip() const { return mFarClip; }
    const cNQVectorFollower& GetCentreFollower() const { return mCentre; }
    // The pose Update writes: centre + orientation applied to (-offset).
    void ComputePose(Vector3f* position, Quaternionf* orientation) const;

protected:
    cNQFramingCameraController();
    ~cNQFramingCameraController() override = default;
    const cKREventTypeTable& GetEventTable() override;

    // The camera message with its value (null when it has none); true when handled.
    virtual bool HandleFramingMessage(uint32_t messageId, const cKRTypedValue* value);
    // What a zoom drag does; the second framing camera zooms by horizontal motion.
    virtual void StartZoomDrag(int32_t x, int32_t y);
    virtual void ContinueZoomDrag(int32_t x, int32_t y);

    void StartDrag(int32_t x, int32_t y);
    // The drag's pixels from its start, scaled.
    float DragDX(int32_t x) const { return float(x - mDragStartX) * kDragScale; }
    float DragDY(int32_t y) const { return float(y - mDragStartY) * kDragScale; }

    Vector3f mLookAtPoint;
    Vector3f mOffset;
    int32_t mDragStartX = 0;
    int32_t mDragStartY = 0;
    cNQVectorFollower mCentre;
    float mHeading = kResetHeading;
    float mTilt = kResetTilt;
    float mDragStartHeading = kResetHeading;
    float mDragStartTilt = kResetTilt;
    Vector3f mDragStartOffset;
    float mFieldOfView = kDefaultFieldOfView;
    float mNearClip = kDefaultNearClip;
    float mFarClip = kDefaultFarClip;
};
