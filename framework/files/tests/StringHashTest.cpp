/*
 * Checks the string hashes against fixed values and a fixture file, and the named mutex against
 * competing owners. The mutex is contested once from a second process and once from a second
 * object on another thread. For the process case the parent locks first, then starts this same
 * test program again with only ChildProbe selected and judges it by its exit status. The mutex
 * name reaches that child through an environment variable.
 */
#include "framework/files/BQMutex.h"
#include "framework/files/KRStringHash.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

TEST(KRStringHash, CheckValues) {
    EXPECT_EQ(KRHashString32("123456789", false), 0x0376E6E7u);
    EXPECT_EQ(KRHashString32("", false), 0xFFFFFFFFu);
    EXPECT_EQ(KRHashString24("123456789", false), 0x21CF02u);
    EXPECT_EQ(KRHashString24("", false), 0xB704CEu);
    // Each step multiplies by 33 and adds the character: 97 * 33 + 98 = 3299, then 3299 * 33 + 99
    // = 108966.
    EXPECT_EQ(KRHashString("abc"), 108966u);
    EXPECT_EQ(KRHashString(""), 0u);
    // Bytes from 0x80 count as negative.
    EXPECT_EQ(KRHashString("\xFF"), 0xFFFFFFFFu);
    EXPECT_EQ(KRHashString("a\xFF"), 97u * 33u - 1u);

    // The flag lowers the text before hashing, so the result equals the plain hash of the
    // lower-case text.
    EXPECT_EQ(KRHashString32("ABC", true), KRHashString32("abc", false));
    EXPECT_NE(KRHashString32("ABC", false), KRHashString32("abc", false));
    EXPECT_EQ(KRHashString24("MiXeD", true), KRHashString24("mixed", true));
    EXPECT_NE(KRHashString24("MiXeD", false), KRHashString24("mixed", false));
    // The text ends at its zero byte.
    EXPECT_EQ(KRHashString32("ab\0cd", false), KRHashString32("ab", false));
}

// Turns pairs of hex digits into bytes, so "4a4b" becomes "JK". A lone "-" stands for empty text,
// because reading fields separated by spaces cannot produce an empty one.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    if (hex == "-") return bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// 1,000 random names hashed by an independent CRC implementation (crcmod).
TEST(KRStringHash, MatchesIndependentImplementation) {
    std::ifstream fixture(std::string(KR_TEST_DATA_DIR) + "/string_hash_fixture.txt");
    ASSERT_TRUE(fixture) << "missing fixture";
    std::string line;
    int checked = 0;
    while (std::getline(fixture, line)) {
        std::istringstream fields(line);
        std::string hex;
        uint32_t crc32 = 0, crc32Lower = 0, crc24 = 0, crc24Lower = 0;
        // std::hex stays in force for all four numbers that follow it.
        fields >> hex >> std::hex >> crc32 >> crc32Lower >> crc24 >> crc24Lower;
        ASSERT_FALSE(fields.fail()) << line;
        std::string text = FromHex(hex);
        EXPECT_EQ(KRHashString32(text.c_str(), false), crc32) << hex;
        EXPECT_EQ(KRHashString32(text.c_str(), true), crc32Lower) << hex;
        EXPECT_EQ(KRHashString24(text.c_str(), false), crc24) << hex;
        EXPECT_EQ(KRHashString24(text.c_str(), true), crc24Lower) << hex;
        ++checked;
    }
    // Without this, a shortened or empty fixture would pass unnoticed.
    EXPECT_EQ(checked, 1000);
}

// The process id keeps simultaneous runs apart, and the word passed in separates the tests within
// one run.
std::string UniqueMutexName(const char* what) {
    return "Global\\KRTextTest " + std::string(what) + " " + std::to_string(getpid());
}

constexpr const char* kProbeVariable = "KR_BQMUTEX_PROBE_NAME";

// Run in a child process by the test below: the mutex named by the variable is held by
// the parent, so TryLock must fail here.
TEST(BQMutex, ChildProbe) {
    const char* name = std::getenv(kProbeVariable);
    // An ordinary run has no variable set and no parent holding the mutex, so there is nothing to
    // probe.
    if (!name) GTEST_SKIP() << "only run as the child of SecondProcessCannotTakeAHeldMutex";
    cBQMutex other(name);
    // Opening a mutex that is held elsewhere must work; only taking it may fail.
    ASSERT_TRUE(other.IsValid());
    EXPECT_FALSE(other.TryLock());
}

TEST(BQMutex, SecondProcessCannotTakeAHeldMutex) {
    std::string name = UniqueMutexName("process");
    cBQMutex mutex(name.c_str());
    ASSERT_TRUE(mutex.IsValid());
    ASSERT_TRUE(mutex.TryLock());

    // A fresh process image (not just a fork, which would share this process's records).
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, so only the child sees it. Without it the probe would skip itself,
        // and a skipped run also ends with status 0.
        setenv(kProbeVariable, name.c_str(), 1);
        const char* args[] = {"/proc/self/exe", "--gtest_filter=BQMutex.ChildProbe", nullptr};
        execv(args[0], const_cast<char* const*>(args));
        // Reached only when execv fails. _exit ends the child without running the exit handlers
        // copied from the parent, and 127 makes the status check below fail.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False when a signal ended the child, in which case there is no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_TRUE(mutex.Unlock());
    EXPECT_FALSE(mutex.Unlock());  // not held any more
}

TEST(BQMutex, ObjectsOfOneNameShareTheMutexInAProcess) {
    std::string name = UniqueMutexName("threads");
    cBQMutex* first = new cBQMutex(name.c_str());
    ASSERT_TRUE(first->Lock());
    // -1 tells a thread that never stored a result from one whose TryLock failed.
    std::atomic<int> otherResult{-1};
    std::thread other([&] {
        cBQMutex second(name.c_str());
        otherResult = second.TryLock() ? 1 : 0;
    });
    // Joining first ensures the attempt is over before the result is read and the mutex unlocked.
    other.join();
    EXPECT_EQ(otherResult.load(), 0);
    platform::NamedMutex* handle = nullptr;
    EXPECT_TRUE(first->GetHandle(handle));
    EXPECT_NE(handle, nullptr);
    EXPECT_STREQ(first->GetName().CStr(), name.c_str());
    EXPECT_TRUE(first->Unlock());
    EXPECT_EQ(cBQMutex::Destroy(first), 0);
    EXPECT_EQ(cBQMutex::Destroy(nullptr), 0);

    // The name must be free to take again once the earlier objects are gone.
    cBQMutex again(name.c_str());
    EXPECT_TRUE(again.TryLock());
    EXPECT_TRUE(again.Unlock());
}

}  // namespace
