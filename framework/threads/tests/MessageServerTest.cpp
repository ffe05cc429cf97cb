/*
 * Tests the server that delivers plain cKRMessage records by type, and the queue class for such
 * records. SendMessage passes the caller's own record to the listeners at once, so they can write
 * answers into it. Posts wait for DispatchPostedMessages and are handled on the thread that calls
 * it. A post to a target holds no reference, so the target's owner has to call
 * RemovePostedMessagesTo before deleting it. The threaded tests step forward on joins, flags and
 * counters instead of fixed delays.
 */
#include "framework/threads/KRMessageServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/com/KRAutoRef.h"
#include "platform/ThreadControl.h"
#include "platform/tests/TestSupport.h"

namespace {

// A listener that records what it receives and may act during delivery.
class Listener final : public cIKRWinMessageReceiver {
public:
    explicit Listener(int name = 0) : mName(name) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIKRWinMessageReceiver::kIID) return false;
        return KRAnswerInterface<cIKRWinMessageReceiver>(this, out);
    }
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override { return --mRefs; }  // lives on the test's stack

    bool DoMessage(cKRMessage* record) override {
        {
            std::lock_guard guard(mLock);
            // Copies the record before the callback runs, so the log shows what arrived and not
            // what the callback wrote, and stays valid once the sender's record is gone.
            received.push_back(*record);
            // The list may be shared by several listeners, but each locks only its own mutex.
            // Listeners that share one must therefore be called on a single thread.
            if (order) order->push_back(mName);
            threads.push_back(std::this_thread::get_id());
        }
        // Called without the lock, because a callback that sends or dispatches may lead back into
        // this method.
        if (onMessage) onMessage(record);
        return true;
    }
    size_t Count() {
        std::lock_guard guard(mLock);
        return received.size();
    }

    std::atomic<uint32_t> mRefs{0};
    std::vector<cKRMessage> received;
    std::vector<std::thread::id> threads;
    std::vector<int>* order = nullptr;
    std::function<void(cKRMessage*)> onMessage;

private:
    int mName;
    std::mutex mLock;
};

// The last two parameters are zero, so whole records can be compared with == in the checks.
cKRMessage Record(uint32_t type, uintptr_t p1 = 0) { return cKRMessage{type, p1, 0, 0}; }

class MessageServerTest : public ::testing::Test {
protected:
    MessageServerTest() {
        server = static_cast<cKRMessageServer*>(static_cast<cIKRSystemService*>(cKRMessageServer::Create()));
        bus = server.Get();
    }
    cKRAutoRef<cKRMessageServer> server;
    cIKRMessageServer* bus = nullptr;
};

TEST_F(MessageServerTest, SendReachesListenersOfItsTypeOnlyAndTypeZeroNobody) {
    Listener a, b, zero;
    bus->AddListener(&a, 5);
    bus->AddListener(&a, 5);  // once only
    bus->AddListener(&b, 6);
    // Type 0 can be registered but is no wildcard on this server: zero receives neither the record
    // of type 5 nor the one of type 0.
    bus->AddListener(&zero, 0);
    EXPECT_EQ(a.mRefs, 1u);
    cKRMessage m = Record(5, 77);
    EXPECT_TRUE(bus->SendMessage(&m));
    cKRMessage none = Record(0);
    bus->SendMessage(&none);
    ASSERT_EQ(a.Count(), 1u);
    EXPECT_EQ(a.received[0], m);
    EXPECT_EQ(b.Count(), 0u);
    EXPECT_EQ(zero.Count(), 0u);
    bus->RemoveListener(&a, 5);  // one remove undoes the double add
    EXPECT_EQ(a.mRefs, 0u);
    bus->SendMessage(&m);
    EXPECT_EQ(a.Count(), 1u);
    bus->RemoveListener(&b, 6);
    bus->RemoveListener(&zero, 0);
}

TEST_F(MessageServerTest, ListenerCanAnswerThroughTheRecord) {
    Listener answerer;
    answerer.onMessage = [](cKRMessage* r) { r->param1 = 1, r->param2 = 40, r->param3 = 2; };
    bus->AddListener(&answerer, 0x0be10a20);
    // The parameters start at zero, so the values read back below can only have been written by
    // the listener through the pointer it was given.
    cKRMessage query = Record(0x0be10a20);
    bus->SendMessage(&query);
    EXPECT_EQ(query.param1, 1u);
    EXPECT_EQ(query.param2, 40u);
    bus->RemoveListener(&answerer, 0x0be10a20);
}

