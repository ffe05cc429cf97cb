/*
 * Checks how clips are started, bound and timed, from the play call down to the blend envelope.
 * PlayClip starts a clip through PlayOnPlayerNode, and tests then look at the node's position, the
 * queue it joined and the controllers that the queue's entries bound to it. Other tests drive a
 * lone entry by hand, adding and unbinding controllers without a queue. The PlaybackBuilderTest
 * cases leave nodes out: they call the builder functions and compare the result with an envelope
 * built directly, or with numbers worked out from the blends. Controllers of the test's own class
 * report their updates through one global list, which a test has to clear before it reads it.
 */
#include "animation/channels/IAnimNode.h"
#include "animation/choreo/ChoreoEntries.h"
#include "animation/controllers/AnimControllerBase.h"
#include "animation/controllers/AnimPlaybackBuilders.h"
#include "animation/controllers/IAnimAttributeController.h"
#include "animation/controllers/IAnimBoneController.h"
#include "animation/ik/IKChain.h"
#include "animation/ik/IKTarget.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/nodes/AnimPlayerNode.h"
#include "animation/nodes/AnimTimeNode.h"
#include "animation/nodes/IAnimPlayerNode.h"
#include "animation/paths/AnimKeyedPointList.h"
#include "animation/tests/ChoreoTestSupport.h"
#include "animation/time/AnimPlayback.h"
#include "animation/time/IAnimPlayback.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Kinds in the order their controllers were updated. It outlives a single test, so stale entries
// would break an exact comparison.
std::vector<int32_t> gPlayUpdates;

// A controller of a set kind that writes its kind down when updated.
class PlayKindController final : public cAnimControllerBase {
public:
    explicit PlayKindController(int32_t kind) : mKind(kind) {}
    void Update(int32_t) override { gPlayUpdates.push_back(mKind); }
    void SetUp() override {}
    int32_t GetControllerKind() override { return mKind; }

private:
    int32_t mKind;
};

class AnimPlayTest : public ChoreoFixture {};

// Plays a clip with the remaining arguments at their defaults. A helper that returns a value
// cannot use ASSERT, so a failed play is reported but the node still goes back to the caller,
// which uses it without a check.
cKRAutoRef<cIAnimNode> PlayClip(cIChoreoQueue* queue, cIAnimResource* clip, float rate, float phase) {
    sAnimPlayArgs args;
    args.queue = queue;
    args.animation = clip;
    args.rate = rate;
    args.phase = phase;
    cKRAutoRef<cIAnimNode> node;
    EXPECT_TRUE(PlayOnPlayerNode(node, args));
    return node;
}

TEST_F(AnimPlayTest, PlayOnPlayerNodeStartsBackwardsClipsFromTheirEnd) {
    ChoreoSkeleton skeleton;
    auto clip = ChoreoBoneClip(1000, 1, {ChoreoKeyedChannel("head", GetChannelTypeQ(), {{0, {0, 0, 0}}})});
    // At a negative rate the phase is measured from the end: 1000 - 0.25 * 1000 = 750. At a
    // positive rate it is measured from the start, which gives 250.
    cKRAutoRef<cIAnimNode> backward = PlayClip(skeleton.queue, clip, -1.0f, 0.25f);
    EXPECT_EQ(backward->GetPosition(), 750.0f);
    // Without a queue the node is still created and positioned. It joins nothing, so the queue's
    // count below stays at the one backward clip.
    EXPECT_EQ(PlayClip(nullptr, clip, 1.0f, 0.25f)->GetPosition(), 250.0f);
    EXPECT_EQ(skeleton.queue->GetNodeCount(), 1u);
    EXPECT_EQ(backward->GetQueue(), skeleton.queue.Get());
    EXPECT_EQ(FindChoreoQueue(skeleton.character), skeleton.queue.Get());
    // The queue is found from the character, not from one of its bones.
    EXPECT_EQ(FindChoreoQueue(skeleton.bones["head"]), nullptr);
    EXPECT_EQ(FindLookAtController(skeleton.queue), nullptr);
    // The debug text: the character's name, then the clips that play.
    backward->Update(0);
    const auto lines = AnimBillboardLines(skeleton.character);
    // The lines are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_STREQ(lines[0].text.CStr(), "character");
    EXPECT_STREQ(lines[1].text.CStr(), "clip");
    EXPECT_EQ(lines[1].color, 0xFFFFFF00u);
}

