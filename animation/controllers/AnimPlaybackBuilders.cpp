/*
 * Works out how long a play lasts, shrinks blend times that do not fit into it, and passes the
 * result to the Build of a newly created playback. CreateClipPlayback and CreateAnimationPlayback
 * make weight envelopes, while CreateSpeedRampPlayback makes a speed envelope whose area is the
 * distance to cover. When no playback can be created they return false and leave out untouched; a
 * false with out set means the blends overran and were adjusted.
 */
#include "animation/controllers/AnimPlaybackBuilders.h"

#include "animation/resources/IAnimResource.h"
#include "animation/time/AnimTimes.h"
#include "animation/time/IAnimPlayback.h"
#include "framework/com/KRCOM.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

constexpr uint32_t kAnimBuilderPlaybackCLSID = 0x8b969d64;
constexpr uint32_t kAnimBuilderEndless = 0xFFFFFFFF;
constexpr int32_t kAnimBuilderWeightKind = 1;
constexpr int32_t kAnimBuilderSpeedKind = 2;
// Blends may overrun the duration by this little without being refused...
constexpr float kAnimBuilderFit = 0.000001f;
// ...and are refused past this.
constexpr float kAnimBuilderRefuse = 0.00001f;
constexpr float kAnimBuilderShrink = 0.9999f;
constexpr float kAnimBuilderSpeedShrink = 0.98f;
constexpr float kAnimBuilderShortestBlend = 1.0f;
constexpr float kAnimBuilderPerSecond = 0.001f;
constexpr float kAnimBuilderHoldMargin = 0.01f;

cKRAutoRef<cIAnimPlayback> AnimBuilderNewPlayback() {
    cKRAutoRef<cIAnimPlayback> playback;
    KRCreateInstance(kAnimBuilderPlaybackCLSID, playback.Receive());
    return playback;
}

// The loops past the first, counted unsigned as the loop count's bits say.
float AnimBuilderExtraLoops(uint32_t loopCount) { return float(uint32_t(loopCount - 1)); }

// Fits need into duration: true when it fits; scales both blends when it overruns.
bool AnimBuilderScaleBlends(float need, float duration, float& blendIn, float& blendOut) {
    // A need of 400 against a duration of 300 gives k = 0.75 * 0.9999, so blends of 200 and 200
    // become 149.985 each and end just short of the duration.
    if (!(need > duration + kAnimBuilderFit)) return true;
    const bool fits = !(need > duration + kAnimBuilderRefuse);
    const float k = duration / need * kAnimBuilderShrink;
    blendIn *= k;
    blendOut *= k;
    return fits;
}