TEST_F(MessageServerTest, ChangesDuringSendAffectOnlyLaterSends) {
    Listener first(1), second(2), late(3);
    std::vector<int> order;
    first.order = second.order = late.order = &order;
    first.onMessage = [&](cKRMessage*) {
        bus->RemoveListener(&second, 9);
        bus->AddListener(&late, 9);
    };
    bus->AddListener(&first, 9);
    bus->AddListener(&second, 9);
    cKRMessage m = Record(9);
    // The callback removes second and adds late in the middle of this send, which still works
    // through the listeners it began with. The order is 1, 2 here and 1, 3 on the next send.
    bus->SendMessage(&m);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));  // second still got it, late did not
    order.clear();
    first.onMessage = nullptr;
    bus->SendMessage(&m);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    bus->RemoveListener(&first, 9);
    bus->RemoveListener(&late, 9);
    EXPECT_EQ(second.mRefs + first.mRefs + late.mRefs, 0u);
}

TEST_F(MessageServerTest, ManyListenersOfOneTypeAllReceive) {
    // Sized once and not grown afterwards: the server keeps the listeners' addresses, and a
    // Listener cannot be moved because it holds a mutex and an atomic.
    std::vector<Listener> many(1000);
    for (auto& l : many) bus->AddListener(&l, 3);
    cKRMessage m = Record(3);
    bus->SendMessage(&m);
    for (auto& l : many) EXPECT_EQ(l.Count(), 1u);
    for (auto& l : many) bus->RemoveListener(&l, 3);
}

TEST_F(MessageServerTest, PostsWaitForTheTickUrgentFirstLatestUrgentFirst) {
    Listener l;
    bus->AddListener(&l, 1);
    for (uintptr_t i : {1, 2}) {
        cKRMessage m = Record(1, i);
        // The local record dies at the end of this pass, long before the dispatch, so the server
        // has to keep a copy of it.
        bus->PostMessage(&m, false);
    }
    for (uintptr_t i : {10, 11}) {
        cKRMessage m = Record(1, i);
        // An urgent post goes to the very front, ahead of earlier urgent ones. After 1, 2 the
        // queue becomes 10, 1, 2 and then 11, 10, 1, 2.
        bus->PostMessage(&m, true);
    }
    EXPECT_EQ(l.Count(), 0u);
    EXPECT_EQ(bus->GetPostedMessageCount(), 4u);
    bus->DispatchPostedMessages();
    std::vector<uintptr_t> seen;
    for (auto& r : l.received) seen.push_back(r.param1);
    EXPECT_EQ(seen, (std::vector<uintptr_t>{11, 10, 1, 2}));
    EXPECT_EQ(bus->GetPostedMessageCount(), 0u);
    bus->RemoveListener(&l, 1);
}

TEST_F(MessageServerTest, PostDuringTickIsDeliveredNowOrNextTickByTheFlag) {
    for (bool deliverAll : {true, false}) {
        Listener l;
        l.onMessage = [&](cKRMessage* r) {
            // Only the first record triggers another post. Without this test each delivery would
            // post again, and with the flag set the dispatch would not end.
            if (r->param1 == 1) {
                cKRMessage again = Record(4, 2);
                bus->PostMessage(&again, false);
            }
        };
        bus->AddListener(&l, 4);
        // With true, the record posted by the handler is delivered in the same dispatch, so the
        // count is 2 after the first one. With false it waits, giving 1 and then 2.
        bus->SetDeliverAllPosted(deliverAll);
        cKRMessage m = Record(4, 1);
        bus->PostMessage(&m, false);
        bus->DispatchPostedMessages();
        EXPECT_EQ(l.Count(), deliverAll ? 2u : 1u);
        bus->DispatchPostedMessages();
        EXPECT_EQ(l.Count(), 2u);
        bus->RemoveListener(&l, 4);
    }
}