TEST_F(AnimPlayTest, LookAnglesAreClampedIntoTheirRanges) {
    struct Case {
        float in[3];
        float out[3];
        bool changed;
    };
    // The first row lies above the first angle's upper limit of 0.62831855, the last below its
    // lower limit of -0.89011788, so that range is not symmetric. In the last row the three angles
    // are limited independently, and one changed angle is enough for a true result. A clamped
    // angle becomes the limit itself, which is why exact comparison works.
    for (const Case& c : {Case{{0.7f, 0, 0}, {0.62831855f, 0, 0}, true}, Case{{0, 0, 0}, {0, 0, 0}, false},
                          Case{{-1.0f, 2.0f, -1.0f}, {-0.89011788f, 1.2217305f, -0.69813168f}, true}}) {
        float out[3];
        EXPECT_EQ(ClampLookAngles(c.in, out), c.changed);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.out[i]);
    }
}

// Builds a reference to a chain node. The IK target's index carries the reference kind that
// ResolveChainNode switches on, and its name carries the bone to look for.
cKRAutoRef<cIIKTarget> ChainReference(int32_t kind, const char* bone) {
    cKRAutoRef<cIIKTarget> reference;
    cIKTarget::Create()->QueryInterface(cIIKTarget::kIID, reference.ReceiveVoid());
    reference->SetIndex(kind);
    reference->SetName(bone);
    return reference;
}

TEST_F(AnimPlayTest, ChainReferencesResolveThroughTheQueueOrTheTargetNode) {
    ChoreoSkeleton skeleton;
    auto clip = ChoreoBoneClip(1000, 1, {});
    cKRAutoRef<cIAnimNode> node = PlayClip(skeleton.queue, clip, 1.0f, 0.0f);
    // These three results are reused by the calls below. After a call that fails only the return
    // value is checked, because they may still hold what an earlier call stored.
    uint32_t id = 0;
    cITransformNode* found = nullptr;
    cIExtension* data = nullptr;
    // Kind 1 looks the bone up by name among those the queue knows; an unknown name such as "tail"
    // makes the call fail.
    EXPECT_TRUE(ResolveChainNode(skeleton.character, node, ChainReference(1, "neck"), &id, &found, &data));
    EXPECT_EQ(id, 0x1a9f50fdu);
    EXPECT_EQ(found, skeleton.bones["neck"].Get());
    EXPECT_NE(data, nullptr);
    EXPECT_FALSE(ResolveChainNode(skeleton.character, node, ChainReference(1, "tail"), &id, &found, &data));
    EXPECT_FALSE(ResolveChainNode(skeleton.character, node, ChainReference(2, "neck"), &id, &found, &data))
        << "no target node";
    // Kind 3 succeeds and yet gives no node, so a true result alone does not mean that found can
    // be used.
    EXPECT_TRUE(ResolveChainNode(skeleton.character, node, ChainReference(3, "neck"), &id, &found, &data));
    EXPECT_EQ(found, nullptr);
    // Kind 2 searches below the player's first target node, which has no queue.
    cKRAutoRef<cIAnimPlayerNode> player;
    node->QueryInterface(cIAnimPlayerNode::kIID, player.ReceiveVoid());
    player->AddTargetNode(skeleton.bones["spine0"].Get(), nullptr);
    // The bone is named "head", so the search below spine0 ignores case.
    EXPECT_TRUE(ResolveChainNode(skeleton.character, node, ChainReference(2, "HEAD"), &id, &found, &data));
    EXPECT_EQ(found, skeleton.bones["head"].Get());
    cKRAutoRef<cIIKTarget> self = ChainReference(2, "");
    EXPECT_TRUE(ResolveChainNode(skeleton.character, node, self, &id, &found, &data));
    EXPECT_EQ(found, skeleton.bones["spine0"].Get());
}

