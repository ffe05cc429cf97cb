/*
 * Tests connections between objects: a connection joins a port of a source to a port of a target
 * and is recorded in a shared table, while a flag on the source tells whether it has outgoing
 * ones. Broadcasts go from the source through the records of one port and arrive under the
 * target's port number. Probes write what they receive into one log, so the tests can compare
 * contents and order. The last part subscribes a dispatcher to a source and follows events and
 * queries from there to a message target. The connection registry must be added to the framework
 * before objects connect, which the fixture does.
 */
#include "FrameWorkTestSupport.h"
#include "framework/com/KRConnectable.h"
#include "framework/com/KRConnectionRegistry.h"
#include "framework/com/KRConnectionTable.h"
#include "framework/com/KRMessageDispatcher.h"
#include "framework/com/KRTypedValue.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/text/KRMessage2.h"
#include "framework/threads/KRMessageServer2.h"

#include <algorithm>

#include <string>
#include <vector>

namespace {

// A connectable object that notes every message and query it receives.
class Probe : public cKRConnectable {
public:
    explicit Probe(std::vector<std::string>* log, std::string name, bool* destroyed = nullptr)
        : mLog(log), mName(std::move(name)), mDestroyed(destroyed) {}

    // Logs first, then passes the message to the base class, whose handling of a connection change
    // is what updates the source's flag. Returning early for ignoreConnectionChanged therefore
    // leaves the flag as it was, even though the table has the record.
    void HandleMessage(uint32_t id, uintptr_t word, void* data, cIKRConnectable* source) override {
        if (id == kKRMsgConnectionChanged) {
            auto* record = static_cast<sKRConnectionChanged*>(data);
            mLog->push_back(mName + " changed " + std::to_string(record->kind) + " " +
                            std::to_string(record->sourcePort) + ">" + std::to_string(record->targetPort));
            if (ignoreConnectionChanged) return;
        } else {
            mLog->push_back(mName + " msg " + std::to_string(id) + " " + std::to_string(word) +
                            (source ? " from source" : ""));
            lastData = data;
            // Runs in the middle of the sender's broadcast, which lets a test change connections
            // while the broadcast is still under way.
            if (onMessage) onMessage();
        }
        cKRConnectable::HandleMessage(id, word, data, source);
    }
    // Gives a fixed answer and does not call the base class, so a query stops here unless a test
    // calls the base version explicitly.
    bool HandleQuery(uint32_t id, uintptr_t word, void* data) override {
        mLog->push_back(mName + " query " + std::to_string(id));
        return answer;
    }

    bool answer = true;
    bool ignoreConnectionChanged = false;
    void* lastData = nullptr;
    std::function<void()> onMessage;

private:
    // Private, so a probe cannot be deleted directly or put on the stack; it ends through its last
    // Release.
    ~Probe() override {
        if (mDestroyed) *mDestroyed = true;
    }
    std::vector<std::string>* mLog;
    std::string mName;
    bool* mDestroyed;
};

class ConnectableTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        // Comes before the table is fetched, and after the base SetUp, which provides the
        // framework.
        ASSERT_TRUE(mFrameWork->AddSystemService(new cKRConnectionRegistry));
        table = cKRConnectable::GetConnectionTable();
        ASSERT_NE(table, nullptr);
    }
    cIKRConnectionTable* table = nullptr;
    std::vector<std::string> log;
};

TEST_F(ConnectableTest, ConnectingMarksOnlyTheSourceAndTellsBothEnds) {
    cKRAutoRef<Probe> a(new Probe(&log, "A")), b(new Probe(&log, "B"));
    a->Connect(1, b, 2);
    EXPECT_TRUE(a->HasConnections());
    EXPECT_FALSE(b->HasConnections());
    // The number after "changed" is 0 for a new connection and 1 for a broken one, followed by
    // source port and target port. The source hears of it before the target.
    EXPECT_EQ(log, (std::vector<std::string>{"A changed 0 1>2", "B changed 0 1>2"}));
    EXPECT_EQ(table->CountOutgoing(a, 1), 1u);
    EXPECT_EQ(table->CountIncoming(b, 2), 1u);
    EXPECT_TRUE(table->IsConnected(a, 1, b, 2));
    EXPECT_FALSE(table->HasOutgoing(b));

    // AddRef keeps the flag out of the count.
    EXPECT_EQ(a->AddRef(), 2u);
    EXPECT_EQ(a->Release(), 1u);
    EXPECT_TRUE(a->HasConnections());

    a->Disconnect(1, b, 2);
    EXPECT_FALSE(a->HasConnections());
    EXPECT_FALSE(table->HasIncoming(b));
}

