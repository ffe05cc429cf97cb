/*
 * Checks the conversion between milliseconds and animation frames, and the shared channel whose
 * frames lie 33.33 ms apart. The conversion is compared with a Python script and an integer
 * formula over a range of whole milliseconds, then tried at extreme values. The channel tests
 * start from Frames, which gives frame i the value i + 1: a 0 then marks a cleared frame, and a
 * sampled value shows which frames were blended. The exhaustive range test works out the expected
 * frames itself and compares them as bit masks.
 */
#include "animation/channels/AnimFrameTime.h"
#include "animation/channels/ChannelData.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/SharedChannelUniformFrames.h"
#include "framework/com/KRAutoRef.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kFrameRuleRange = 40000;

TEST(AnimFrameTime, FrameOfEveryWholeMillisecondMatchesFloat32Arithmetic) {
    // The script's numbers are read in step with the loop, one per millisecond in ascending order.
    // If it fails or stops early, the ASSERT in the loop ends the test at the first missing value.
    std::istringstream reference(RunSourceScript("animation/tests/anim_channels.py",
                                                 {"frames", std::to_string(-kFrameRuleRange), std::to_string(kFrameRuleRange)}));
    int mismatches = 0, count = 0;
    for (int t = -kFrameRuleRange; t <= kFrameRuleRange; ++t) {
        int expected = 0;
        ASSERT_TRUE(reference >> expected) << t;
        ++count;
        // The counter rises only on a mismatch, because && skips it otherwise. The first four are
        // printed, the rest only counted.
        if (AnimFrameOfTime(float(t)) != expected && ++mismatches < 5) ADD_FAILURE() << "time " << t;
        // The same as the rule with 0.03 exact: trunc(3t / 100), one lower below 0.
        const int exact = (3 * t) / 100 - (t < 0 ? 1 : 0);
        // For t = 100 exact is 3. For t = -10 the division truncates to 0 and the subtraction
        // makes it -1; t = -100 gives -4.
        if (expected != exact && ++mismatches < 5) ADD_FAILURE() << "exact rule at " << t;
    }
    EXPECT_EQ(count, 2 * kFrameRuleRange + 1);
    EXPECT_EQ(mismatches, 0);
}

TEST(AnimFrameTime, FrameTimesAndWholeMilliseconds) {
    // Fractions are cut off, not rounded: frame 2 lies at 66.67 ms and gives 66.
    const int expected[] = {0, 33, 66, 100, 133, 166, 200};
    for (int n = 0; n <= 6; ++n) EXPECT_EQ(AnimFrameMilliseconds(n), expected[n]);
    EXPECT_EQ(AnimFrameMilliseconds(36), 1200);
    EXPECT_EQ(AnimFrameTime(3), 100.0f);
    EXPECT_EQ(AnimFrameOfTime(-10.0f), -1);
    // 3.0e38 * 0.03 is about 9e36, far beyond int32_t, so the result has to be clamped before the
    // conversion to an integer.
    EXPECT_EQ(AnimFrameOfTime(3.0e38f), INT32_MAX) << "saturated, not undefined";
    EXPECT_EQ(AnimFrameOfTime(-3.0e38f), INT32_MIN) << "saturated, not undefined";
}

cKRAutoRef<cSharedChannelUniformFrames> Frames(uint32_t count) {
    cKRAutoRef<cSharedChannelUniformFrames> channel(static_cast<cSharedChannelUniformFrames*>(
        static_cast<cISharedChannel*>(cSharedChannelUniformFrames::Create())));
    channel->SetChannelType(GetChannelTypeF1(), 0);
    for (uint32_t i = 0; i < count; ++i) {
        cKRAutoRef<cIChannelData> frame(static_cast<cIChannelData*>(cChannelData::Create()));
        frame->SetType(GetChannelTypeF1());
        // Starting at 1 keeps 0 free as the mark that Cleared looks for.
        frame->SetComponent(float(i + 1), 0);
        channel->AppendFrame(frame);
    }
    return channel;
}

// The frames ClearKeyRange set to 0.
std::vector<uint32_t> Cleared(cSharedChannelUniformFrames* channel) {
    std::vector<uint32_t> cleared;
    for (uint32_t i = 0; i < channel->GetFrameCount(); ++i)
        if (channel->GetFrame(i)->GetComponent(0) == 0.0f) cleared.push_back(i);
    return cleared;
}

