#pragma once
#include <atomic>
#include <cstdint>

// The one counting rule of every reference-counted object, in a one-thread and an
// any-thread form. Drop answers the count left; 0 tells the owner to destroy itself. A
// count never raised (0) counts as 1, so a new object released once is destroyed. While
// the owner is being destroyed the count reads 1, so a reference taken and dropped by its
// own destructor never destroys it a second time.

// For objects used by one thread: plain arithmetic.
class cKRPlainRefCount {
public:
    explicit cKRPlainRefCount(uint32_t initial = 0) : mValue(initial) {}

    uint32_t Add() { return ++mValue; }
    uint32_t Drop() {
        if (mValue <= 1) {
            mValue = 1;
            return 0;
        }
        return --mValue;
    }
    // Drops one without ever asking for destruction; 0 stays 0.
    uint32_t Unref() {
        if (mValue != 0) --mValue;
        return mValue;
    }
    uint32_t Get() const { return mValue; }

private:
    uint32_t mValue;
};

// For objects shared between threads. Drop is one atomic decrement whose previous value
// alone decides: of two threads dropping the last two references exactly one sees 1.
class cKRAtomicRefCount {
public:
    explicit cKRAtomicRefCount(uint32_t initial = 0) : mValue(initial) {}

    uint32_t Add() { return mValue.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Drop() {
        // Acquire-release: every earlier drop's writes are seen by the one that destroys.
        const uint32_t before = mValue.fetch_sub(1, std::memory_order_acq_rel);
        if (before > 1) return before - 1;
        mValue.store(1, std::memory_order_relaxed);  // the last holder: nobody else counts now
        return 0;
    }
    // Drops one without ever asking for destruction; 0 stays 0.
    uint32_t Unref() {
        uint32_t current = mValue.load(std::memory_order_relaxed);
        while (current != 0 && !mValue.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) {
        }
        return current == 0 ? 0 : current - 1;
    }
    uint32_t Get() const { return mValue.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> mValue;
};