TEST_F(ConnectableTest, TwoConnectionsAndOneDisconnectLeaveOneRecordEachWay) {
    cKRAutoRef<Probe> a(new Probe(&log, "A")), b(new Probe(&log, "B"));
    a->Connect(7, b, 7);
    // A repeated connection is recorded a second time and not merged, so one Disconnect removes
    // one record and the flag has to stay set until the last is gone.
    a->Connect(7, b, 7);
    a->Disconnect(7, b, 7);
    EXPECT_EQ(table->CountOutgoing(a, 7), 1u);
    EXPECT_EQ(table->CountIncoming(b, 7), 1u);
    EXPECT_TRUE(a->HasConnections());
    // Breaking a connection that is not recorded changes and sends nothing.
    log.clear();
    a->Disconnect(7, b, 8);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(table->CountOutgoing(a, 7), 1u);
    a->Disconnect(7, b, 7);
}

TEST_F(ConnectableTest, BroadcastReachesEachTargetOnItsOwnPortInOrder) {
    cKRAutoRef<Probe> a(new Probe(&log, "A")), b(new Probe(&log, "B")), c(new Probe(&log, "C"));
    a->Connect(5, b, 50);
    a->Connect(5, c, 51);
    a->Connect(6, c, 60);
    log.clear();
    int payload = 0;
    // Port 5 has two records, to port 50 of B and port 51 of C. Each target sees its own port
    // number as the message id, along with the unchanged word 9; the record on port 6 plays no
    // part.
    a->BroadcastMessage(5, 9, &payload);
    EXPECT_EQ(log, (std::vector<std::string>{"B msg 50 9 from source", "C msg 51 9 from source"}));
    EXPECT_EQ(b->lastData, &payload);
    log.clear();
    a->BroadcastMessage(4, 0, nullptr);  // no records on the port
    EXPECT_TRUE(log.empty());
    // Drops the records that still name A, so that none are left when the holders release their
    // objects.
    table->RemoveObject(a);
}

TEST_F(ConnectableTest, BroadcastWithTheFlagClearCallsNobody) {
    cKRAutoRef<Probe> a(new Probe(&log, "A")), b(new Probe(&log, "B"));
    a->ignoreConnectionChanged = true;  // the table holds the connection, the flag stays clear
    a->Connect(3, b, 3);
    ASSERT_FALSE(a->HasConnections());
    log.clear();
    // B is in the table, so a broadcast that went there without looking at the flag would show up
    // in the log. The query likewise returns false without asking anyone.
    a->BroadcastMessage(3, 0, nullptr);
    EXPECT_FALSE(a->BroadcastQuery(3, 0, nullptr));
    EXPECT_TRUE(log.empty());
    table->RemoveObject(a);
}

TEST_F(ConnectableTest, TargetsDisconnectedDuringABroadcastAreSkipped) {
    cKRAutoRef<Probe> a(new Probe(&log, "A")), b(new Probe(&log, "B")), c(new Probe(&log, "C"));
    a->Connect(5, b, 5);
    a->Connect(5, c, 5);
    // B is served first and breaks the connection to C before C's turn. C then logs the
    // disconnection but no message 5, so a broadcast has to check that a record still stands
    // before it delivers.
    b->onMessage = [&] { a->Disconnect(5, c, 5); };
    log.clear();
    a->BroadcastMessage(5, 0, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"B msg 5 0 from source", "A changed 1 5>5", "C changed 1 5>5"}));
    table->RemoveObject(a);
}

TEST_F(ConnectableTest, QueriesNeedOneConnectionAndEveryTargetsYes) {
    cKRAutoRef<Probe> a(new Probe(&log, "A")), b(new Probe(&log, "B")), c(new Probe(&log, "C"));
    // Without a connection the answer is no, although no target has refused.
    EXPECT_FALSE(a->BroadcastQuery(5, 0, nullptr));
    a->Connect(5, b, 5);
    a->Connect(5, c, 5);
    EXPECT_FALSE(a->BroadcastQuery(6, 0, nullptr));  // connected, but not on this port
    EXPECT_TRUE(a->BroadcastQuery(5, 0, nullptr));
    b->answer = false;
    log.clear();
    // The qualified call bypasses the probe's fixed answer and runs the base version. B's no
    // decides the result, yet C must still be asked.
    EXPECT_FALSE(a->cKRConnectable::HandleQuery(5, 0, nullptr));  // passed on to its own targets
    EXPECT_EQ(log, (std::vector<std::string>{"B query 5", "C query 5"}));  // every target is asked
    table->RemoveObject(a);
}

