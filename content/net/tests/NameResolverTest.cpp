/*
 * Tests cBQNameResolver without a network or real time, by installing a fake lookup and a fake
 * clock. The resolver may call the lookup on its own threads, so the state shared with the tests
 * is atomic or guarded by the gate's mutex. Closing the gate holds lookups inside the fake, which
 * lets a test fill the queue before the first answer arrives. Results come back either directly
 * from ResolveHost or as messages to a RecordingListener.
 */
#include "content/net/BQNameResolver.h"

#include "content/net/tests/NetTestSupport.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The injected platform: a lookup that counts its calls and can hold them at a gate, and
// a clock the test moves.
std::atomic<int> gLookups{0};
// Lookups inside FakeLookup right now, including those held at the gate. SetUp need not reset it,
// as each call takes back its own increment.
std::atomic<int> gConcurrent{0};
std::atomic<int> gMostConcurrent{0};
// Seconds. It is not reset between tests and only moves forward; clearing the cache keeps the
// tests apart.
std::atomic<int64_t> gNow{1'000'000};
std::mutex gGateMutex;
std::condition_variable gGateChanged;
bool gGateOpen = true;

// The result depends only on the name: a host containing "missing" fails, others get 10.0.0.n in
// network byte order, where n is the length of the name. "a.example" has 9 characters and gives
// 10.0.0.9.
bool FakeLookup(const char* host, uint32_t* address) {
    ++gLookups;
    int now = ++gConcurrent;
    // Raises the peak without a lock. A failed exchange reloads most, so the loop ends once this
    // call's count is stored or another thread has stored one at least as high.
    for (int most = gMostConcurrent; now > most && !gMostConcurrent.compare_exchange_weak(most, now);) {
    }
    {
        std::unique_lock<std::mutex> lock(gGateMutex);
        // Waiting lets go of the mutex, so several lookups can be held here at once and SetGate
        // can still get in.
        gGateChanged.wait(lock, [] { return gGateOpen; });
    }
    --gConcurrent;
    if (std::string(host).find("missing") != std::string::npos) return false;
    *address = htonl(0x0A000000u + uint32_t(std::string(host).size()));
    return true;
}

int64_t FakeClock() { return gNow; }

// Gives each test a fresh resolver, an empty cache and zeroed counters. Lookup function, clock and
// cache belong to the class rather than the object, so TearDown has to put them back.
class NameResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        cBQNameResolver::SetLookupFunction(FakeLookup);
        cBQNameResolver::SetClockFunction(FakeClock);
        cBQNameResolver::ClearCache();
        gLookups = 0;
        gMostConcurrent = 0;
        resolver = new cBQNameResolver;
        resolver->AddRef();
        resolver->Init();
    }
    void TearDown() override {
        // The gate opens first: a thread held in FakeLookup could not end, and StopAllThreads
        // would wait for it in vain. The fakes are removed only after the threads were told to
        // stop.
        SetGate(true);
        cBQNameResolver::StopAllThreads(10);
        resolver->Release();
        cBQNameResolver::SetLookupFunction(nullptr);
        cBQNameResolver::SetClockFunction(nullptr);
        cBQNameResolver::ClearCache();
    }
    static void SetGate(bool open) {
        // Changing the flag under the mutex keeps a lookup from missing the notification between
        // testing the flag and going to sleep.
        std::lock_guard<std::mutex> lock(gGateMutex);
        gGateOpen = open;
        gGateChanged.notify_all();
    }
    cBQNameResolver* resolver = nullptr;
};

TEST_F(NameResolverTest, DottedAddressesNeedNoLookupAndNoCache) {
    uint32_t address = 0;
    int32_t first = 0, second = 0;
    EXPECT_EQ(resolver->ResolveHost("127.0.0.1", &first, nullptr, &address), cBQNameResolver::kResolved);
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(resolver->ResolveHost("0.0.0.0", &second, nullptr, &address), cBQNameResolver::kFailed);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(gLookups, 0);
    EXPECT_FALSE(cBQNameResolver::CacheLookup("127.0.0.1", nullptr));
}

