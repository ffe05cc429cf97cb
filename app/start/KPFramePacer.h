#pragma once
#include <chrono>
#include <cstdint>

// Paces the frames of a screen that works between them: a frame is due when none was
// painted yet, or when, since the last one was painted, the interval has passed and the
// work has had its share of the time: a frame that took t to paint is followed by at least
// (share - 1) x t of work, so that painting takes at most one part in share of the time
// however slow a frame is. Loading reads one content file per tick and paints only the due
// frames, so that the work, not the painting, sets how long loading takes, while the
// screen still moves at up to the frame rate.
class cKPFramePacer {
public:
    using tClock = std::chrono::steady_clock;

    explicit cKPFramePacer(tClock::duration interval, uint32_t share = 1) : mInterval(interval), mShare(share) {}

    bool Due(tClock::time_point now) const;
    // A frame painted from start to end (end alone: a frame that took no time).
    void Painted(tClock::time_point end) { Painted(end, end); }
    void Painted(tClock::time_point start, tClock::time_point end);
    // The next frame is due at once.
    void Reset() { mPainted = false; }

private:
    tClock::duration mInterval;
    uint32_t mShare;
    tClock::duration mWait{};
    tClock::time_point mLast{};
    bool mPainted = false;
};
