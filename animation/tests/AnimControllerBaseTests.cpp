/*
 * Checks what a controller does with the channels, event keys and sub-controllers handed to it,
 * and how it gives them up again. In the flush tests a channel is known to two sides: the
 * controller owns it, and an outlet attached to a bone as an extension is fed by it. Flush must
 * undo both links, and its argument decides whether an emptied outlet also leaves the bone. Shared
 * sub-controllers add a use count that delays their own flush until the last user is gone.
 */
#include "animation/channels/EventKey.h"
#include "animation/channels/IEventKeyList.h"
#include "animation/outlets/ChannelUberOutletQ.h"
#include "animation/tests/ChannelTestSupport.h"
#include "scenegraph/nodes/TransformNode.h"

#include <gtest/gtest.h>

namespace {

cKRAutoRef<cChannelUberOutletQ> NewRotationOutlet() {
    // The cast names the interface it goes through before narrowing to the class, since an object
    // with several bases can hold each of them at a different address.
    return cKRAutoRef<cChannelUberOutletQ>(
        static_cast<cChannelUberOutletQ*>(static_cast<cIChannelUberOutlet*>(cChannelUberOutletQ::Create())));
}

cKRAutoRef<cITransformNode> NewBone() {
    return cKRAutoRef<cITransformNode>(static_cast<cITransformNode*>(cTransformNode::Create()));
}

TEST(AnimControllerBaseTest, ChannelsAreOwnedInOrder) {
    cKRAutoRef<TestController> controller = NewController();
    auto first = NewChannel<cChannelQ>();
    auto second = NewChannel<cChannelXYZ>();
    controller->AddChannel(first.Get());
    // InsertChannel puts the newcomer in front, so the channel added first moves to index 1.
    controller->InsertChannel(second.Get());
    EXPECT_EQ(controller->GetChannel(0), second.Get());
    EXPECT_EQ(controller->GetChannel(1), first.Get());
    EXPECT_EQ(controller->GetChannel(2), nullptr);
    EXPECT_EQ(controller->FindChannel(first.Get()), 1);
    EXPECT_EQ(first->GetOwner(), controller.Get());
    controller->RemoveChannel(1);
    // Only one channel is left by now, so index 5 is past the end and must be ignored; the count
    // of 1 below confirms it.
    controller->RemoveChannel(5);
    // The test still holds its own reference, so the channel outlives its removal and must no
    // longer point at the controller.
    EXPECT_EQ(first->GetOwner(), nullptr);
    EXPECT_EQ(controller->FindChannel(first.Get()), -1);
    EXPECT_EQ(controller->GetChannelCount(), 1u);
    EXPECT_EQ(controller->GetControllerKind(), 0);
}

TEST(AnimControllerBaseTest, UseCountIsOneWithAHost) {
    cKRAutoRef<TestController> controller = NewController();
    EXPECT_EQ(controller->GetUseCount(), 0);
    controller->SetUseCount(3);
    EXPECT_EQ(controller->GetUseCount(), 3);
    cKRAutoRef<cIAnimNode> host = NewHost(1.0f);
    controller->SetHost(host);
    // With a host the count reads 1 even after it is set to 0, while the 3 set earlier without a
    // host was returned as given.
    controller->SetUseCount(0);
    EXPECT_EQ(controller->GetUseCount(), 1);
}

TEST(AnimControllerBaseTest, EventKeysGoToItsList) {
    cKRAutoRef<TestController> controller = NewController();
    cKRAutoRef<cIEventKey> key;
    key.Adopt(static_cast<cIEventKey*>(cEventKey::Create()));
    key->AddRef();
    controller->AddEventKey(key);
    EXPECT_EQ(controller->GetEventKeyCount(), 1u);
    // The key is looked up through the list as well as through the controller, since both must
    // show the same contents.
    EXPECT_EQ(controller->GetEventKeyList()->GetEventKey(0), key.Get());
    EXPECT_EQ(controller->FindEventKey(key, 0), 0);
    controller->ClearEventKeys();
    EXPECT_EQ(controller->GetEventKeyCount(), 0u);
}

// A flush takes each channel off its outlet (blended or additive); only a final flush
// detaches an outlet that is left without channels.
TEST(AnimControllerBaseTest, OnlyAFinalFlushDetachesEmptiedOutlets) {
    for (bool final : {false, true}) {
        SCOPED_TRACE(final);
        cKRAutoRef<cITransformNode> bone = NewBone();
        auto outlet = NewRotationOutlet();
        ASSERT_TRUE(bone->AddExtension(outlet->GetExtension()));
        cKRAutoRef<TestController> controller = NewController();
        auto blended = NewChannel<cChannelQ>(), additive = NewChannel<cChannelQ>();
        // Flush is told nothing about outlets, so it has to reach them through the channels. That
        // is why each channel is added both to the controller and to the outlet.
        controller->AddChannel(blended.Get());
        controller->AddChannel(additive.Get());
        outlet->AddChannel(blended.Get(), 4, 1);
        outlet->AddAdditiveChannel(additive.Get(), 4);
        controller->Flush(final);
        EXPECT_EQ(controller->GetChannelCount(), 0u);
        // The sum covers both lists, so a channel left behind in either one fails the check.
        EXPECT_EQ(outlet->GetChannelCount() + outlet->GetAdditiveChannelCount(), 0u);
        EXPECT_EQ(blended->outlet.Get(), nullptr);
        EXPECT_EQ(blended->GetOwner(), nullptr);
        EXPECT_EQ(bone->HasExtension(outlet->GetExtension()), !final);
        // After a flush that isn't final the outlet is still on the bone, so the test undoes its
        // own AddExtension.
        if (!final) bone->RemoveExtension(outlet->GetExtension());
    }
}

// An outlet another controller still feeds stays on its node through a final flush.
TEST(AnimControllerBaseTest, AnOutletStillFedStaysAttached) {
    cKRAutoRef<cITransformNode> bone = NewBone();
    auto outlet = NewRotationOutlet();
    ASSERT_TRUE(bone->AddExtension(outlet->GetExtension()));
    cKRAutoRef<TestController> first = NewController(), second = NewController();
    auto a = NewChannel<cChannelQ>(), b = NewChannel<cChannelQ>();
    first->AddChannel(a.Get());
    second->AddChannel(b.Get());
    outlet->AddChannel(a.Get(), 4, 1);
    outlet->AddChannel(b.Get(), 4, 1);
    first->Flush(true);
    EXPECT_TRUE(bone->HasExtension(outlet->GetExtension()));
    // With the first controller's channel gone, the second's moves up to index 0. The outlet
    // therefore isn't empty, and even a final flush leaves it attached.
    EXPECT_EQ(outlet->GetChannel(0), b.Get());
    second->Flush(true);
    EXPECT_FALSE(bone->HasExtension(outlet->GetExtension()));
}

// A sub-controller used by two controllers is flushed when the second of them flushes.
TEST(AnimControllerBaseTest, ASharedSubControllerIsFlushedOnce) {
    cKRAutoRef<TestController> shared = NewController(), first = NewController(), second = NewController();
    auto channel = NewChannel<cChannelQ>();
    shared->AddChannel(channel.Get());
    first->AddSubController(shared);
    second->AddSubController(shared);
    // Each AddSubController counts as one use, so the count follows the number of parents and not
    // the references held by this test.
    EXPECT_EQ(shared->GetUseCount(), 2);
    first->Flush(true);
    EXPECT_EQ(first->GetSubControllerCount(), 0u);
    // The first flush gives up its use, 2 to 1, and leaves the shared channel alone. The second
    // brings the count to 0, and only then is the sub-controller flushed itself.
    EXPECT_EQ(shared->GetUseCount(), 1);
    EXPECT_EQ(shared->GetChannelCount(), 1u) << "still in use by the second";
    second->Flush(true);
    EXPECT_EQ(shared->GetUseCount(), 0);
    EXPECT_EQ(shared->GetChannelCount(), 0u);
}

// A released controller flushes itself, so its channels leave their outlets.
TEST(AnimControllerBaseTest, DestructionFlushesWithoutDetaching) {
    cKRAutoRef<cITransformNode> bone = NewBone();
    auto outlet = NewRotationOutlet();
    ASSERT_TRUE(bone->AddExtension(outlet->GetExtension()));
    auto channel = NewChannel<cChannelQ>();
    {
        // The controller ends with this block, while the channel, outlet and bone live on and can
        // be examined afterwards. No Flush is called here, so whatever is undone comes from the
        // destruction.
        cKRAutoRef<TestController> controller = NewController();
        controller->AddChannel(channel.Get());
        outlet->AddChannel(channel.Get(), 2, 1);
    }
    EXPECT_EQ(outlet->GetChannelCount(), 0u);
    EXPECT_EQ(channel->GetOwner(), nullptr);
    // Destruction behaves like a flush that isn't final: the outlet is empty but stays on the bone
    // until the test removes it.
    EXPECT_TRUE(bone->HasExtension(outlet->GetExtension()));
    bone->RemoveExtension(outlet->GetExtension());
}

}  // namespace
