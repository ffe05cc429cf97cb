/*
 * Turns the float keys of one animation component into packed key records. Compile settles the
 * encoding first, shifting rotation angles by turns where they do not fit, and the later steps
 * work on the key list, mode and encoding this leaves behind. The mode can change on the way:
 * MakeSlopes may switch it from continuous to discontinuous, and the merging step and Records then
 * follow the new mode. ComponentType and Records read the finished state, so they belong after
 * Compile.
 */
#include "animation/resources/AnimKeyCompiler.h"

#include "animation/ik/IKAttributeIds.h"
#include "animation/packed/AnimBlobBytes.h"
#include "animation/packed/AnimKeyFormats.h"
#include "animation/resources/AnimDetailChannels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// These numbers go into the component type beside the tangent mode, so changing one changes the
// stored format.
constexpr uint32_t kKeyCompilerEncoding87 = 0;
constexpr uint32_t kKeyCompilerEncoding510 = 1;
constexpr uint32_t kKeyCompilerEncoding312 = 3;
// Ranges beyond which a value needs the next wider encoding.
constexpr float kKeyCompilerMorphFixedLimit = 6.0f;
constexpr float kKeyCompilerTranslationFixedLimit = 30.0f;
constexpr float kKeyCompilerSmallFixedLimit = 6.0f;
// Slopes of the two sides that decode further apart than this make a key discontinuous.
constexpr float kKeyCompilerSideTolerance = 0.0001f;
constexpr float kKeyCompilerDuplicateTolerance = 0.0001f;
constexpr float kKeyCompilerDegreesPerTurn = 360.0f;

// The angle range of the 8.7 (baked) and 9.7 forms, the widest span that one shift can
// bring into it, and the turns such a shift may take.
struct sKeyCompilerAngleRange {
    float lo, hi, span;
    int32_t turns;
};
// The span is hi - lo, here 255 + 254 = 509; a curve at least that wide is not tried with a single
// shift.
constexpr sKeyCompilerAngleRange kKeyCompilerBakedAngles{-254.0f, 255.0f, 509.0f, 1};
constexpr sKeyCompilerAngleRange kKeyCompilerKeyedAngles{-510.0f, 511.0f, 1021.0f, 2};

constexpr uint32_t kKeyCompilerTimeBits = 0x7fff;
constexpr uint32_t kKeyCompilerValueShift = 15;

// Times outside the 15- or 16-bit field keep their low bits; negative ones become 0.
uint32_t KeyCompilerTruncatedTime(float time) { return time > 0.0f && time < 4294967296.0f ? uint32_t(time) : 0; }

}  // namespace

// The order matters. The encoding must be known before RemoveConstantKeys compares stored values,
// and UnwrapAngles may insert keys, which must be present before MakeSlopes divides by the gaps
// between neighbours. The mode is tested anew for the last step, so keys that MakeSlopes found
// discontinuous are not merged; a merge drops the later key's in side.
void cAnimKeyCompiler::Compile(bool channelConstant) {
    ChooseEncoding();
    if (mMode == kAnimTangentContinuous) MakeSlopes();
    if (!channelConstant) RemoveConstantKeys();
    if (mMode == kAnimTangentContinuous) MergeDuplicateKeys();
}

// Picks by the largest absolute value, with strict comparisons: a translation of exactly 30 stays
// in fixed point, while 31 makes the whole component float. Orientations ignore the maximum, since
// UnwrapAngles shifts them towards the range instead.
void cAnimKeyCompiler::ChooseEncoding() {
    float largest = 0.0f;
    for (const sAnimCompileKey& key : mKeys) largest = std::max(largest, std::fabs(key.value));
    if (mAttribute == kBoneOrientationAttribute) {
        UnwrapAngles();
        mEncoding = kKeyCompilerEncoding87;
    } else if (mAttribute == kMorphWeightAttribute) {
        mEncoding = largest > kKeyCompilerMorphFixedLimit ? kAnimEncodingFloat : kKeyCompilerEncoding312;
    } else if (mAttribute == kBoneTranslationAttribute) {
        mEncoding = largest > kKeyCompilerTranslationFixedLimit ? kAnimEncodingFloat : kKeyCompilerEncoding510;
    } else {
        mEncoding = largest > kKeyCompilerTranslationFixedLimit ? kAnimEncodingFloat
                    : largest > kKeyCompilerSmallFixedLimit     ? kKeyCompilerEncoding510
                                                     : kKeyCompilerEncoding312;
    }
}

