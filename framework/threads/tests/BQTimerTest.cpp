/*
 * Checks the interval timer through its public calls: what it reports before a start, after a
 * stop, with a preset amount and under modes it does not know. The intervals come from the real
 * clock, so a reading that can vary is held against a bound or an earlier reading. The last test
 * turns to what the process shares, the measured frequencies and the name of the shared block.
 */
#include "framework/threads/BQTimer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

TEST(BQTimer, NeverStartedReportsZeroInEveryMode) {
    for (int32_t mode = 0; mode <= 6; ++mode) {
        cBQTimer timer(mode);
        EXPECT_FALSE(timer.IsRunning());
        EXPECT_EQ(timer.GetElapsed(), 0u) << mode;
        EXPECT_EQ(timer.GetElapsed64(), 0u) << mode;
        EXPECT_EQ(timer.GetElapsedFloat(), 0.0f) << mode;
    }
}

TEST(BQTimer, UnknownModesReportZero) {
    for (int32_t mode : {7, -1}) {
        cBQTimer timer(mode);
        timer.Start();
        timer.Stop();
        // Both outputs begin at 99, so the checks show that zero is written through the pointer as
        // well as returned.
        uint64_t out64 = 99;
        float outFloat = 99;
        EXPECT_EQ(timer.GetElapsed(), 0u);
        EXPECT_EQ(timer.GetElapsed64(&out64), 0u);
        EXPECT_EQ(out64, 0u);
        EXPECT_EQ(timer.GetElapsedFloat(&outFloat), 0.0f);
        EXPECT_EQ(outFloat, 0.0f);
    }
}

TEST(BQTimer, AnIntervalNeverCountsAsZero) {
    for (int32_t mode : {cBQTimer::kCycles, cBQTimer::kTicks}) {
        cBQTimer timer(mode);
        timer.Start();
        timer.Stop();
        EXPECT_GE(timer.GetElapsed64(), 1u);
        uint64_t once = timer.GetElapsed64();
        timer.Stop();  // stopped already: nothing changes
        EXPECT_EQ(timer.GetElapsed64(), once);
    }
}

TEST(BQTimer, ResumeContinuesStartClearsAndStartAtPresets) {
    cBQTimer timer(cBQTimer::kTicks);
    timer.StartAt(1000000);
    timer.Stop();
    uint64_t first = timer.GetElapsed64();
    // Strictly greater than the preset, since even an immediate stop adds at least one tick.
    EXPECT_GT(first, 1000000u);
    timer.Resume();
    timer.Stop();
    EXPECT_GT(timer.GetElapsed64(), first);
    timer.Start();
    timer.Stop();
    EXPECT_LT(timer.GetElapsed64(), first);
    EXPECT_EQ(timer.Reset(), 0u);
    EXPECT_EQ(timer.GetElapsed64(), 0u);

    cBQTimer millis(cBQTimer::kMilliseconds);
    millis.StartAt(5000);
    millis.Stop();
    EXPECT_GE(millis.GetElapsed(), 5000u);
    EXPECT_LT(millis.GetElapsed(), 6000u);
    // Changing the mode drops the time collected so far; had it been kept, this would read 5
    // seconds.
    millis.SetMode(cBQTimer::kSeconds);
    EXPECT_EQ(millis.GetElapsed(), 0u);
}

TEST(BQTimer, ScaledModesAgree) {
    cBQTimer ticks(cBQTimer::kTicks);
    ticks.StartAt(cBQTimer::PerformanceFrequency() * 90);  // 90 seconds collected
    ticks.Stop();
    uint64_t total = ticks.GetElapsed64();
    cBQTimer minutes(cBQTimer::kMinutes), seconds(cBQTimer::kSeconds);
    minutes.StartAt(0);
    EXPECT_EQ(minutes.GetElapsed(), 0u);
    seconds.StartAt(90);
    // The preset is in the timer's own unit, here seconds, and the fraction of a second added
    // before the stop is cut off, leaving exactly 90.
    seconds.Stop();
    EXPECT_EQ(seconds.GetElapsed(), 90u);
    EXPECT_NEAR(double(total) / double(cBQTimer::PerformanceFrequency()), 90.0, 0.01);
    cBQTimer wait(cBQTimer::kMicroseconds);
    EXPECT_GE(wait.WaitFor(200), 200u);
}

TEST(BQTimer, CalibrationIsMeasuredOnceAndNamedAfterTheProcess) {
    EXPECT_GT(cBQTimer::PerformanceFrequency(), 0u);
    uint64_t cycles = cBQTimer::CycleFrequency();
    EXPECT_GT(cycles, 0u);
    EXPECT_EQ(cBQTimer::CycleFrequency(), cycles);  // published: not measured again
    char name[32];
    cBQTimer::SharedBlockName(name);
    char expected[32];
    // Eight hex digits with leading zeros: process id 4660 gives cBQTimer00001234.
    std::snprintf(expected, sizeof expected, "cBQTimer%08x", static_cast<unsigned>(getpid()));
    EXPECT_STREQ(name, expected);
}
