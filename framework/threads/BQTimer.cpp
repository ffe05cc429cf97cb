/*
 * Turns raw counter readings into elapsed time. Collected time is kept as ticks of the mode's
 * counter and scaled to units only when it is read out. Start and Resume note a reading in mStart,
 * Stop folds the interval since then into mAccumulated, and an mStart of 0 marks a stopped watch.
 * Scale factors and overheads come from one calibration object shared by the process.
 */
#include "framework/threads/BQTimer.h"

#include "platform/Clock.h"
#include "platform/CycleCounter.h"
#include "platform/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// The calibration block: one per process. Every module of this program is linked into
// one executable, so a process global stands for the per-process named block.
struct sCalibration {
    uint64_t performanceFrequency = 0;
    // Indexed by mode minus 2, nanoseconds first. At 10,000,000 ticks per second one tick is 100
    // nanoseconds, so entry 0 holds 100.
    double unitsPerTick[5] = {};  // double: float factors truncate exact readings one unit low
    double ticksPerUnit[5] = {};
    uint64_t performanceOverhead = 0;
    uint64_t cycleOverhead = 0;
    std::atomic<uint64_t> cycleFrequency{0};  // the shared block's content; 0 not yet known
    std::once_flag cycleMeasured;

    sCalibration() {
        performanceFrequency = platform::PerformanceFrequency();
        const double step = 1.0 / double(performanceFrequency);
        const double scale[5] = {1e9, 1e6, 1000.0, 1.0, double(0.016666668f)};
        for (int i = 0; i < 5; ++i) {
            unitsPerTick[i] = scale[i] * step;
            ticksPerUnit[i] = 1.0 / (scale[i] * step);
        }
        performanceOverhead = MinimumGap(&platform::ReadPerformanceCounter);
        cycleOverhead = MinimumGap(&platform::ReadCycleCounter);
    }

    // Reads the counter twice in a row, eight times over, and keeps the smallest gap, because an
    // interruption between two reads can only widen it. TotalTicks takes this cost of reading off
    // a running interval.
    static uint64_t MinimumGap(uint64_t (*read)()) {
        uint64_t best = ~uint64_t(0);
        for (int i = 0; i < 8; ++i) {
            uint64_t a = read();
            uint64_t b = read();
            if (b - a < best) best = b - a;
        }
        return best;
    }

    // The cycle frequency is used by no stopwatch reading, so it is measured when first
    // asked for rather than delaying every start of the program by a third of a second.
    uint64_t MeasureCycleFrequency() {
        std::call_once(cycleMeasured, [this] {
            if (cycleFrequency.load() != 0) return;
            for (int i = 0; i < 5; ++i) {
                double q = double(platform::ReadPerformanceCounter());
                double t = double(platform::ReadCycleCounter());
                double ratio = t / q;
                // Raw readings within 2 percent of each other are taken as one and the same
                // counter, so its known frequency serves and the timed measurement is skipped.
                if (ratio > 0.98 && ratio < 1.02) {
                    cycleFrequency.store(performanceFrequency);
                    return;
                }
            }
            uint64_t q0 = platform::ReadPerformanceCounter();
            uint64_t t0 = platform::ReadCycleCounter();
            uint64_t q1, t1;
            do {
                platform::SleepMicroseconds(100000);
                q1 = platform::ReadPerformanceCounter();
                t1 = platform::ReadCycleCounter();
            } while (double(q1 - q0) / double(performanceFrequency) < 0.33);
            double seconds = double(q1 - q0) / double(performanceFrequency);
            cycleFrequency.store(uint64_t(double(t1 - t0) / seconds));
        });
        return cycleFrequency.load();
    }
};

// A function-local static is built on first use, so a stopwatch used by another file's static
// initialiser still finds the calibration ready.
sCalibration& Calibration() {
    static sCalibration calibration;
    return calibration;
}

// Measured during static initialisation, before any stopwatch runs.
[[maybe_unused]] const sCalibration& gCalibrated = Calibration();

}  // namespace

