/*
 * Checks a named lock between processes and between threads of one process. A forked child holds
 * the lock until it is killed; within a process, objects of one name share a recursive lock owned
 * by a thread.
 */
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

// The process id keeps test runs going on at the same time from sharing a lock.
std::string UniqueName(const char* what) {
    return std::string("Global\\KRTest ") + what + " " + std::to_string(getpid());
}

TEST(NamedMutex, HeldByAChildProcessUntilTheChildIsKilled) {
    std::string name = UniqueName("child");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::NamedMutex held(name);
        char ok = held.TryLock() ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    platform::NamedMutex mine(name);
    EXPECT_TRUE(mine.IsValid());
    EXPECT_FALSE(mine.TryLock());
    kill(child, SIGKILL);
    // The kill takes effect asynchronously; once the child is reaped, its lock is gone.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(mine.TryLock());
    EXPECT_TRUE(mine.Unlock());
    close(ready[0]);
    close(ready[1]);
}

TEST(NamedMutex, ObjectsOfOneNameShareOneRecordInAProcess) {
    std::string name = UniqueName("shared");
    platform::NamedMutex a(name);
    platform::NamedMutex b(name);
    ASSERT_TRUE(a.TryLock());
    EXPECT_TRUE(b.TryLock());  // same thread: recursive
    bool otherThreadGot = true;
    std::thread([&] { otherThreadGot = b.TryLock(); }).join();
    EXPECT_FALSE(otherThreadGot);
    EXPECT_TRUE(b.Unlock());
    EXPECT_TRUE(a.Unlock());
    // Two locks were undone by two unlocks, whichever object was used; a third has nothing to
    // release.
    EXPECT_FALSE(a.Unlock());
    std::thread([&] {
        otherThreadGot = b.TryLock();
        b.Unlock();
    }).join();
    EXPECT_TRUE(otherThreadGot);
}

TEST(NamedMutex, DistinctNamesUseDistinctFiles) {
    // Replacing the space with an underscore alone would give both names one file.
    EXPECT_NE(platform::NamedMutex::LockFilePath("Global\\a b"), platform::NamedMutex::LockFilePath("Global\\a_b"));
    platform::NamedMutex a(UniqueName("one")), b(UniqueName("two"));
    EXPECT_TRUE(a.TryLock());
    EXPECT_TRUE(b.TryLock());
}

}  // namespace
