#pragma once
#include "camera/cameras/INQOrbitCameraController.h"
#include "math/Quaternionf.h"

#include <cstdint>
#include <vector>

// The zoom-table lookup: the levels i and j that bracket the distance and the fraction t
// of the way from i to j. Tables run farthest first.
struct sNQZoomLevel {
    int32_t i = 0;
    int32_t j = 0;
    float t = 0.0f;
};

// The level values that one zoom distance gives.
struct sNQOrbitLevelTargets {
    float nearClip = 0.0f;
    float farClip = 0.0f;
    float fieldOfView = 0.0f;
};

// The orbit camera's orbit and its limits: the per-level tables (distances, fields of view,
// clip planes, pitch ranges), the heading table and slope, the chosen zoom level or free
// distance, the chosen heading or free heading, and the offsets the pose turns by. It
// answers what the tables give for a distance; the gliding values are the motion's.
class cNQOrbitCameraOrbit {
public:
    // Back to the built-in tables and levels (the pitch-table switch stays).
    void ResetToDefaults();

    // ---- Tables ----
    void SetZoomTables(const std::vector<float>& distances, const std::vector<float>& fovs);
    void SetClipTables(const std::vector<float>& nearClips, const std::vector<float>& farClips);
    // Minimum and maximum pitch per level, in degrees.
    void SetPitchTables(const std::vector<float>& minimums, const std::vector<float>& maximums);
    void SetHeadingTable(const std::vector<float>& headings) { mHeadings = headings; }
    void SetSlope(float slope) { mSlope = slope; }
    void SetUsePitchTables(bool use) { mUsePitchTables = use; }
    bool UsesPitchTables() const { return mUsePitchTables; }
    int32_t ZoomLevelCount() const { return int32_t(mZoomDistances.size()); }
    // The first (farthest) level's distance; the table must not be empty.
    float FarthestDistance() const { return mZoomDistances.front(); }
    bool HasHeadings() const { return !mHeadings.empty(); }
    // False for an empty distance table.
    bool GetZoomRange(float* nearest, float* farthest) const;
    // 0 at the farthest level, 1 at the nearest.
    float ZoomFraction(float distance) const;

    // ---- The chosen levels ----
    // Clamped to the levels; ends a free zoom.
    void SetZoomIndex(int32_t index);
    // Ends a free zoom (on the level it was at), else one level nearer.
    void ZoomIn();
    // A free zoom at the distance, on the level at or inside it.
    void FreeZoomAt(float distance);
    // Wrapped into the table; ends a free heading.
    void SetHeadingIndex(int32_t index);
    // A free heading, on the first table heading at or above the angle.
    void FreeHeadingAt(float heading);
    // Keeps the chosen heading index inside the table (it may have changed size).
    void WrapHeadingIndex() { mHeadingIndex = WrappedHeadingIndex(mHeadingIndex); }
    // The table heading of the chosen index; the table must not be empty.
    float SelectedHeading() const { return mHeadings[size_t(WrappedHeadingIndex(mHeadingIndex))]; }
    int32_t ZoomIndex() const { return mZoomIndex; }
    int32_t HeadingIndex() const { return mHeadingIndex; }
    bool IsZoomFree() const { return mZoomIsFree; }
    bool IsHeadingFree() const { return mHeadingIsFree; }
    float FreeZoomDistance() const { return mFreeZoomDistance; }
    // The distance the zoom aims at: the free one, the chosen level's, or the fallback
    // (the present target) without levels.
    float DesiredDistance(float fallback) const;
    // The levels and free flags a saved view holds, and taking them back.
    void CaptureSelection(sNQOrbitSavedView* view) const;
    void RestoreSelection(const sNQOrbitSavedView& view);
    // A view read from a stream, brought inside the present tables.
    void RepairView(sNQOrbitSavedView* view) const;

    // ---- Lookups ----
    sNQZoomLevel ZoomLevelLookup(float distance) const;
    float ClampDistance(float distance) const;
    // The first level whose distance is at most the given one, at most the last level.
    int32_t LevelAtOrInside(float distance) const;
    // The index wrapped into the heading table; 0 for an empty table.
    int32_t WrappedHeadingIndex(int32_t index) const;
    // The tangent of the pitch at the distance: from the pitch tables at the blend, else
    // the slope.
    float TanPitch(float distance, float blend) const;
    // Clip planes and field of view at the distance (defaults where a table is missing).
    sNQOrbitLevelTargets LevelTargets(float distance) const;
    // Adopting a viewer's pose: the pitch inside the last level's range (with pitch
    // tables) and away from level; the blend of that pitch at the chosen level (false
    // without pitch tables); the clips of the chosen level (false without clip tables).
    float AdoptedPitch(float pitch) const;
    bool PitchBlendAt(float pitch, float distance, float* blend) const;
    bool ClipsAtZoomIndex(float* nearClip, float* farClip) const;
    // The first level's clips (false without clip tables).
    bool FirstClips(float* nearClip, float* farClip) const;

    // ---- Offsets the pose turns by ----
    void SetOrientationOffset(const Quaternionf& offset) { mOrientationOffset = offset; }
    void SetHeadingOffset(float offset) { mHeadingOffset = offset; }
    const Quaternionf& OrientationOffset() const { return mOrientationOffset; }
    float HeadingOffset() const { return mHeadingOffset; }
    void ClearOffsets();
    void CopyOffsetsFrom(const cNQOrbitCameraOrbit& other);

private:
    // A per-level value interpolated at the lookup; entry i alone when j is missing.
    static float LevelValue(const std::vector<float>& table, const sNQZoomLevel& level);
    bool HasPitchTables() const { return mUsePitchTables && !mMinPitches.empty() && !mMaxPitches.empty(); }

    std::vector<float> mZoomDistances;
    std::vector<float> mFovs;
    std::vector<float> mNearClips;
    std::vector<float> mFarClips;
    std::vector<float> mMinPitches;
    std::vector<float> mMaxPitches;
    std::vector<float> mHeadings;
    float mSlope = 0.0f;
    bool mUsePitchTables = true;
    int32_t mZoomIndex = 0;
    float mFreeZoomDistance = 0.0f;
    bool mZoomIsFree = false;
    int32_t mHeadingIndex = 0;
    bool mHeadingIsFree = false;
    Quaternionf mOrientationOffset;
    float mHeadingOffset = 0.0f;
};
