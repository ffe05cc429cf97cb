#pragma once
#include <chrono>

// Paces the frames of a screen that works between them: a frame is due when none was
// painted yet or when the interval has passed since the last one was painted. Loading reads
// one content file per tick and paints only the due frames, so that the work, not the
// painting, sets how long loading takes, while the screen still moves at a frame rate.
class cKPFramePacer {
public:
    using tClock = std::chrono::steady_clock;

    explicit cKPFramePacer(tClock::duration interval) : mInterval(interval) {}

    bool Due(tClock::time_point now) const;
    void Painted(tClock::time_point now);
    // The next frame is due at once.
    void Reset() { mPainted = false; }

private:
    tClock::duration mInterval;
    tClock::time_point mLast{};
    bool mPainted = false;
};