void cAnimKeyCompiler::UnwrapAngles() {
    if (mKeys.empty()) return;
    const sKeyCompilerAngleRange& range = mMode == kAnimTangentBaked ? kKeyCompilerBakedAngles : kKeyCompilerKeyedAngles;
    float low = mKeys[0].value, high = mKeys[0].value;
    for (const sAnimCompileKey& key : mKeys) {
        low = std::min(low, key.value);
        high = std::max(high, key.value);
    }
    auto inside = [&](float value) { return value >= range.lo && value <= range.hi; };
    if (inside(low) && inside(high)) return;
    // One shift for the whole curve keeps its shape and adds no keys, so it is tried first. Keyed
    // angles 520 and 600 both truncate to 1 turn and become 160 and 240.
    if (high - low < range.span) {
        const float qLow = low / kKeyCompilerDegreesPerTurn, qHigh = high / kKeyCompilerDegreesPerTurn;
        const float iLow = std::trunc(qLow), iHigh = std::trunc(qHigh);
        const float fLow = qLow - iLow, fHigh = qHigh - iHigh;
        float turns = std::fabs(iHigh) > std::fabs(iLow) ? iHigh : iLow;
        // Baked angles can leave the range before completing a turn, so truncation gives 0 and the
        // fractions decide the direction. For 200 to 300 the low fraction is 0.556, so one turn is
        // taken off and the curve runs from -160 to -60.
        if (mMode == kAnimTangentBaked && iLow == 0.0f && iHigh == 0.0f)
            turns = fLow > 0.5f ? 1.0f : (fLow < 0.5f ? -1.0f : (fHigh < 0.5f ? 1.0f : 0.0f));
        const float shift = -kKeyCompilerDegreesPerTurn * turns;
        auto strictly = [&](float value) { return value > range.lo && value < range.hi; };
        if (turns < float(range.turns) && strictly(low + shift) && strictly(high + shift)) {
            for (sAnimCompileKey& key : mKeys) key.value += shift;
            return;
        }
    }
    // Baked keys are wrapped one by one without bridge keys, as their records hold no time at
    // which an extra key could be placed.
    if (mMode == kAnimTangentBaked) {
        for (sAnimCompileKey& key : mKeys) {
            if (inside(key.value)) continue;
            float turns = std::trunc(key.value / kKeyCompilerDegreesPerTurn);
            const float rest = (key.value / kKeyCompilerDegreesPerTurn - turns) * kKeyCompilerDegreesPerTurn;
            // The remainder can itself lie outside the range: 300 truncates to 0 turns with 300
            // left over, so one more turn is taken and the key ends at -60.
            if (rest > range.hi) turns += 1.0f;
            if (rest < range.lo) turns -= 1.0f;
            key.value -= kKeyCompilerDegreesPerTurn * turns;
        }
        return;
    }
    // Keyed: a change of turn count between two keys gets a key at the earlier key's time
    // that carries the earlier key's curve on in the new turn.
    float previousTurns = 0.0f;
    bool turning = false;
    std::vector<sAnimCompileKey> out;
    // A key adds at most itself and one bridge.
    out.reserve(mKeys.size() * 2);
    for (size_t i = 0; i < mKeys.size(); ++i) {
        sAnimCompileKey key = mKeys[i];
        const bool outside = !inside(key.value);
        if (!outside && !turning) {
            out.push_back(key);
            continue;
        }
        const float turns = std::trunc(key.value / kKeyCompilerDegreesPerTurn);
        const float shift = outside ? -kKeyCompilerDegreesPerTurn * turns : 0.0f;
        if (i > 0 && turns != previousTurns) {
            // With keys 0, 600 and 1200, the 600 becomes 240 behind a bridge of -360. The 1200 has
            // 3 turns and becomes 120 behind a bridge of 240 + 360 - 1080 = -480. Both segments
            // still rise by 600.
            sAnimCompileKey bridge = out.back();
            bridge.value = bridge.value + kKeyCompilerDegreesPerTurn * previousTurns + shift;
            out.push_back(bridge);
        }
        key.value += shift;
        out.push_back(key);
        previousTurns = turns;
        turning = turning || turns != 0.0f;
    }
    mKeys = std::move(out);
}