// Controllers of kinds 2 and 0 added in that order update kind 0 first; unbinding a node
// removes exactly its controllers; an update without controllers still records the time.
TEST_F(AnimPlayTest, EntriesKeepControllersInKindOrderAndUnbindByHost) {
    // Drops whatever earlier tests in the same process have recorded.
    gPlayUpdates.clear();
    auto entry = ChoreoCreate<cIChoreoEntry>(cChoreoEntryEvents::kCLSID);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetKind(), 4);
    entry->Update(5);
    EXPECT_EQ(entry->GetTime(), 5);
    // The offset is added to the recorded time: 5 + (-5) = 0.
    entry->OffsetTime(-5);
    EXPECT_EQ(entry->GetTime(), 0);
    cKRAutoRef<cIAnimNode> first(static_cast<cIAnimNode*>(cAnimPlayerNode::Create()));
    cKRAutoRef<cIAnimNode> second(static_cast<cIAnimNode*>(cAnimPlayerNode::Create()));
    // The second argument is the host, the node a controller belongs to. Kind 2 goes to first and
    // kind 0 to second, so adding order and kind order differ and the update order shows which one
    // counts.
    entry->AddController(cKRAutoRef<cIAnimController>(new PlayKindController(2)), first);
    entry->AddController(cKRAutoRef<cIAnimController>(new PlayKindController(0)), second);
    entry->Update(10);
    EXPECT_EQ(gPlayUpdates, (std::vector<int32_t>{0, 2}));
    // With false, Bind unbinds: the kind 2 controller hosted by first goes, and the one hosted by
    // second moves up to index 0.
    EXPECT_TRUE(entry->Bind(first, false));
    ASSERT_EQ(entry->GetControllerCount(), 1);
    EXPECT_EQ(entry->GetController(0)->GetHost(), second.Get());
    EXPECT_EQ(entry->GetController(7), nullptr);
    EXPECT_FALSE(entry->Bind(second, true)) << "a clip without animation has no events";
    // The entry is declared before the nodes and so is released after them. Emptying it here drops
    // the last controller while its host still exists.
    entry->RemoveAllControllers();
}

// The events entry takes a time node only when it walks a path: its event controller then
// binds to it.
TEST_F(AnimPlayTest, TheEventsEntryTakesATimeNodeThatHasAPath) {
    auto entry = ChoreoCreate<cIChoreoEntry>(cChoreoEntryEvents::kCLSID);
    ASSERT_TRUE(entry);
    auto timeNode = ChoreoCreate<cIAnimTimeNode>(cAnimTimeNode::kCLSID);
    ASSERT_TRUE(timeNode);
    cKRAutoRef<cIAnimNode> node;
    ASSERT_TRUE(timeNode->QueryInterface(cIAnimNode::kIID, node.ReceiveVoid()));
    // The same node is refused now and accepted once it has a path, so a refusal is not
    // remembered. The path gets no points, which shows that having one is enough.
    EXPECT_FALSE(ChoreoNodeHasPath(node));
    EXPECT_FALSE(entry->Bind(node, true));
    auto path = ChoreoCreate<cIAnimKeyedPointList>(cAnimKeyedPointList::kCLSID);
    ASSERT_TRUE(path);
    timeNode->SetPath(path);
    EXPECT_TRUE(ChoreoNodeHasPath(node));
    EXPECT_TRUE(entry->Bind(node, true));
    EXPECT_EQ(entry->GetControllerCount(), 1);
    entry->RemoveAllControllers();
}

