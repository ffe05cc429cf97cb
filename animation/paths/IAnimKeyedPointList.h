#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimKeyedPoint;
class cIAnimPointStrategy;
struct Vector3f;

// A path of keyed points in scene space that an interpolation strategy turns into a curve.
// Every change clears the valid flag; Validate runs the strategy's Build. Index arguments
// outside the points answer null (or the origin, or 0) and change nothing; the position
// queries answer the origin on an empty path or without a strategy.
class cIAnimKeyedPointList : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xfc1d06a9;

    // Creates the point by class id and appends it.
    virtual void AddPoint(const Vector3f& position, int32_t type, int32_t userValue) = 0;
    // The same, before index (at the end when index is the count).
    virtual void InsertPoint(const Vector3f& position, int32_t index, int32_t type, int32_t userValue) = 0;
    virtual void RemovePoint(int32_t index) = 0;
    virtual void RemoveAllPoints() = 0;
    virtual void SetPointPosition(int32_t index, const Vector3f& position) = 0;
    // Counted; null clears it.
    virtual void SetStrategy(cIAnimPointStrategy* strategy) = 0;
    // True when valid or made valid by the strategy's Build; false without a strategy.
    virtual bool Validate() = 0;
    // No reference added.
    virtual cIAnimKeyedPoint* GetPoint(int32_t index) = 0;
    virtual void GetPointPosition(Vector3f* out, int32_t index) = 0;
    // The start key of the point's first segment (0 without one).
    virtual float GetPointStartKey(int32_t index) = 0;
    virtual float GetPointKey(int32_t index) = 0;
    // The first index (from the end when fromEnd) whose point lies farther than radius from
    // position; -1 when none.
    virtual int32_t FindPointBeyond(const Vector3f& position, float radius, bool fromEnd) = 0;
    virtual int32_t IndexOfPoint(cIAnimKeyedPoint* point) = 0;
    // The index of the point that starts the segment holding key, searched from index from:
    // -1 at or before the first key, count - 1 past the last.
    virtual int32_t FindSegment(float key, int32_t from) = 0;
    // The first index at or after from whose position equals position exactly; -1 when none.
    virtual int32_t FindPointAt(const Vector3f& position, int32_t from) = 0;
    virtual int32_t GetPointCount() = 0;
    // The point on the chord around key nearest the curve's position at key; with skip,
    // points of the skipped type do not end a chord.
    virtual void GetChordPosition(Vector3f* out, float key, bool skip) = 0;
    virtual void GetPosition(Vector3f* out, float key) = 0;
    virtual void GetTangent(Vector3f* out, float key) = 0;
    virtual float GetHeading(float key) = 0;
    // 0 with fewer than two points, else the last point's key.
    virtual float GetLength() = 0;
    // No reference added.
    virtual cIAnimPointStrategy* GetStrategy() = 0;
    virtual bool IsValid() = 0;
};