TEST_F(ConnectableTest, LastReleaseTellsEveryPeerBeforeTheObjectGoes) {
    bool destroyed = false;
    cKRAutoRef<Probe> a(new Probe(&log, "A")), c(new Probe(&log, "C"));
    // Held by a raw pointer with one reference taken by hand, so the test can see what the last
    // Release returns.
    Probe* b = new Probe(&log, "B", &destroyed);
    b->AddRef();
    b->Connect(1, c, 1);
    a->Connect(2, b, 2);
    log.clear();
    // B is disconnected while it can still receive messages: it logs both of its own
    // disconnections before its destructor sets the flag.
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_TRUE(destroyed);
    // Outgoing first, then incoming; each disconnection reaches both ends.
    EXPECT_EQ(log, (std::vector<std::string>{"B changed 1 1>1", "C changed 1 1>1", "A changed 1 2>2",
                                             "B changed 1 2>2"}));
    // A had just the connection to B, so B's end must clear A's flag as well.
    EXPECT_FALSE(a->HasConnections());
    EXPECT_FALSE(table->HasIncoming(c));
}

TEST_F(ConnectableTest, AttributeInfosDescribeTheProcessTable) {
    cKRAutoRef<Probe> a(new Probe(&log, "A"));
    uint32_t before = a->GetAttributeInfoCount();
    EXPECT_GE(before, 2u);

    sKREventType info;
    // Fills the caller's structure and returns its address, so the result can be used directly in
    // an expression.
    EXPECT_EQ(a->FindAttributeInfo(&info, kKRMsgConnectionChanged), &info);
    EXPECT_STREQ(info.name, "ConnectionChanged");
    EXPECT_EQ(info.parameterType, kKRTypeConnectionChanged);
    EXPECT_EQ(info.parameterSize, 4u);
    // An unknown id yields a zeroed description whose name is an empty string and not null, so a
    // caller can use the name without a check.
    a->FindAttributeInfo(&info, 0x12345678);
    EXPECT_EQ(info.id, 0u);
    ASSERT_NE(info.name, nullptr);
    EXPECT_STREQ(info.name, "");
    EXPECT_EQ(info.parameterCount + info.parameterType + info.parameterKind + info.parameterSize, 0u);

    // A second registration of an id replaces its description and adds nothing.
    constexpr uint32_t kTestEvent = 0xf0000001;
    // The id in the description is 0; the one passed separately is what the entry is stored and
    // listed under.
    RegisterEventType(kTestEvent, {0, "TestEvent", 1, 1, 2, 4});
    RegisterEventType(kTestEvent, {0, "TestEvent2", 1, 1, 2, 8});
    EXPECT_EQ(a->GetAttributeInfoCount(), before + 1);
    EXPECT_STREQ(a->FindAttributeInfo(&info, kTestEvent)->name, "TestEvent2");

    // The walk lists every id once, ascending as unsigned numbers.
    cKREventTypeRange range = a->GetAttributeInfos();
    std::vector<uint32_t> ids;
    // Walks a clone, so the range's own first position stays where it is.
    for (cKRAutoRef<cKREventTypeCursor> at(range.first->Clone()); !at->IsSamePosition(*range.end); at->Next())
        ids.push_back(at->Get().id);
    ASSERT_EQ(ids.size(), before + 1);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(ids.back(), kTestEvent);
}

TEST(ConnectionDirector, RegistersTheRegistryClass) {
    void* object = nullptr;
    ASSERT_TRUE(KRGetConnectionCOMDirector()->GetClassObject(cKRConnectionRegistry::kCLSID,
                                                             cIKRConnectionRegistry::kIID, &object));
    cKRAutoRef<cIKRConnectionRegistry> registry;
    // The look-up already took a reference for the caller. Adopt takes that one over without
    // adding another, which would leave the registry alive for good.
    registry.Adopt(static_cast<cIKRConnectionRegistry*>(object));
    EXPECT_EQ(registry->GetConnectionTable(), KRGetConnectionTable());
    cKRAutoRef<cIKRSystemService> service;
    ASSERT_TRUE(KRQueryInterface(registry.Get(), service.Receive()));
    EXPECT_EQ(service->GetServiceID(), cKRConnectionRegistry::kServiceID);
    EXPECT_EQ(service->GetServicePriority(), cKRConnectionRegistry::kPriority);
}

}  // namespace

