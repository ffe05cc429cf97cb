/*
 * Holds the orbit camera's tables, the chosen zoom and heading, and the offsets, and works out
 * distance, pitch, clip planes and field of view from them. Zoom tables run from the farthest
 * level at index 0 to the nearest at the end, headings run upwards, and the lookups rely on that
 * order without sorting. A choice is either a table index or a free value; a free value still
 * keeps a nearby index, so stepping can resume from it. Distance lookups find two neighbouring
 * levels and a fraction, which LevelValue then applies to whichever table is wanted. Tables must
 * be set before an index is chosen, because indices are limited by the table present at that
 * moment.
 */
#include "camera/cameras/NQOrbitCameraOrbit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kOrbitTablesDegreesToRadians = 0.017453292f;
constexpr float kOrbitTablesDefaultFieldOfView = 60.0f * kOrbitTablesDegreesToRadians;
constexpr float kOrbitTablesDefaultNearClip = 1.0f;
constexpr float kOrbitTablesDefaultFarClip = 100.0f;
// A repaired saved view without tables takes these.
constexpr float kOrbitTablesRepairFieldOfView = 1.0471976f;
// Used directly as the tangent of the pitch when no pitch tables apply.
constexpr float kOrbitTablesDefaultSlope = 0.6f;
// Farthest first, with one field of view per distance; LevelTargets ignores a field-of-view table
// of another length.
const std::vector<float> kOrbitTablesDistances = {56.0f, 40.0f, 20.0f, 15.0f, 10.0f};
const std::vector<float> kOrbitTablesFovs = {0.561996f, 0.4991642f, 0.4014257f, 0.3892084f, 0.3804817f};
const std::vector<float> kOrbitTablesHeadings = {0.1745329f, 0.9599311f, 1.7453293f, 2.5307274f,
                                                 3.3161256f, 4.1015239f, 4.8869219f, 5.6723199f};
// The pitch a viewer pose is adopted with stays at least this far from level, so that
// the distance along the view (height ÷ sin pitch) stays finite.
constexpr float kOrbitTablesMinimumPitch = 0.01f;

// A NaN fails both comparisons and comes out as 0.
float OrbitTablesClamp01(float value) { return value > 1.0f ? 1.0f : value > 0.0f ? value : 0.0f; }

}  // namespace

void cNQOrbitCameraOrbit::ResetToDefaults() {
    mSlope = kOrbitTablesDefaultSlope;
    mHeadingIndex = 0;
    mZoomIsFree = mHeadingIsFree = false;
    mFreeZoomDistance = 0.0f;
    ClearOffsets();
    // The tables go in before SetZoomIndex, which limits the index by the distances present.
    SetZoomTables(kOrbitTablesDistances, kOrbitTablesFovs);
    SetZoomIndex(0);
    // Without clip tables, LevelTargets gives the default planes; without pitch tables, TanPitch
    // gives the slope.
    mNearClips.clear();
    mFarClips.clear();
    mMinPitches.clear();
    mMaxPitches.clear();
    SetHeadingTable(kOrbitTablesHeadings);
    SetHeadingIndex(0);
}

// ---- Tables ----

void cNQOrbitCameraOrbit::SetZoomTables(const std::vector<float>& distances, const std::vector<float>& fovs) {
    mZoomDistances = distances;
    mFovs = fovs;
}

void cNQOrbitCameraOrbit::SetClipTables(const std::vector<float>& nearClips, const std::vector<float>& farClips) {
    mNearClips = nearClips;
    mFarClips = farClips;
}

void cNQOrbitCameraOrbit::SetPitchTables(const std::vector<float>& minimums, const std::vector<float>& maximums) {
    mMinPitches.clear();
    mMaxPitches.clear();
    // Only pairs count: a longer minimum list would read past the maximum list.
    const size_t count = std::min(minimums.size(), maximums.size());
    // Tables arrive in degrees and are stored in radians, as std::tan needs.
    for (size_t i = 0; i < count; ++i) {
        mMinPitches.push_back(minimums[i] * kOrbitTablesDegreesToRadians);
        mMaxPitches.push_back(maximums[i] * kOrbitTablesDegreesToRadians);
    }
}

