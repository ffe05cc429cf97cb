#pragma once
#include "camera/cameras/INQOrbitCameraController.h"
#include "camera/cameras/NQCameraController.h"
#include "camera/cameras/NQOrbitCameraInputState.h"
#include "camera/cameras/NQOrbitCameraMemory.h"
#include "camera/cameras/NQOrbitCameraMotion.h"
#include "camera/cameras/NQOrbitCameraOrbit.h"
#include "camera/cameras/NQOrbitCameraTracking.h"
#include "camera/cameras/NQValueFollower.h"
#include "framework/threads/KRMessageServer.h"

#include <cstdint>
#include <vector>

class cIViewerRefNodeStandard;
class cICompositionTreeNode;
class cINQEffectsComponent;
class cITransformNode;

// The main game camera ("Build", "Live", "Neighborhood", "SmoothZums1"): it circles a
// centre of interest at a zoom distance and pitch, from a heading, and looks at it. Zoom
// levels choose distance, field of view, clip planes and pitch range; headings snap to a
// table unless turned freely; every value glides through a follower. It follows a named
// sub-node of a tracked node within a screen dead zone, answers camera messages, key and
// wheel bindings and the input actions of message server 2, keeps seven saved views and
// writes and reads its state. Main thread only. Each topic keeps its own state in a
// member: the orbit and its tables, the gliding motion, the input state, the tracking
// with its marker and the saved views; this class ties them together.
class cNQOrbitCameraController final : public cNQCameraController,
                                       public cINQOrbitCameraController,
                                       public cIKRWinMessageReceiver {
public:
    // Answered with the object itself, so that another orbit camera can copy its state.
    static constexpr uint32_t kSelfIID = 0x4ddffa06;
    // Posted through message server 2 when the pose moved the viewer.
    static constexpr uint32_t kMsgPoseChanged = 0xad07f2ce;
    // Sent through message server 2 when a view was saved.
    static constexpr uint32_t kMsgViewSaved = 0xed5059d3;
    // Message server 1: the keyboard is frozen and thawed.
    static constexpr uint32_t kMsgFreezeKeyboard = 0x62ba7b42;
    static constexpr uint32_t kMsgThawKeyboard = 0x62ba7b43;
    // The application properties read.
    static constexpr char kDeadZoneProperty[] = "centerTrackingDeadZoneMagnitude";
    static constexpr char kVisualizeCentreProperty[] = "visualizeCOI";
    static constexpr char kCentreMarkerName[] = "VisCameraCOI";

    // Class factory: a new object's component face, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cNQCameraController::AddRef(); }
    uint32_t Release() override { return cNQCameraController::Release(); }

    // cINQCameraController
    bool Init() override;
    bool Shutdown() override;
    void ApplyDefinition(const cNQCameraDefinition& definition) override;
    void SetActive(bool active, cIKRUnknown* viewer) override;
    void ResetMotion(bool windowActive) override;
    void ResetToDefaults() override;
    void FrameNode(cIKRUnknown* node) override;
    void Update(uint32_t elapsed, cIKRUnknown* viewer) override;
    bool WriteState(cIKROStream& stream) override;
    // All or nothing: a short stream or a non-finite float answers false and changes nothing.
    bool ReadState(cIKRIStream& stream) override;
    void SetupDefaultBindings(cIKRInputState* inputState) override;
    float GetFieldOfView() override { return mMotion.Level(cNQOrbitCameraMotion::kFieldOfView).current; }

    // cINQOrbitCameraController
    void SetTrackingEnabled(bool enabled) override;
    void SetUsePitchTables(bool use) override { mOrbit.SetUsePitchTables(use); }
    void SetTrackedNode(cIKRUnknown* node, const char* subNodeName, int32_t skipMask) override;
    void SetTrackingOffset(const Vector3f& offset) override { mTracking.SetOffset(offset); }
    void SetZoomTables(const std::vector<float>& distances, const std::vector<float>& fovs) override;
    void SetZoomIndex(int32_t index) override;
    void SetClipTables(const std::vector<float>& nearClips, const std::vector<float>& farClips) override;
    void SetPitchTables(const std::vector<float>& minimums, const std::vector<float>& maximums) override;
    void SetSlope(float slope) override { mOrbit.SetSlope(slope); }
    void SetZoomDragScale(float scale) override { mInput.SetZoomDragScale(scale); }
    void SetHeadingTable(const std::vector<float>& headings) override { mOrbit.SetHeadingTable(headings); }
    void SetHeadingIndex(int32_t index) override;
    void SetSmoothingSteps(uint32_t steps) override;
    void SetHeadingSteps(uint32_t steps) override { mMotion.SetHeadingSteps(steps); }
    void AddScreenRegion(float x, float y, float width, float height) override;
    void AdoptViewerPose(cIKRUnknown* viewer) override;
    bool IsTrackingEnabled() override { return mTracking.IsEnabled(); }
    bool GetUsePitchTables() override { return mOrbit.UsesPitchTables(); }
    float GetZoomFraction() override;
    bool GetZoomRange(float* nearest, float* farthest) override;
    int32_t GetZoomLevelCount() override { return mOrbit.ZoomLevelCount(); }
    void GetCentreTarget(Vector3f* out) override { *out = mMotion.Centre().target; }
    void GetCentre(Vector3f* out) override { *out = mMotion.Centre().current; }
    float GetHeadingTarget() override { return mMotion.Heading().target; }
    float GetHeading() override { return mMotion.Heading().current; }
    float GetZoomDistance() override { return mMotion.Level(cNQOrbitCameraMotion::kZoomDistance).current; }
    float GetNearClip() override { return mMotion.Level(cNQOrbitCameraMotion::kNearClip).current; }
    float GetFarClip() override { return mMotion.Level(cNQOrbitCameraMotion::kFarClip).current; }
    void ApplyPose(cIKRUnknown* viewer, const Vector3f& position, const Quaternionf& orientation) override;
    sNQOrbitSavedView CaptureView() override;
    void RestoreCapturedView(const sNQOrbitSavedView& view) override;

    // The camera messages (input bindings arrive as queries); true when handled.
    bool HandleQuery(uint32_t messageId, uintptr_t word, void* data) override;
    // Camera messages sent as messages are handled the same way; others go to the base.
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;
    // The input actions of message server 2; always handled.
    bool DoMessage(cIKRMessage2* message) override;
    // Message server 1: freezing and thawing the keyboard.
    bool DoMessage(cKRMessage* record) override;

    // The class's own operations.
    void SetCentreTarget(const Vector3f& target) { mMotion.AimCentre(target); }
    void ApplyPendingMove(uint32_t elapsed, cIKRUnknown* viewer);
    void SnapAll();
    void SaveView(int32_t index);
    void RestoreView(int32_t index);
    void CopyStateFrom(cIKRUnknown* component);
    sNQZoomLevel ZoomLevelLookup(float distance) const { return mOrbit.ZoomLevelLookup(distance); }
    float ClampDistance(float distance) const { return mOrbit.ClampDistance(distance); }
    void ComputePose(Vector3f* position, Quaternionf* orientation, float distance, bool useCurrent) const;

    // Read-outs for the view controller and tests.
    int32_t GetZoomIndex() const { return mOrbit.ZoomIndex(); }
    int32_t GetHeadingIndex() const { return mOrbit.HeadingIndex(); }
    bool IsZoomFree() const { return mOrbit.IsZoomFree(); }
    bool IsHeadingFree() const { return mOrbit.IsHeadingFree(); }
    bool IsKeyboardFrozen() const { return mInput.IsFrozen(); }
    bool IsStateRestored() const { return mMemory.IsRestored(); }
    float GetPitchBlend() const { return mMotion.Level(cNQOrbitCameraMotion::kPitchBlend).current; }
    float GetPitchBlendTarget() const { return mMotion.Level(cNQOrbitCameraMotion::kPitchBlend).target; }
    float GetFreeZoomDistance() const { return mOrbit.FreeZoomDistance(); }
    float GetAxisRepeat() const { return mInput.GetAxisRepeat(); }
    Vector3f GetPendingMove() const { return mMotion.GetPendingMove(); }
    const cNQValueFollower& GetKeyboardRotation() const { return mInput.GetRotation(); }
    const cNQValueFollower& GetKeyboardZoom() const { return mInput.GetZoom(); }
    const cNQVectorFollower& GetKeyboardTranslation() const { return mInput.GetTranslation(); }
    const sNQOrbitSavedView& GetSavedView(size_t index) const { return mMemory.GetView(index); }
    float GetCentreTrackingDeadZone() const { return mTracking.GetDeadZone(); }
    cIKRUnknown* GetCentreMarker() const { return mTracking.GetMarker(); }

private:
    cNQOrbitCameraController();
    ~cNQOrbitCameraController() override;
    const cKREventTypeTable& GetEventTable() override;

    // The minimum change of every follower, the motion's and the keyboard's.
    void SetLevelMinimumChange(float minimum);
    void ResetKeyboard();
    bool ReadFloatParameter(const char* name, float* value);
    // Update steps.
    void StepKeyboard(uint32_t elapsed);
    void TrackSubNode(cIViewerRefNodeStandard* viewer);
    void WritePoseToViewer(cIViewerRefNodeStandard* viewer);
    void ReportZoom();
    float DesiredDistance() const;
    // Input.
    bool HandleCameraMessage(uint32_t messageId, const cKRTypedValue* value);
    void StartHeadingRelative(float offset);
    void Pan(float value, float factor, bool forward);
    void MoveToRelative(float x, float y);
    // A zoom drag to screen row y, scaled by scale.
    void ContinueZoomMovement(int32_t y, float scale);
    void ContinueRotMovement(float dx, float dy);
    bool HandleInputAction(uint32_t type, uint32_t data);
    cIViewerRefNodeStandard* ViewerOfView();
    // Saved state.
    void ApplyRecordState(const sNQOrbitState& state);
    void ApplyOldState(const sNQOrbitState& state);

    cNQOrbitCameraOrbit mOrbit;
    cNQOrbitCameraMotion mMotion;
    cNQOrbitCameraInputState mInput;
    cNQOrbitCameraTracking mTracking;
    cNQOrbitCameraMemory mMemory;
    cKRAutoRef<cINQEffectsComponent> mEffectsSystem;
};
