#pragma once
#include "framework/files/KRStreamText.h"
#include "framework/log/KRLogClock.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

// A text stream that keeps what is written to it, counts flushes, and can be told to fail.
class CaptureStream : public cKRTextOStream {
public:
    bool Flush() override {
        ++flushes;
        return true;
    }
    bool WriteCString(const char* text) override {
        std::lock_guard<std::mutex> hold(lock);
        if (failWrites) return false;
        ++writes;
        if (text) data += text;
        return true;
    }
    std::string Text() {
        std::lock_guard<std::mutex> hold(lock);
        return data;
    }

    std::mutex lock;
    std::string data;
    std::atomic<int> writes{0};
    std::atomic<int> flushes{0};
    std::atomic<bool> failWrites{false};

protected:
    ~CaptureStream() override = default;
};

// A clock whose calendar start and milliseconds the test sets.
struct FakeTime {
    int64_t calendar = 0;
    std::atomic<int64_t> ms{0};

    static int64_t Calendar(void* self) { return static_cast<FakeTime*>(self)->calendar; }
    static int64_t Milliseconds(void* self) { return static_cast<FakeTime*>(self)->ms.load(); }
    sKRLogTimeSource Source() {
        sKRLogTimeSource source;
        source.calendarSeconds = Calendar;
        source.milliseconds = Milliseconds;
        source.context = this;
        return source;
    }
};

// Golden times are written in UTC.
inline void UseUtc() {
    setenv("TZ", "UTC", 1);
    tzset();
}

// 2006-01-31 14:05:09 UTC.
inline constexpr int64_t kTestCalendar = 1138716309;
