/*
 * Tests the playback envelope, a curve over time stored as a row of ranges that each have a kind,
 * a start value, an end value and a duration. Build lays the ranges out from blend lengths, a mode
 * and a total duration; the queries then read values, integrals and times from them. The expected
 * numbers can be worked out by hand from the ranges. Further tests write an envelope to a memory
 * stream and read it back, cut it short or damage its count, and edit the row of ranges with
 * indices out of bounds.
 */
#include "animation/time/AnimPlayback.h"
#include "animation/time/AnimTimeRange.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float kEndless = cIAnimPlayback::kEndless;

cKRAutoRef<cIAnimPlayback> NewPlayback() {
    return cKRAutoRef<cIAnimPlayback>(static_cast<cIAnimPlayback*>(cAnimPlayback::Create()));
}

// One expected range. In the tables below kind 0 is the blend-in, 1 the hold, 2 the blend-out, 3 a
// short transition, 5 the ramp up to the peak and 4 the ramp down from it.
struct sRange {
    int32_t kind;
    float start, end, duration;
};

void ExpectRanges(const cIAnimPlayback* playback, const std::vector<sRange>& expected) {
    // A wrong count stops the loop from asking for ranges that are not there. ASSERT leaves only
    // this helper; the calling test goes on.
    ASSERT_EQ(playback->GetRangeCount(), int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const cIAnimTimeRange* range = playback->GetRange(int32_t(i));
        EXPECT_EQ(range->GetKind(), expected[i].kind);
        EXPECT_EQ(range->GetStartValue(), expected[i].start);
        EXPECT_EQ(range->GetEndValue(), expected[i].end);
        EXPECT_EQ(range->GetDuration(), expected[i].duration);
    }
}