bool cNQOrbitCameraOrbit::GetZoomRange(float* nearest, float* farthest) const {
    if (mZoomDistances.empty()) return false;
    if (nearest) *nearest = mZoomDistances.back();
    if (farthest) *farthest = mZoomDistances.front();
    return true;
}

float cNQOrbitCameraOrbit::ZoomFraction(float distance) const {
    // With no distances, or no spread between them, the fraction counts as fully zoomed in, which
    // also avoids dividing by zero.
    if (mZoomDistances.empty() || mZoomDistances.front() == mZoomDistances.back()) return 1.0f;
    const float first = mZoomDistances.front(), last = mZoomDistances.back();
    if (distance > first) return 0.0f;
    if (distance < last) return 1.0f;
    // Runs from 0 at the farthest to 1 at the nearest: between 56 and 10, a distance of 33 gives 1
    // - 23 / 46 = 0.5.
    return 1.0f - (distance - last) / std::fabs(first - last);
}

// ---- The chosen levels ----

void cNQOrbitCameraOrbit::SetZoomIndex(int32_t index) {
    // The signed cast makes an empty table give -1, which selects index 0 below.
    const int32_t last = int32_t(mZoomDistances.size()) - 1;
    mZoomIndex = last < 0 ? 0 : std::clamp(index, 0, last);
    mZoomIsFree = false;
}

void cNQOrbitCameraOrbit::ZoomIn() {
    // From a free zoom the stored index is already the next level inwards, so only the flag is
    // dropped. With the built-in table, a free distance of 30 has index 2 and zooms in to 20;
    // stepping the index as well would skip to 15.
    if (mZoomIsFree)
        mZoomIsFree = false;
    else
        SetZoomIndex(mZoomIndex + 1);
}

void cNQOrbitCameraOrbit::FreeZoomAt(float distance) {
    mFreeZoomDistance = distance;
    // SetZoomIndex clears the free flag, so the flag has to be raised after this call.
    SetZoomIndex(LevelAtOrInside(distance));
    mZoomIsFree = true;
}

void cNQOrbitCameraOrbit::SetHeadingIndex(int32_t index) {
    mHeadingIndex = WrappedHeadingIndex(index);
    mHeadingIsFree = false;
}

void cNQOrbitCameraOrbit::FreeHeadingAt(float heading) {
    // Finds the first table heading not below the given one: 1.0 gives index 2 in the built-in
    // table. A heading of 6.0 passes all eight entries, and SetHeadingIndex wraps index 8 to 0.
    int32_t index = 0;
    while (size_t(index) < mHeadings.size() && !(heading <= mHeadings[size_t(index)])) ++index;
    SetHeadingIndex(index);
    mHeadingIsFree = true;
}

float cNQOrbitCameraOrbit::DesiredDistance(float fallback) const {
    if (mZoomIsFree) return mFreeZoomDistance;
    if (mZoomDistances.empty()) return fallback;
    // Limited again, because SetZoomTables can put in a shorter table without touching the index.
    return mZoomDistances[size_t(std::clamp(mZoomIndex, 0, int32_t(mZoomDistances.size()) - 1))];
}

void cNQOrbitCameraOrbit::CaptureSelection(sNQOrbitSavedView* view) const {
    // The free distance is not stored here; RestoreSelection takes it from the view's
    // zoomDistance.
    view->zoomIndex = mZoomIndex;
    view->zoomIsFree = mZoomIsFree;
    view->headingIndex = mHeadingIndex;
    view->headingIsFree = mHeadingIsFree;
}

void cNQOrbitCameraOrbit::RestoreSelection(const sNQOrbitSavedView& view) {
    // Each index setter clears its free flag, so the saved flags must be written after the
    // setters.
    SetZoomIndex(view.zoomIndex);
    mZoomIsFree = view.zoomIsFree;
    mFreeZoomDistance = ClampDistance(view.zoomDistance);
    SetHeadingIndex(view.headingIndex);
    mHeadingIsFree = view.headingIsFree;
}

