/*
 * Exercises cubic-key channels: lookup, evaluation, tangent fitting, editing, frame-time fixing,
 * key reduction and range clearing. Tests build a channel from a literal key list, act on it, and
 * compare the remaining key times or evaluated values. Two tests take their expected numbers from
 * a Python script, passing arguments as comma-joined text and parsing the printed output. Two keys
 * at one time form a step, and many of the cases turn on which side of it is used.
 */
#include "animation/channels/AnimFrameTime.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/SharedChannelCubicKeys.h"
#include "framework/com/KRAutoRef.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Tangents are value changes over the whole adjoining interval, not slopes per unit of time.
struct Key {
    float time, value, in, out;
};

cKRAutoRef<cSharedChannelCubicKeys> Channel(cIChannelType* type, const std::vector<Key>& keys, uint32_t c = 0) {
    // The cast goes through the interface first, then down to the concrete class, so tests can
    // call methods of either.
    cKRAutoRef<cSharedChannelCubicKeys> channel(
        static_cast<cSharedChannelCubicKeys*>(static_cast<cISharedChannelCubicKeys*>(cSharedChannelCubicKeys::Create())));
    channel->SetChannelType(type, 0);
    for (const Key& k : keys) channel->AppendKey(k.time, k.value, k.in, k.out, c, false);
    return channel;
}

std::vector<float> Times(cISharedChannelCubicKeys* channel, uint32_t c = 0) {
    std::vector<float> times;
    for (uint32_t k = 0; k < channel->GetKeyCount(c); ++k) times.push_back(channel->GetKeyTime(k, c));
    return times;
}

// Stops at the first token that is not a number, so stray script output shows up as a wrong count
// in the callers' size checks.
std::vector<double> Numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> numbers;
    for (double v; in >> v;) numbers.push_back(v);
    return numbers;
}

std::string Join(const std::vector<float>& values) {
    std::ostringstream out;
    // Nine significant digits are enough to carry any float through text unchanged.
    out.precision(9);
    for (size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << values[i];
    return out.str();
}

TEST(CubicKeys, FindAndEvaluateAroundTheKeyedSpan) {
    auto channel = Channel(GetChannelTypeF1(), {{0, 1, 0, 0}, {40, 2, 0, 0}, {40, 5, 0, 0}, {100, 3, 0, 0}});
    EXPECT_EQ(channel->FindKey(40, 0, 0), 2) << "a key's own time finds the later key of a step";
    EXPECT_EQ(channel->FindKey(-1, 3, 0), -1);
    EXPECT_EQ(channel->FindKey(99, 3, 0), 2) << "walks back from the hint";
    int32_t hint = 0;
    float value = 0;
    // False does not mean failure: at or beyond the ends the value is still written, held at the
    // nearest end key, and the hint moves to that key.
    EXPECT_FALSE(channel->Evaluate(100, &hint, 0, &value));
    EXPECT_EQ(value, 3.0f);
    EXPECT_EQ(hint, 3);
    EXPECT_FALSE(channel->Evaluate(-5, &hint, 0, &value));
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(hint, 0);
    // A component without keys is not read.
    EXPECT_FALSE(channel->Evaluate(10, &hint, 5, &value));
    // The variable held 1 from the call before, so zero shows that it is written even for a
    // component without keys.
    EXPECT_EQ(value, 0.0f);
}

TEST(CubicKeys, HermiteSegmentsMatchScipy) {
    const std::vector<float> times{0, 30, 100, 160}, values{1, 4, -2, 0.5f}, slopes{0.1f, -0.05f, 0.02f, 0.3f};
    std::vector<Key> keys;
    for (size_t k = 0; k < times.size(); ++k) {
        // Tangents are per interval: slope times the interval's length.
        const float in = k > 0 ? slopes[k] * (times[k] - times[k - 1]) : 0.0f;
        // For the key at 30 the slope is -0.05, so the in tangent is -0.05 * 30 = -1.5 and the out
        // tangent is -0.05 * 70 = -3.5.
        const float out = k + 1 < times.size() ? slopes[k] * (times[k + 1] - times[k]) : 0.0f;
        keys.push_back({times[k], values[k], in, out});
    }
    auto channel = Channel(GetChannelTypeF1(), keys);
    std::vector<float> queries;
    // Gives 26 times from 0.5 to 156.75, all strictly inside the keyed span, which is why each
    // Evaluate below must return true.
    for (float t = 0.5f; t < 160; t += 6.25f) queries.push_back(t);
    const std::vector<double> reference =
        Numbers(RunSourceScript("animation/tests/anim_channels.py",
                                {"hermite", Join(times), Join(values), Join(slopes), Join(queries)}));
    ASSERT_EQ(reference.size(), queries.size());
    // Carried from query to query; the times rise, so each search starts from the segment found
    // last.
    int32_t hint = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
        float value = 0;
        EXPECT_TRUE(channel->Evaluate(queries[i], &hint, 0, &value));
        EXPECT_NEAR(value, reference[i], 2e-5) << queries[i];
    }
}

