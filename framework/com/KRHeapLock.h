#pragma once
#include <atomic>
#include <cstdint>

// The heap's critical section: recursive for its owning thread, with a recursion counter.
// It is constant-initialised and never allocates, so the heap can take it before static
// construction has reached it and from inside its own allocation paths.
class cKRHeapLock {
public:
    constexpr cKRHeapLock() = default;
    cKRHeapLock(const cKRHeapLock&) = delete;
    cKRHeapLock& operator=(const cKRHeapLock&) = delete;

    // Enters (blocking); returns the new recursion count.
    int32_t Lock();
    // Leaves one level; returns the new recursion count.
    int32_t Unlock();
    // Enters without blocking: 0 when another thread holds the lock, else the new count.
    int32_t TryLock();
    // Levels entered and not yet left; meaningful to the holder.
    int32_t GetLockCount() const { return mCount; }
    // True when the calling thread holds the lock.
    bool IsHeldByCaller() const;

private:
    void LockContended();

    // 0 free, 1 held, 2 held with sleepers.
    std::atomic<uint32_t> mState{0};
    std::atomic<const void*> mOwner{nullptr};
    int32_t mCount = 0;
};
