#pragma once
#include <cstdint>

// A stopwatch over the processor's cycle counter (mode 0) or the high-resolution counter
// (every other mode), reporting counter ticks or scaled units. No lock: one thread at a time.
class cBQTimer {
public:
    enum eMode : int32_t {
        kCycles = 0,        // cycle-counter ticks
        kTicks = 1,         // high-resolution counter ticks
        kNanoseconds = 2,
        kMicroseconds = 3,
        kMilliseconds = 4,
        kSeconds = 5,
        kMinutes = 6,
    };

    explicit cBQTimer(int32_t mode = kMilliseconds) : mMode(mode) {}

    void SetMode(int32_t mode);
    int32_t GetMode() const { return mMode; }
    bool IsRunning() const { return mStart != 0; }
    uint32_t Reset();
    void Start();
    // Starts again keeping what was collected (a running interval is dropped).
    void Resume();
    void Stop();
    // Elapsed time in the mode's unit; 0 for an unknown mode.
    uint32_t GetElapsed() const;
    uint64_t GetElapsed64(uint64_t* out = nullptr) const;
    float GetElapsedFloat(float* out = nullptr) const;
    // Starts with value units already collected.
    void StartAt(uint64_t value);
    // Busy-waits (yielding) until value units have passed; answers the elapsed value.
    uint32_t WaitFor(uint32_t value);

    // Process-wide calibration, measured once before any stopwatch is used.
    static uint64_t PerformanceFrequency();
    // Processor cycles per second, measured on first request (about a third of a second)
    // unless the high-resolution counter is the cycle counter itself.
    static uint64_t CycleFrequency();
    static uint64_t PerformanceOverhead();
    static uint64_t CycleOverhead();
    // Name of the block that publishes the cycle frequency for this process.
    static void SharedBlockName(char (&name)[32]);

private:
    uint64_t Now() const;
    uint64_t TotalTicks() const;

    int32_t mMode;
    uint64_t mStart = 0;
    uint64_t mAccumulated = 0;
};
