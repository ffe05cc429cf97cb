/*
 * Keeps the ordered points of a path and answers position, tangent and heading queries by passing
 * them to a replaceable strategy. Adding, moving or removing a point, or changing the strategy,
 * clears mValid, and Validate then has the strategy build the path again. The curve queries do not
 * call Validate themselves, so it has to run after edits and before them. The key searches rely on
 * point keys that ascend along the list.
 */
#include "animation/paths/AnimKeyedPointList.h"

#include "animation/common/AnimLog.h"
#include "animation/paths/AnimKeyedPoint.h"
#include "animation/paths/IAnimSegmentData.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "math/Vector3f.h"

#include <algorithm>

namespace {

// The sign is tested first because a negative index cast to size_t would become a huge number.
bool AnimKeyedPointListInside(int32_t index, size_t count) { return index >= 0 && size_t(index) < count; }

}  // namespace

cAnimKeyedPointList::~cAnimKeyedPointList() {
    // Goes through RemovePoint so that a point still referenced elsewhere does not keep a pointer
    // to the destroyed list.
    RemoveAllPoints();
    mStrategy.Reset();
}

bool cAnimKeyedPointList::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIAnimKeyedPointList::kIID)
        return KRAnswerInterface<cIAnimKeyedPointList>(this, out);
    return false;
}

void cAnimKeyedPointList::AddPoint(const Vector3f& position, int32_t type, int32_t userValue) {
    InsertPoint(position, int32_t(mPoints.size()), type, userValue);
}

void cAnimKeyedPointList::InsertPoint(const Vector3f& position, int32_t index, int32_t type, int32_t userValue) {
    // An index equal to the size is allowed and appends, which is what AddPoint uses.
    if (index < 0 || size_t(index) > mPoints.size()) return;
    cKRAutoRef<cIAnimKeyedPoint> point;
    // On failure the list and mValid stay as they were, and the caller learns of it only through
    // the log.
    if (!KRCreateInstance(cAnimKeyedPoint::kCLSID, point.Receive()) || !point) {
        cBQDebugMessage(kAnimMessageLevel, __FILE__, __LINE__)
            .Log(kAnimLogGroup, kAnimLogLevelError, "keyed point path: class 0x%x could not be created\n",
                 unsigned(cAnimKeyedPoint::kCLSID));
        return;
    }
    mPoints.insert(mPoints.begin() + index, point);
    point->SetOwner(this);
    point->SetPosition(position);
    point->SetType(type);
    point->SetUserValue(userValue);
    mValid = false;
}

void cAnimKeyedPointList::RemovePoint(int32_t index) {
    if (!AnimKeyedPointListInside(index, mPoints.size())) return;
    // Holds the point while its owner is cleared and its slot erased; without it the list's
    // release could be the last one.
    cKRAutoRef<cIAnimKeyedPoint> point = std::move(mPoints[size_t(index)]);
    point->SetOwner(nullptr);
    mPoints.erase(mPoints.begin() + index);
    mValid = false;
}

void cAnimKeyedPointList::RemoveAllPoints() {
    // Removing from the end leaves the indexes still to be visited unchanged and moves no other
    // points.
    for (int32_t i = int32_t(mPoints.size()) - 1; i >= 0; --i) RemovePoint(i);
}

void cAnimKeyedPointList::SetPointPosition(int32_t index, const Vector3f& position) {
    if (!AnimKeyedPointListInside(index, mPoints.size())) return;
    mPoints[size_t(index)]->SetPosition(position);
    mValid = false;
}

void cAnimKeyedPointList::SetStrategy(cIAnimPointStrategy* strategy) {
    mStrategy = strategy;
    mValid = false;
}

bool cAnimKeyedPointList::Validate() {
    if (mValid) return true;
    // Without a strategy the path stays invalid, so a later call builds it once one is set.
    if (!mStrategy) return false;
    mStrategy->Build(this);
    mValid = true;
    return true;
}

cIAnimKeyedPoint* cAnimKeyedPointList::GetPoint(int32_t index) {
    return AnimKeyedPointListInside(index, mPoints.size()) ? mPoints[size_t(index)].Get() : nullptr;
}

Vector3f cAnimKeyedPointList::PointPosition(int32_t index) {
    Vector3f position;
    if (cIAnimKeyedPoint* point = GetPoint(index)) point->GetPosition(&position);
    return position;
}

void cAnimKeyedPointList::GetPointPosition(Vector3f* out, int32_t index) {
    if (out) *out = PointPosition(index);
}

// Reads the start key of the point's first segment, whereas GetPointKey reads the key stored on
// the point. A missing point or segment gives 0.
float cAnimKeyedPointList::GetPointStartKey(int32_t index) {
    cIAnimKeyedPoint* point = GetPoint(index);
    cIAnimSegmentData* segment = point ? point->GetSegment(0) : nullptr;
    return segment ? segment->GetStartKey() : 0.0f;
}

float cAnimKeyedPointList::GetPointKey(int32_t index) {
    cIAnimKeyedPoint* point = GetPoint(index);
    return point ? point->GetKey() : 0.0f;
}

