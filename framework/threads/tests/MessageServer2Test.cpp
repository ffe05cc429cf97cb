/*
 * Drives the reference-counted message server, the registry of queues by id and the message queue
 * itself. The fixture builds a server for each of its tests, and Listener objects log the type and
 * thread of what reaches them. SendMessage calls listeners before it returns, while posts wait
 * until DispatchPostedMessages runs. Listeners mostly live on the stack, so a test that registers
 * one must remove it before returning, and reference counts of zero show that the server let go.
 */
#include "framework/threads/KRMessageServer2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/com/KRAutoRef.h"
#include "framework/threads/KRMessageQueueService.h"
#include "platform/tests/TestSupport.h"

namespace {

// Serves both as a stack object, where heap stays false and a count of zero has no effect, and as
// an object made with new, where heap is set and the last Release deletes it.
class Listener final : public cIKRMessageTarget2 {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIKRMessageTarget2::kIID) return false;
        return KRAnswerInterface<cIKRMessageTarget2>(this, out);
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        // The result of the atomic decrement is kept in a local so that one releasing thread alone
        // sees zero, and so that nothing reads a member after the delete.
        uint32_t left = --refs;
        if (left == 0 && heap) {
            if (gone) *gone = true;
            delete this;
        }
        return left;
    }
    bool DoMessage(cIKRMessage2* message) override {
        {
            std::lock_guard guard(lock);
            types.push_back(message->GetType());
            threads.push_back(std::this_thread::get_id());
        }
        // Runs after the lock is dropped, so a callback may call Count() or cause another delivery
        // to this listener without deadlocking on the non-recursive mutex.
        if (onMessage) onMessage(message);
        return true;
    }
    size_t Count() {
        std::lock_guard guard(lock);
        return types.size();
    }

    std::atomic<uint32_t> refs{0};
    bool heap = false;
    bool* gone = nullptr;
    std::mutex lock;
    std::vector<uint32_t> types;
    std::vector<std::thread::id> threads;
    std::function<void(cIKRMessage2*)> onMessage;
};

class MessageServer2Test : public ::testing::Test {
protected:
    MessageServer2Test() {
        server = static_cast<cKRMessageServer2*>(static_cast<cIKRSystemService*>(cKRMessageServer2::Create()));
        bus = server.Get();
    }
    cKRAutoRef<cIKRMessage2> Message(uint32_t type) {
        cKRAutoRef<cIKRMessage2> m;
        EXPECT_TRUE(bus->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, m.ReceiveVoid()));
        m->SetType(type);
        return m;
    }
    cKRAutoRef<cKRMessageServer2> server;
    // Borrowed from server without taking a reference, so it is valid only while server holds the
    // object.
    cIKRMessageServer2* bus = nullptr;
};

TEST_F(MessageServer2Test, TypeZeroListenersReceiveEverythingOnceEach) {
    Listener all, five, both;
    bus->AddNotification(&all, 0);
    bus->AddNotification(&five, 5);
    bus->AddNotification(&five, 5);
    bus->AddNotification(&both, 5);
    // Registered under 5 and under 0, this listener gets a message of type 5 twice, once for each
    // registration. Type 0 still arrives once and type 6 comes through the zero entry, which gives
    // 5, 5, 0, 6.
    bus->AddNotification(&both, 0);
    bus->SendMessage(Message(5));
    bus->SendMessage(Message(0));
    bus->SendMessage(Message(6));
    EXPECT_EQ(all.types, (std::vector<uint32_t>{5, 0, 6}));
    EXPECT_EQ(five.types, (std::vector<uint32_t>{5}));
    EXPECT_EQ(both.types, (std::vector<uint32_t>{5, 5, 0, 6}));
    // Some of these pairs were not added, such as all under 5. Removing them must leave the counts
    // alone, or the sum below would not be zero.
    for (uint32_t type : {0u, 5u}) {
        bus->RemoveNotification(&all, type);
        bus->RemoveNotification(&five, type);
        bus->RemoveNotification(&both, type);
    }
    EXPECT_EQ(all.refs + five.refs + both.refs, 0u);
}

