#pragma once
#include "framework/com/KRIteratorRange.h"
#include "framework/com/KRUnknown.h"
#include "math/Vector3f.h"

#include <cstdint>

// The value kinds a geometry data container hands out, one per element format.
struct sGeometryVector2 {
    float x = 0.0f;
    float y = 0.0f;
};
struct sGeometryWords4 {
    uint32_t words[4] = {0, 0, 0, 0};
};

// A position in an array of values of one kind (or a counter standing in for one). A
// reference-counted object answering only the base id 1. A walk goes from a range's first
// iterator with Next until Equals(end).
template <class tValue>
class cIGeometryValueIterator : public cIKRUnknown {
public:
    // A new iterator (one reference, the caller's) at the same position.
    virtual cIGeometryValueIterator* Clone() = 0;
    // Whether other stands at the same position.
    virtual bool Equals(cIGeometryValueIterator* other) = 0;
    // The value at the position (a zero value where the array has none).
    virtual tValue Get() = 0;
    virtual void Next() = 0;
    virtual void Prev() = 0;
    virtual void Advance(int32_t count) = 0;
    // The value count steps on, the position unchanged.
    virtual tValue GetAt(int32_t count) = 0;
};

// A range: `first` the walking iterator, `list` the begin and `end` the end iterator.
template <class tValue>
using cGeometryValueRange = cKRIteratorRange<cIGeometryValueIterator<tValue>>;

using cGeometryFloatRange = cGeometryValueRange<float>;
using cGeometryVector2Range = cGeometryValueRange<sGeometryVector2>;
using cGeometryVector3Range = cGeometryValueRange<Vector3f>;
using cGeometryWords4Range = cGeometryValueRange<sGeometryWords4>;
using cGeometryPackedRange = cGeometryValueRange<uint32_t>;
using cGeometryIndexRange = cGeometryValueRange<uint16_t>;
