#pragma once
#include "math/KRTransform.h"
#include "math/KRVolumeData.h"
#include "math/Vector3f.h"

#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>

class cIKRIntersectionVolume;
class cIKRLinearVolume;
class cIKRShapeVolume;
class cKRAxisBoxVolume;

// Whether the volume of one octree walk meets a cell's loose box (a cube about the cell's
// centre, in the octree's local space, placed by the octree's world transform). The
// volume's kind is asked once per walk instead of at every cell.
//
// An axis box in an unturned octree (both matrices exactly the identity, every coordinate
// well inside the float range) takes a shortcut: the general box-box test then has the
// identity as its relative rotation, so each of its fifteen axes compares one coordinate
// of the centres' distance with a radius that depends only on the two boxes' half
// extents. Those radii are worked out once per cell depth, with the same float operations
// in the same order, so the shortcut answers exactly what the general test does. Any
// other case, or a query box changed during the walk, takes the general test.
class cOctreeCellTest {
public:
    static constexpr int kDepthCount = 9;

    // A volume walk: the volume placed by volumeTransform. The transforms must outlive
    // the test.
    cOctreeCellTest(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform, const cKRTransform& world,
                    float size);
    // A tester walk: the volume by its own placement.
    cOctreeCellTest(cIKRIntersectionVolume* tester, const cKRTransform& world, float size);

    // The cell at depth (0 to kDepthCount - 1) about centre (local space) meets the volume.
    // Inline: a query asks it of every cell it reaches.
    bool Meets(const Vector3f& centre, int depth) const {
        return BoxChanged() ? GeneralMeets(centre, depth) : MeetsAsPrepared(centre, depth);
    }
    // Meets, MeetsChildren and Misses for a stretch of a walk in which no visitor runs, so
    // that the query box is still the one the test was prepared for: the same answers
    // without comparing the box with the one seen.
    bool MeetsAsPrepared(const Vector3f& centre, int depth) const {
        if (!mShortcut) return GeneralMeets(centre, depth);
        const sDepthLimits& limits = mLimits[size_t(depth)];
        // The cell's centre placed as the general test places it (the identity leaves it).
        const Vector3f d = mBoxCentre - (centre + mWorld.translation);
        return !limits.separated && std::fabs(d.x) <= limits.reach.x && std::fabs(d.y) <= limits.reach.y &&
               std::fabs(d.z) <= limits.reach.z;
    }
    // The children of a cell (at depth - 1) that the volume meets: bit n for the child
    // centred at low or high along each axis n by bit n of its index, each answered as
    // Meets answers it. With the shortcut, a child's centre differs from its siblings' only
    // axis by axis, so two tests per axis decide all eight. Inline: asked of every cell a
    // query reaches.
    uint32_t MeetsChildren(const Vector3f& low, const Vector3f& high, int depth) const {
        return BoxChanged() ? GeneralMeetsChildren(low, high, depth) : MeetsChildrenAsPrepared(low, high, depth);
    }
    uint32_t MeetsChildrenAsPrepared(const Vector3f& low, const Vector3f& high, int depth) const {
        if (!mShortcut) return GeneralMeetsChildren(low, high, depth);
        const sDepthLimits& limits = mLimits[size_t(depth)];
        if (limits.separated) return 0;
        const Vector3f dl = mBoxCentre - (low + mWorld.translation);
        const Vector3f dh = mBoxCentre - (high + mWorld.translation);
        const Vector3f& r = limits.reach;
        const uint32_t x = (std::fabs(dl.x) <= r.x ? kLowX : 0u) | (std::fabs(dh.x) <= r.x ? kHighX : 0u);
        const uint32_t y = (std::fabs(dl.y) <= r.y ? kLowY : 0u) | (std::fabs(dh.y) <= r.y ? kHighY : 0u);
        const uint32_t z = (std::fabs(dl.z) <= r.z ? kLowZ : 0u) | (std::fabs(dh.z) <= r.z ? kHighZ : 0u);
        return x & y & z;
    }
    // The query box of the shortcut surely misses the member box [low, high] (local space,
    // already widened by WidenMember): false whenever the shortcut is not in use or the
    // query box changed, so the member is then offered as before. Inline: a query asks it
    // of every member of the cells it reaches.
    bool Misses(const Vector3f& low, const Vector3f& high) const {
        return !BoxChanged() && MissesAsPrepared(low, high);
    }
    bool MissesAsPrepared(const Vector3f& low, const Vector3f& high) const {
        if (!mFilters) return false;
        return low.x > mQueryHigh.x || low.y > mQueryHigh.y || low.z > mQueryHigh.z || high.x < mQueryLow.x ||
               high.y < mQueryLow.y || high.z < mQueryLow.z;
    }
    // Misses answers false from now on.
    void StopFiltering() { mFilters = false; }
    // Misses may answer true for this walk.
    bool Filters() const { return mFilters; }
    // The query box of a filtering walk is no longer the one the walk began with.
    bool QueryChanged() const { return mFilters && BoxChanged(); }
    // Widens a member's box in local space before Misses compares it: by more than the
    // rounding of the box and of the members' own tests, and their separating-axis
    // tolerance, can move an edge. False, the box left alone, for a box that is not finite
    // and well ordered, which the caller then keeps as all space.
    static bool WidenMember(Vector3f* low, Vector3f* high);
    // The shortcut is in use (for tests).
    bool IsShortcut() const { return mShortcut; }

private:
    // Per depth: the largest distance along each axis at which the boxes still meet, and
    // whether an axis separates them whatever the distance.
    struct sDepthLimits {
        Vector3f reach;
        bool separated = false;
    };

    // The shortcut's query box is no longer the one its limits were worked out for.
    bool BoxChanged() const { return mShortcut && std::memcmp(mBlock, &mBoxSeen, sizeof mBoxSeen) != 0; }
    void Classify(cIKRIntersectionVolume* volume);
    void PrepareShortcut(const cKRTransform* volumeTransform);
    void PrepareFilter();
    bool GeneralMeets(const Vector3f& centre, int depth) const;
    uint32_t GeneralMeetsChildren(const Vector3f& low, const Vector3f& high, int depth) const;
    // The child indices on the low or high side of each axis.
    static constexpr uint32_t kLowX = 0x55, kHighX = 0xAA, kLowY = 0x33, kHighY = 0xCC, kLowZ = 0x0F, kHighZ = 0xF0;
    float LooseHalfEdge(int depth) const { return mSize / float(1u << uint32_t(depth)); }

    cIKRShapeVolume* mShape = nullptr;
    cIKRLinearVolume* mLinear = nullptr;
    cKRAxisBoxVolume* mAxisBox = nullptr;
    const cKRTransform* mVolumeTransform = nullptr;  // null for a tester walk
    const cKRTransform& mWorld;
    float mSize;
    bool mShortcut = false;
    const sKRAxisBoxData* mBlock = nullptr;  // the query box as it is now (a visitor could change it)
    sKRAxisBoxData mBoxSeen{};               // the query box the limits were worked out for
    Vector3f mBoxCentre;                     // the query box's centre in world space
    std::array<sDepthLimits, kDepthCount> mLimits{};
    bool mFilters = false;  // Misses may answer true
    Vector3f mQueryLow;     // the query box in local space, widened
    Vector3f mQueryHigh;
};

