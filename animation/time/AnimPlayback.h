/*
 * Declares an envelope that keeps its value over time as an ordered list of ranges plus one start
 * offset. Nothing derived is cached: durations, end times and values are worked out from the
 * ranges at each call, so a change to the list or to a range shows in the next query. Times given
 * to GetValueAt, Integrate and SolveIntegral include the offset, while FindRangeIndexAt takes one
 * without it.
 */
#pragma once
#include "animation/time/IAnimPlayback.h"
#include "animation/time/IAnimTimeRange.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <vector>

// A playback envelope, created by class id.
class cAnimPlayback final : public cKRUnknownOfMT<cIAnimPlayback> {
public:
    static constexpr uint32_t kCLSID = 0x8b969d64;
    // Written after the class id at the head of each record; raise it together with any change to
    // the layout in Write and Read.
    static constexpr uint32_t kVersion = 1;
    // The numbers are stored in streams, so existing ones must keep their meaning. A transition
    // has the same kind on both sides of the hold and is told apart by its neighbours.
    enum eRangeKind : int32_t { kBlendIn = 0, kHold = 1, kBlendOut = 2, kTransition = 3, kRampOut = 4, kRampIn = 5 };

    // A new empty envelope, answered through its interface.
    static cIKRUnknown* Create() { return static_cast<cIAnimPlayback*>(new cAnimPlayback); }

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Read(cIKRIStream* stream) override;
    bool Write(cIKROStream* stream) const override;
    bool Build(int32_t playbackKind, int32_t blendMode, float initialValue, float fullValue, float finalValue,
               float blendInTime, float blendOutTime, float duration, bool shortTransitions, float rampInTime,
               float rampOutTime, float rampInStartValue, float rampOutEndValue) override;
    void SetPlaybackKind(int32_t kind) override { mPlaybackKind = kind; }
    // Shifts the whole envelope in time without touching a range.
    void SetStartOffset(float offset) override { mStartOffset = offset; }
    void AddRange(cIAnimTimeRange* range) override;
    void InsertRange(cIAnimTimeRange* range, int32_t index) override;
    void RemoveRange(int32_t index) override;
    void RemoveAllRanges() override;
    int32_t GetPlaybackKind() const override { return mPlaybackKind; }
    float GetStartOffset() const override { return mStartOffset; }
    float GetEndTime() const override;
    float GetBlendInEndTime() const override { return mStartOffset + GetBlendInDuration(); }
    float GetBlendOutStartTime() const override;
    float GetTotalDuration() const override;
    float GetBlendInDuration() const override;
    float GetBlendOutDuration() const override;
    float GetRampOutDuration() const override;
    float GetRampInDuration() const override;
    float GetValueAt(float time) const override;
    // Taken from the first range whatever its kind, so it follows the order of the list; an empty
    // envelope gives 0.
    float GetInitialValue() const override { return mRanges.empty() ? 0.0f : mRanges.front()->GetStartValue(); }
    float GetPeakValue() const override;
    float GetFinalValue() const override { return mRanges.empty() ? 0.0f : mRanges.back()->GetEndValue(); }
    float GetRampInStartValue() const override;
    float Integrate(float from, float to) const override;
    bool SolveIntegral(float fromTime, float amount, float* outTime) const override;
    // Gives the first match, so asking for kTransition finds the one before the hold when Build
    // made two.
    cIAnimTimeRange* FindRangeByKind(int32_t kind) const override;
    cIAnimTimeRange* GetRange(int32_t index) const override;
    int32_t FindRangeIndexAt(float localTime, int32_t first) const override;
    int32_t IndexOfRange(const cIAnimTimeRange* range) const override;
    int32_t GetRangeCount() const override { return int32_t(mRanges.size()); }

private:
    cAnimPlayback() = default;
    ~cAnimPlayback() { RemoveAllRanges(); }

    // The index of the first range of that kind; -1 when none.
    int32_t IndexOfKind(int32_t kind) const;
    // Whether the range at index exists and is of that kind.
    bool IsKind(int32_t index, int32_t kind) const;

    // List order is time order, each range starting where the one before it ends. AddRange and
    // InsertRange turn null away, which lets the queries use entries without a check.
    std::vector<cKRAutoRef<cIAnimTimeRange>> mRanges;
    int32_t mPlaybackKind = 0;
    // Build makes this negative in blend modes 1 and 2 when there is a blend-in, so the envelope
    // starts before time 0.
    float mStartOffset = 0.0f;
};