// Divides each side by the time to the neighbour it faces. The first key's in side is measured
// from time 0, and a gap of zero, as on the last key's out side or beside a bridge key, leaves the
// number undivided.
void cAnimKeyCompiler::MakeSlopes() {
    for (size_t i = 0; i < mKeys.size(); ++i) {
        sAnimCompileKey& key = mKeys[i];
        const float before = i == 0 ? 0.0f : mKeys[i - 1].time;
        const float after = i + 1 == mKeys.size() ? key.time : mKeys[i + 1].time;
        if (key.time - before != 0.0f) key.in = key.in / (key.time - before);
        if (after - key.time != 0.0f) key.out = key.out / (after - key.time);
    }
    // Both sides pass through the encoder and back, so a difference counts only if it survives in
    // the stored tangents. The end keys are left out because the continuous record uses just one
    // of their sides.
    for (size_t i = 1; i + 1 < mKeys.size(); ++i) {
        const float in = DecodeAnimTangent(EncodeAnimTangent(mKeys[i].in));
        const float out = DecodeAnimTangent(EncodeAnimTangent(mKeys[i].out));
        if (std::fabs(in - out) > kKeyCompilerSideTolerance) {
            mMode = kAnimTangentDiscontinuous;
            return;
        }
    }
}

int64_t cAnimKeyCompiler::StoredValue(float value) const {
    if (mEncoding == kAnimEncodingFloat) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }
    return EncodeAnimFixed(value, mEncoding, mMode != kAnimTangentBaked);
}

// Compares stored values instead of floats, so differences lost in the encoding count as constant.
// A single nonzero tangent or differing value keeps the whole list; otherwise the first key stands
// for the curve.
void cAnimKeyCompiler::RemoveConstantKeys() {
    if (mKeys.empty() || mKeys[0].in != 0.0f || mKeys[0].out != 0.0f) return;
    const int64_t first = StoredValue(mKeys[0].value);
    for (size_t i = 1; i < mKeys.size(); ++i)
        if (StoredValue(mKeys[i].value) != first || mKeys[i].in != 0.0f || mKeys[i].out != 0.0f) return;
    mKeys.resize(1);
}

// The index stays put after a merge, so a run of duplicates collapses into its first key, which
// ends with the last one's out side. Times compare truncated: 10.2 and 10.9 are equal. A bridge
// key a whole turn away from its neighbour stays, because the values must match too.
void cAnimKeyCompiler::MergeDuplicateKeys() {
    size_t i = 1;
    while (i < mKeys.size()) {
        sAnimCompileKey& earlier = mKeys[i - 1];
        const sAnimCompileKey& later = mKeys[i];
        if (KeyCompilerTruncatedTime(earlier.time) == KeyCompilerTruncatedTime(later.time) &&
            std::fabs(earlier.value - later.value) < kKeyCompilerDuplicateTolerance) {
            earlier.out = later.out;
            mKeys.erase(mKeys.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
}

uint32_t cAnimKeyCompiler::ComponentType() const { return AnimComponentType(mEncoding, mMode); }

std::vector<uint8_t> cAnimKeyCompiler::Records() const {
    std::vector<uint8_t> out;
    out.reserve(mKeys.size() * kAnimMaxKeyRecordBytes);
    const bool floats = mEncoding == kAnimEncodingFloat;
    for (size_t i = 0; i < mKeys.size(); ++i) {
        const sAnimCompileKey& key = mKeys[i];
        if (mMode == kAnimTangentBaked) {
            if (floats)
                AppendBlobF32(out, key.value);
            else
                AppendBlobU16(out, uint16_t(EncodeAnimFixed(key.value, mEncoding, false)));
            continue;
        }
        if (floats) {
            AppendBlobU16(out, uint16_t(KeyCompilerTruncatedTime(key.time)));
            AppendBlobF32(out, key.value);
        } else {
            // The value takes the upper 17 bits and the time the lower 15: raw 3 at time 100 gives
            // 3 x 32768 + 100 = 98404. The unsigned type keeps the shift well defined for negative
            // values, whose surplus sign bits fall off the top.
            const uint32_t raw = uint32_t(EncodeAnimFixed(key.value, mEncoding, true));
            AppendBlobU32(out, (raw << kKeyCompilerValueShift) | (KeyCompilerTruncatedTime(key.time) & kKeyCompilerTimeBits));
        }
        if (mMode == kAnimTangentDiscontinuous) {
            AppendBlobU16(out, EncodeAnimTangent(key.in));
            AppendBlobU16(out, EncodeAnimTangent(key.out));
        } else {
            // One slope serves both sides here. The end keys use the side that faces the curve and
            // inner keys the mean of both; a lone key counts as first and uses its out side.
            const bool first = i == 0, last = i + 1 == mKeys.size();
            const float slope = first ? key.out : (last ? key.in : (key.in + key.out) / 2.0f);
            AppendBlobU16(out, EncodeAnimTangent(slope));
        }
    }
    return out;
}