int32_t cAnimKeyedPointList::FindPointBeyond(const Vector3f& position, float radius, bool fromEnd) {
    // Comparing squared distances avoids a square root. The test is strict: with radius 2 a point
    // exactly 2 away is not beyond.
    const float limit = radius * radius;
    const int32_t count = int32_t(mPoints.size());
    for (int32_t n = 0; n < count; ++n) {
        const int32_t i = fromEnd ? count - 1 - n : n;
        const Vector3f d = PointPosition(i) - position;
        if (Vector3fDot(d, d) > limit) return i;
    }
    return -1;
}

int32_t cAnimKeyedPointList::IndexOfPoint(cIAnimKeyedPoint* point) {
    for (size_t i = 0; i < mPoints.size(); ++i)
        if (mPoints[i].Get() == point) return int32_t(i);
    return -1;
}

// Answers the point before the first one whose key reaches key. With keys 0, 5 and 10, key 5 gives
// 0, key 0 gives -1 and key 12 gives 2.
int32_t cAnimKeyedPointList::FindSegment(float key, int32_t from) {
    const int32_t count = int32_t(mPoints.size());
    for (int32_t i = std::max(from, 0); i < count; ++i)
        if (mPoints[size_t(i)]->GetKey() >= key) return i - 1;
    return count - 1;
}

int32_t cAnimKeyedPointList::FindPointAt(const Vector3f& position, int32_t from) {
    const int32_t count = int32_t(mPoints.size());
    for (int32_t i = std::max(from, 0); i < count; ++i)
        if (PointPosition(i) == position) return i;
    return -1;
}

bool cAnimKeyedPointList::IsSkipped(int32_t index) {
    cIAnimKeyedPoint* point = GetPoint(index);
    return point && point->GetType() == cIAnimKeyedPoint::kSkippedType;
}

// Moves index to a point that is not skipped, first backwards and then, if the start of the list
// is reached, forwards. With points 0 and 1 skipped and 2 kept, index 1 goes to 0 and then to 2.
// It expects an index inside the list and returns false only when every point is skipped.
bool cAnimKeyedPointList::ChordStart(float key, int32_t& index) {
    const int32_t last = int32_t(mPoints.size()) - 1;
    while (index > 0 && IsSkipped(index)) --index;
    if (!IsSkipped(index)) return true;
    while (index < last && IsSkipped(index)) ++index;
    if (!IsSkipped(index)) return true;
    // The walks have moved index, so the search puts back the segment that belongs to key.
    index = FindSegment(key, 0);
    return false;
}

// Gives the place on the straight line between two points that lies nearest to the curve's
// position at key. With skip set, the start of that line is moved off skipped points by
// ChordStart.
void cAnimKeyedPointList::GetChordPosition(Vector3f* out, float key, bool skip) {
    if (!out) return;
    *out = Vector3f{};
    if (mPoints.empty()) return;
    int32_t i = FindSegment(key, 0);
    // The key is at or before the first point's key, so there is no segment to project onto.
    if (i < 0) {
        *out = PointPosition(0);
        return;
    }
    const int32_t last = int32_t(mPoints.size()) - 1;
    if (skip && !ChordStart(key, i)) {
        *out = PointPosition(i);
        return;
    }
    // At the last point both ends are the same; the chord then has no length and the result is
    // that point.
    int32_t j = i < last ? i + 1 : i;
    if (skip && j < last) {
        while (IsSkipped(j) && j < last) ++j;
        if (IsSkipped(j)) {
            *out = PointPosition(i);
            return;
        }
    }
    const Vector3f a = PointPosition(i);
    const Vector3f d = PointPosition(j) - a;
    const float lengthSquared = Vector3fDot(d, d);
    float s = 0.0f;
    // Points that coincide would divide by zero; s stays 0 and the start point is answered.
    if (lengthSquared > 0.0f) {
        Vector3f curve;
        GetPosition(&curve, key);
        // Projects the curve point onto the chord and clamps it to the ends. With a at the origin,
        // d = (4, 0, 0) and a curve point (1, 2, 0), s is 4 / 16 = 0.25 and the result is (1, 0,
        // 0).
        s = std::clamp(Vector3fDot(curve - a, d) / lengthSquared, 0.0f, 1.0f);
    }
    *out = a + d * s;
}

void cAnimKeyedPointList::GetPosition(Vector3f* out, float key) {
    if (!out) return;
    *out = Vector3f{};
    // The output was reset first, so a path without strategy or points answers a default vector
    // and not stale data.
    if (mStrategy && !mPoints.empty()) mStrategy->GetPosition(out, this, key);
}

void cAnimKeyedPointList::GetTangent(Vector3f* out, float key) {
    if (!out) return;
    *out = Vector3f{};
    if (mStrategy && !mPoints.empty()) mStrategy->GetTangent(out, this, key);
}

float cAnimKeyedPointList::GetHeading(float key) {
    return mStrategy && !mPoints.empty() ? mStrategy->GetHeading(this, key) : 0.0f;
}

// Takes the last point's key as the length, so it is as current as the keys on the points.
float cAnimKeyedPointList::GetLength() { return mPoints.size() < 2 ? 0.0f : mPoints.back()->GetKey(); }
