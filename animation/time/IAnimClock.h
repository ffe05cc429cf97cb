#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimClock;

// An object told when a clock re-bases its time (an anim manager). Not counted by the
// clock: a listener removes itself when its clock is set to null.
class cIAnimClockListener {
public:
    // Null: the listener leaves its clock (and removes itself from the clock's list).
    virtual void SetClock(cIAnimClock* clock) = 0;
    // Every time measured on the clock moves by offset milliseconds.
    virtual void OffsetTime(int32_t offset) = 0;

protected:
    ~cIAnimClockListener() = default;
};

// A function told when a clock re-bases its time, with the offset.
using tAnimClockCallback = void (*)(int32_t offset);

// The time source of animation: integer milliseconds driven by a stopwatch, with a time
// scale, at most 100 ms per tick, and a re-basing to 0 at twelve days that moves every
// listener's and callback's times by the same offset. Index arguments outside the range
// answer null and change nothing.
class cIAnimClock : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3afef2ed;

    // The stopwatch runs on from its accumulated time.
    virtual void Start() = 0;
    // Stops the stopwatch (keeping its time) and clears the carried fraction.
    virtual void Stop() = 0;
    // Time := time; the stopwatch is cleared and stopped.
    virtual void Reset(int32_t time) = 0;
    virtual void SetTimeScale(float scale) = 0;
    // Advances by the stopwatch's step (at most 100 ms) times the scale; the clock time.
    virtual int32_t Tick() = 0;
    // Appends (a duplicate again).
    virtual void AddListener(cIAnimClockListener* listener) = 0;
    virtual void RemoveListener(int32_t index) = 0;
    virtual void AddCallback(tAnimClockCallback callback) = 0;
    virtual void RemoveCallback(int32_t index) = 0;
    virtual bool IsRunning() const = 0;
    virtual float GetTimeScale() const = 0;
    virtual int32_t GetTime() const = 0;
    // The stopwatch's accumulated and running milliseconds.
    virtual uint64_t GetElapsed() const = 0;
    virtual cIAnimClockListener* GetListener(int32_t index) const = 0;
    // -1 when absent.
    virtual int32_t FindListener(const cIAnimClockListener* listener) const = 0;
    virtual int32_t GetListenerCount() const = 0;
    virtual tAnimClockCallback GetCallback(int32_t index) const = 0;
    virtual int32_t FindCallback(tAnimClockCallback callback) const = 0;
    virtual uint32_t GetCallbackCount() const = 0;
};
