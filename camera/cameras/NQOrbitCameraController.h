#pragma once
#include "camera/cameras/INQOrbitCameraController.h"
#include "camera/cameras/NQCameraController.h"
#include "camera/cameras/NQOrbitCameraState.h"
#include "camera/cameras/NQValueFollower.h"
#include "framework/threads/KRMessageServer.h"

#include <cstdint>
#include <vector>

class cIViewerRefNodeStandard;
class cICompositionTreeNode;
class cINQEffectsComponent;
class cITransformNode;

// The zoom-table lookup: the levels i and j that bracket the distance and the fraction t
// of the way from i to j. Tables run farthest first.
struct sNQZoomLevel {
    int32_t i = 0;
    int32_t j = 0;
    float t = 0.0f;
};

// The main game camera ("Build", "Live", "Neighborhood", "SmoothZums1"): it circles a
// centre of interest at a zoom distance and pitch, from a heading, and looks at it. Zoom
// levels choose distance, field of view, clip planes and pitch range; headings snap to a
// table unless turned freely; every value glides through a follower. It follows a named
// sub-node of a tracked node within a screen dead zone, answers camera messages, key and
// wheel bindings and the input actions of message server 2, keeps seven saved views and
// writes and reads its state. Main thread only.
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
    float GetFieldOfView() override { return mFieldOfView.current; }

    // cINQOrbitCameraController
    void SetTrackingEnabled(bool enabled) override;
    void SetUsePitchTables(bool use) override { mUsePitchTables = use; }
    void SetTrackedNode(cIKRUnknown* node, const char* subNodeName, int32_t skipMask) override;
    void SetTrackingOffset(const Vector3f& offset) override { mTrackingOffset = offset; }
    void SetZoomTables(const std::vector<float>& distances, const std::vector<float>& fovs) override;
    void SetZoomIndex(int32_t index) override;
    void SetClipTables(const std::vector<float>& nearClips, const std::vector<float>& farClips) override;
    void SetPitchTables(const std::vector<float>& minimums, const std::vector<float>& maximums) override;
    void SetSlope(float slope) override { mSlope = slope; }
    void SetZoomDragScale(float scale) override { mZoomDragScale = scale; }
    void SetHeadingTable(const std::vector<float>& headings) override { mHeadings = headings; }
    void SetHeadingIndex(int32_t index) override;
    void SetSmoothingSteps(uint32_t steps) override;
    void SetHeadingSteps(uint32_t steps) override { mHeading.steps = steps; }
    void AddScreenRegion(float x, float y, float width, float height) override;
    void AdoptViewerPose(cIKRUnknown* viewer) override;
    bool IsTrackingEnabled() override { return mTrackingEnabled; }
    bool GetUsePitchTables() override { return mUsePitchTables; }
    float GetZoomFraction() override;
    bool GetZoomRange(float* nearest, float* farthest) override;
    int32_t GetZoomLevelCount() override { return int32_t(mZoomDistances.size()); }
    void GetCentreTarget(Vector3f* out) override { *out = mCentre.target; }
    void GetCentre(Vector3f* out) override { *out = mCentre.current; }
    float GetHeadingTarget() override { return mHeading.target; }
    float GetHeading() override { return mHeading.current; }
    float GetZoomDistance() override { return mZoomDistance.current; }
    float GetNearClip() override { return mNearClip.current; }
    float GetFarClip() override { return mFarClip.current; }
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
    void SetCentreTarget(const Vector3f& target) { mCentre.SetTarget(target); }
    void ApplyPendingMove(uint32_t elapsed, cIKRUnknown* viewer);
    void SnapAll();
    void SaveView(int32_t index);
    void RestoreView(int32_t index);
    void CopyStateFrom(cIKRUnknown* component);
    sNQZoomLevel ZoomLevelLookup(float distance) const;
    float ClampDistance(float distance) const;
    void ComputePose(Vector3f* position, Quaternionf* orientation, float distance, bool useCurrent) const;

    // Read-outs for the view controller and tests.
    int32_t GetZoomIndex() const { return mZoomIndex; }
    int32_t GetHeadingIndex() const { return mHeadingIndex; }
    bool IsZoomFree() const { return mZoomIsFree; }
    bool IsHeadingFree() const { return mHeadingIsFree; }
    bool IsKeyboardFrozen() const { return mKeyboardFrozen; }
    bool IsStateRestored() const { return mStateRestored; }
    float GetPitchBlend() const { return mPitchBlend.current; }
    float GetPitchBlendTarget() const { return mPitchBlend.target; }
    float GetFreeZoomDistance() const { return mFreeZoomDistance; }
    float GetAxisRepeat() const { return mAxisRepeat; }
    Vector3f GetPendingMove() const { return mPendingMove; }
    const cNQValueFollower& GetKeyboardRotation() const { return mKeyboardRotation; }
    const cNQValueFollower& GetKeyboardZoom() const { return mKeyboardZoom; }
    const cNQVectorFollower& GetKeyboardTranslation() const { return mKeyboardTranslation; }
    const sNQOrbitSavedView& GetSavedView(size_t index) const { return mSavedViews[index]; }
    float GetCentreTrackingDeadZone() const { return mCentreTrackingDeadZone; }
    cIKRUnknown* GetCentreMarker() const { return mCentreMarker.Get(); }

