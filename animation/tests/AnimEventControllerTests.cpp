/*
 * Steps an event controller through chosen times and compares the batches of event keys it hands
 * to a recording handler. PlayNode builds a clip and a player node, Control creates the
 * controller, gives it the node as host and sets it up, and Run calls Update once for each time.
 * The recorder copies every batch, since the controller empties its list after the call. Ids from
 * 100 up are keys of the test's own channel; 6, 7, 3 and -1 are keys the controller adds for the
 * end, the blend-out, the finish and a change of state.
 */
#include "animation/channels/IAnimNode.h"
#include "animation/channels/IEventChannel.h"
#include "animation/channels/IEventKey.h"
#include "animation/controllers/AnimControllerBase.h"
#include "animation/controllers/IAnimEventController.h"
#include "animation/controllers/IAnimEventHandler.h"
#include "animation/nodes/IAnimTimeNode.h"
#include "animation/resources/IAnimResource.h"
#include "animation/tests/AnimPathSupport.h"
#include "animation/tests/FakeChoreoQueue.h"
#include "animation/time/IAnimPlayback.h"
#include "animation/time/IAnimTimeRange.h"
#include "framework/com/KRUnknownCounted.h"

#include <array>
#include <string>
#include <vector>

using namespace animtest;

namespace {

constexpr uint32_t kEventControllerTestClass = 0xc8ebff4d;

// One handed-over key: its event id and time.
struct sEventTestSentKey {
    int32_t id;
    float time;
    // The defaulted comparison checks times exactly, which works because the tests use values a
    // float holds without error.
    bool operator==(const sEventTestSentKey&) const = default;
};

// One call of the event handler.
struct sEventTestCall {
    int32_t time, elapsed;
    float position, distance, length;
    bool backward;
    std::vector<sEventTestSentKey> keys;
};

// Records every call it gets.
class EventRecordingTarget final : public cKRUnknownOfMT<cIAnimEventHandler> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        // Other interfaces are refused. The time node test depends on this when it passes a
        // recorder where an event channel is expected.
        if (iid != cIKRUnknown::kIID && iid != cIAnimEventHandler::kIID) return false;
        return KRAnswerInterface<cIAnimEventHandler>(this, out);
    }
    void HandleAnimEvents(int32_t time, int32_t elapsed, float position, float distance, float length, bool backward,
                          cIEventKeyList* keys, uint32_t firstKey, cIAnimNode*) override {
        sEventTestCall call{time, elapsed, position, distance, length, backward, {}};
        // Reading begins at firstKey and not at 0, because the list may hold keys in front of it
        // that don't belong to this call.
        for (uint32_t i = firstKey; i < keys->GetEventKeyCount(); ++i)
            call.keys.push_back({keys->GetEventKey(i)->GetEventId(), keys->GetEventKey(i)->GetTime()});
        calls.push_back(call);
    }

    std::vector<sEventTestCall> calls;

private:
    // The private destructor leaves deletion to the reference count, so recorders are created with
    // new and held in a cKRAutoRef, not placed on the stack.
    ~EventRecordingTarget() override = default;
};

}  // namespace

class AnimEventControllerTest : public AnimPathFixture {
protected:
    // An event channel with a key of id 100 + i at each time.
    static cKRAutoRef<cIEventChannel> Channel(const std::vector<float>& times) {
        cKRAutoRef<cIEventChannel> channel;
        // EXPECT is used here because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(KRCreateInstance(0xbb426c5d, channel.Receive()));
        for (size_t i = 0; i < times.size(); ++i) {
            cKRAutoRef<cIEventKey> key;
            EXPECT_TRUE(KRCreateInstance(0x3b427765, key.Receive()));
            key->SetTime(times[i]);
            // Ids follow the position in the list, so expected results can be read off directly:
            // 101 is the second time passed in.
            key->SetEventId(100 + int32_t(i));
            channel->AddEventKey(key);
        }
        return channel;
    }
    // A player node starting at 0 on a clip of that length with those event keys, its event
    // target the recorder, and the controller set up on it.
    void Play(float clipLength, const std::vector<float>& keyTimes, float rate = 1.0f, uint32_t loops = 1) {
        PlayNode(clipLength, keyTimes, rate, loops);
        Control();
    }
    // The same node without a controller.
    void PlayNode(float clipLength, const std::vector<float>& keyTimes, float rate = 1.0f, uint32_t loops = 1) {
        cKRAutoRef<cIAnimResource> clip;
        ASSERT_TRUE(KRCreateInstance(0xfb00791d, clip.Receive()));
        clip->SetDuration(clipLength);
        clip->SetEventChannel(Channel(keyTimes));
        ASSERT_TRUE(KRCreateInstance(0xc9de69b6, mNode.Receive()));
        mNode->SetAnimation(clip);
        // Starting at 0 with a rate of 1 makes update time and clip position equal, so the numbers
        // in the tests can be compared directly.
        mNode->SetStartTime(0);
        mNode->SetRate(rate);
        mNode->SetLoopCount(loops);
        // Backward play has to begin at the end of the clip; from position 0 there would be
        // nothing left to play.
        if (rate < 0.0f) mNode->SetPosition(clipLength);
        mNode->SetEventTarget(mTarget);
    }
    void Control() {
        ASSERT_TRUE(KRCreateInstance(kEventControllerTestClass, mController.Receive()));
        // The host is given before SetUp, so the controller is set up on a node that already has
        // its clip, rate and position.
        mController->SetHost(mNode);
        mController->SetUp();
    }
    void Run(std::initializer_list<int32_t> times) {
        for (int32_t t : times) mController->Update(t);
    }
    // The keys of every call, in order.
    std::vector<std::vector<sEventTestSentKey>> Sent() const {
        std::vector<std::vector<sEventTestSentKey>> out;
        // Updates that sent nothing leave no entry here, as the handler isn't called for them. An
        // outer list of two therefore means two calls, whatever the number of updates.
        for (const sEventTestCall& call : mTarget->calls) out.push_back(call.keys);
        return out;
    }
    uint32_t ListSize() {
        // The key count belongs to the controller base class and not to the interface held here,
        // hence the cast.
        return static_cast<cAnimControllerBase*>(mController.Get())->GetEventKeyCount();
    }

