/*
 * Provides a recursive lock built on one atomic word, mState: 0 is free, 1 held, 2 held with
 * possible sleepers. The owner re-enters by raising mCount alone; other threads compete to move
 * mState from 0. Each successful Lock or TryLock needs one Unlock by the same thread.
 */
#include "framework/com/KRHeapLock.h"

#include <thread>

namespace {

// The address of a thread-local byte names the calling thread without a system call.
thread_local char tThreadTag;

const void* CallerTag() { return &tThreadTag; }

}  // namespace

int32_t cKRHeapLock::Lock() {
    const void* self = CallerTag();
    // Relaxed order suffices: only this thread stores its own tag, so a match cannot be stale.
    if (mOwner.load(std::memory_order_relaxed) == self) return ++mCount;
    uint32_t expected = 0;
    if (!mState.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        LockContended();
    mOwner.store(self, std::memory_order_relaxed);
    mCount = 1;
    return 1;
}

// A thread that slept takes the lock with 2, as others may still be waiting; at worst one wake-up
// is wasted.
void cKRHeapLock::LockContended() {
    // Heap operations are short: spin a little before sleeping.
    for (int spin = 0; spin < 200; ++spin) {
        uint32_t expected = 0;
        if (mState.load(std::memory_order_relaxed) == 0 &&
            mState.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    while (mState.exchange(2, std::memory_order_acquire) != 0) mState.wait(2, std::memory_order_relaxed);
}

int32_t cKRHeapLock::Unlock() {
    int32_t count = --mCount;
    if (count > 0) return count;
    // Must precede the release of mState, or it could erase the next owner's tag.
    mOwner.store(nullptr, std::memory_order_relaxed);
    if (mState.exchange(0, std::memory_order_release) == 2) mState.notify_one();
    return 0;
}

int32_t cKRHeapLock::TryLock() {
    const void* self = CallerTag();
    if (mOwner.load(std::memory_order_relaxed) == self) return ++mCount;
    uint32_t expected = 0;
    if (!mState.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return 0;
    mOwner.store(self, std::memory_order_relaxed);
    mCount = 1;
    return 1;
}

bool cKRHeapLock::IsHeldByCaller() const { return mOwner.load(std::memory_order_relaxed) == CallerTag(); }
