/*
 * Declares the counted object behind one linear envelope segment; it holds four plain fields that
 * the setters store unchecked and that the calculations read afresh on each call. Nothing derived
 * is cached, so the setters may be called in any order.
 */
#pragma once
#include "animation/time/IAnimTimeRange.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>

// A segment of a playback envelope, created by class id from ordinary allocation.
class cAnimTimeRange final : public cKRUnknownOfMT<cIAnimTimeRange> {
public:
    static constexpr uint32_t kCLSID = 0x4b96aa16;

    // A new segment (kind 1, values and duration 0), answered through its interface.
    static cIKRUnknown* Create() { return static_cast<cIAnimTimeRange*>(new cAnimTimeRange); }

    bool QueryInterface(uint32_t iid, void** out) override;

    void SetKind(int32_t kind) override { mKind = kind; }
    void SetStartValue(float value) override { mStartValue = value; }
    void SetEndValue(float value) override { mEndValue = value; }
    void SetDuration(float milliseconds) override { mDuration = milliseconds; }
    int32_t GetKind() const override { return mKind; }
    float GetStartValue() const override { return mStartValue; }
    float GetEndValue() const override { return mEndValue; }
    float GetDuration() const override { return mDuration; }
    bool IsConstant() const override { return mStartValue == mEndValue; }
    // The value runs linearly, so testing the two ends covers every point between them.
    bool HasNegativeValue() const override { return mStartValue < 0.0f || mEndValue < 0.0f; }
    float GetValueAt(float t) const override;
    float Integrate(float a, float b) const override;
    float SolveIntegral(float t0, float amount, float* outTime) const override;

private:
    // Private, so that outside code gets a segment through Create and never on the stack.
    cAnimTimeRange() = default;
    ~cAnimTimeRange() = default;

    // Kind 1 is a hold in the playback envelope's numbering; no calculation in this class reads
    // it.
    int32_t mKind = 1;
    float mStartValue = 0.0f;
    float mEndValue = 0.0f;
    float mDuration = 0.0f;
};
