/*
 * Checks a clip selector that keeps a table of clips, each with a value, sorted by type and then
 * by speed. Its searches answer with table indices, or -1 when nothing fits, so an index holds
 * only until clips are added or removed. Each test fills a fresh selector with minimal clips, then
 * asks for turn matches, neighbours of a type, speed brackets or summary speeds.
 */
#include "animation/controllers/AnimLocoAngles.h"
#include "animation/tests/LocoTestSupport.h"

#include <cmath>

using namespace locotest;

namespace {

// An editable clip with only the locomotion properties the selector reads.
cKRAutoRef<cIAnimResource> SelectorClip(int32_t type, float speed, float phase = 0.0f, float turnDegrees = 0.0f) {
    cKRAutoRef<cIAnimResource> clip = ChoreoBoneClip(1000, 1, {});
    clip->SetLocoType(type);
    clip->SetSpeed(speed);
    clip->SetPhase(phase);
    // Turns are written in degrees in these tests and stored in radians.
    clip->SetTurnAngle(turnDegrees * kDeg);
    return clip;
}

class LocoClipSelectorTest : public ChoreoFixture {
protected:
    void SetUp() override {
        ChoreoFixture::SetUp();
        // A failed assertion in SetUp keeps the test body from running, so no test uses a null
        // selector.
        ASSERT_TRUE(KRCreateInstance(0xcb05b68b, mSelector.Receive()));
    }
    void TearDown() override {
        mSelector.Reset();
        ChoreoFixture::TearDown();
    }
    cKRAutoRef<cIAnimLocoClipSelector> mSelector;
};

// Wrapping keeps angles above -189 and up to 171 degrees; quantizing then cuts toward zero in
// steps of 45. So 170 is 3.78 steps and gives 135, while 175 wraps to -185, which is -4.1 steps
// and gives -180.
TEST_F(LocoClipSelectorTest, TurnsWrapThenQuantizeToWholeSteps) {
    const cKRAutoRef<cIAnimResource> clip = SelectorClip(8, 0.0f, 0.0f, 0.0f);
    mSelector->AddClip(clip, 1.0f);
    struct {
        float turn;
        float quantized;
    } cases[] = {{170, 135}, {175, -180}, {100, 90}, {40, 0}, {-100, -90}, {720 + 30, 0}, {-185, -180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turn);
        // Both outputs start at values the search has to overwrite. The last argument, -1, starts
        // the search at the front of the table.
        float q = 1.0f;
        bool mirrored = true;
        mSelector->FindTurnMatch(8, c.turn * kDeg, 0.0f, &q, &mirrored, -1);
        EXPECT_NEAR(q / kDeg, c.quantized, 1e-3f);
    }
    // Turns that are not numbers count as none and end at once.
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        float q = 1.0f;
        bool mirrored = true;
        EXPECT_EQ(mSelector->FindTurnMatch(8, bad, 0.0f, &q, &mirrored, -1), 0);
        EXPECT_EQ(q, 0.0f);
        EXPECT_FALSE(mirrored);
    }
    // A huge angle wraps in one step into the range.
    for (float huge : {1e30f, -1e30f, 3.0e38f}) {
        // At 1e30 neighbouring floats lie much further apart than a full turn, so taking off one
        // turn at a time would never change the value.
        const float w = WrapLocoAngle(huge);
        EXPECT_GT(w, 2.984513f - 6.2831855f) << huge;
        EXPECT_LE(w, 2.984513f) << huge;
        // The lowest wrapped angle is near -189 degrees, or -4.2 steps, so no result passes 4
        // steps either way.
        EXPECT_LE(std::abs(QuantizeLocoTurn(w)), 4);
    }
}

TEST_F(LocoClipSelectorTest, AStartHalfACycleOnMatchesTheOtherTurnMirrored) {
    // The clip turns -90 at phase 0.5 and the request is 90 at phase 0. Half a cycle apart, the
    // mirrored clip fits, and q reports the requested turn, not the clip's own -90.
    mSelector->AddClip(SelectorClip(6, 0.001f, 0.5f, -90), 2.0f);
    float q = 0.0f;
    bool mirrored = false;
    EXPECT_EQ(mSelector->FindTurnMatch(6, 90 * kDeg, 0.0f, &q, &mirrored, -1), 0);
    EXPECT_TRUE(mirrored);
    EXPECT_NEAR(q, 90 * kDeg, 1e-6f);
    // Only transitions match half a cycle apart: a turn clip at phase 0.5 does not.
    mSelector->AddClip(SelectorClip(8, 0.0f, 0.5f, -90), 1.0f);
    EXPECT_EQ(mSelector->FindTurnMatch(8, 90 * kDeg, 0.0f, &q, &mirrored, -1), -1);
    // With equal phases the opposite turn matches mirrored. The index is 1 because type 8 sorts
    // after the type 6 clip.
    EXPECT_EQ(mSelector->FindTurnMatch(8, 90 * kDeg, 0.5f, &q, &mirrored, -1), 1);
    EXPECT_TRUE(mirrored);
    // The phase counts within its cycle; a search after the match finds nothing more.
    EXPECT_EQ(mSelector->FindTurnMatch(8, 90 * kDeg, 3.5f, &q, &mirrored, -1), 1);
    EXPECT_EQ(mSelector->FindTurnMatch(8, 90 * kDeg, 0.5f, &q, &mirrored, 1), -1);
}

