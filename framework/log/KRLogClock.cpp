/*
 * Turns a record's elapsed milliseconds into date, time and elapsed texts. Construction pairs one
 * calendar reading with one stopwatch reading, and later moments are computed as offsets from that
 * pair. The three text getters go through Update, which rebuilds all the texts when the value
 * changes, so a returned pointer shows new contents after a call with another value.
 */
#include "framework/log/KRLogClock.h"

#include "platform/Clock.h"

#include <cstdio>
#include <ctime>

namespace {

int64_t SystemCalendarSeconds(void*) { return static_cast<int64_t>(std::time(nullptr)); }
int64_t SystemMilliseconds(void*) { return static_cast<int64_t>(platform::MonotonicMilliseconds()); }

// Always three digits of ms modulo 1000, also for negative values (a record made before
// a clock copy's start).
int32_t ThreeDigits(int64_t ms) {
    // The remainder keeps the sign of ms: -1 gives -1, which becomes 999.
    int64_t rest = ms % 1000;
    return static_cast<int32_t>(rest < 0 ? rest + 1000 : rest);
}

}  // namespace

sKRLogTimeSource sKRLogTimeSource::System() {
    sKRLogTimeSource source;
    source.calendarSeconds = SystemCalendarSeconds;
    source.milliseconds = SystemMilliseconds;
    return source;
}

cKRLogClock::cKRLogClock(const sKRLogTimeSource& source)
    : mSource(source),
      mStartTime(source.calendarSeconds(source.context)),
      mStartMs(0),
      mStopwatchBase(source.milliseconds(source.context)) {}

// The base is moved so that the copy's stopwatch reads mStartMs at the moment of copying, while
// the calendar start stays the source's. Cached texts are not taken over.
cKRLogClock::cKRLogClock(const cKRLogClock& source)
    : mSource(source.mSource),
      mStartTime(source.mStartTime),
      mStartMs(source.mStartMs),
      mStopwatchBase(source.mSource.milliseconds(source.mSource.context) - source.mStartMs) {}

int32_t cKRLogClock::GetElapsed() const {
    return static_cast<int32_t>(mSource.milliseconds(mSource.context) - mStopwatchBase);
}

// For example, 3723004 gives "01:02:03:004".
void cKRLogClock::MsText(int32_t ms, char (&out)[16]) {
    const int64_t v = ms;
    char text[48];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d:%03d", static_cast<int>(v / 3600000 % 24),
                  static_cast<int>(v / 60000 % 60), static_cast<int>(v / 1000 % 60), ThreeDigits(v));
    std::snprintf(out, sizeof(out), "%.15s", text);
}

void cKRLogClock::Update(int32_t ms) {
    // The flag is needed because mLastMs starts at 0: without it, a first request for 0 would
    // return the empty initial buffers.
    if (mHaveTexts && ms == mLastMs) return;
    mHaveTexts = true;
    mLastMs = ms;
    const int64_t d = static_cast<int64_t>(ms) - mStartMs;
    // Floor division, so a negative difference still lands on the right second.
    int64_t seconds = d / 1000;
    // For d = -1 the division gives 0 and this makes it -1; with the digits 999 the text shows one
    // millisecond before the start.
    if (d % 1000 < 0) --seconds;
    const std::time_t calendar = static_cast<std::time_t>(mStartTime + seconds);
    std::tm local{};
    if (!localtime_r(&calendar, &local)) local = std::tm{};
    if (std::strftime(mDate, sizeof(mDate), "%Y/%m/%d", &local) == 0) mDate[0] = 0;
    char clock[16];
    if (std::strftime(clock, sizeof(clock), "%H:%M:%S:", &local) == 0) clock[0] = 0;
    char text[48];
    std::snprintf(text, sizeof(text), "%s%03d", clock, ThreeDigits(d));
    std::snprintf(mTime, sizeof(mTime), "%.15s", text);
    MsText(static_cast<int32_t>(d), mElapsed);
}

const char* cKRLogClock::DateText(int32_t ms) {
    Update(ms);
    return mDate;
}

const char* cKRLogClock::TimeText(int32_t ms) {
    Update(ms);
    return mTime;
}

const char* cKRLogClock::ElapsedText(int32_t ms) {
    Update(ms);
    return mElapsed;
}
