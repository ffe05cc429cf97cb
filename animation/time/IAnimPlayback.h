#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimTimeRange;
class cIKRIStream;
class cIKROStream;

// A piecewise-linear envelope over node-relative time (milliseconds): an ordered list of
// time ranges beginning at a start offset. Range kinds: 0 blend-in, 1 hold, 2 blend-out,
// 3 transition, 4 ramp-out, 5 ramp-in. Index arguments outside the range answer null and
// change nothing.
class cIAnimPlayback : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8b969d59;
    // The duration that stands for "endless".
    static constexpr float kEndless = 2147483392.0f;

    // Appends the ranges read; false (nothing changed) when the stream ends early.
    virtual bool Read(cIKRIStream* stream) = 0;
    virtual bool Write(cIKROStream* stream) const = 0;
    // Rebuilds the envelope from blend and ramp times; false when they need more than the
    // duration (the envelope is built all the same, with a negative hold).
    virtual bool Build(int32_t playbackKind, int32_t blendMode, float initialValue, float fullValue,
                       float finalValue, float blendInTime, float blendOutTime, float duration,
                       bool shortTransitions, float rampInTime, float rampOutTime, float rampInStartValue,
                       float rampOutEndValue) = 0;
    virtual void SetPlaybackKind(int32_t kind) = 0;
    virtual void SetStartOffset(float offset) = 0;
    // Appends a reference; null is ignored.
    virtual void AddRange(cIAnimTimeRange* range) = 0;
    // Before index (at the end when index is the count).
    virtual void InsertRange(cIAnimTimeRange* range, int32_t index) = 0;
    virtual void RemoveRange(int32_t index) = 0;
    virtual void RemoveAllRanges() = 0;
    virtual int32_t GetPlaybackKind() const = 0;
    virtual float GetStartOffset() const = 0;
    virtual float GetEndTime() const = 0;
    virtual float GetBlendInEndTime() const = 0;
    virtual float GetBlendOutStartTime() const = 0;
    virtual float GetTotalDuration() const = 0;
    virtual float GetBlendInDuration() const = 0;
    virtual float GetBlendOutDuration() const = 0;
    virtual float GetRampOutDuration() const = 0;
    virtual float GetRampInDuration() const = 0;
    virtual float GetValueAt(float time) const = 0;
    virtual float GetInitialValue() const = 0;
    virtual float GetPeakValue() const = 0;
    virtual float GetFinalValue() const = 0;
    virtual float GetRampInStartValue() const = 0;
    // The area under the envelope between two node-relative times.
    virtual float Integrate(float from, float to) const = 0;
    // The node-relative time at which amount of area has been covered from fromTime; true
    // when (about) all of it was covered.
    virtual bool SolveIntegral(float fromTime, float amount, float* outTime) const = 0;
    // No reference is added.
    virtual cIAnimTimeRange* FindRangeByKind(int32_t kind) const = 0;
    virtual cIAnimTimeRange* GetRange(int32_t index) const = 0;
    virtual int32_t FindRangeIndexAt(float localTime, int32_t first) const = 0;
    virtual int32_t IndexOfRange(const cIAnimTimeRange* range) const = 0;
    virtual int32_t GetRangeCount() const = 0;
};
