#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimKeyedPoint;

// The curve data of one path segment, kept on the point where the segment starts: its start
// key (path distance) and a table of {length, parameter} pairs in ascending order that maps
// distance along the segment to the strategy's curve parameter and back.
class cIAnimSegmentData : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3c3878c7;

    // Not counted: the point holds the segment.
    virtual void SetOwner(cIAnimKeyedPoint* point) = 0;
    virtual void SetStartKey(float key) = 0;
    virtual void ClearTable() = 0;
    virtual void AddTableEntry(float length, float parameter) = 0;
    virtual cIAnimKeyedPoint* GetOwner() = 0;
    virtual float GetStartKey() = 0;
    // The length of the last entry; 0 with fewer than two entries.
    virtual float GetSegmentLength() = 0;
    // Linear between the table entries around the argument, extrapolated past the last one.
    virtual float LengthAtParameter(float parameter) = 0;
    virtual float ParameterAtLength(float length) = 0;
    virtual uint32_t GetTableEntryCount() = 0;
    // False (outputs untouched) past the count.
    virtual bool GetTableEntry(uint32_t index, float* length, float* parameter) = 0;
};

// The segment data of the fixed-point and polyline strategies.
class cIAnimPointTag : public cIAnimSegmentData {
public:
    static constexpr uint32_t kIID = 0x1c38b79b;
};

// The segment data of the spline strategy: per axis (row 0 x, 1 y, 2 z) the coefficients
// {c0, c1, c2, c3} of the segment's cubic c3 t^3 + c2 t^2 + c1 t + c0.
class cIAnimSplinePointData : public cIAnimSegmentData {
public:
    static constexpr uint32_t kIID = 0xbc38d2c6;
    static constexpr int32_t kRowCount = 3;

    // Rows outside 0-2 are ignored.
    virtual void SetRow(int32_t row, const float coefficients[4]) = 0;
    // Zeros for rows outside 0-2.
    virtual void GetRow(float out[4], int32_t row) = 0;
};