void cNQOrbitCameraOrbit::RepairView(sNQOrbitSavedView* view) const {
    const int32_t last = int32_t(mZoomDistances.size()) - 1;
    // Index and distance are brought within the present tables, while the clip planes and field of
    // view are replaced outright, whatever the view held. Its heading angle, pitch blend and
    // centre are left alone.
    view->zoomIndex = last < 0 ? 0 : std::clamp(view->zoomIndex, 0, last);
    view->zoomDistance = ClampDistance(view->zoomDistance);
    view->headingIndex = WrappedHeadingIndex(view->headingIndex);
    // Both clip tables are needed; if either is empty, both planes take the defaults.
    const bool clips = !mNearClips.empty() && !mFarClips.empty();
    view->nearClip = clips ? mNearClips.front() : kOrbitTablesDefaultNearClip;
    view->farClip = clips ? mFarClips.front() : kOrbitTablesDefaultFarClip;
    view->fieldOfView = mFovs.empty() ? kOrbitTablesRepairFieldOfView : mFovs.front();
}

// ---- Lookups ----

sNQZoomLevel cNQOrbitCameraOrbit::ZoomLevelLookup(float distance) const {
    const size_t n = mZoomDistances.size();
    // Interpolating needs two levels, so a shorter table gives a default level.
    if (n < 2) return {};
    size_t i = 0;
    while (i < n && !(distance >= mZoomDistances[i])) ++i;
    // Steps back to the level outside the distance. With the built-in table, 30 stops at index 2
    // and steps back to 1, giving levels 40 and 20 with t = (40 - 30) / 20 = 0.5.
    if (i > 0) --i;
    const size_t j = std::min(i + 1, n - 1);
    const float span = mZoomDistances[i] - mZoomDistances[j];
    // Equal neighbours (and the last level against itself) have no span: the fraction is
    // the side of the level the distance lies on, never a division by zero.
    float t = span != 0.0f ? (mZoomDistances[i] - distance) / span : (distance < mZoomDistances[i] ? 1.0f : 0.0f);
    // A distance of 60 lies outside the first level and gives t = -0.25, which is limited to 0.
    return {int32_t(i), int32_t(j), OrbitTablesClamp01(t)};
}

float cNQOrbitCameraOrbit::ClampDistance(float distance) const {
    if (mZoomDistances.empty()) return distance;
    // The nearest distance is the last entry, so it is the lower limit. With the arguments in this
    // order, a NaN comes out as the farthest distance.
    return std::min(mZoomDistances.front(), std::max(distance, mZoomDistances.back()));
}

float cNQOrbitCameraOrbit::LevelValue(const std::vector<float>& table, const sNQZoomLevel& level) {
    if (table.empty()) return 0.0f;
    // A table shorter than the zoom table is held at its last entry: levels 3 and 4 in a table of
    // three both read index 2, so no blending takes place.
    const size_t i = std::min(size_t(level.i), table.size() - 1);
    const size_t j = size_t(level.j) < table.size() ? size_t(level.j) : i;
    return table[i] + (table[j] - table[i]) * level.t;
}

int32_t cNQOrbitCameraOrbit::LevelAtOrInside(float distance) const {
    const int32_t count = int32_t(mZoomDistances.size());
    for (int32_t i = 0; i < count; ++i)
        if (mZoomDistances[size_t(i)] <= distance) return i;
    // Reached when the distance is nearer than every level, which picks the nearest. An empty
    // table gives -1, which SetZoomIndex turns into 0.
    return count - 1;
}

int32_t cNQOrbitCameraOrbit::WrappedHeadingIndex(int32_t index) const {
    // Index -1 with eight headings gives (-1 + 8) % 8 = 7, and 9 gives 1. The 64-bit type keeps
    // adding the count from overflowing.
    const int64_t count = int64_t(mHeadings.size());
    // Wrapped by remainder: a huge index from saved state costs one division.
    return count == 0 ? 0 : int32_t(((int64_t(index) % count) + count) % count);
}

float cNQOrbitCameraOrbit::TanPitch(float distance, float blend) const {
    if (!mUsePitchTables || mMinPitches.empty()) return mSlope;
    const sNQZoomLevel level = ZoomLevelLookup(distance);
    const float minimum = LevelValue(mMinPitches, level);
    const float maximum = LevelValue(mMaxPitches, level);
    // The blend runs from the minimum pitch at 0 to the maximum at 1; limits of 0.5 and 1.0 with a
    // blend of 0.5 give tan(0.75).
    return std::tan(minimum + blend * (maximum - minimum));
}

