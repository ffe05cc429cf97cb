#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// One segment of a piecewise-linear envelope: a value running linearly from a start value
// to an end value over a duration (milliseconds), tagged with a segment kind that only the
// envelope interprets.
class cIAnimTimeRange : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4b96aa0d;

    virtual void SetKind(int32_t kind) = 0;
    virtual void SetStartValue(float value) = 0;
    virtual void SetEndValue(float value) = 0;
    virtual void SetDuration(float milliseconds) = 0;
    virtual int32_t GetKind() const = 0;
    virtual float GetStartValue() const = 0;
    virtual float GetEndValue() const = 0;
    virtual float GetDuration() const = 0;
    // Start and end values exactly equal.
    virtual bool IsConstant() const = 0;
    virtual bool HasNegativeValue() const = 0;
    // The start value at or before 0, the end value from the duration on.
    virtual float GetValueAt(float t) const = 0;
    // The area under the segment between a and b, both clamped into the segment.
    virtual float Integrate(float a, float b) const = 0;
    // The local time at which amount of area has been covered from t0 (into outTime), and
    // the amount left over past the segment's end.
    virtual float SolveIntegral(float t0, float amount, float* outTime) const = 0;
};