    cKRAutoRef<EventRecordingTarget> mTarget{new EventRecordingTarget};
    cKRAutoRef<cIAnimNode> mNode;
    cKRAutoRef<cIAnimController> mController;
};

TEST_F(AnimEventControllerTest, IsCreatedByClassIdAndAnswersItsInterfaces) {
    ASSERT_TRUE(KRCreateInstance(kEventControllerTestClass, mController.Receive()));
    cKRAutoRef<cIAnimEventController> own;
    EXPECT_TRUE(mController->QueryInterface(cIAnimEventController::kIID, own.ReceiveVoid()));
    // No host was given and SetUp was not called, so both calls must cope with a bare controller.
    mController->Update(5);
    mController->ShiftTimes(10);
}

TEST_F(AnimEventControllerTest, PlayingForwardFiresEachKeyOnceAndTheStartKeyFirst) {
    Play(200.0f, {0.0f, 50.0f, 150.0f});
    // The update at 0 sends the key lying exactly on the start, and the one at 50 includes the key
    // at its upper end. The step to 100 passes no key, and the repeated 100 covers no time, so
    // neither reaches the handler. The key at 150 is never reached.
    Run({0, 50, 100, 100});
    const std::vector<std::vector<sEventTestSentKey>> expected{{{100, 0.0f}}, {{101, 50.0f}}};
    EXPECT_EQ(Sent(), expected);
    ASSERT_EQ(mTarget->calls.size(), 2u);
    EXPECT_EQ(mTarget->calls[1].time, 50);
    EXPECT_EQ(mTarget->calls[1].elapsed, 50);
    EXPECT_EQ(mTarget->calls[1].position, 50.0f);
    EXPECT_EQ(mTarget->calls[1].distance, 50.0f);
    EXPECT_EQ(mTarget->calls[1].length, 200.0f);
    EXPECT_EQ(ListSize(), 0u) << "the keys are removed after the call";
}

TEST_F(AnimEventControllerTest, PlayingBackwardFiresInDescendingOrderAndTheEndKeyAtZero) {
    Play(100.0f, {20.0f, 60.0f, 80.0f}, -1.0f);
    // The position goes from 100 to 50 and then to 0. The first step passes 80 and then 60; the
    // second passes 20 and reaches the end of backward play, where key 6 carries time 0 and not
    // the clip's length.
    Run({0, 50, 100});
    const std::vector<std::vector<sEventTestSentKey>> expected{{{102, 80.0f}, {101, 60.0f}}, {{100, 20.0f}, {6, 0.0f}}};
    EXPECT_EQ(Sent(), expected);
    ASSERT_EQ(mTarget->calls.size(), 2u);
    EXPECT_TRUE(mTarget->calls[0].backward);
    EXPECT_EQ(mTarget->calls[0].distance, 50.0f);
}

TEST_F(AnimEventControllerTest, AWrapSendsTheKeysToTheEndTheEndKeyThenTheKeysFromTheStart) {
    Play(100.0f, {10.0f, 50.0f, 90.0f}, 1.0f, 3);
    // The clip is 100 long, so the step from 80 to 120 ends at 20 in the next loop.
    Run({0, 40, 80, 120});
    ASSERT_EQ(mTarget->calls.size(), 3u);
    const std::vector<sEventTestSentKey> wrap{{102, 90.0f}, {6, 100.0f}, {100, 10.0f}};
    EXPECT_EQ(mTarget->calls[2].keys, wrap);
    // The 20 before the end and the 20 after the start are added up; the difference of the
    // positions, 80 and 20, would give 60.
    EXPECT_EQ(mTarget->calls[2].distance, 40.0f);
    EXPECT_EQ(mTarget->calls[2].position, 20.0f);
}

