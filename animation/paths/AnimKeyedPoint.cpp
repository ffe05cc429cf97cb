/*
 * Holds the segments that belong to one path point and keeps each segment's owner pointer in step
 * with its membership. AddSegment sets that pointer and RemoveSegment clears it, also when the
 * point is destroyed.
 */
#include "animation/paths/AnimKeyedPoint.h"

cAnimKeyedPoint::~cAnimKeyedPoint() {
    while (!mSegments.empty()) RemoveSegment(int32_t(mSegments.size()) - 1);
}

bool cAnimKeyedPoint::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIAnimKeyedPoint::kIID) return KRAnswerInterface<cIAnimKeyedPoint>(this, out);
    return false;
}

void cAnimKeyedPoint::AddSegment(cIAnimSegmentData* segment) {
    if (!segment) return;
    mSegments.emplace_back(segment);
    segment->SetOwner(this);
}

void cAnimKeyedPoint::RemoveSegment(int32_t index) {
    if (index < 0 || size_t(index) >= mSegments.size()) return;
    // The local reference keeps the segment alive until its owner is cleared and the emptied slot
    // is erased.
    cKRAutoRef<cIAnimSegmentData> segment = std::move(mSegments[size_t(index)]);
    segment->SetOwner(nullptr);
    mSegments.erase(mSegments.begin() + index);
}

void cAnimKeyedPoint::GetPosition(Vector3f* out) {
    if (out) *out = mPosition;
}

cIAnimSegmentData* cAnimKeyedPoint::GetSegment(int32_t index) {
    return index >= 0 && size_t(index) < mSegments.size() ? mSegments[size_t(index)].Get() : nullptr;
}

int32_t cAnimKeyedPoint::IndexOfSegment(cIAnimSegmentData* segment) {
    for (size_t i = 0; i < mSegments.size(); ++i)
        if (mSegments[i].Get() == segment) return int32_t(i);
    return -1;
}

// Answers the segment before the first one, counted from from, whose start key reaches key. With
// start keys 0, 5 and 10, key 7 gives 1, key 5 gives 0 and key 0 gives -1.
int32_t cAnimKeyedPoint::FindSegment(float key, int32_t from) {
    const int32_t count = int32_t(mSegments.size());
    for (int32_t i = from < 0 ? 0 : from; i < count; ++i)
        if (mSegments[size_t(i)]->GetStartKey() >= key) return i - 1;
    return count - 1;
}