sNQOrbitLevelTargets cNQOrbitCameraOrbit::LevelTargets(float distance) const {
    const sNQZoomLevel level = ZoomLevelLookup(distance);
    const size_t count = mZoomDistances.size();
    sNQOrbitLevelTargets targets{kOrbitTablesDefaultNearClip, kOrbitTablesDefaultFarClip,
                                 kOrbitTablesDefaultFieldOfView};
    // A table counts only when it has one entry per zoom level, and the two clip tables are taken
    // together or not at all. Otherwise the defaults above stand.
    if (count > 0 && mNearClips.size() == count && mFarClips.size() == count) {
        targets.nearClip = LevelValue(mNearClips, level);
        targets.farClip = LevelValue(mFarClips, level);
    }
    if (count > 0 && mFovs.size() == count) targets.fieldOfView = LevelValue(mFovs, level);
    return targets;
}

float cNQOrbitCameraOrbit::AdoptedPitch(float pitch) const {
    // The last entries are the limits of the nearest zoom level.
    if (HasPitchTables()) pitch = std::min(mMaxPitches.back(), std::max(pitch, mMinPitches.back()));
    // Comes after the table limits, so it also holds where they allow a level view. The sign is
    // kept: -0.003 becomes -0.01.
    if (std::fabs(pitch) < kOrbitTablesMinimumPitch) pitch = std::copysign(kOrbitTablesMinimumPitch, pitch);
    return pitch;
}

bool cNQOrbitCameraOrbit::PitchBlendAt(float pitch, float distance, float* blend) const {
    if (!HasPitchTables()) return false;
    const size_t count = mZoomDistances.size();
    // Starts from the chosen zoom index rather than searching by distance, so the pitch limits
    // belong to that level and the next one inwards. At the last level both indices are the same
    // and t stays 0.
    sNQZoomLevel level{mZoomIndex, mZoomIndex + 1 < int32_t(count) ? mZoomIndex + 1 : mZoomIndex, 0.0f};
    if (level.j != level.i) {
        const float span = mZoomDistances[size_t(level.i)] - mZoomDistances[size_t(level.j)];
        if (span != 0.0f) level.t = std::clamp((mZoomDistances[size_t(level.i)] - distance) / span, 0.0f, 1.0f);
    }
    const float minimum = LevelValue(mMinPitches, level), maximum = LevelValue(mMaxPitches, level);
    // The reverse of the blend in TanPitch: pitch 0.7 between 0.5 and 1.0 gives 0.2 / 0.5 = 0.4.
    // Equal limits give 0 instead of a division by zero.
    const float range = maximum - minimum;
    *blend = range != 0.0f ? (std::min(maximum, std::max(pitch, minimum)) - minimum) / range : 0.0f;
    return true;
}

bool cNQOrbitCameraOrbit::ClipsAtZoomIndex(float* nearClip, float* farClip) const {
    // On failure neither output is written. Each index below is limited by its own table, so the
    // two may differ in length.
    if (mNearClips.empty() || mFarClips.empty()) return false;
    *nearClip = mNearClips[std::min(size_t(mZoomIndex), mNearClips.size() - 1)];
    *farClip = mFarClips[std::min(size_t(mZoomIndex), mFarClips.size() - 1)];
    return true;
}

bool cNQOrbitCameraOrbit::FirstClips(float* nearClip, float* farClip) const {
    // The first entries belong to the farthest zoom level; the outputs are untouched when either
    // table is empty.
    if (mNearClips.empty() || mFarClips.empty()) return false;
    *nearClip = mNearClips.front();
    *farClip = mFarClips.front();
    return true;
}

// ---- Offsets ----

void cNQOrbitCameraOrbit::ClearOffsets() {
    mOrientationOffset = Quaternionf{};
    mHeadingOffset = 0.0f;
}

void cNQOrbitCameraOrbit::CopyOffsetsFrom(const cNQOrbitCameraOrbit& other) {
    // Only the offsets are taken over; this camera's tables and chosen levels stay as they are.
    mOrientationOffset = other.mOrientationOffset;
    mHeadingOffset = other.mHeadingOffset;
}