// Each entry binds the controllers of its classes: the channels entry the bone controller
// of the clip and the attribute controller of its face-morph target; the look-at entry a
// head IK controller to a bone target with an IK chain, which takes a head IK controller of
// the chain into use.
TEST_F(AnimPlayTest, EntriesBindTheControllersOfTheirClasses) {
    ChoreoSkeleton skeleton;
    auto channels = ChoreoCreate<cIChoreoEntry>(cChoreoEntryChannels::kCLSID);
    auto lookAt = ChoreoCreate<cIChoreoEntry>(cChoreoEntryLookAt::kCLSID);
    // Both entries are in the queue before the clip plays. The test binds nothing by hand, so the
    // controller counts below come from the one PlayClip call.
    skeleton.queue->AddEntry(channels);
    skeleton.queue->AddEntry(lookAt);
    auto clip = ChoreoBoneClip(1000, 1, {ChoreoKeyedChannel("head", GetChannelTypeQ(), {{0, {0, 0, 0}}})});
    cKRAutoRef<cIAnimTarget> face;
    cAnimTarget::Create()->QueryInterface(cIAnimTarget::kIID, face.ReceiveVoid());
    face->SetKind(cIAnimTarget::kFaceMorphKind);
    clip->AddTarget(face);
    cKRAutoRef<cIIKChain> chain;
    cIKChain::Create()->QueryInterface(cIIKChain::kIID, chain.ReceiveVoid());
    // Target 0 is the bone target made by ChoreoBoneClip; the face target was appended after it.
    // The chain has to be in place before the clip plays, since binding looks for it then.
    clip->GetTarget(0)->AddIKChain(chain);
    cKRAutoRef<cIAnimNode> node = PlayClip(skeleton.queue, clip, 1.0f, 0.0f);
    ASSERT_EQ(channels->GetControllerCount(), 2);
    cKRAutoRef<cIAnimBoneController> bone;
    EXPECT_TRUE(channels->GetController(0)->QueryInterface(cIAnimBoneController::kIID, bone.ReceiveVoid()));
    cKRAutoRef<cIAnimAttributeController> attribute;
    EXPECT_TRUE(channels->GetController(1)->QueryInterface(cIAnimAttributeController::kIID, attribute.ReceiveVoid()));
    // One controller is hosted by the clip's node. The other has no host and is held by a use
    // count instead, here by its single user.
    ASSERT_EQ(lookAt->GetControllerCount(), 2);
    EXPECT_EQ(lookAt->FindControllerByHost(node), lookAt->GetController(0));
    EXPECT_EQ(lookAt->GetController(1)->GetHost(), nullptr);
    EXPECT_EQ(lookAt->GetController(1)->GetUseCount(), 1);
}

class PlaybackBuilderTest : public ChoreoFixture {};

sAnimBlendArgs Blends(int32_t mode, float in, float out) {
    sAnimBlendArgs blend;
    blend.blendMode = mode;
    blend.blendIn = in;
    blend.blendOut = out;
    return blend;
}

// The same envelope (within float rounding of the scaled blends) as one built directly
// with these blends, mode and duration.
void ExpectEnvelope(cIAnimPlayback* built, int32_t mode, float in, float out, float duration) {
    // The reference runs from 0 up to 1 and back to 0, with no short transitions and no ramps, so
    // blends, mode and duration alone decide its shape.
    cKRAutoRef<cIAnimPlayback> reference = ChoreoCreate<cIAnimPlayback>(cAnimPlayback::kCLSID);
    reference->Build(1, mode, 0.0f, 1.0f, 0.0f, in, out, duration, false, 0, 0, 0, 0);
    EXPECT_NEAR(built->GetTotalDuration(), reference->GetTotalDuration(), 1e-3f);
    // The times fall on the start, the blends and the hold, and just before the end of a 400 ms
    // envelope. For the 250 ms case the last one lies beyond the nominal duration.
    for (float t : {0.0f, 50.0f, 125.0f, 200.0f, 399.0f})
        EXPECT_NEAR(built->GetValueAt(t), reference->GetValueAt(t), 1e-5f) << t;
}