TEST(CubicKeys, FittedTangentsAreTheEndSlopesOfTheCubicThroughFourKeys) {
    const std::vector<float> times{0, 10, 25, 40}, values{1, 3, 2, 5};
    std::vector<Key> keys;
    for (size_t k = 0; k < 4; ++k) keys.push_back({times[k], values[k], 0, 0});
    auto channel = Channel(GetChannelTypeF1(), keys);
    // Fits the four keys starting at key 0 and sets only the outer ends checked below: the out
    // tangent of key 0 and the in tangent of key 3.
    channel->FitCubicTangents(0, 0);
    const std::vector<double> reference =
        Numbers(RunSourceScript("animation/tests/anim_channels.py", {"fit", Join(times), Join(values)}));
    ASSERT_EQ(reference.size(), 2u);
    EXPECT_NEAR(channel->GetKeyOutTangent(0, 0), reference[0], 1e-4);
    EXPECT_NEAR(channel->GetKeyInTangent(3, 0), reference[1], 1e-4);
    // Repeated times define no cubic: the tangents stay.
    auto flat = Channel(GetChannelTypeF1(), {{0, 1, 0, 7}, {10, 2, 0, 0}, {10, 3, 0, 0}, {20, 4, 8, 0}});
    flat->FitCubicTangents(0, 0);
    EXPECT_EQ(flat->GetKeyOutTangent(0, 0), 7.0f);
    EXPECT_EQ(flat->GetKeyInTangent(3, 0), 8.0f);
}

TEST(CubicKeys, EvaluatePairStaysOnTheReferenceSideOfSteps) {
    // Linear from 0 to 100 (value = time), stepping up by 1000 at the step time.
    for (float step : {40.0f, 60.0f}) {
        SCOPED_TRACE(step);
        // Each tangent equals its interval's length, a slope of 1, which turns the cubic into a
        // straight line. For a step at 40 the values run 0 to 40, jump to 1040, then run to 1100.
        auto channel = Channel(GetChannelTypeF1(), {{0, 0, step, step},
                                                    {step, step, step, 0},
                                                    {step, step + 1000, 0, 100 - step},
                                                    {100, 1100, 100 - step, 0}});
        int32_t hint = 0;
        float a = 0, b = 0;
        // The third time, 50, is the reference. With the step at 40, time 33 lies across it and is
        // held at the step; with the step at 60, the same happens to 66.
        channel->EvaluatePair(33, 66, 50, &hint, 0, &a, &b);
        if (step == 40.0f) {
            EXPECT_EQ(a, 1040.0f) << "at the step, from its later key";
            EXPECT_NEAR(b, 1066.0f, 1e-3f);
        } else {
            EXPECT_NEAR(a, 33.0f, 1e-3f);
            EXPECT_EQ(b, 60.0f) << "at the step, from its earlier key";
        }
    }
}

TEST(CubicKeys, EditingKeepsStepsAndTheDuration) {
    auto channel = Channel(GetChannelTypeF2(), {{0, 1, 0, 0}, {50, 2, 0, 0}});
    // The first append at 50 turns the existing key into a step of values 2 and 3; the second
    // finds two keys there and overwrites the 3.
    channel->AppendKey(50, 3, 0, 0, 0, true);
    channel->AppendKey(50, 4, 0, 0, 0, true);
    EXPECT_EQ(Times(channel), (std::vector<float>{0, 50, 50}));
    EXPECT_EQ(channel->GetKeyValue(2, 0), 4.0f) << "the third key at a time replaces the later one";
    channel->InsertKey(20, 9, 0, 0, 1, true);
    channel->AppendKey(80, 9, 0, 0, 1, true);
    EXPECT_EQ(channel->GetDuration(), 80.0f);
    // Leaves component 1 with only its key at 20, so the duration falls back to component 0's last
    // key at 50.
    channel->RemoveKey(1, 1);
    EXPECT_EQ(channel->GetDuration(), 50.0f) << "the next largest last key of any component";
    // Neither this index nor the component 9 used next exists; both calls must leave the channel
    // as it is.
    channel->RemoveKey(7, 1);
    channel->SetKeyValue(1, 9, 9);
    EXPECT_EQ(channel->GetKeyCount(1), 1u);
}