TEST(UniformFrames, ClearKeyRangeClearsTheFramesInside) {
    // The ends depend on float rounding. Frame 3 comes out at exactly 100.0, which is not below
    // 100, so the first range stops at frame 2. Frame 15 comes out at about 499.99997, just below
    // 500, so the third range still includes it.
    const struct {
        float start, end;
        uint32_t frames, first, last;
    } cases[] = {{0, 100, 10, 0, 2}, {10, 100, 10, 1, 2}, {0, 500, 40, 0, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.end));
        auto channel = Frames(c.frames);
        channel->ClearKeyRange(c.start, c.end, 0, false);
        std::vector<uint32_t> expected;
        for (uint32_t i = c.first; i <= c.last; ++i) expected.push_back(i);
        EXPECT_EQ(Cleared(channel), expected);
    }
}

// Every whole-millisecond range on 40 frames clears the frames strictly inside it by their
// float frame times, frame 0 when at the start, and the last frame when at the end.
TEST(UniformFrames, ClearKeyRangeOfEveryWholeRangeBelow1400) {
    // At most 64, since each frame takes one bit of a uint64_t. The last frame lies at 1300 ms, so
    // a limit of 1400 also tries ranges that end on it and beyond it.
    constexpr uint32_t kFrames = 40;
    constexpr int kLimit = 1400;
    int failures = 0;
    auto channel = Frames(kFrames);
    std::vector<cIChannelData*> frames;
    // Fetched once for all ranges, which relies on ClearKeyRange zeroing the frames in place.
    for (uint32_t i = 0; i < kFrames; ++i) frames.push_back(channel->GetFrame(i));
    for (int start = 0; start < kLimit && failures < 5; ++start) {
        for (int end = start; end < kLimit && failures < 5; ++end) {
            // Undoes the previous range; otherwise its zeros would count as cleared in this one.
            for (uint32_t i = 0; i < kFrames; ++i) frames[i]->GetData()[0] = 1.0f;
            channel->ClearKeyRange(float(start), float(end), 0, false);
            uint64_t cleared = 0, expected = 0;
            for (uint32_t i = 0; i < kFrames; ++i) {
                if (frames[i]->GetConstData()[0] == 0.0f) cleared |= uint64_t(1) << i;
                const float at = float(i) * 33.333332f;
                // Both sides must hold, so the empty range 0 to 0 clears nothing: frame 0 passes
                // the start test but is not below the end.
                const bool inside = (at > float(start) || (at == float(start) && i == 0)) &&
                                    (at < float(end) || (at == float(end) && i == kFrames - 1));
                if (inside) expected |= uint64_t(1) << i;
            }
            if (cleared != expected) {
                ++failures;
                ADD_FAILURE() << "range " << start << " " << end;
            }
        }
    }
}

TEST(UniformFrames, SampleBlendsNeighbouringFrames) {
    auto channel = Frames(10);
    cKRAutoRef<cIChannelData> out(static_cast<cIChannelData*>(cChannelData::Create()));
    int32_t hints[1] = {};
    EXPECT_FALSE(channel->Sample(50, hints, out)) << "no type";
    out->SetType(GetChannelTypeF1());
    EXPECT_TRUE(channel->Sample(50, hints, out));
    // 50 ms lies midway between frame 1 (value 2) and frame 2 (value 3). The earlier frame's
    // weight is 16.67 * 0.03 = 0.5, giving 2.5.
    const float w = (66.666664f - 50.0f) * 0.03f;
    EXPECT_FLOAT_EQ(out->GetComponent(0), w * 2.0f + (1.0f - w) * 3.0f);
    channel->Sample(33.333332f, hints, out);
    EXPECT_FLOAT_EQ(out->GetComponent(0), 2.0f) << "frame 1 with weight 1";
    // Outside the frames the nearest end is held: 10 after the last frame at 300 ms, 1 before the
    // first.
    channel->Sample(1000, hints, out);
    EXPECT_EQ(out->GetComponent(0), 10.0f);
    channel->Sample(-5, hints, out);
    EXPECT_EQ(out->GetComponent(0), 1.0f);
    // Ten frames have nine gaps, so about 300 ms; a single frame has none and lasts 0.
    EXPECT_FLOAT_EQ(channel->GetDuration(), 9 * 33.333332f);
    auto single = Frames(1);
    EXPECT_EQ(single->GetDuration(), 0.0f);
    EXPECT_FALSE(channel->UpdateConstant());
    single->RemoveRedundantKeys();
    EXPECT_TRUE(single->IsConstant());
    // The second argument is where the search starts: frame 4 is found from 2 but not from 5.
    EXPECT_EQ(channel->FindFrame(channel->GetFrame(4), 2), 4);
    EXPECT_EQ(channel->FindFrame(channel->GetFrame(4), 5), -1);
    EXPECT_EQ(channel->GetFrame(10), nullptr);
}

}  // namespace