uint64_t cBQTimer::PerformanceFrequency() { return Calibration().performanceFrequency; }
uint64_t cBQTimer::CycleFrequency() { return Calibration().MeasureCycleFrequency(); }
uint64_t cBQTimer::PerformanceOverhead() { return Calibration().performanceOverhead; }
uint64_t cBQTimer::CycleOverhead() { return Calibration().cycleOverhead; }

void cBQTimer::SharedBlockName(char (&name)[32]) {
    std::snprintf(name, sizeof name, "cBQTimer%08x", static_cast<unsigned>(platform::ProcessId()));
}

uint64_t cBQTimer::Now() const {
    return mMode == kCycles ? platform::ReadCycleCounter() : platform::ReadPerformanceCounter();
}

// Ticks of the two counters cannot be mixed, so changing the mode drops the collected time and
// stops the watch.
void cBQTimer::SetMode(int32_t mode) {
    mMode = mode;
    mStart = 0;
    mAccumulated = 0;
}

uint32_t cBQTimer::Reset() {
    mStart = 0;
    mAccumulated = 0;
    return 0;
}

void cBQTimer::Start() {
    mStart = Now();
    mAccumulated = 0;
}

void cBQTimer::Resume() { mStart = Now(); }

// Changes nothing, so a running watch can be polled. With an overhead of 20, an interval of 120
// ticks adds 100 and one of 15 adds 1.
uint64_t cBQTimer::TotalTicks() const {
    uint64_t total = mAccumulated;
    if (mStart != 0) {
        uint64_t delta = Now() - mStart;
        uint64_t overhead = mMode == kCycles ? Calibration().cycleOverhead : Calibration().performanceOverhead;
        // An interval never counts as zero.
        total += delta > overhead ? delta - overhead : 1;
    }
    return total;
}

void cBQTimer::Stop() {
    if (mStart == 0) return;
    // TotalTicks counts the running interval only while mStart is set, so this must come before
    // mStart is cleared.
    mAccumulated = TotalTicks();
    mStart = 0;
}

// The fraction is cut off: 25,000 ticks at 10,000,000 per second are 2.5 milliseconds and come
// back as 2.
uint64_t cBQTimer::GetElapsed64(uint64_t* out) const {
    uint64_t value = 0;
    if (mMode == kCycles || mMode == kTicks)
        value = TotalTicks();
    else if (mMode >= kNanoseconds && mMode <= kMinutes)
        value = uint64_t((long double)TotalTicks() * (long double)Calibration().unitsPerTick[mMode - 2]);
    if (out) *out = value;
    return value;
}

// Keeps the low 32 bits, so in nanoseconds the result wraps after about 4.29 seconds.
uint32_t cBQTimer::GetElapsed() const { return static_cast<uint32_t>(GetElapsed64()); }

float cBQTimer::GetElapsedFloat(float* out) const {
    float value = 0;
    if (mMode == kCycles || mMode == kTicks)
        value = float(TotalTicks());
    else if (mMode >= kNanoseconds && mMode <= kMinutes)
        value = float((long double)TotalTicks() * (long double)Calibration().unitsPerTick[mMode - 2]);
    if (out) *out = value;
    return value;
}

// Converts value back to ticks, the form mAccumulated holds: 5 milliseconds at 10,000,000 ticks
// per second become about 50,000.
void cBQTimer::StartAt(uint64_t value) {
    if (mMode == kCycles || mMode == kTicks)
        mAccumulated = value;
    else if (mMode >= kNanoseconds && mMode <= kMinutes)
        mAccumulated = uint64_t((long double)value * (long double)Calibration().ticksPerUnit[mMode - 2]);
    mStart = Now();
}

// Times with a stopwatch of its own in the same mode, so this object's interval stays as it was.
// The answer can exceed value.
uint32_t cBQTimer::WaitFor(uint32_t value) {
    cBQTimer timer(mMode);
    timer.Start();
    uint32_t elapsed;
    while ((elapsed = timer.GetElapsed()) < value) platform::SleepMicroseconds(0);
    return elapsed;
}