TEST_F(AnimEventControllerTest, ABackwardWrapSendsTheKeysDownToZeroTheEndKeyThenTheKeysFromTheEnd) {
    Play(100.0f, {10.0f, 50.0f, 90.0f}, -1.0f, 3);
    // The position falls from 100 to 60, to 20 and then through 0 to 80. The last step thus passes
    // 10, the end at 0, and 90 on its way down from the top.
    Run({0, 40, 80, 120});
    ASSERT_EQ(mTarget->calls.size(), 3u);
    const std::vector<sEventTestSentKey> wrap{{100, 10.0f}, {6, 0.0f}, {102, 90.0f}};
    EXPECT_EQ(mTarget->calls[2].keys, wrap);
    EXPECT_EQ(mTarget->calls[2].distance, 40.0f);
    EXPECT_TRUE(mTarget->calls[2].backward);
}

TEST_F(AnimEventControllerTest, BlendOutAndFinishKeysAreSentOnce) {
    Play(100.0f, {30.0f, 70.0f});
    cKRAutoRef<cIAnimPlayback> playback;
    ASSERT_TRUE(KRCreateInstance(0x8b969d64, playback.Receive()));
    // Each row is kind, start value, end value and duration: a steady 1 for 60 ms, then a fall
    // from 1 to 0 over 40 ms. The blend-out therefore begins at 60 and ends together with the clip
    // at 100.
    for (const std::array<float, 4>& r : {std::array<float, 4>{1, 1, 1, 60}, std::array<float, 4>{2, 1, 0, 40}}) {
        cKRAutoRef<cIAnimTimeRange> range;
        ASSERT_TRUE(KRCreateInstance(0x4b96aa16, range.Receive()));
        range->SetKind(int32_t(r[0]));
        range->SetStartValue(r[1]);
        range->SetEndValue(r[2]);
        range->SetDuration(r[3]);
        playback->AddRange(range);
    }
    mNode->SetPlayback(playback);
    // The step from 50 to 80 finds the blend-out at 60 ahead of the channel's key at 70, so the
    // batch is ordered by time. Updates at 120 and 140 lie past the end and must not send keys 6
    // and 3 again.
    Run({0, 50, 80, 100, 120, 140});
    const std::vector<std::vector<sEventTestSentKey>> expected{
        {{100, 30.0f}}, {{7, 60.0f}, {101, 70.0f}}, {{6, 100.0f}, {3, 100.0f}}};
    EXPECT_EQ(Sent(), expected);
}

TEST_F(AnimEventControllerTest, TheStateKeyIsSentOnceWithThePosition) {
    Play(200.0f, {});
    Run({0, 20});
    // The state changes at 30 without notify, so nothing is sent at that moment. The next update,
    // at 40, delivers the key with its own position of 40, and the one at 60 doesn't repeat it.
    mNode->AdvanceState(30, 2, false);
    Run({40, 60});
    const std::vector<std::vector<sEventTestSentKey>> expected{{{-1, 40.0f}}};
    EXPECT_EQ(Sent(), expected);
}

TEST_F(AnimEventControllerTest, WithoutTargetTheQueuesHeldObjectsGetTheEventsAndWithoutBothNobody) {
    Play(200.0f, {0.0f, 50.0f});
    mNode->SetEventTarget(nullptr);
    cKRAutoRef<FakeChoreoQueue> queue(new FakeChoreoQueue);
    mNode->SetQueue(queue);
    Run({0});
    // Without a receiver the list must still be empty after the update, or keys would pile up
    // until somebody listens.
    EXPECT_EQ(ListSize(), 0u);
    cKRAutoRef<EventRecordingTarget> a(new EventRecordingTarget), b(new EventRecordingTarget);
    queue->AddHeldObject(a);
    queue->AddHeldObject(Channel({}));  // answers no handler: passed over
    queue->AddHeldObject(b);
    Run({50});
    ASSERT_EQ(a->calls.size(), 1u);
    ASSERT_EQ(b->calls.size(), 1u);
    // The first update that reached a receiver is the first after the start.
    EXPECT_EQ(a->calls[0].keys, (std::vector<sEventTestSentKey>{{100, 0.0f}, {101, 50.0f}}));
    EXPECT_EQ(b->calls[0].keys, a->calls[0].keys);
    EXPECT_EQ(mTarget->calls.size(), 0u);
    // The node is a fixture member and outlives the local queue, so the queue is taken off it
    // first.
    mNode->SetQueue(nullptr);
}

