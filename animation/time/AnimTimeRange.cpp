/*
 * Evaluates and integrates a straight line between two values over a duration, and inverts that
 * integral. SolveIntegral first asks Integrate how much area is left in the segment and solves for
 * a time only when the amount ends inside it. The caller can carry the returned remainder into the
 * next segment.
 */
#include "animation/time/AnimTimeRange.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this difference of its values a segment's rate counts as constant.
constexpr float kConstantRate = 0.00001f;

}  // namespace

bool cAnimTimeRange::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIAnimTimeRange::kIID) return KRAnswerInterface<cIAnimTimeRange>(this, out);
    return false;
}

float cAnimTimeRange::GetValueAt(float t) const {
    if (t <= 0.0f) return mStartValue;
    if (t < mDuration) return mStartValue + t * (mEndValue - mStartValue) / mDuration;
    return mEndValue;
}

float cAnimTimeRange::Integrate(float a, float b) const {
    const float from = std::clamp(a, 0.0f, std::max(mDuration, 0.0f));
    const float to = std::clamp(b, 0.0f, std::max(mDuration, 0.0f));
    // A duration of 0 clamps both bounds to 0 and leaves here, before the division below.
    if (!(from < to)) return 0.0f;
    return (mStartValue + ((from + to) / mDuration) * (mEndValue - mStartValue) * 0.5f) * (to - from);
}

float cAnimTimeRange::SolveIntegral(float t0, float amount, float* outTime) const {
    if (!(t0 < mDuration)) {
        *outTime = t0;
        return amount;
    }
    const float rest = Integrate(t0, mDuration);
    if (amount >= rest) {
        *outTime = mDuration;
        return amount - rest;
    }
    const float u = t0 < 0.0f ? 0.0f : t0;
    if (std::fabs(mStartValue - mEndValue) < kConstantRate) {
        *outTime = u + 2.0f * amount / (mStartValue + mEndValue);
        return 0.0f;
    }
    const float k = (1.0f / mDuration) * (mEndValue - mStartValue);
    const float h = k / 2.0f;
    // Solves h*x*x + start*x = amount + area before u. Values 0 to 1 over 100 with amount 12.5
    // from 0 give d = 0.25 and a root of 50.
    const float d = std::max(mStartValue * mStartValue + 4.0f * h * (amount + (k * u / 2.0f + mStartValue) * u), 0.0f);
    float root = (std::sqrt(d) - mStartValue) / (2.0f * h);
    if (root < u) root = (-mStartValue - std::sqrt(d)) / (2.0f * h);
    *outTime = root;
    return 0.0f;
}