// Cycle 400 at 1000 x 1 per second lasts 400 ms; 700 lasts 700; 250 lasts 250.
TEST_F(PlaybackBuilderTest, AnimationPlaybacksFitTheirBlendsAsTheAlgorithmSays) {
    struct Case {
        int32_t mode;
        float cycle;
        bool fits;
        int32_t builtMode;
        float in;
    };
    // Mode 0 needs both blends inside the duration: 300 + 300 = 600 does not fit 400, so each
    // becomes 300 * 400 / 600 * 0.9999 = 199.98 and the result is false. Mode 1 needs half of
    // each, 300 in total, which fits 400 and 700. At 250 it does not fit, and the builder changes
    // to mode 2 with the blends unscaled.
    for (const Case& c : {Case{0, 400, false, 0, 199.98f}, Case{1, 400, true, 1, 300}, Case{1, 700, true, 1, 300},
                          Case{1, 250, false, 2, 300}, Case{0, 700, true, 0, 300}}) {
        SCOPED_TRACE(c.mode * 10000 + c.cycle);
        cKRAutoRef<cIAnimPlayback> playback;
        EXPECT_EQ(CreateAnimationPlayback(playback, c.cycle, nullptr, 1000, 1, 1, 0, 1, Blends(c.mode, 300, 300)),
                  c.fits);
        ExpectEnvelope(playback, c.builtMode, c.in, c.in, c.cycle);
    }
    cKRAutoRef<cIAnimPlayback> endless;
    // With this repeat count the playback has no end, so blends of 600 fit although one cycle
    // lasts 400.
    EXPECT_TRUE(CreateAnimationPlayback(endless, 400, nullptr, 1000, 1, 0xFFFFFFFF, 0, 1, Blends(0, 300, 300)));
    EXPECT_EQ(endless->GetTotalDuration(), kAnimEndless);
}

TEST_F(PlaybackBuilderTest, ClipPlaybacksScaleTheirBlendNeedInBothModes) {
    auto clip = ChoreoBoneClip(400, 1, {});
    struct Case {
        int32_t mode;
        float in, out;
        bool fits;
        float builtIn, builtOut;
    };
    // Unlike the animation builder, this one keeps mode 1 when the blends are too long and scales
    // them: half of 500 + 500 is 500 against 400, so each becomes 500 * 0.8 * 0.9999 = 399.96. A
    // blend as short as 0.5 is dropped to 0 while the other stays.
    for (const Case& c : {Case{0, 300, 300, false, 199.98f, 199.98f}, Case{1, 300, 300, true, 300, 300},
                          Case{1, 500, 500, false, 399.96f, 399.96f}, Case{0, 0.5f, 100, true, 0, 100}}) {
        SCOPED_TRACE(c.mode * 1000 + c.in);
        cKRAutoRef<cIAnimPlayback> playback;
        EXPECT_EQ(CreateClipPlayback(playback, clip, 1.0f, 1, 0.0f, 1.0f, Blends(c.mode, c.in, c.out)), c.fits);
        ExpectEnvelope(playback, c.mode, c.builtIn, c.builtOut, 400);
    }
}

TEST_F(PlaybackBuilderTest, SpeedRampsHoldTheFullSpeedForTheDistanceLeft) {
    sAnimSpeedRampArgs args;
    args.distancePerCycle = 1000;
    args.blendIn = 100;
    args.blendOut = 100;
    args.fullSpeed = 1000;
    cKRAutoRef<cIAnimPlayback> playback;
    // The full speed of 1000 per second is 1 per ms. Each 100 ms blend covers half of that, 50
    // units, which leaves 900 units or 900 ms of hold and about 1100 ms in total.
    EXPECT_TRUE(CreateSpeedRampPlayback(playback, args));
    EXPECT_NEAR(playback->GetTotalDuration(), 1100.01f, 1e-3f);
    // The same playback is built again, so the new envelope has to replace the old one. Shrinking
    // time and speed by k shrinks the distance by k * k: 100 * 0.5 = 50, hence the square root.
    // The blends become about 70.7 ms and the peak about 0.693, and the false result tells the
    // caller that the request was altered.
    args.distancePerCycle = 50;
    EXPECT_FALSE(CreateSpeedRampPlayback(playback, args)) << "100 units of blends against 50";
    // Blends and speeds shrink by sqrt(50 / 100), the full speed 2 % more.
    const float k = std::sqrt(0.5f);
    EXPECT_NEAR(playback->GetBlendInDuration(), 100 * k, 1e-3f);
    EXPECT_NEAR(playback->GetPeakValue(), k * 0.98f, 1e-6f);
}

}  // namespace