TEST(CubicKeys, FixFrameTimes) {
    const std::vector<Key> keys{{67, 0, 0, 0}, {134, 0, 0, 0}, {167, 0, 0, 0}, {266, 0, 0, 0}, {267, 0, 0, 0}};
    auto thirds = Channel(GetChannelTypeF1(), keys);
    // The result is not the number of keys moved: 67 and 167 both move, while 134 stays.
    EXPECT_EQ(thirds->FixFrameTimes(33), 1u);
    EXPECT_EQ(Times(thirds), (std::vector<float>{66, 134, 166, 266, 267}));
    auto any = Channel(GetChannelTypeF1(), keys);
    // Passing 0 also moves 134 to 133, which 33 left alone.
    any->FixFrameTimes(0);
    EXPECT_EQ(Times(any), (std::vector<float>{66, 133, 166, 266, 267}));
}

TEST(CubicKeys, ConstantComponentsAndRedundantKeys) {
    // The value cannot vary with one key, yet the nonzero out tangent alone keeps the component
    // from counting as constant.
    auto channel = Channel(GetChannelTypeF1(), {{0, 2, 0, 1}});
    EXPECT_FALSE(channel->UpdateConstant()) << "a single key with a tangent";
    auto flat = Channel(GetChannelTypeF1(), {{0, 2, 0, 0}, {10, 2, 0, 0}, {20, 2, 0, 0}});
    EXPECT_TRUE(flat->UpdateConstant());
    flat->RemoveRedundantKeys();
    EXPECT_EQ(flat->GetKeyCount(0), 1u);
}

TEST(CubicKeys, ResamplingKeepsEveryThirdFrameFromTheFirstKeysFrame) {
    std::vector<Key> keys;
    for (int i = 0; i <= 10; ++i) keys.push_back({100.0f + 40.0f * i, float(i * i), 0, 0});
    auto channel = Channel(GetChannelTypeF1(), keys);
    // Set beforehand so that the final check shows compaction clearing the flag.
    channel->MarkModified();
    channel->CompactKeys(false, true, nullptr);
    // Keys at 100..500 ms: frames 3 to 15, kept 3, 6, 9, 12, 15.
    EXPECT_EQ(Times(channel), (std::vector<float>{100, 200, 300, 400, 500}));
    EXPECT_FALSE(channel->IsModified());
}

TEST(CubicKeys, RemovingFlatKeys) {
    auto channel =
        Channel(GetChannelTypeF1(), {{0, 1, 0, 0}, {10, 1, 0, 0}, {20, 1, 0, 0}, {30, 2, 1, 0}, {40, 2, 0, 0}});
    // Only the ends of the rise from 1 to 2 survive. Keys 0, 10 and 40 add nothing, since
    // evaluation holds the end values outside the span.
    channel->CompactKeys(true, false, nullptr);
    EXPECT_EQ(Times(channel), (std::vector<float>{20, 30}));
}

TEST(CubicKeys, ClearKeyRangeHoldsZeroInsideWithStepsAtTheEnds) {
    auto channel = Channel(GetChannelTypeF1(), {{0, 1, 0, 0}, {100, 5, 0, 0}, {200, 3, 0, 0}});
    // The key at 100 falls inside the range and goes. Each boundary gets two keys, one ending the
    // outer curve and one for the zero stretch.
    channel->ClearKeyRange(50, 150, 200, false);
    EXPECT_EQ(Times(channel), (std::vector<float>{0, 50, 50, 150, 150, 200}));
    int32_t hint = 0;
    float value = 0;
    channel->Evaluate(100, &hint, 0, &value);
    EXPECT_EQ(value, 0.0f);
    channel->Evaluate(25, &hint, 0, &value);
    // Time 25 is a quarter of the original segment, so the expected value is 1 + 4 * (0.1875 -
    // 0.03125) = 1.625. The new key at 50 therefore needs a tangent that follows the old curve.
    EXPECT_NEAR(value, 1.0f + 4.0f * (3 * 0.0625f - 2 * 0.015625f), 1e-5f) << "the curve before keeps its shape";
    EXPECT_TRUE(channel->IsModified());

    auto whole = Channel(GetChannelTypeF1(), {{0, 1, 0, 0}, {100, 5, 0, 0}});
    // With the whole span cleared there is no outer curve to step from, and one zero key remains.
    whole->ClearKeyRange(0, 100, 100, false);
    EXPECT_EQ(Times(whole), (std::vector<float>{0}));
    EXPECT_EQ(whole->GetKeyValue(0, 0), 0.0f);
}

}  // namespace
