#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimKeyedPointList;
class cIAnimSegmentData;
struct Vector3f;

// One point of a keyed point path: position, key (distance from the path start), type,
// user value and the segment data of the segments that start here. Index arguments outside
// the segments answer null and change nothing.
class cIAnimKeyedPoint : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3c1d30c7;
    // Points of this type are passed over by the path's chord position when asked to.
    static constexpr int32_t kSkippedType = 1;

    // Not counted: the list holds the point.
    virtual void SetOwner(cIAnimKeyedPointList* list) = 0;
    virtual void SetPosition(const Vector3f& position) = 0;
    virtual void SetType(int32_t type) = 0;
    virtual void SetKey(float key) = 0;
    virtual void SetUserValue(int32_t value) = 0;
    // Appends a reference and makes this point the segment's owner; null is ignored.
    virtual void AddSegment(cIAnimSegmentData* segment) = 0;
    // Clears the segment's owner and drops the point's reference.
    virtual void RemoveSegment(int32_t index) = 0;
    virtual cIAnimKeyedPointList* GetOwner() = 0;
    virtual void GetPosition(Vector3f* out) = 0;
    virtual int32_t GetType() = 0;
    virtual float GetKey() = 0;
    virtual int32_t GetUserValue() = 0;
    // No reference added.
    virtual cIAnimSegmentData* GetSegment(int32_t index) = 0;
    virtual int32_t IndexOfSegment(cIAnimSegmentData* segment) = 0;
    // As the path's FindSegment, over the segments' start keys.
    virtual int32_t FindSegment(float key, int32_t from) = 0;
    virtual int32_t GetSegmentCount() = 0;
};