private:
    struct sScreenRegion {
        float x, y, width, height;
    };

    cNQOrbitCameraController();
    ~cNQOrbitCameraController() override;
    const cKREventTypeTable& GetEventTable() override;

    // The followers of the level values, the centre and the keyboard.
    void SetLevelMinimumChange(float minimum);
    void ResetKeyboard();
    void ReadKeyboardParameters();
    bool ReadFloatParameter(const char* name, float* value);
    // Update steps.
    void StepKeyboard(uint32_t elapsed);
    void TrackSubNode(cIViewerRefNodeStandard* viewer);
    cICompositionTreeNode* FindTrackedSubNode();
    void SetLevelTargets(float distance);
    void WritePoseToViewer(cIViewerRefNodeStandard* viewer);
    void ReportZoom();
    // A sphere shape under the scene that shows the centre while "visualizeCOI" is on.
    void AddCentreMarker(cICompositionTreeNode* scene);
    // A per-level value interpolated at the lookup; entry i alone when j is missing.
    static float LevelValue(const std::vector<float>& table, const sNQZoomLevel& level);
    // The first level whose distance is at most the given one, at most the last level.
    int32_t LevelAtOrInside(float distance) const;
    float DesiredDistance() const;
    // The index wrapped into the heading table; 0 for an empty table.
    int32_t WrappedHeadingIndex(int32_t index) const;
    // Input.
    bool HandleCameraMessage(uint32_t messageId, const cKRTypedValue* value);
    void StartHeadingRelative(float offset);
    void Pan(float value, float factor, bool forward);
    void MoveToRelative(float x, float y);
    void ContinueZoomMovement(int32_t y);
    void ContinueRotMovement(float dx, float dy);
    bool HandleInputAction(uint32_t type, uint32_t data);
    cIViewerRefNodeStandard* ViewerOfView();
    // Saved state.
    void ApplyRecordState(const sNQOrbitState& state);
    void ApplyOldState(const sNQOrbitState& state);
    void RepairRecord(sNQOrbitSavedView* view) const;

    std::vector<sScreenRegion> mScreenRegions;
    int32_t mZoomIndex = 0;
    float mFreeZoomDistance = 0.0f;
    std::vector<float> mZoomDistances;
    std::vector<float> mNearClips;
    std::vector<float> mFarClips;
    std::vector<float> mMinPitches;
    std::vector<float> mMaxPitches;
    float mSlope = 0.0f;
    float mZoomDragScale = 0.0f;
    cNQAngleFollower mHeading;
    cNQValueFollower mZoomDistance;
    cNQValueFollower mNearClip;
    cNQValueFollower mFarClip;
    cNQValueFollower mFieldOfView;
    cNQValueFollower mPitchBlend;
    cNQVectorFollower mCentre;
    cKRAutoRef<cIKRUnknown> mCentreMarker;
    std::vector<float> mFovs;
    std::vector<float> mHeadings;
    int32_t mHeadingIndex = 0;
    Vector3f mPendingMove;
    uint32_t mPendingMoveSteps = 0;
    float mAxisRepeat = 1.0f;
    cKRAutoRef<cICompositionTreeNode> mTrackedNode;
    cKRAutoRef<cICompositionTreeNode> mTrackedSubNode;
    cKRString mTrackedSubNodeName;
    int32_t mTrackedSubNodeSkipMask = 0;
    Vector3f mTrackingOffset;
    Quaternionf mOrientationOffset;
    float mHeadingOffset = 0.0f;
    bool mZoomIsFree = false;
    bool mHeadingIsFree = false;
    bool mTrackingEnabled = false;
    bool mStateRestored = false;
    bool mUsePitchTables = true;
    bool mKeyboardFrozen = false;
    int32_t mLastZoomDragY = 0;
    cNQValueFollower mKeyboardRotation;
    cNQValueFollower mKeyboardZoom;
    cNQVectorFollower mKeyboardTranslation;
    float mKeyboardRotationSpeed = 0.0f;
    float mKeyboardZoomSpeed = 0.0f;
    float mKeyboardZoomScale = 0.0f;
    float mKeyboardTranslationSpeed = 0.0f;
    NQOrbitSavedViews mSavedViews;
    cKRAutoRef<cINQEffectsComponent> mEffectsSystem;
    float mCentreTrackingDeadZone = 0.0f;
    // The field-of-view target of the last update: 0 makes the view orthographic.
    float mFieldOfViewTarget = 0.0f;
};