TEST_F(MessageServerTest, PostsFromOtherThreadsAreDeliveredOnTheTickingThread) {
    Listener l;
    bus->AddListener(&l, 2);
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                cKRMessage m = Record(2, uintptr_t(t * kEach + i));
                bus->PostMessage(&m, false);
            }
        });
    size_t ticks = 0;
    // Dispatches while the posters are still running, so that pushing and draining overlap. The
    // limit on ticks ends the loop if records go missing, and the check after it then fails.
    while (l.Count() < size_t(kThreads * kEach) && ticks < 100000) {
        bus->DispatchPostedMessages();
        ++ticks;
        std::this_thread::yield();
    }
    for (auto& p : posters) p.join();
    // With the posters joined nothing more can arrive, so this dispatch picks up whatever was left
    // if the loop ran into its limit.
    bus->DispatchPostedMessages();
    ASSERT_EQ(l.Count(), size_t(kThreads * kEach));
    for (auto id : l.threads) EXPECT_EQ(id, std::this_thread::get_id());
    // Each poster's records arrive in its posting order.
    std::vector<uintptr_t> last(kThreads, 0);
    std::vector<bool> any(kThreads, false);
    for (auto& r : l.received) {
        // Recovers the poster from the value: 1234 / 500 is 2, so that record is number 234 of
        // poster 2.
        size_t t = r.param1 / kEach;
        // A poster's first record has no predecessor to compare with. Poster 0 starts with the
        // value 0, which would fail the strict comparison against the initial 0.
        if (any[t]) {
            EXPECT_GT(r.param1, last[t]);
        }
        any[t] = true;
        last[t] = r.param1;
    }
    bus->RemoveListener(&l, 2);
}

TEST_F(MessageServerTest, TargetedPostsReachOnlyTheirTargetAndBatchEndsAtTickStart) {
    Listener target, other;
    bus->AddListener(&other, 8);
    int reposts = 0;
    target.onMessage = [&](cKRMessage*) {
        // Posts again on the first delivery only. The new record waits for the next dispatch, so
        // the count is 1 after the first and 2 after the second.
        if (reposts++ == 0) {
            cKRMessage again = Record(8, 2);
            bus->PostMessageTo(&again, &target);
        }
    };
    cKRMessage m = Record(8, 1);
    bus->PostMessageTo(&m, &target);
    EXPECT_EQ(target.mRefs, 0u);  // no reference held
    bus->DispatchPostedMessages();
    EXPECT_EQ(target.Count(), 1u);
    EXPECT_EQ(other.Count(), 0u);
    bus->DispatchPostedMessages();
    EXPECT_EQ(target.Count(), 2u);

    // The post is withdrawn before the dispatch, so the count stays at 2. As no reference is held,
    // this call is what keeps the queue from pointing to a target that has gone.
    bus->PostMessageTo(&m, &target);
    bus->RemovePostedMessagesTo(&target);
    bus->DispatchPostedMessages();
    EXPECT_EQ(target.Count(), 2u);
    bus->RemoveListener(&other, 8);
}

// A target that lives on the heap and is destroyed by another thread.
class SlowTarget final : public cIKRWinMessageReceiver {
public:
    explicit SlowTarget(cIKRMessageServer* bus) : mBus(bus) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }  // its owner deletes it

    bool DoMessage(cKRMessage*) override {
        mBus->RemovePostedMessagesTo(this);  // from its own handler: returns at once
        // Set once the handler's own remove call has returned. The owner waits for it, so its
        // remove call is sure to come while this handler is running.
        entered = true;
        testsupport::WaitUntil([&] { return removing->load(); });
        // Held back, the remover sleeps until this handler returns; not held back, it
        // returns (and frees us) without ever sleeping there.
        testsupport::WaitUntil([&] { return removed->load() || testsupport::ThreadAsleep(*remover); });
        // Writes to the object after the wait, which is valid only if the owner has not deleted it
        // yet. The finished flag is set afterwards, and from then on no member is touched.
        ++handled;
        *finished = true;
        return true;
    }

    std::atomic<bool> entered{false};
    std::atomic<bool>* removing = nullptr;
    std::atomic<bool>* removed = nullptr;     // the remove call has returned
    std::atomic<uint64_t>* remover = nullptr;  // the removing thread's system id
    std::atomic<bool>* finished = nullptr;    // outside the target: read after it is freed

private:
    cIKRMessageServer* mBus;
    int handled = 0;
};