TEST_F(NameResolverTest, CacheSharedAcrossCaseUntilItExpires) {
    uint32_t address = 0;
    EXPECT_EQ(resolver->ResolveHost("content.example", nullptr, nullptr, &address), cBQNameResolver::kResolved);
    const uint32_t found = address;
    EXPECT_NE(found, 0u);
    // One second short of the lifetime, the entry must still answer, and for another spelling of
    // the name.
    gNow += cBQNameResolver::kDefaultLifetimeSeconds - 1;
    // Cleared so that the value compared below can only come from this call.
    address = 0;
    EXPECT_EQ(resolver->ResolveHost("CONTENT.Example", nullptr, nullptr, &address), cBQNameResolver::kResolved);
    EXPECT_EQ(address, found);
    EXPECT_EQ(gLookups, 1);
    gNow += 1;  // 1800 seconds after it was stored: expired
    EXPECT_EQ(resolver->ResolveHost("content.example", nullptr, nullptr, &address), cBQNameResolver::kResolved);
    EXPECT_EQ(gLookups, 2);

    cBQNameResolver::CacheStore("short.example", 42, 10);
    cBQNameResolver::CacheEntry entry;
    EXPECT_TRUE(cBQNameResolver::CacheLookup("Short.Example", &entry));
    EXPECT_EQ(entry.address, 42u);
    EXPECT_EQ(entry.lifetimeSeconds, 10);
    // An entry is valid only while its age is below its own lifetime: stored for 10 seconds, it is
    // gone at exactly 10.
    gNow += 10;
    EXPECT_FALSE(cBQNameResolver::CacheLookup("short.example", &entry));
}

TEST_F(NameResolverTest, FailingSynchronousLookupTakesNoId) {
    int32_t before = 0, id = -7, after = 0;
    // The odd start values show what a failure touches: the address is set to 0, while the id
    // stays -7.
    uint32_t address = 99;
    resolver->ResolveHost("127.0.0.1", &before, nullptr, nullptr);
    EXPECT_EQ(resolver->ResolveHost("missing.example", &id, nullptr, &address), cBQNameResolver::kFailed);
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(id, -7);
    resolver->ResolveHost("127.0.0.1", &after, nullptr, nullptr);
    // Two successful calls around the failure get neighbouring ids, so the failure used none up.
    // It is not cached either.
    EXPECT_EQ(after, before + 1);
    EXPECT_FALSE(cBQNameResolver::CacheLookup("missing.example", nullptr));
}

TEST_F(NameResolverTest, QueuedLookupsRunOnAtMostThreeThreads) {
    RecordingListener listener;
    // Closed before queueing, so no lookup can finish while the four requests are being made.
    SetGate(false);
    const char* hosts[] = {"a.example", "bb.example", "missing.example", "dddd.example"};
    int32_t ids[4] = {};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(resolver->ResolveHost(hosts[i], &ids[i], &listener, nullptr), cBQNameResolver::kQueued);
    EXPECT_LE(cBQNameResolver::ThreadCount(), cBQNameResolver::kThreadSlots);
    SetGate(true);
    ASSERT_TRUE(listener.WaitFor(4));
    EXPECT_LE(gMostConcurrent, cBQNameResolver::kThreadSlots);
    auto entries = listener.Entries();
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.type, cBQNameResolver::kMessageResolved);
        EXPECT_NE(entry.thread, std::this_thread::get_id());
        // Messages may arrive in any order. Since ids are handed out one after another, the
        // distance from the first id tells which host a message answers.
        int index = int(entry.data1) - ids[0];
        ASSERT_TRUE(index >= 0 && index < 4);
        if (index == 2)
            EXPECT_EQ(entry.data2, 0u);
        else
            EXPECT_EQ(entry.data2, htonl(0x0A000000u + uint32_t(std::string(hosts[index]).size())));
    }
    // When the queue has drained, all threads but one end (a bounded wait on the count).
    EXPECT_TRUE(testsupport::WaitUntil([] { return cBQNameResolver::ThreadCount() <= 1; }));
    // Every reference the queue took on the listener has been given back.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return listener.References() == 0; }));
    // Cached now: answered at once.
    uint32_t address = 0;
    // A cached name is answered directly even though a listener is given, and again in any case.
    EXPECT_EQ(resolver->ResolveHost("A.EXAMPLE", nullptr, &listener, &address), cBQNameResolver::kResolved);
}

TEST_F(NameResolverTest, CancelRemovesAQueuedLookup) {
    RecordingListener listener;
    SetGate(false);
    int32_t ids[5] = {};
    // Three threads take the first three; the last two wait in the queue.
    for (int i = 0; i < 5; ++i) {
        std::string host = "host" + std::to_string(i) + ".example";
        resolver->ResolveHost(host.c_str(), &ids[i], &listener, nullptr);
    }
    // The fifth request is still waiting, so it can be taken out; a second cancel finds nothing
    // under that id.
    EXPECT_TRUE(resolver->Cancel(ids[4]));
    EXPECT_FALSE(resolver->Cancel(ids[4]));
    SetGate(true);
    ASSERT_TRUE(listener.WaitFor(4));
    // The last thread stays idle for the next lookup until it is stopped.
    EXPECT_GE(cBQNameResolver::StopAllThreads(10), 1);
    EXPECT_EQ(cBQNameResolver::ThreadCount(), 0);
    // Checked after the threads have ended, when no late fifth message can arrive any more.
    EXPECT_EQ(listener.Entries().size(), 4u);
    for (const auto& entry : listener.Entries()) EXPECT_NE(int32_t(entry.data1), ids[4]);
}

}  // namespace
