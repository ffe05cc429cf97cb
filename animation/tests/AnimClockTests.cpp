/*
 * Checks the animation clock against a stopwatch moved by hand, so that no test depends on real
 * time. The fixture owns the elapsed time and running state, the stopwatch given to the clock
 * works on them through pointers, and Step advances the time and ticks. Listeners and callbacks
 * write into one shared list, which lets a test check both the offsets and the order of the calls.
 */
#include "animation/time/AnimClock.h"
#include "framework/com/KRAutoRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A stopwatch the test moves by hand.
class TestStopwatch final : public cIAnimStopwatch {
public:
    // The clock takes ownership of the stopwatch, so its state lives outside, where the test can
    // still move and inspect it. That state must outlive the clock.
    explicit TestStopwatch(uint64_t* elapsed, bool* running) : mElapsed(elapsed), mRunning(running) {}
    void Resume() override { *mRunning = true; }
    void Stop() override { *mRunning = false; }
    void Clear() override {
        *mElapsed = 0;
        *mRunning = false;
    }
    bool IsRunning() const override { return *mRunning; }
    uint64_t GetElapsed() const override { return *mElapsed; }

private:
    uint64_t* mElapsed;
    bool* mRunning;
};

// Global because Callback is a plain function with no object to write to. SetUp clears it for each
// test.
std::vector<int32_t> gCalls;

class Listener final : public cIAnimClockListener {
public:
    Listener(cIAnimClock* clock, bool removesItself) : mClock(clock), mRemovesItself(removesItself) {
        clock->AddListener(this);
    }
    void SetClock(cIAnimClock* clock) override {
        // Removing itself from within this call changes the clock's listener list while the clock
        // is being destroyed, which is the case the destruction test needs.
        if (!clock && mClock && mRemovesItself) mClock->RemoveListener(mClock->FindListener(this));
        mClock = clock;
    }
    void OffsetTime(int32_t offset) override { gCalls.push_back(offset); }
    cIAnimClock* mClock;
    bool mRemovesItself;
};

// The 1 taken off tells a callback's entry from a listener's in gCalls.
void Callback(int32_t offset) { gCalls.push_back(offset - 1); }

class AnimClockTest : public testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        mClock = new cAnimClock(std::make_unique<TestStopwatch>(&mElapsed, &mRunning));
        mClock->AddRef();
    }
    void TearDown() override {
        // A test that releases the clock itself sets mClock to null, which prevents a second
        // release here.
        if (mClock) mClock->Release();
    }
    // Moves the stopwatch by step milliseconds and ticks.
    int32_t Step(uint64_t step) {
        mElapsed += step;
        return mClock->Tick();
    }

    uint64_t mElapsed = 0;
    bool mRunning = false;
    cAnimClock* mClock = nullptr;
};

TEST_F(AnimClockTest, ScalesStepsCapsThemAtOneHundredAndCarriesTheFraction) {
    mClock->Start();
    mClock->SetTimeScale(2.0f);
    EXPECT_EQ(Step(30), 60);
    EXPECT_EQ(Step(30), 120);
    // The capped step of 100 is doubled to 200, and 120 + 200 = 320.
    EXPECT_EQ(Step(250), 320) << "a 250 ms step counts as 100";
    mClock->SetTimeScale(0.25f);
    // Each 1 ms step adds a quarter, so the reading moves on the fourth and eighth steps. Without
    // the carried fraction it would stay at 320.
    const int32_t expected[] = {320, 320, 320, 321, 321, 321, 321, 322};
    for (int32_t time : expected) EXPECT_EQ(Step(1), time);
    // A non-finite scale steps by a saturated amount, not an undefined conversion.
    mClock->SetTimeScale(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Step(10), 322);
}

TEST_F(AnimClockTest, RebasesAtTwelveDaysTellingListenersThenCallbacks) {
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        gCalls.clear();
        Listener first(mClock, true), second(mClock, true);
        mClock->AddCallback(Callback);
        mClock->Reset(cAnimClock::kWrapTime - 90);
        mClock->Start();
        mElapsed = 0;
        EXPECT_EQ(Step(100), 0);
        // Starting 90 below the limit of 1036800000, a step of 100 reaches 1036800010, and the
        // offset takes exactly that back to 0. Both listeners come before the callback, whose
        // entry is one lower.
        EXPECT_EQ(gCalls, (std::vector<int32_t>{-1036800010, -1036800010, -1036800011}));
        mElapsed = 0;
        if (!running) mClock->Stop();
        // Standing exactly on the limit is enough for a re-base, whether or not the clock runs.
        mClock->Reset(cAnimClock::kWrapTime);
        if (running) mClock->Start();
        EXPECT_EQ(mClock->Tick(), 0);
        EXPECT_EQ(mClock->IsRunning(), running) << "a re-base keeps the stopwatch as it was";
        EXPECT_EQ(mElapsed, 0u);
        mClock->RemoveCallback(mClock->FindCallback(Callback));
        // The listeners are locals of the loop body, so they must be off the clock before they go
        // out of scope.
        mClock->RemoveListener(mClock->FindListener(&second));
        mClock->RemoveListener(mClock->FindListener(&first));
    }
    // Unknown listeners and indexes out of range give -1 or null, and removing at such an index
    // does nothing.
    EXPECT_EQ(mClock->FindListener(nullptr), -1);
    EXPECT_EQ(mClock->GetListener(5), nullptr);
    EXPECT_EQ(mClock->GetCallback(-1), nullptr);
    mClock->RemoveListener(7);
    mClock->RemoveCallback(-2);
}

TEST_F(AnimClockTest, DestroyingTheClockLeavesEveryListenerWithoutOne) {
    // The one that stays registered sits between two that remove themselves, so a walk that
    // skipped a neighbour after a removal would show up.
    Listener polite(mClock, true), stubborn(mClock, false), third(mClock, true);
    mClock->Release();
    mClock = nullptr;
    EXPECT_EQ(polite.mClock, nullptr);
    EXPECT_EQ(stubborn.mClock, nullptr) << "removed by the clock though it did not remove itself";
    EXPECT_EQ(third.mClock, nullptr);
}

TEST_F(AnimClockTest, StoppedClocksStandStillAndStopKeepsTheReading) {
    EXPECT_FALSE(mClock->IsRunning());
    mClock->Start();
    EXPECT_EQ(Step(40), 40);
    mClock->Stop();
    EXPECT_EQ(mClock->Tick(), 40);
    mClock->Start();
    EXPECT_EQ(Step(5), 45) << "runs on from the reading it stopped at";
    mClock->SetTimeScale(-1.0f);
    // The step counts as 5 * -1, which takes the reading from 45 back to 40.
    EXPECT_EQ(Step(5), 40) << "a negative scale passes through";
}

}  // namespace
