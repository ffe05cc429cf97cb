#pragma once
#include "framework/com/KRUnknown.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <vector>

// One remembered view of the orbit camera: the zoom level or free distance, the heading
// index or free heading, the clip planes, field of view, pitch blend and centre. Views
// 1 to 6 belong to the keys "4" to "9"; view 0 is the scratch view of the saved state.
// The two carried words travel with the saved state; the camera never reads them.
struct sNQOrbitSavedView {
    static constexpr int32_t kNoWord = -1;

    bool present = false;
    int32_t zoomIndex = 0;
    bool zoomIsFree = false;
    float zoomDistance = 0.0f;
    int32_t headingIndex = 0;
    bool headingIsFree = false;
    float heading = 0.0f;
    float nearClip = 1.0f;
    float farClip = 100.0f;
    float fieldOfView = 0.0f;
    float pitchBlend = 0.0f;
    Vector3f centre;
    int32_t carried[2] = {kNoWord, kNoWord};

    bool operator==(const sNQOrbitSavedView&) const = default;
};

// The orbit camera's own face: tracking, the zoom, clip, pitch and heading tables, the
// smoothing, the pose it reads back and the captured view. Angles are radians unless a
// comment says degrees. Main thread only.
class cINQOrbitCameraController : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0x0af75334;
    static constexpr uint32_t kIID = 0xeaf75329;

    // False also lets go of the cached tracked sub-node.
    virtual void SetTrackingEnabled(bool enabled) = 0;
    virtual void SetUsePitchTables(bool use) = 0;
    // Holds the node (counted); the sub-node of that name (null: none) is searched below
    // it, skipping children with the mask bit set.
    virtual void SetTrackedNode(cIKRUnknown* node, const char* subNodeName, int32_t skipMask) = 0;
    virtual void SetTrackingOffset(const Vector3f& offset) = 0;
    // Distances farthest first, with a field of view per level.
    virtual void SetZoomTables(const std::vector<float>& distances, const std::vector<float>& fovs) = 0;
    // Clamped to the levels; ends a free zoom.
    virtual void SetZoomIndex(int32_t index) = 0;
    virtual void SetClipTables(const std::vector<float>& nearClips, const std::vector<float>& farClips) = 0;
    // Minimum and maximum pitch per level, in degrees.
    virtual void SetPitchTables(const std::vector<float>& minimums, const std::vector<float>& maximums) = 0;
    virtual void SetSlope(float slope) = 0;
    virtual void SetZoomDragScale(float scale) = 0;
    virtual void SetHeadingTable(const std::vector<float>& headings) = 0;
    // Wrapped into the table; ends a free heading.
    virtual void SetHeadingIndex(int32_t index) = 0;
    // The smoothing of the zoom, the clip planes and the pending move.
    virtual void SetSmoothingSteps(uint32_t steps) = 0;
    virtual void SetHeadingSteps(uint32_t steps) = 0;
    // Kept when x + width and y + height stay below 1.
    virtual void AddScreenRegion(float x, float y, float width, float height) = 0;
    // Takes the viewer's present pose as the camera's own (a free zoom).
    virtual void AdoptViewerPose(cIKRUnknown* viewer) = 0;
    virtual bool IsTrackingEnabled() = 0;
    virtual bool GetUsePitchTables() = 0;
    // 0 at the farthest level, 1 at the nearest.
    virtual float GetZoomFraction() = 0;
    // False for an empty distance table.
    virtual bool GetZoomRange(float* nearest, float* farthest) = 0;
    virtual int32_t GetZoomLevelCount() = 0;
    virtual void GetCentreTarget(Vector3f* out) = 0;
    virtual void GetCentre(Vector3f* out) = 0;
    virtual float GetHeadingTarget() = 0;
    virtual float GetHeading() = 0;
    virtual float GetZoomDistance() = 0;
    virtual float GetNearClip() = 0;
    virtual float GetFarClip() = 0;
    // Stores the pose and, when it differs from the viewer's transform, moves the viewer
    // and posts the pose-changed message.
    virtual void ApplyPose(cIKRUnknown* viewer, const Vector3f& position, const Quaternionf& orientation) = 0;
    // Saves view 0 and answers it.
    virtual sNQOrbitSavedView CaptureView() = 0;
    // Makes the record view 0 and glides to it.
    virtual void RestoreCapturedView(const sNQOrbitSavedView& view) = 0;
};