bool AnimBuilderBuild(cIAnimPlayback* playback, int32_t mode, const sAnimBlendArgs& blend, float blendIn,
                      float blendOut, float duration) {
    return playback->Build(kAnimBuilderWeightKind, mode, blend.initialValue, blend.fullValue, blend.finalValue,
                           blendIn, blendOut, duration, false, 0.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace

bool CreateClipPlayback(cKRAutoRef<cIAnimPlayback>& out, cIAnimResource* animation, float rate, uint32_t loopCount,
                        float startPhase, float endPhase, const sAnimBlendArgs& blend) {
    cKRAutoRef<cIAnimPlayback> playback = AnimBuilderNewPlayback();
    if (!playback) return false;
    // Loop count 0 is taken as 2^32 - 1 further loops: a huge duration, as the callers
    // have it, but never what they mean.
    assert(loopCount != 0);
    float duration = kAnimEndless;
    if (loopCount != kAnimBuilderEndless) {
        const float length = animation ? animation->GetDuration() : 0.0f;
        if (length != 0.0f) {
            // Loops past the first count whole: length 1000, phases 0.25 to 1 and 3 loops at rate
            // 2 give 1000 * 2.75 / 2 = 1375. The max keeps an end phase before the start phase
            // from giving negative time, and fabs lets a negative rate last as long as a positive
            // one.
            duration = std::fabs(
                std::max(length * (endPhase - startPhase + AnimBuilderExtraLoops(loopCount)), 0.0f) / rate);
        } else {
            // Without a length the loops themselves are the time: 3 loops at rate 2 last 1.5.
            // Equal start and end phases take one loop off.
            float n = float(loopCount);
            if (startPhase > endPhase - kAnimBuilderFit) n -= 1.0f;
            duration = std::fabs(n / rate);
        }
    }
    // Mode 0 needs room for both blends in full, mode 1 for half their sum: 300 and 200 need 500
    // or 250. In other modes need stays 0, so nothing is scaled.
    float need = 0.0f;
    if (blend.blendMode == 0) need = blend.blendIn + blend.blendOut;
    if (blend.blendMode == 1) need = (blend.blendIn + blend.blendOut) * 0.5f;
    float blendIn = blend.blendIn, blendOut = blend.blendOut;
    const bool fits = AnimBuilderScaleBlends(need, duration, blendIn, blendOut);
    if (blendIn < kAnimBuilderShortestBlend) blendIn = 0.0f;
    if (blendOut < kAnimBuilderShortestBlend) blendOut = 0.0f;
    AnimBuilderBuild(playback, blend.blendMode, blend, blendIn, blendOut, duration);
    out = playback;
    return fits;
}

bool CreateAnimationPlayback(cKRAutoRef<cIAnimPlayback>& out, float cycleLength, cIAnimPlayback* durationSource,
                             float rateA, float rateB, uint32_t loopCount, float startPhase, float endPhase,
                             const sAnimBlendArgs& blend) {
    cKRAutoRef<cIAnimPlayback> playback = AnimBuilderNewPlayback();
    if (!playback) return false;
    float duration = kAnimEndless;
    // The duration source is asked just for a finite play with a positive cycle length; otherwise
    // the play stays endless. Without a source, cycle length 2, one loop over phases 0 to 1 and
    // rates 1 and 4 give 2 / 0.004 = 500.
    if (loopCount != kAnimBuilderEndless && cycleLength > 0.0f) {
        if (durationSource)
            duration = durationSource->GetTotalDuration();
        else
            duration = std::fabs(
                std::max(cycleLength * (endPhase - startPhase + AnimBuilderExtraLoops(loopCount)), 0.0f) /
                (kAnimBuilderPerSecond * rateA * rateB));
    }
    const float total = blend.blendIn + blend.blendOut;
    float blendIn = blend.blendIn, blendOut = blend.blendOut;
    int32_t mode = blend.blendMode;
    bool fits = true;
    // Unlike in CreateClipPlayback, an overrun in mode 1 keeps the blend times and changes to mode
    // 2: blends of 300 and 300 need 300, so a duration of 250 makes the switch.
    if (mode == 0) {
        fits = AnimBuilderScaleBlends(total, duration, blendIn, blendOut);
    } else if (mode == 1 && total * 0.5f > duration + kAnimBuilderFit) {
        fits = !(total * 0.5f > duration + kAnimBuilderRefuse);
        mode = 2;
    }
    AnimBuilderBuild(playback, mode, blend, blendIn, blendOut, duration);
    out = playback;
    return fits;
}

namespace {

struct sAnimRampState {
    float blendIn, blendOut, rampIn, rampOut;
    float vi, vf, vl, vs, ve;
};

// Distance covered outside the steady middle part, as the area under the speed curve. With ramps
// the blends run at the constant speeds vi and vl and the ramps are trapezoids; without them the
// blends themselves are the trapezoids.
float AnimBuilderRampDistance(const sAnimRampState& s, bool ramps) {
    if (ramps)
        return s.blendOut * s.vl + s.blendIn * s.vi + (s.vf + s.ve) * s.rampOut * 0.5f +
               (s.vf + s.vs) * s.rampIn * 0.5f;
    return s.blendOut * (s.vl + s.vf) * 0.5f + s.blendIn * (s.vf + s.vi) * 0.5f;
}

}  // namespace

bool CreateSpeedRampPlayback(cKRAutoRef<cIAnimPlayback>& out, const sAnimSpeedRampArgs& args) {
    cKRAutoRef<cIAnimPlayback> playback = AnimBuilderNewPlayback();
    if (!playback) return false;
    sAnimRampState s{args.blendIn,
                     args.blendOut,
                     args.rampInTime,
                     args.rampOutTime,
                     args.initialSpeed * kAnimBuilderPerSecond,
                     args.fullSpeed * kAnimBuilderPerSecond,
                     args.finalSpeed * kAnimBuilderPerSecond,
                     args.rampInStartSpeed * kAnimBuilderPerSecond,
                     args.rampOutEndSpeed * kAnimBuilderPerSecond};
    const bool endless = args.loopCount == kAnimBuilderEndless || !(args.distancePerCycle > 0.0f);
    const float distance =
        endless ? kAnimEndless
                : std::max(args.distancePerCycle *
                               (AnimBuilderExtraLoops(args.loopCount) + args.endPhase - args.startPhase),
                           0.0f);
    float outside = AnimBuilderRampDistance(s, args.ramps);
    bool fits = true;
    if (outside > distance + kAnimBuilderFit) {
        fits = !(outside > distance + kAnimBuilderRefuse);
        // Times and speeds both shrink by k, so the area shrinks by its square, hence the root:
        // 400 into 100 gives 0.5. The extra 0.98 leaves some distance for the middle part.
        const float k = std::sqrt(distance / outside);
        s.blendIn *= k;
        s.blendOut *= k;
        s.rampIn *= k;
        s.rampOut *= k;
        s.vi *= k;
        s.vl *= k;
        s.vf *= k * kAnimBuilderSpeedShrink;
        s.vs *= k * kAnimBuilderSpeedShrink;
        s.ve *= k * kAnimBuilderSpeedShrink;
        outside = AnimBuilderRampDistance(s, args.ramps);
    }
    const float scale = std::fabs(args.timeScale);
    // The middle part covers the rest at vf: distance 4, vf 0.002 and two blends of 500 from and
    // to speed 0 leave 3.01 / 0.002 = 1505, so 2505 in all at time scale 1.
    const float duration =
        endless ? kAnimEndless
                : (std::fabs((distance - outside + kAnimBuilderHoldMargin) / s.vf) + s.blendIn + s.blendOut +
                   s.rampIn + s.rampOut) /
                      scale;
    playback->Build(kAnimBuilderSpeedKind, 0, s.vi, s.vf, s.vl, s.blendIn / scale, s.blendOut / scale, duration,
                    args.ramps, s.rampIn / scale, s.rampOut / scale, s.vs, s.ve);
    out = playback;
    return fits;
}
