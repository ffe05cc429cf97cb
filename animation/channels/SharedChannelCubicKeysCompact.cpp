// The editing passes of the cubic-key shared channel: frame-time repair, tangent fitting,
// hold ranges and compaction.
#include "animation/channels/SharedChannelCubicKeys.h"

#include "animation/channels/AnimFrameTime.h"

#include <algorithm>
#include <cmath>

namespace {

// Three frames span this many milliseconds, so the remainder of a time tells which frame of the
// three it falls on.
constexpr int32_t kFrameTimeModulus = 100;
// Millisecond remainders of frame times rounded up by one: frame 2 (66.67) and frame 1 (33.33).
constexpr int32_t kRoundedThirdFrame = 67;
constexpr int32_t kRoundedFirstFrame = 34;
// In this mode only the remainder 67 is corrected; 34 is left as it is.
constexpr uint32_t kThirdsOnlyMode = 33;
// Resampling keeps one frame in three.
constexpr int32_t kFramesPerKept = 3;
constexpr float kLeastKeysPerFrame = 0.33f;
constexpr float kCapacityGrowth = 3.030303f;

// Drops the fraction towards zero. The negated test also catches NaN, and with it every value
// whose cast to int32_t would be undefined; those give 0, which matches neither remainder.
int32_t WholeMilliseconds(float time) {
    if (!(std::fabs(time) < 2147483520.0f)) return 0;
    return static_cast<int32_t>(std::trunc(time));
}

}  // namespace

// Moves rounded-up key times back by one: 67 becomes 66, and 134 becomes 133 unless the mode is
// 33. A key stays when the key before it already sits at the target time, because the move would
// turn the two into a step. The result is the component count, not the number of keys changed.
uint32_t cSharedChannelCubicKeys::FixFrameTimes(uint32_t mode) {
    for (std::vector<sKey>& keys : mKeys) {
        float previous = 0.0f;
        for (sKey& key : keys) {
            const int32_t rest = WholeMilliseconds(key.time) % kFrameTimeModulus;
            const bool rounded =
                rest == kRoundedThirdFrame || (mode != kThirdsOnlyMode && rest == kRoundedFirstFrame);
            if (rounded && previous != key.time - 1.0f) {
                key.time = key.time - 1.0f;
                // Reset rather than set to the new time, so both keys of a step move together: for
                // 67, 67 the second would otherwise find 66 before it and stay behind.
                previous = 0.0f;
            } else {
                previous = key.time;
            }
        }
    }
    return uint32_t(mKeys.size());
}

// Puts one cubic through keys k to k + 3 by divided differences, with time scaled so that t0 is 0
// and t3 is 1. Only the outer tangents are written, as value change over the whole span, the unit
// HermiteValue expects once the two middle keys are gone. Values 0, 1, 2, 3 at even times give 3
// for both tangents.
void cSharedChannelCubicKeys::FitCubicTangents(uint32_t k, uint32_t c) {
    std::vector<sKey>* keys = Keys(c);
    // Widened to 64 bits so that k + 3 cannot wrap round for a large k.
    if (!keys || uint64_t(k) + 3 >= keys->size()) return;
    sKey* key = keys->data() + k;
    const float t0 = key[0].time, t1 = key[1].time, t2 = key[2].time, t3 = key[3].time;
    // Only four increasing times define the cubic.
    if (!(t0 < t1 && t1 < t2 && t2 < t3)) return;
    const float y0 = key[0].value, y1 = key[1].value, y2 = key[2].value, y3 = key[3].value;
    const float d = 1.0f / (t3 - t0);
    const float e = (t1 - t0) * d;
    const float f = (y1 - y0) / e;
    const float g2 = (t2 - t0) * d;
    const float b1 = (y2 - y1) / (g2 - e);
    const float g = (b1 - f) / g2;
    const float b = ((y3 - y2) / (1.0f - g2) - b1) / (1.0f - e) - g;
    key[0].out = f - e * g + e * g2 * b;
    key[3].in = f + b * (3.0f - 2.0f * (e + g2) + e * g2) + g * (2.0f - e);
}

