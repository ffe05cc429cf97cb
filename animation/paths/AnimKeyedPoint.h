/*
 * Stores one path point's position, type, key and user value together with the segments attached
 * to it. The point holds counted references to its segments, while its link back to the list is a
 * plain pointer. Setters only store; they do not tell the list that anything changed, so edits
 * that affect the curve belong in the list's own methods.
 */
#pragma once
#include "animation/paths/IAnimKeyedPoint.h"
#include "animation/paths/IAnimSegmentData.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <vector>

// One point of a keyed point path, created by class id from ordinary allocation (paths are
// built on the loader thread too).
class cAnimKeyedPoint final : public cKRUnknownOfMT<cIAnimKeyedPoint> {
public:
    static constexpr uint32_t kCLSID = 0xdc1d30cb;

    // A new point (count 0) at the origin, answered through its point interface.
    static cIKRUnknown* Create() { return static_cast<cIAnimKeyedPoint*>(new cAnimKeyedPoint); }

    bool QueryInterface(uint32_t iid, void** out) override;

    void SetOwner(cIAnimKeyedPointList* list) override { mOwner = list; }
    void SetPosition(const Vector3f& position) override { mPosition = position; }
    void SetType(int32_t type) override { mType = type; }
    void SetKey(float key) override { mKey = key; }
    void SetUserValue(int32_t value) override { mUserValue = value; }
    void AddSegment(cIAnimSegmentData* segment) override;
    void RemoveSegment(int32_t index) override;
    cIAnimKeyedPointList* GetOwner() override { return mOwner; }
    void GetPosition(Vector3f* out) override;
    int32_t GetType() override { return mType; }
    float GetKey() override { return mKey; }
    int32_t GetUserValue() override { return mUserValue; }
    cIAnimSegmentData* GetSegment(int32_t index) override;
    int32_t IndexOfSegment(cIAnimSegmentData* segment) override;
    int32_t FindSegment(float key, int32_t from) override;
    int32_t GetSegmentCount() override { return int32_t(mSegments.size()); }

private:
    // Private, as is the destructor, so points come from Create() and end through their reference
    // count.
    cAnimKeyedPoint() = default;
    ~cAnimKeyedPoint() override;

    // Not counted, because the list already holds a reference to the point and a second one back
    // would keep both alive. The list clears it when it removes the point.
    cIAnimKeyedPointList* mOwner = nullptr;
    Vector3f mPosition;
    int32_t mType = 0;
    float mKey = 0.0f;
    int32_t mUserValue = 0;
    // Kept in the order of adding. FindSegment expects ascending start keys, so segments must be
    // added in that order.
    std::vector<cKRAutoRef<cIAnimSegmentData>> mSegments;
};
