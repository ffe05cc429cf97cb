/*
 * Checks that the critical section is recursive for the thread that holds it and closed to others.
 * Locking answers the new depth, unlocking the depth that is left, and a refused TryLock answers
 * 0. The scoped lock is then tested under contention and with a heap section.
 */
#include "framework/threads/BQCriticalSection.h"
#include "framework/threads/KRAutoLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(CriticalSection, RecursiveLockCountsEveryLevel) {
    cBQCriticalSection section;
    EXPECT_TRUE(section.IsValid());
    EXPECT_EQ(section.Lock(), 1);
    EXPECT_EQ(section.Lock(), 2);
    EXPECT_EQ(section.TryLock(), 3);
    EXPECT_EQ(section.Unlock(), 2);
    EXPECT_EQ(section.Unlock(), 1);
    EXPECT_EQ(section.GetLockCount(), 1);

    int fromOtherThread = -1;
    // Needs a second thread, because the holder's own TryLock would succeed and go one level
    // deeper.
    std::thread([&] { fromOtherThread = section.TryLock(); }).join();
    EXPECT_EQ(fromOtherThread, 0);
    EXPECT_EQ(section.GetLockCount(), 1);

    EXPECT_EQ(section.Unlock(), 0);
    std::thread([&] {
        fromOtherThread = section.TryLock();
        section.Unlock();
    }).join();
    EXPECT_EQ(fromOtherThread, 1);
}

TEST(CriticalSection, AutoLockExcludesOtherThreadsForItsScope) {
    cBQCriticalSection section;
    long counter = 0;
    std::atomic<bool> go{false};
    auto work = [&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 20000; ++i) {
            cKRAutoLock lock(section);
            // A plain long, so two threads inside at once could lose an increment and end below
            // 40000.
            counter = counter + 1;
        }
    };
    std::thread a(work), b(work);
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(section.GetLockCount(), 0);
}

TEST(CriticalSection, DestroyDeletesAHeapSection) {
    auto* section = new cBQCriticalSection;
    { cKRAutoLock lock(section); }
    EXPECT_EQ(section->Destroy(), 0);
}

}  // namespace