TEST_F(MessageServerTest, RemovingATargetWaitsForItsDeliveryOnAnotherThread) {
    auto* target = new SlowTarget(bus);
    // These flags are locals of the test and not members of the target, so both threads can still
    // use them once the target is deleted.
    std::atomic<bool> removing{false}, removed{false}, finished{false};
    std::atomic<uint64_t> remover{0};
    bool finishedBeforeRemoveReturned = false;
    target->removing = &removing;
    target->removed = &removed;
    target->remover = &remover;
    target->finished = &finished;
    cKRMessage m = Record(9, 1);
    bus->PostMessageTo(&m, target);
    std::thread owner([&] {
        // Stored before removing is set, because the handler waits for removing and then asks
        // whether the thread with this id is asleep.
        remover = platform::CurrentThreadId();
        if (!testsupport::WaitUntil([&] { return target->entered.load(); })) return;
        removing = true;
        bus->RemovePostedMessagesTo(target);
        removed = true;
        // Read between the return of the remove call and the delete: true means that the call
        // waited for the handler to end. A plain bool is enough, as the test reads it after the
        // join.
        finishedBeforeRemoveReturned = finished;
        delete target;
    });
    // Runs the handler on this thread and blocks until the owner has answered, so the owner thread
    // must be started first.
    bus->DispatchPostedMessages();
    owner.join();
    EXPECT_TRUE(finishedBeforeRemoveReturned) << "the target was removed while its handler ran";
}

TEST(KRMessageQueue, PushPopAndSearchesKeepOrder) {
    cKRMessageQueue queue;
    EXPECT_EQ(queue.FrontType(), 0u);
    cKRMessage r;
    EXPECT_FALSE(queue.PopFront(&r));
    queue.PushBack(Record(1, 1));
    queue.PushBack(Record(2, 2));
    queue.PushFront(Record(3, 3));
    queue.PushBack(Record(2, 4));
    EXPECT_EQ(queue.Count(), 4u);
    EXPECT_EQ(queue.FrontType(), 3u);
    EXPECT_EQ(queue.BackType(), 2u);
    EXPECT_TRUE(queue.ContainsType(1));
    EXPECT_TRUE(queue.Contains(Record(2, 4)));
    // Whole records are compared, so a matching type with another parameter is not found.
    EXPECT_FALSE(queue.Contains(Record(2, 5)));
    // The queue held 3, 1, 2, 2. Taking out the record with parameter 2 leaves one of type 2,
    // which is why the next call reports 1.
    EXPECT_TRUE(queue.RemoveFirst(Record(2, 2)));
    EXPECT_EQ(queue.RemoveAllOfType(2), 1u);
    EXPECT_EQ(queue.PopBackType(), 1u);
    EXPECT_TRUE(queue.PopFront(&r));
    EXPECT_EQ(r, Record(3, 3));
    EXPECT_EQ(queue.Clear(), 0u);
}

TEST(KRMessageQueue, WaitPopWakesWhenAnotherThreadPushes) {
    cKRMessageQueue queue;
    cKRMessage got;
    std::thread consumer([&] { queue.WaitPopFront(&got); });
    EXPECT_TRUE(testsupport::WaitUntil([&] { return queue.GetWaitingConsumers() == 1; }));
    queue.PushBack(Record(7, 9));
    consumer.join();
    EXPECT_EQ(got, Record(7, 9));
}

TEST(KRMessageQueue, SeveralConsumersTakeEveryRecordOnce) {
    cKRMessageQueue queue;
    constexpr int kEach = 500;
    std::atomic<uintptr_t> sum{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < 2; ++c)
        threads.emplace_back([&] {
            cKRMessage r;
            // A record of type 0xEE tells a consumer to stop. Each consumer takes one and leaves,
            // so two have to be pushed.
            while (queue.WaitPopFront(&r) && r.type != 0xEE) {
                sum += r.param1;
                ++taken;
            }
        });
    for (int p = 0; p < 2; ++p)
        threads.emplace_back([&queue, p] {
            // The producers use separate ranges, 1 to 500 and 501 to 1000, so each record has its
            // own value in the sum.
            for (int i = 1; i <= kEach; ++i) queue.PushBack(Record(1, uintptr_t(p * kEach + i)));
        });
    // Indexes 0 and 1 are the consumers, 2 and 3 the producers. The producers must be done before
    // the stop records go in, or a record could be queued behind them.
    threads[2].join();
    threads[3].join();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return taken == 2 * kEach; }));
    queue.PushBack(Record(0xEE));
    queue.PushBack(Record(0xEE));
    threads[0].join();
    threads[1].join();
    // The sum of 1 to 1000 is 1000 * 1001 / 2 = 500500. A single record lost or taken twice would
    // change it.
    EXPECT_EQ(sum, uintptr_t(2 * kEach) * (2 * kEach + 1) / 2);
}

}  // namespace