TEST_F(MessageServer2Test, RegistrationDuringSendAppliesToLaterSends) {
    Listener first, second, late;
    first.onMessage = [&](cIKRMessage2*) {
        bus->RemoveNotification(&second, 3);
        bus->AddNotification(&late, 3);
    };
    bus->AddNotification(&first, 3);
    bus->AddNotification(&second, 3);
    // The callback changes the registrations while this send is under way, yet the send keeps to
    // the listeners it started with: second is still called and late is not. The next send shows
    // the reverse.
    bus->SendMessage(Message(3));
    EXPECT_EQ(second.Count(), 1u);
    EXPECT_EQ(late.Count(), 0u);
    first.onMessage = nullptr;
    bus->SendMessage(Message(3));
    EXPECT_EQ(second.Count(), 1u);
    EXPECT_EQ(late.Count(), 1u);
    bus->RemoveNotification(&first, 3);
    bus->RemoveNotification(&late, 3);
    EXPECT_EQ(first.refs + second.refs + late.refs, 0u);
}

TEST_F(MessageServer2Test, RegisterMessageTypesCoversTheWholeSet) {
    Listener l;
    KRRegisterMessageTypes({1, 2, 3}, &l, bus);
    for (uint32_t t : {1u, 2u, 3u, 4u}) bus->SendMessage(Message(t));
    EXPECT_EQ(l.types, (std::vector<uint32_t>{1, 2, 3}));
    KRUnregisterMessageTypes({1, 2, 3}, &l, bus);
    EXPECT_EQ(l.refs, 0u);
    KRRegisterMessageTypes({1}, &l, nullptr);  // no framework: nothing happens
    EXPECT_EQ(l.refs, 0u);
}

TEST_F(MessageServer2Test, PostedMessagesFromOtherThreadsArriveOnTheTickingThreadUrgentFirst) {
    Listener l;
    bus->AddNotification(&l, 0);
    std::thread poster([&] {
        for (uint32_t t = 1; t <= 100; ++t) bus->PostMessage(Message(t), false);
        bus->PostMessage(Message(1000), true);
    });
    // Joining first makes the count exact: 100 ordinary posts and one urgent one, none delivered
    // yet.
    poster.join();
    EXPECT_EQ(bus->GetPostedMessageCount(), 101u);
    EXPECT_EQ(l.Count(), 0u);
    bus->DispatchPostedMessages();
    // Stops the test on a wrong count, since front() and the index below need a filled vector. The
    // urgent message was posted last but comes first, so the log reads 1000, 1, 2 and so on up to
    // 100.
    ASSERT_EQ(l.Count(), 101u);
    EXPECT_EQ(l.types.front(), 1000u);
    EXPECT_EQ(l.types[1], 1u);
    EXPECT_EQ(l.types.back(), 100u);
    for (auto id : l.threads) EXPECT_EQ(id, std::this_thread::get_id());
    bus->RemoveNotification(&l, 0);
}

TEST_F(MessageServer2Test, TargetedPostKeepsTargetAndMessageAlive) {
    bool gone = false;
    auto* target = new Listener;
    target->heap = true;
    target->gone = &gone;
    target->AddRef();
    bus->PostMessageTo(Message(8), target);
    target->Release();  // only the post keeps it now
    EXPECT_FALSE(gone);
    // Delivery also drops the reference held by the post. It is the last one, so the target
    // deletes itself and must not be used after this line.
    bus->DispatchPostedMessages();
    EXPECT_TRUE(gone);

    Listener kept;
    bus->PostMessageTo(Message(8), &kept);
    // Must give back the queue's reference at once rather than at the next dispatch, because kept
    // is a stack object whose owner may end its life right after this call.
    bus->RemovePostedMessagesTo(&kept);
    EXPECT_EQ(kept.refs, 0u);
    bus->DispatchPostedMessages();
    EXPECT_EQ(kept.Count(), 0u);
}

TEST_F(MessageServer2Test, CreateMessageMakesOnlyTheMessageClass) {
    cKRAutoRef<cIKRUnknown> other;
    EXPECT_FALSE(bus->CreateMessage(0x04063236, cIKRUnknown::kIID, other.ReceiveVoid()));
    EXPECT_FALSE(other);
    EXPECT_GE(bus->GetRefCount(), 1u);
}