namespace {

// Receives the dispatcher's forwarded messages.
class MessageSink final : public cKRUnknownBase, public cIKRMessageTarget2 {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRMessageTarget2::kIID) return false;
        return KRAnswerInterface<cIKRMessageTarget2>(this, out);
    }
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }
    bool DoMessage(cIKRMessage2* message) override {
        // Copies the values out, so the checks do not depend on how long the message lives. The
        // data pointer is fetched separately because the message's data words are kept here as 32
        // bits, too narrow for a 64-bit pointer.
        received.push_back({message->GetType(), message->GetData1(), message->GetData2(),
                            KRGetDispatchedEventData(message)});
        return answer;
    }
    struct Received {
        uint32_t type, eventId, word;
        void* data;
    };
    std::vector<Received> received;
    bool answer = true;
};

// A source that describes one event of its own besides the process-wide ones.
class EventSource final : public cKRConnectable {
public:
    static constexpr uint32_t kEvent = 0x1234;
    EventSource() { KRAddEventType(mTable, sKREventType{kEvent, "TestEvent", 1, kKRTypedNone, 2, 4}); }

protected:
    // Puts the object's own table in place of the default one; this is where the dispatcher finds
    // the description of kEvent.
    const cKREventTypeTable& GetEventTable() override { return mTable; }

private:
    cKREventTypeTable mTable;
};

}  // namespace

TEST_F(ConnectableTest, DispatcherSubscribedTwiceListsOnceButIsConnectedTwice) {
    cKRAutoRef<EventSource> source(new EventSource);
    cKRAutoRef<cKRMessageDispatcher> dispatcher(new cKRMessageDispatcher);
    cKRAutoRef<MessageSink> sink(new MessageSink);
    cKRAutoRef<Probe> watcher(new Probe(&log, "W"));
    // The dispatcher is itself a source here: the watcher hears when its list of events changes.
    // The second Subscribe adds nothing to the list, so one such message is expected.
    dispatcher->Connect(kKRMsgAttributeInfosUpdated, watcher, kKRMsgAttributeInfosUpdated);
    dispatcher->SetTarget(static_cast<cIKRMessageTarget2*>(sink.Get()));

    dispatcher->Subscribe(source, EventSource::kEvent);
    dispatcher->Subscribe(source, EventSource::kEvent);
    EXPECT_EQ(std::count(log.begin(), log.end(), "W msg " + std::to_string(kKRMsgAttributeInfosUpdated) + " 0 from source"), 1);
    EXPECT_EQ(dispatcher->GetAttributeInfoCount(), 1u);
    // Unlike the list, the connection table keeps both subscriptions, which is why one broadcast
    // arrives at the sink twice.
    EXPECT_EQ(table->CountOutgoing(source, EventSource::kEvent), 2u);

    // Each broadcast reaches the dispatcher twice; the data pointer survives whole.
    int payload = 7;
    source->BroadcastMessage(EventSource::kEvent, 99, &payload);
    ASSERT_EQ(sink->received.size(), 2u);
    EXPECT_EQ(sink->received[0].type, kKRMsgDispatchedEvent);
    EXPECT_EQ(sink->received[0].eventId, EventSource::kEvent);
    EXPECT_EQ(sink->received[0].word, 99u);
    EXPECT_EQ(sink->received[0].data, &payload);

    // An event the source does not describe is connected but not forwarded.
    dispatcher->Subscribe(source, 0x999);
    source->BroadcastMessage(0x999, 1, nullptr);
    EXPECT_EQ(sink->received.size(), 2u);

    // Queries answer through the target first.
    EXPECT_TRUE(dispatcher->HandleQuery(EventSource::kEvent, 0, nullptr));
    sink->answer = false;
    EXPECT_FALSE(dispatcher->HandleQuery(EventSource::kEvent, 0, nullptr));

    // Ends the subscriptions and empties the event list, so the broadcast that follows no longer
    // reaches the sink.
    dispatcher->Detach();
    EXPECT_FALSE(table->HasIncoming(dispatcher));
    EXPECT_EQ(dispatcher->GetAttributeInfoCount(), 0u);
    source->BroadcastMessage(EventSource::kEvent, 1, nullptr);
    EXPECT_EQ(sink->received.size(), 4u);  // the two queries were forwarded, the broadcast not
}

TEST_F(ConnectableTest, DispatcherCanListEveryProcessEvent) {
    cKRAutoRef<cKRMessageDispatcher> dispatcher(new cKRMessageDispatcher);
    dispatcher->AddAllEventTypes();
    // Compared with the process table's own size, as the number of registered events depends on
    // what else has run in the process.
    EXPECT_EQ(dispatcher->GetAttributeInfoCount(), GetEventTypeTable().size());
    sKREventType description;
    EXPECT_EQ(dispatcher->FindAttributeInfo(&description, kKRMsgConnectionChanged)->id, kKRMsgConnectionChanged);
}
