#pragma once
#include <cstdint>

// Where a log clock reads the time: calendar seconds for the date and time of day, and a
// millisecond stopwatch reading. Tests inject their own.
struct sKRLogTimeSource {
    int64_t (*calendarSeconds)(void* context) = nullptr;  // seconds since 1970 (time())
    int64_t (*milliseconds)(void* context) = nullptr;     // a monotonic millisecond count
    void* context = nullptr;

    // The system's clocks.
    static sKRLogTimeSource System();
};

// The log service's clock, shared by its formatters: turns a record's elapsed
// milliseconds into a date, a time of day and an elapsed-time text. Times are broken down
// in local time. The texts are cached for the last value asked; callers serialise (the
// service's reporter lock).
class cKRLogClock {
public:
    explicit cKRLogClock(const sKRLogTimeSource& source = sKRLogTimeSource::System());
    // A copy starts where the source started, so its texts for the start milliseconds
    // show the moment the source clock was made.
    cKRLogClock(const cKRLogClock& source);
    cKRLogClock& operator=(const cKRLogClock&) = delete;

    // Milliseconds on the clock's stopwatch.
    int32_t GetElapsed() const;
    int32_t GetStartMilliseconds() const { return mStartMs; }

    // "2006/01/31", "14:05:09:045" and "00:00:01:045" for a record's elapsed value.
    const char* DateText(int32_t ms);
    const char* TimeText(int32_t ms);
    const char* ElapsedText(int32_t ms);

    // "hh:mm:ss:mmm" of a count of milliseconds, hours wrapping at 24: twelve characters.
    static void MsText(int32_t ms, char (&out)[16]);

private:
    void Update(int32_t ms);

    sKRLogTimeSource mSource;
    int64_t mStartTime;      // calendar seconds when the clock was made
    int32_t mStartMs;        // the stopwatch reading at that moment
    int64_t mStopwatchBase;  // source milliseconds at which the stopwatch read 0
    int32_t mLastMs = 0;
    bool mHaveTexts = false;
    char mDate[16] = {};
    char mTime[16] = {};
    char mElapsed[16] = {};
};
