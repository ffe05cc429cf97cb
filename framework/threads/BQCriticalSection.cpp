/*
 * Wraps a recursive mutex with a count of its nested levels, which each successful entry raises
 * and each exit lowers.
 */
#include "framework/threads/BQCriticalSection.h"

#include <atomic>
#include <mutex>

struct cBQCriticalSection::Record {
    std::recursive_mutex section;
    // Written only while the section is held; atomic so that a reader outside it is defined.
    std::atomic<int32_t> lockCount{0};
};

cBQCriticalSection::cBQCriticalSection() : mRecord(std::make_unique<Record>()) {}

// Defined here because unique_ptr needs the complete Record to delete it.
cBQCriticalSection::~cBQCriticalSection() = default;

int32_t cBQCriticalSection::Destroy() {
    delete this;
    return 0;
}

int32_t cBQCriticalSection::Lock() {
    mRecord->section.lock();
    return mRecord->lockCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t cBQCriticalSection::Unlock() {
    // Lowered before the unlock, while this thread still owns the section: after two nested Locks,
    // the Unlocks return 1, then 0.
    int32_t count = mRecord->lockCount.fetch_sub(1, std::memory_order_relaxed) - 1;
    mRecord->section.unlock();
    return count;
}

int32_t cBQCriticalSection::TryLock() {
    // The owning thread gets in again, so a second level returns 2.
    if (!mRecord->section.try_lock()) return 0;
    return mRecord->lockCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t cBQCriticalSection::GetLockCount() const { return mRecord->lockCount.load(std::memory_order_relaxed); }