// Advancing a node's state with notify updates it and advances the event controller that
// its queue's events entry keeps for it; a missing queue, events entry or controller ends
// there quietly.
TEST_F(AnimEventControllerTest, AStateAdvancedWithNotifyDeliversTheEventsThroughTheQueuesEventsEntry) {
    // The order matters: the events entry is added for kNoController and everything after it.
    enum eLink { kNoQueue, kNoEventsEntry, kNoController, kLinked };
    struct sCase {
        const char* name;
        eLink link;
        std::vector<std::vector<sEventTestSentKey>> sent;
    } const cases[] = {
        {"no queue", kNoQueue, {}},
        {"a queue whose entries are no events entry", kNoEventsEntry, {}},
        {"an events entry that keeps no controller for the node", kNoController, {}},
        {"the events entry's controller", kLinked, {{{-1, 0.0f}, {100, 0.0f}}, {{101, 50.0f}}}},
    };
    constexpr uint32_t kChannelsEntryClass = 0xa9de6c9c;
    constexpr uint32_t kEventsEntryClass = 0xc8ebf859;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case keeps the calls of one case out of the next.
        mTarget = new EventRecordingTarget;
        PlayNode(200.0f, {0.0f, 50.0f, 150.0f});
        cKRAutoRef<FakeChoreoQueue> queue(new FakeChoreoQueue);
        cKRAutoRef<cIChoreoEntry> channels, events;
        ASSERT_TRUE(KRCreateInstance(kChannelsEntryClass, channels.Receive()));
        ASSERT_TRUE(KRCreateInstance(kEventsEntryClass, events.Receive()));
        if (c.link != kNoQueue) mNode->SetQueue(queue);
        // The channels entry goes in first each time, so the search for the events entry has to
        // pass over an entry of another kind.
        queue->AddEntry(channels);
        if (c.link >= kNoController) queue->AddEntry(events);
        if (c.link == kLinked) {
            // Bind makes the entry keep a controller for the node. Control isn't called in this
            // test, so the events can only arrive this way.
            ASSERT_TRUE(events->Bind(mNode, true));
        }
        // The first call changes the state and so sends the state key along with the key at 0. The
        // second names the same state and sends just the key at 50.
        for (int32_t t : {0, 50}) mNode->AdvanceState(t, cIAnimNode::kPlaying, true);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(mNode->GetCurrentTime(), 50) << "the node is updated in every case";
        events->RemoveAllControllers();
        mNode->SetQueue(nullptr);
    }
}

TEST_F(AnimEventControllerTest, ATimeNodeFiresTheKeysOfItsEventSourceAlongItsPath) {
    // The path is 10 long, and at a speed of 0.01 per millisecond the updates at 200 and 500 stand
    // at 2 and 5. The channel's key times are compared with this distance along the path, not with
    // milliseconds.
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kStrategyB, {{0, 0, 0}, {10, 0, 0}});
    cKRAutoRef<EventRecordingTarget> notAChannel(new EventRecordingTarget);
    cKRAutoRef<cIEventChannel> channel = Channel({0.0f, 2.0f, 5.0f, 12.0f});
    // The first source answers no event channel interface, and the controller has to run with it
    // all the same.
    for (cIKRUnknown* source : {static_cast<cIKRUnknown*>(notAChannel.Get()), static_cast<cIKRUnknown*>(channel.Get())}) {
        // Calls are cleared for each source, so the checks after the loop look at the event
        // channel's pass.
        mTarget->calls.clear();
        ASSERT_TRUE(KRCreateInstance(0x9c1d008c, mNode.Receive()));
        cKRAutoRef<cIAnimTimeNode> timeNode;
        ASSERT_TRUE(mNode->QueryInterface(cIAnimTimeNode::kIID, timeNode.ReceiveVoid()));
        timeNode->SetPath(path);
        timeNode->SetSpeed(0.01f);
        timeNode->SetAuxObject(source);
        mNode->SetStartTime(0);
        mNode->SetEventTarget(mTarget);
        Control();
        // At 1200 ms the speed would give 12, but the path ends at 10, so the key at 12 isn't
        // sent.
        Run({0, 200, 500, 800, 1200});
    }
    // Only the event channel's keys within the path are sent, each once.
    const std::vector<std::vector<sEventTestSentKey>> expected{{{100, 0.0f}}, {{101, 2.0f}}, {{102, 5.0f}}};
    EXPECT_EQ(Sent(), expected);
    ASSERT_EQ(mTarget->calls.size(), 3u);
    EXPECT_EQ(mTarget->calls[1].length, 10.0f);
    EXPECT_EQ(mTarget->calls[1].distance, 2.0f);
    EXPECT_FALSE(mTarget->calls[1].backward);
}