TEST_F(LocoClipSelectorTest, KeepsClipsByTypeThenSpeedAndBracketsSpeeds) {
    mSelector->AddClip(SelectorClip(11, 0.002f), 1.0f);
    mSelector->AddClip(SelectorClip(6, 0.001f), 2.0f);
    mSelector->AddClip(SelectorClip(11, 0.001f), 3.0f);
    mSelector->AddClip(SelectorClip(11, 0.003f), 4.0f);
    mSelector->AddClip(SelectorClip(11, 0.002f), 5.0f);
    std::vector<float> values;
    for (int32_t i = 0; i < mSelector->GetCount(); ++i) values.push_back(mSelector->GetValue(i));
    EXPECT_EQ(values, (std::vector<float>{2, 3, 1, 5, 4})) << "equal keys keep their order";
    // A start before the table searches forward from the front. Searching backward, -1 or an index
    // past the end starts from the last clip, and the start index itself is left out.
    EXPECT_EQ(mSelector->FindNextOfType(11, -7), 1);
    EXPECT_EQ(mSelector->FindPreviousOfType(11, -1), 4);
    EXPECT_EQ(mSelector->FindPreviousOfType(11, 2), 1);
    EXPECT_EQ(mSelector->FindPreviousOfType(6, 99), 0);

    // Speeds of type 11 at indices 1 to 4 are 0.001, 0.002, 0.002 and 0.003. A speed outside them
    // takes the nearest end pair and is clamped, so 0.01 answers 0.003; 0.0025 takes the later of
    // the equal clips as its lower one.
    struct {
        float speed;
        int32_t lower, upper;
        float answer;
    } cases[] = {{0.0005f, 1, 2, 0.001f}, {0.0015f, 1, 2, 0.0015f}, {0.0025f, 3, 4, 0.0025f}, {0.01f, 3, 4, 0.003f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        int32_t lower = -2, upper = -2;
        EXPECT_FLOAT_EQ(mSelector->FindSpeedBracket(11, c.speed, &lower, &upper), c.answer);
        EXPECT_EQ(lower, c.lower);
        EXPECT_EQ(upper, c.upper);
    }
    int32_t lower = -2, upper = -2;
    // A single clip fills only the lower index and its speed is the answer; a type without clips
    // gives -1 twice and the largest float.
    EXPECT_FLOAT_EQ(mSelector->FindSpeedBracket(6, 5.0f, &lower, &upper), 0.001f);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, -1);
    EXPECT_EQ(mSelector->FindSpeedBracket(9, 5.0f, &lower, &upper), 3.4028235e38f);
    EXPECT_EQ(lower, -1);
    EXPECT_EQ(upper, -1);
    EXPECT_FLOAT_EQ(mSelector->GetWalkSpeed(), 0.003f);
    EXPECT_FLOAT_EQ(mSelector->GetTurnTypeSpeed(), 0.001f);
    EXPECT_EQ(mSelector->FindClip(mSelector->GetClip(3)), 3);
    // An index out of range is ignored, so the count drops from 5 to 4 through the second call
    // alone.
    mSelector->RemoveClip(99);
    mSelector->RemoveClip(0);
    EXPECT_EQ(mSelector->GetCount(), 4);
    EXPECT_EQ(mSelector->GetClip(4), nullptr);
}

TEST_F(LocoClipSelectorTest, EmptyTablesGiveTheDefaultSpeeds) {
    EXPECT_FLOAT_EQ(mSelector->GetWalkSpeed(), 0.00175f);
    EXPECT_FLOAT_EQ(mSelector->GetTurnTypeSpeed(), 0.0011375f);
    float weights[20] = {};
    // The cycle speed is on a scale a thousand times that of clip speeds: 0.00175 becomes 1.75.
    EXPECT_FLOAT_EQ(mSelector->GetWeightedCycleSpeed(weights), 1.75f);
    EXPECT_FALSE(mSelector->HasTurningClips());
    mSelector->AddClip(SelectorClip(7, 0.001f, 0.0f, 45), 1.0f);
    EXPECT_TRUE(mSelector->HasTurningClips());
    mSelector->Clear();
    EXPECT_FALSE(mSelector->HasTurningClips());
    EXPECT_EQ(mSelector->GetCount(), 0);
}

// Types 11 and 12 act as gaits 0 and 1. The fastest clips count as 2 and 4, so weights 1 and 3
// give 14 / 4 = 3.5.
TEST_F(LocoClipSelectorTest, TheWeightedCycleSpeedBlendsTheFastestClipOfEachGait) {
    mSelector->AddClip(SelectorClip(11, 0.001f), 1.0f);
    mSelector->AddClip(SelectorClip(11, 0.002f), 1.0f);
    mSelector->AddClip(SelectorClip(12, 0.004f), 1.0f);
    float weights[20] = {};
    EXPECT_FLOAT_EQ(mSelector->GetWeightedCycleSpeed(weights), 2.0f) << "gait 0 alone without weights";
    weights[0] = 1.0f;
    weights[1] = 3.0f;
    EXPECT_FLOAT_EQ(mSelector->GetWeightedCycleSpeed(weights), (2.0f * 1.0f + 4.0f * 3.0f) / 4.0f);
    // If this small weight counted, the result would be about 2.01 instead of 2.
    weights[1] = 0.005f;
    EXPECT_FLOAT_EQ(mSelector->GetWeightedCycleSpeed(weights), 2.0f) << "weights up to 0.01 are ignored";
}

}  // namespace
