/*
 * Drives the prefetch loader over records kept in memory, with a clock that moves when a test
 * moves it. A test queues keys with Request, Start sets a worker loading them, and Serve, called
 * from the test's own thread, passes finished results on to be held for Get or put in the
 * manager's caches. Tests of order or expiry queue everything before Start, so the worker cannot
 * take a key too early. The segment's list of opened keys shows what was really read and in which
 * order. Teardown checks that the number of live notes is back where it began.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/packagesets/NQPersistSpecLoaderThread.h"
#include "resdb/tests/MemorySegment.h"
#include "resdb/tests/NoteResource.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kNoteType = 0x4e4f5445;
constexpr uint32_t kNoteClass = 0x7e570700;
constexpr uint32_t kGroup = 0x7f000010;

cKRResKey Key(uint32_t instance, uint32_t group = kGroup) { return {kNoteType, group, instance, 0}; }

// Stores each word low byte first whatever the host's own order: 0xffff0001 becomes 01 00 ff ff.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
    return bytes;
}

// Global because SetClock is given a plain function, which can carry no state of its own; atomic
// so that a loader thread may read it while the test advances it.
std::atomic<uint32_t> gNow{1000};
uint32_t TestClock() { return gNow.load(); }


// A loader over the framework's resource manager, one memory segment of note records and
// a clock the test moves.
class SpecLoaderTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        // The value outlives a test, so a test that advanced the clock would otherwise pass its
        // time on to the next one.
        gNow = 1000;
        mManager = new cKRPersistResourceManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(mManager));
        mFactory = new NoteFactory;
        ASSERT_TRUE(mManager->RegisterFactory(kNoteClass, kNoteType, mFactory));
        mSegment = new MemorySegment;
        ASSERT_TRUE(mManager->AddSegment(mSegment));
        mLoader = new cNQPersistSpecLoaderThread;
        mLoader->SetClock(TestClock);
    }
    // The order matters: the loader is stopped and released while the manager and segment it reads
    // through still exist. The live count is compared last, after every holder in the fixture has
    // let go; a reference still kept somewhere shows up as a count above mNotesBefore.
    void TearDown() override {
        mLoader->Stop();
        mLoader.Reset();
        mManager->Shutdown();
        mManager.Reset();
        mFactory.Reset();
        mSegment.Reset();
        FrameWorkFixture::TearDown();
        EXPECT_EQ(NoteResource::sLive, mNotesBefore) << "a resource leaked";
    }
    void PutNote(const cKRResKey& key, uint32_t value) { mSegment->Put(key, Words({value})); }
    // A null object or one without the note interface gives 0xdead, so a failed lookup shows up as
    // a wrong value in the caller's comparison instead of a crash. No test here stores that value.
    uint32_t NoteValue(cIKRUnknown* object) {
        cKRAutoRef<cINote> note;
        return object && object->QueryInterface(cINote::kIID, note.ReceiveVoid()) ? note->GetValue() : 0xdead;
    }
    // One unfinished key makes the whole round false, so the wait succeeds when a single pass
    // finds all the keys done. Done means the worker has finished with a key, not that the result
    // has been served.
    bool WaitDone(std::initializer_list<cKRResKey> keys) {
        return testsupport::WaitUntil([&] {
            for (const cKRResKey& key : keys)
                if (!mLoader->IsDone(key)) return false;
            return true;
        });
    }

    // Taken when the fixture is constructed, before SetUp, so notes that were already alive do not
    // count as leaks of this test.
    const int mNotesBefore = NoteResource::sLive;
    cKRAutoRef<cKRPersistResourceManager> mManager;
    cKRAutoRef<NoteFactory> mFactory;
    cKRAutoRef<MemorySegment> mSegment;
    cKRAutoRef<cNQPersistSpecLoaderThread> mLoader;
};

TEST_F(SpecLoaderTest, SmallerPriorityFirstAndNewerFirstAmongEquals) {
    for (uint32_t i : {1u, 2u, 3u}) PutNote(Key(i), i);
    // The priorities are 5, 3 and 3. Both 3s go before the 5, and of the two equals the later
    // request goes first, which gives key 3, key 2, key 1. Queuing before Start matters, since a
    // running worker could open key 1 before the others arrive.
    ASSERT_TRUE(mLoader->Request(Key(1), false, false, 5, 0, 0));
    ASSERT_TRUE(mLoader->Request(Key(2), false, false, 3, 0, 0));
    ASSERT_TRUE(mLoader->Request(Key(3), false, false, 3, 0, 0));
    EXPECT_TRUE(mLoader->IsQueued(Key(2)));
    ASSERT_TRUE(mLoader->Start());
    ASSERT_TRUE(WaitDone({Key(1), Key(2), Key(3)}));
    const std::vector<cKRResKey> opened = mSegment->OpenedKeys();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_TRUE(opened[0] == Key(3) && opened[1] == Key(2) && opened[2] == Key(1));
    EXPECT_TRUE(mLoader->Stop());
}

TEST_F(SpecLoaderTest, CachedKeyQueuesNothing) {
    cKRAutoRef<cIKRPersistResource> note;
    // Creating the resource also caches it, so the later request succeeds with nothing to load.
    ASSERT_TRUE(mManager->CreateResource(Key(7), cIKRPersistResource::kIID, note.ReceiveVoid(), 0, 0));
    EXPECT_TRUE(mLoader->Request(Key(7), false, false, 0, 0, 0));
    EXPECT_FALSE(mLoader->IsQueued(Key(7)));
    EXPECT_TRUE(mLoader->IsAvailable(Key(7)));
}

TEST_F(SpecLoaderTest, ExpiredRequestIsNeverLoadedUnlessAMergeLiftedItsLimit) {
    PutNote(Key(1), 1);
    PutNote(Key(2), 2);
    ASSERT_TRUE(mLoader->Request(Key(1), false, false, 0, 10, 0));
    ASSERT_TRUE(mLoader->Request(Key(2), false, false, 1, 10, 0));
    // A later request with a larger priority value merges: its lifetime 0 makes it unlimited.
    ASSERT_TRUE(mLoader->Request(Key(2), false, false, 9, 0, 0));
    // Moves the clock from 1000 to 2000, far past the lifetime of 10 that both keys were first
    // given.
    gNow += 1000;
    ASSERT_TRUE(mLoader->Start());
    // Key 1 has the smallest priority value, 0, so its turn comes before key 2. Once key 2 is
    // done, key 1 has already been passed over and its absence from the opened keys is final.
    ASSERT_TRUE(WaitDone({Key(2)}));
    EXPECT_FALSE(mLoader->IsQueued(Key(1)));
    const std::vector<cKRResKey> opened = mSegment->OpenedKeys();
    ASSERT_EQ(opened.size(), 1u) << "one entry for key 2, none for the expired key 1";
    EXPECT_TRUE(opened[0] == Key(2));
}

TEST_F(SpecLoaderTest, ServedResultsAreHeldForGetOrCachedAndLiveUntilTheirLifetime) {
    PutNote(Key(1), 11);
    PutNote(Key(2), 22);
    PutNote(Key(3), 33);
    ASSERT_TRUE(mLoader->Request(Key(1), false, false, 0, 0, 1));   // held
    ASSERT_TRUE(mLoader->Request(Key(2), false, false, 0, 0, 0));   // cached only
    ASSERT_TRUE(mLoader->Request(Key(3), false, false, 0, 50, 0));  // expires before serving
    ASSERT_TRUE(mLoader->Start());
    ASSERT_TRUE(WaitDone({Key(1), Key(2), Key(3)}));
    // All three are loaded by now. Going from 1000 to 1100 passes key 3's lifetime of 50 between
    // loading and serving, so Serve drops its finished result. The other two have lifetime 0,
    // which sets no limit.
    gNow += 100;
    mLoader->Serve(gNow, 100);
    EXPECT_TRUE(mManager->IsCached(Key(2))) << "a prefetch without hold is served into the caches";
    EXPECT_FALSE(mManager->IsCached(Key(3)));
    EXPECT_EQ(mLoader->GetHeldCount(), 1u);

    cKRAutoRef<cIKRUnknown> got;
    bool held = false;
    ASSERT_TRUE(mLoader->Get(Key(1), cINote::kIID, got.ReceiveVoid(), 0, 0, &held));
    EXPECT_TRUE(held);
    EXPECT_EQ(NoteValue(got), 11u);
    uint32_t hits = 0, dropped = 0, queuedMisses = 0, plainMisses = 0;
    mLoader->GetStatistics(&hits, &dropped, &queuedMisses, &plainMisses);
    EXPECT_EQ(hits, 1u);
    // This is key 3, which was loaded but ran out before Serve.
    EXPECT_EQ(dropped, 1u);
}

TEST_F(SpecLoaderTest, GetOfAQueuedKeyCancelsItAndLoadsDirectly) {
    PutNote(Key(4), 44);
    // The loader is never started here, so the key is certain to be still queued when Get asks for
    // it.
    ASSERT_TRUE(mLoader->Request(Key(4), false, false, 0, 0, 1));
    cKRAutoRef<cIKRUnknown> got;
    // Starts as true so that the false checked below must have been written by Get.
    bool held = true;
    ASSERT_TRUE(mLoader->Get(Key(4), cINote::kIID, got.ReceiveVoid(), 0, 0, &held));
    EXPECT_FALSE(held);
    EXPECT_EQ(NoteValue(got), 44u);
    EXPECT_FALSE(mLoader->IsQueued(Key(4)));
    EXPECT_FALSE(mManager->IsCached(Key(4))) << "a direct load bypasses the caches";
    got.Reset();
    // Key 5 has no record and was never requested, so the load fails and counts as a plain miss.
    // Key 4 was waiting in the queue and counts as a queued miss.
    EXPECT_FALSE(mLoader->Get(Key(5), cINote::kIID, got.ReceiveVoid(), 0, 0, &held));
    uint32_t hits = 9, dropped = 9, queuedMisses = 0, plainMisses = 0;
    mLoader->GetStatistics(&hits, &dropped, &queuedMisses, &plainMisses);
    EXPECT_EQ(queuedMisses, 1u);
    EXPECT_EQ(plainMisses, 1u);
}

TEST_F(SpecLoaderTest, DependenciesAreLoadedBeforeTheirParentIsServed) {
    // The parent's record starts with a dependency list naming one record, which lives
    // only under the default group.
    const cKRResKey parent = Key(1);
    // After the marker word and the count 1 comes one entry of four words, with instance 2 in its
    // second word and the type in its last. Nothing is stored under 0x12345678, so the record is
    // found by way of the default group.
    mSegment->Put(parent, Words({0xffff0001, 1, 0x12345678, 2, 0, kNoteType}));
    PutNote(Key(2, kKRDefaultResourceGroup), 22);
    ASSERT_TRUE(mLoader->Request(parent, false, true, 0, 0, 1));
    ASSERT_TRUE(mLoader->Start());
    ASSERT_TRUE(WaitDone({parent, Key(2, kKRDefaultResourceGroup)}));
    const std::vector<cKRResKey> opened = mSegment->OpenedKeys();
    ASSERT_EQ(opened.size(), 2u);
    // The parent has to be opened first, because the list that names the dependency is inside its
    // record.
    EXPECT_TRUE(opened[1] == Key(2, kKRDefaultResourceGroup));
    mLoader->Serve(gNow, 100);
    // The request's hold covers the dependency as well, so both results are held.
    EXPECT_EQ(mLoader->GetHeldCount(), 2u);
}

TEST_F(SpecLoaderTest, RecordsThatListEachOtherAreLoadedOnce) {
    mSegment->Put(Key(1), Words({0xffff0001, 1, 0, 2, 0, kNoteType}));
    // The count is 2: this record names key 1, which names it back, and also itself. Loading a key
    // again for either reason would show as a third opened key.
    mSegment->Put(Key(2), Words({0xffff0001, 2, 0, 1, 0, kNoteType, 0, 2, 0, kNoteType}));
    ASSERT_TRUE(mLoader->Request(Key(1), false, true, 0, 0, 1));
    ASSERT_TRUE(mLoader->Start());
    ASSERT_TRUE(WaitDone({Key(1), Key(2)}));
    // Stopping before the count is read keeps a late load from being missed.
    EXPECT_TRUE(mLoader->Stop());
    EXPECT_EQ(mSegment->OpenedKeys().size(), 2u);
}

// Nothing is queued, so the worker has no work that would bring it round to notice the stop by
// itself.
TEST_F(SpecLoaderTest, StopWakesAnIdleWorker) {
    ASSERT_TRUE(mLoader->Start());
    EXPECT_TRUE(mLoader->Stop());
    ASSERT_TRUE(mLoader->Start()) << "a stopped loader starts again";
    EXPECT_TRUE(mLoader->Stop());
}

TEST(SpecLoaderBudget, AFifthOfTheSmoothedTickWithinFiveAndAHundred) {
    struct Case {
        float tick;
        uint32_t budget;
    } const cases[] = {{600.0f, 100}, {10.0f, 5}, {100.0f / 3.0f, 6}, {250.0f, 50}, {0.0f, 5}};
    for (const Case& c : cases) EXPECT_EQ(cNQPersistSpecLoaderThread::BudgetFor(c.tick), c.budget) << c.tick;
}

}  // namespace