TEST(KRMessageQueueService, RegistryKeepsTheFirstQueueForAnId) {
    cKRAutoRef<cKRMessageQueueService> service(
        static_cast<cKRMessageQueueService*>(static_cast<cIKRSystemService*>(cKRMessageQueueService::Create())));
    cKRAutoRef<cIKRMessage2Queue> queue;
    EXPECT_FALSE(service->GetQueue(4, queue.Receive()));
    EXPECT_FALSE(queue);
    EXPECT_TRUE(service->CreateQueue(4));
    EXPECT_FALSE(service->CreateQueue(4));
    ASSERT_TRUE(service->GetQueue(4, queue.Receive()));
    cKRAutoRef<cIKRMessage2Queue> other(new cKRMessage2Queue);
    // Id 4 is taken, so the newcomer is refused and the first queue stays. The same object is then
    // accepted under the free id 5.
    EXPECT_FALSE(service->AddQueue(4, other));
    EXPECT_TRUE(service->AddQueue(5, other));
    cKRAutoRef<cIKRMessage2Queue> again;
    service->GetQueue(4, again.Receive());
    EXPECT_EQ(again.Get(), queue.Get());
    EXPECT_EQ(service->GetQueueCount(), 2u);
    EXPECT_TRUE(service->RemoveQueueObject(other));
    EXPECT_FALSE(service->RemoveQueueObject(other));
    EXPECT_TRUE(service->RemoveQueue(4));
    EXPECT_FALSE(service->RemoveQueue(4));
    // Succeeds on an empty registry too: queue 5 was removed by object and queue 4 by id.
    EXPECT_TRUE(service->RemoveAll());
    EXPECT_EQ(service->GetQueueCount(), 0u);
}

TEST(KRMessage2Queue, OrderSearchesAndBlockingPop) {
    cKRAutoRef<cKRMessage2Queue> queue(new cKRMessage2Queue);
    auto make = [](uint32_t type) {
        cKRAutoRef<cIKRMessage2> m(static_cast<cIKRMessage2*>(cKRMessage2::Create()));
        m->SetType(type);
        return m;
    };
    cKRAutoRef<cIKRMessage2> first = make(1);
    queue->PushBack(first);
    queue->PushBack(make(2));
    queue->PushBack(make(1));
    queue->PushFront(make(3));
    // The order is now 3, 1, 2, 1, with first as the earlier of the two messages of type 1.
    // Removing the last 1 leaves first for RemoveAllOfType, which therefore reports one.
    EXPECT_EQ(queue->FrontType(), 3u);
    EXPECT_EQ(queue->BackType(), 1u);
    cKRAutoRef<cIKRMessage2> found;
    EXPECT_TRUE(queue->FindSameType(make(1), found.Receive()));
    EXPECT_EQ(found.Get(), first.Get());
    EXPECT_TRUE(queue->RemoveLastOfType(1));
    EXPECT_EQ(queue->RemoveAllOfType(1), 1u);
    EXPECT_FALSE(queue->RemoveFirstOfType(1));
    cKRAutoRef<cIKRMessage2> popped;
    EXPECT_TRUE(queue->PopFirstSameType(make(2), popped.Receive()));
    EXPECT_EQ(popped->GetType(), 2u);
    EXPECT_EQ(queue->Count(), 1u);
    EXPECT_EQ(queue->Clear(), 1u);
    // On an empty queue the call fails and also leaves the holder empty, although it held the
    // message of type 2 until now.
    EXPECT_FALSE(queue->Front(popped.Receive()));
    EXPECT_FALSE(popped);

    std::thread consumer([&] {
        cKRAutoRef<cIKRMessage2> got;
        queue->WaitPopFront(got.Receive());
        EXPECT_EQ(got->GetType(), 9u);
    });
    auto* concrete = static_cast<cKRMessage2Queue*>(queue.Get());
    // Waits until the consumer is counted as waiting, so that the push has to wake a blocked
    // thread instead of being found already queued.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return concrete->GetWaitingConsumers() == 1; }));
    queue->PushBack(make(9));
    consumer.join();
}

}  // namespace