TEST(AnimPlayback, BuildsEnvelopesOfEachBlendMode) {
    // The plain hold is 1000 - 200 - 300 = 500. Centred blends lie half outside the duration: the
    // envelope starts at -100 and holds for 1000 - 100 - 150 = 750. Short transitions last 50 and
    // are centred where the blend would have met the hold: 200 - 25 = 175 flat, 50 of change, 500
    // - 50 = 450 of hold, 50 of change, 300 - 25 = 275 flat.
    const struct {
        const char* name;
        int32_t mode;
        bool shortTransitions;
        float duration;
        bool result;
        float offset;
        std::vector<sRange> ranges;
    } cases[] = {
        {"plain", 0, false, 1000, true, 0, {{0, 0, 1, 200}, {1, 1, 1, 500}, {2, 1, 0, 300}}},
        {"centred", 1, false, 1000, true, -100, {{0, 0, 1, 200}, {1, 1, 1, 750}, {2, 1, 0, 300}}},
        {"short transitions",
         0,
         true,
         1000,
         true,
         0,
         {{0, 0, 0, 175}, {3, 0, 1, 50}, {1, 1, 1, 450}, {3, 1, 0, 50}, {2, 0, 0, 275}}},
        {"endless", 0, false, kEndless, true, 0, {{0, 0, 1, 200}, {1, 1, 1, kEndless}, {2, 1, 0, 300}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cKRAutoRef<cIAnimPlayback> playback = NewPlayback();
        EXPECT_EQ(playback->Build(1, c.mode, 0, 1, 0, 200, 300, c.duration, c.shortTransitions, 0, 0, 0, 0), c.result);
        EXPECT_EQ(playback->GetPlaybackKind(), 1);
        EXPECT_EQ(playback->GetStartOffset(), c.offset);
        ExpectRanges(playback, c.ranges);
    }
    cKRAutoRef<cIAnimPlayback> endless = NewPlayback();
    endless->Build(1, 0, 0, 1, 0, 200, 300, kEndless, false, 0, 0, 0, 0);
    // The sum is the endless value itself, not that value plus the blends, so an exact comparison
    // recognises it.
    EXPECT_EQ(endless->GetTotalDuration(), kEndless);
    EXPECT_EQ(endless->GetEndTime(), kEndless);
    cKRAutoRef<cIAnimPlayback> tight = NewPlayback();
    // 1000 - 600 - 600 = -200. Build reports the misfit through its result but still stores the
    // ranges, so a caller has to check the result before using the envelope.
    EXPECT_FALSE(tight->Build(1, 0, 0, 1, 0, 600, 600, 1000, false, 0, 0, 0, 0));
    EXPECT_EQ(tight->GetRange(1)->GetDuration(), -200.0f) << "built with a negative hold all the same";
    cKRAutoRef<cIAnimPlayback> ramps = NewPlayback();
    // The ramps take their time from the hold: 1000 - 100 - 150 - 250 - 100 = 400. Here both
    // blends stay flat at 0 and no ranges of kind 3 appear, although short transitions are asked
    // for.
    EXPECT_TRUE(ramps->Build(2, 0, 0, 1, 0, 100, 100, 1000, true, 150, 250, 0.5f, 0.25f));
    ExpectRanges(ramps, {{0, 0, 0, 100}, {5, 0.5f, 1, 150}, {1, 1, 1, 400}, {4, 1, 0.25f, 250}, {2, 0, 0, 100}});
    EXPECT_EQ(ramps->GetRampInDuration(), 150.0f);
    EXPECT_EQ(ramps->GetRampOutDuration(), 250.0f);
    EXPECT_EQ(ramps->GetRampInStartValue(), 0.5f);
}

TEST(AnimPlayback, QueriesOfABuiltEnvelope) {
    cKRAutoRef<cIAnimPlayback> playback = NewPlayback();
    // Blend-in from 0 to 200, hold to 700, blend-out to 1000. The numbers below follow from these
    // bounds.
    playback->Build(1, 0, 0, 1, 0, 200, 300, 1000, false, 0, 0, 0, 0);
    EXPECT_EQ(playback->GetBlendOutStartTime(), 700.0f);
    EXPECT_EQ(playback->GetTotalDuration(), 1000.0f);
    EXPECT_EQ(playback->GetValueAt(100), 0.5f);
    EXPECT_EQ(playback->GetValueAt(-50), 0.0f);
    EXPECT_EQ(playback->GetValueAt(5000), 0.0f);
    EXPECT_EQ(playback->GetPeakValue(), 1.0f);
    // The areas are 200 / 2 = 100, 500 and 300 / 2 = 150. Bounds in the wrong order give 0, not a
    // negative area.
    EXPECT_EQ(playback->Integrate(0, 1000), 750.0f);
    EXPECT_EQ(playback->Integrate(500, 100), 0.0f);
    float time = 0;
    // An area of 0 is reached at once, so the start time itself is the answer.
    EXPECT_TRUE(playback->SolveIntegral(300, 0.0f, &time));
    EXPECT_EQ(time, 300.0f);
    EXPECT_TRUE(playback->SolveIntegral(0, 200.0f, &time));
    EXPECT_FLOAT_EQ(time, 300.0f) << "100 on the blend-in, 100 into the hold";
    // The whole envelope holds 750, so an area of 5000 has no solution.
    EXPECT_FALSE(playback->SolveIntegral(0, 5000.0f, &time));
    EXPECT_EQ(playback->FindRangeIndexAt(250, 0), 1);
    // Beyond the end the last range is named, although the value there is 0.
    EXPECT_EQ(playback->FindRangeIndexAt(5000, 0), 2);

    cKRAutoRef<cIAnimPlayback> transitions = NewPlayback();
    transitions->Build(1, 0, 0, 1, 0, 200, 300, 1000, true, 0, 0, 0, 0);
    // A blend's length includes its half of the transition: 175 + 25 = 200 and 25 + 275 = 300. The
    // blend-out thus starts at 700, in the middle of the transition from 675 to 725.
    EXPECT_EQ(transitions->GetBlendInDuration(), 200.0f);
    EXPECT_EQ(transitions->GetBlendOutDuration(), 300.0f);
    EXPECT_EQ(transitions->GetBlendOutStartTime(), 700.0f);
}

cKRAutoRef<cKRMemoryStream> PlaybackBytes(const cIAnimPlayback* playback) {
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    EXPECT_TRUE(playback->Write(stream->GetOStream()));
    return stream;
}

// Copies the bytes into a new stream. In the calls below the returned reference is a temporary
// that lives until the full expression ends, so the stream outlasts the Read that uses it.
cKRAutoRef<cKRMemoryStream> StreamOf(const uint8_t* data, uint32_t size) {
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    stream->GetOStream()->WriteBytes(data, size);
    return stream;
}

TEST(AnimPlayback, StreamsRoundTripAndDamagedOnesChangeNothing) {
    cKRAutoRef<cIAnimPlayback> playback = NewPlayback();
    playback->Build(2, 1, 0, 1, 0, 200, 300, 1000, true, 0, 0, 0, 0);
    cKRAutoRef<cKRMemoryStream> written = PlaybackBytes(playback);
    // 20 bytes of header and 16 for each of the five ranges that short transitions give, 100 in
    // total.
    ASSERT_EQ(written->GetSize(), 20u + 16u * 5u);
    cKRAutoRef<cIAnimPlayback> read = NewPlayback();
    ASSERT_TRUE(read->Read(StreamOf(written->GetData(), written->GetSize())->GetIStream()));
    EXPECT_EQ(read->GetStartOffset(), -100.0f);
    EXPECT_EQ(read->GetPlaybackKind(), 2);
    cKRAutoRef<cKRMemoryStream> again = PlaybackBytes(read);
    EXPECT_EQ(std::vector<uint8_t>(again->GetData(), again->GetData() + again->GetSize()),
              std::vector<uint8_t>(written->GetData(), written->GetData() + written->GetSize()));

    // Tries each length from 0 to 99, including cuts that fall exactly between two ranges. A new
    // target for each length shows that a failed read leaves no range and no offset behind.
    for (uint32_t length = 0; length < written->GetSize(); ++length) {
        SCOPED_TRACE(length);
        cKRAutoRef<cIAnimPlayback> target = NewPlayback();
        EXPECT_FALSE(target->Read(StreamOf(written->GetData(), length)->GetIStream()));
        EXPECT_EQ(target->GetRangeCount(), 0);
        EXPECT_EQ(target->GetStartOffset(), 0.0f);
    }
    std::vector<uint8_t> hostile(written->GetData(), written->GetData() + written->GetSize());
    // The count is the last field of the 20-byte header. It now promises far more ranges than the
    // 80 bytes after it can hold.
    hostile[16] = hostile[17] = hostile[18] = hostile[19] = 0xff;  // a count of 2^32 - 1
    cKRAutoRef<cIAnimPlayback> target = NewPlayback();
    EXPECT_FALSE(target->Read(StreamOf(hostile.data(), uint32_t(hostile.size()))->GetIStream()));
    EXPECT_EQ(target->GetRangeCount(), 0);
}

TEST(AnimPlayback, RangeEditsCheckTheirIndices) {
    cKRAutoRef<cIAnimPlayback> playback = NewPlayback();
    cKRAutoRef<cIAnimTimeRange> range(static_cast<cIAnimTimeRange*>(cAnimTimeRange::Create()));
    // On an empty row a null range, an insert position past the end and a removal are ignored
    // without an error.
    playback->AddRange(nullptr);
    playback->InsertRange(range, 3);
    playback->RemoveRange(0);
    EXPECT_EQ(playback->GetRangeCount(), 0);
    EXPECT_EQ(playback->GetValueAt(10), 0.0f);
    EXPECT_EQ(playback->GetInitialValue(), 0.0f);
    // An index equal to the count is accepted and appends.
    playback->InsertRange(range, 0);
    EXPECT_EQ(playback->IndexOfRange(range), 0);
    EXPECT_EQ(playback->GetRange(1), nullptr);
    EXPECT_EQ(playback->FindRangeByKind(2), nullptr);
}

}  // namespace