// Replaces the keys of c inside each range by a flat stretch that ends in a step. Keys from the
// start time to the end time, both included, are removed first; then k is the last key before the
// range, or -1. A range that ends before the first key of c is skipped.
void cSharedChannelCubicKeys::HoldRanges(cISharedChannelCubicKeys* ranges, uint32_t c) {
    std::vector<sKey>* keys = Keys(c);
    if (!keys || !ranges || ranges == this) return;
    int32_t hint = 0;
    for (uint32_t j = 0; j < ranges->GetKeyCount(0); ++j) {
        float endValue = 0.0f, startTime = 0.0f, holdValue = 0.0f;
        const float endTime = ranges->GetKey(j, 0, &endValue, &startTime, &holdValue);
        int32_t k = FindKey(endTime, hint, c);
        hint = std::max(hint, k);
        if (k < 0) continue;
        while (k >= 0 && (*keys)[k].time >= startTime) RemoveKey(uint32_t(k--), c);
        // Without a neighbour a tangent has nothing to refer to: 0.
        float inAtStart = 0.0f, outAtEnd = 0.0f;
        if (k >= 0) {
            // Equal tangents of the full value difference make the joining segment a straight
            // line: from 2 to a hold value of 5, both are 3.
            inAtStart = holdValue - (*keys)[k].value;
            (*keys)[k].out = inAtStart;
        }
        if (uint32_t(k + 1) < keys->size()) {
            outAtEnd = (*keys)[k + 1].value - endValue;
            (*keys)[k + 1].in = outAtEnd;
        }
        InsertKey(startTime, holdValue, inAtStart, 0.0f, c, true);
        // Two keys at the end time form the step: this one closes the hold, and the next carries
        // the curve on from the value after the end.
        InsertKey(endTime, holdValue, 0.0f, 0.0f, c, true);
        InsertKey(endTime, endValue, 0.0f, outAtEnd, c, true);
        MarkModified();
        // Removals may have shortened the list, so the hint is brought back inside it.
        hint = std::min(hint, int32_t(keys->size()) - 1);
    }
}

// Samples component c at both ends of each range and stores the results in ranges as its end and
// hold values. This overwrites what ranges held for the component before, so HoldRanges for c must
// follow before the next component is copied.
void cSharedChannelCubicKeys::CopyRangesFromCurve(cISharedChannelCubicKeys* ranges, uint32_t c) {
    for (uint32_t j = 0; j < ranges->GetKeyCount(0); ++j) {
        int32_t hint = 0;
        float atEnd = 0.0f, atStart = 0.0f;
        Evaluate(ranges->GetKeyTime(j, 0), &hint, c, &atEnd);
        Evaluate(ranges->GetKeyInTangent(j, 0), &hint, c, &atStart);
        ranges->SetKeyValue(atEnd, j, 0);
        ranges->SetKeyOutTangent(atStart, j, 0);
    }
}

// Rebuilds the component on whole frames, fits a cubic over each three-frame group and keeps only
// the group ends. The keys must not be empty, since the first and last are read at once.
void cSharedChannelCubicKeys::Resample(uint32_t c, cISharedChannelCubicKeys* ranges) {
    std::vector<sKey>& keys = mKeys[c];
    const float firstTime = keys.front().time, lastTime = keys.back().time;
    // The frame span is widened outwards, so that the first and last keys lie inside it even when
    // they fall between frames.
    int64_t j0 = AnimFrameOfTime(firstTime);
    if (firstTime < float(AnimFrameMilliseconds(int32_t(j0)))) --j0;
    int64_t j1 = AnimFrameOfTime(lastTime);
    if (lastTime > float(AnimFrameMilliseconds(int32_t(j1)))) ++j1;
    const int64_t n = j1 - j0 + 1;
    // The key count bounds the frame count (n <= about 3 keys), so a channel of a few
    // keys spread far apart is never resampled into millions of frames.
    const int64_t least = int64_t(std::trunc(float(n) * kLeastKeysPerFrame));
    // With 10 keys, 31 frames pass (31 * 0.33 gives 10) but 34 frames do not (11).
    if (n <= kFramesPerKept || int64_t(keys.size()) < least) return;

    // Every frame is sampled before the keys are cleared, because Evaluate reads those same keys.
    std::vector<float> samples(static_cast<size_t>(n));
    int32_t hint = 0;
    for (int64_t i = 0; i < n; ++i) {
        const float time = float(AnimFrameMilliseconds(int32_t(j0 + i)));
        Evaluate(time, &hint, c, &samples[size_t(i)]);
    }
    const size_t capacity = keys.capacity();
    keys.clear();
    keys.reserve(std::max<size_t>(size_t(n), size_t(float(capacity) * kCapacityGrowth)));
    for (int64_t i = 0; i < n; ++i) {
        const float sample = samples[size_t(i)];
        // Plain differences to the neighbouring frames, which draw straight lines. They survive
        // only where no fit overwrites them, as in the leftover frames at the end.
        const float in = i > 0 ? sample - samples[size_t(i - 1)] : 0.0f;
        const float out = i + 1 < n ? samples[size_t(i + 1)] - sample : 0.0f;
        keys.push_back({float(AnimFrameMilliseconds(int32_t(j0 + i))), sample, in, out});
    }
    // For 11 frames this is 3 groups: fits start at 0, 3 and 6, and frames 0, 3, 6, 9 and the
    // leftover 10 are kept.
    const int64_t groups = (n - 1) / kFramesPerKept;
    for (int64_t i = 0; i < kFramesPerKept * groups; i += kFramesPerKept) FitCubicTangents(uint32_t(i), c);
    // Keep frames j0, j0 + 3, ...: drop the two keys after every kept key.
    std::vector<sKey> kept;
    kept.reserve(keys.capacity());
    for (int64_t i = 0; i < n; ++i)
        if (i % kFramesPerKept == 0 || i > kFramesPerKept * groups) kept.push_back(keys[size_t(i)]);
    keys.swap(kept);
    mModified = false;
    RecomputeDuration();
    // Sampling at single frames loses the two-key steps, so the ranges are held again. This may
    // also set the modified flag just cleared.
    if (ranges) HoldRanges(ranges, c);
}

// Removes keys that add nothing to a level stretch. A key goes only if it equals the last kept key
// and the segments on both sides of it are flat, so the curve keeps its shape. Three keys of value
// 5 with zero tangents shrink to one.
void cSharedChannelCubicKeys::RemoveFlatKeys(uint32_t c) {
    std::vector<sKey>& keys = mKeys[c];
    size_t reference = 0;
    for (size_t k = 1; k < keys.size();) {
        const sKey& ref = keys[reference];
        const sKey& key = keys[k];
        const bool flat = key.value == ref.value && ref.out == 0.0f && key.in == 0.0f && key.out == 0.0f;
        const bool nextFlat = k + 1 == keys.size() || (keys[k + 1].value == key.value && keys[k + 1].in == 0.0f);
        if (flat && nextFlat) {
            // k stays put, as the next key has moved into this place.
            keys.erase(keys.begin() + std::ptrdiff_t(k));
        } else {
            reference = k;
            ++k;
        }
    }
    // Before its first key a curve holds that key's value, so the first key of a level opening
    // segment can go: 5, 5, 7 becomes 5, 7.
    if (keys.size() >= 2 && keys[1].value == keys[0].value && keys[0].out == 0.0f && keys[1].in == 0.0f)
        keys.erase(keys.begin());
    RecomputeDuration();
}

// Finishes one component before starting the next, because ranges carries the values of a single
// component at a time. On return it holds those of the last one.
void cSharedChannelCubicKeys::CompactKeys(bool removeFlat, bool resample, cISharedChannelCubicKeys* ranges) {
    // Holding ranges edits the keys of this channel, which must not be the list of ranges being
    // read.
    if (ranges == this) ranges = nullptr;
    for (uint32_t c = 0; c < mKeys.size(); ++c) {
        if (ranges) {
            CopyRangesFromCurve(ranges, c);
            HoldRanges(ranges, c);
        }
        if (resample && mKeys[c].size() >= 3) Resample(c, ranges);
        // Runs last, so that it also thins out keys made by holding and resampling.
        if (removeFlat) RemoveFlatKeys(c);
    }
}
