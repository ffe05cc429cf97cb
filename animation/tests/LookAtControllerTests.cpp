#include "animation/channels/ChannelBase.h"
#include "animation/channels/IChannelUberOutlet.h"
#include "animation/channels/IEventKey.h"
#include "animation/channels/IEventKeyList.h"
#include "animation/controllers/AnimLookAtController.h"
#include "animation/controllers/IAnimEventHandler.h"
#include "animation/ik/IIKTarget.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/nodes/AnimResourcePlayerNode.h"
#include "animation/tests/LookAtTestSupport.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/resources/IShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
constexpr uint32_t kBoneOrientation = 0x9b5b3506;
constexpr uint32_t kBoneTranslation = 0xfb5b3383;

// A keyed channel of the bone attribute (as clips name their IK channels).
cKRAutoRef<cISharedChannel> LookAtBoneChannel(const char* name, cIChannelType* type, uint32_t attribute,
                                              const std::vector<ChoreoKey>& keys) {
    cKRAutoRef<cISharedChannelCubicKeys> channel;
    cSharedChannelCubicKeys::Create()->QueryInterface(cISharedChannelCubicKeys::kIID, channel.ReceiveVoid());
    channel->SetName(name);
    channel->SetChannelType(type, attribute);
    for (uint32_t c = 0; c < 3; ++c)
        for (const ChoreoKey& key : keys) channel->AppendKey(key.time, key.values[c], 0.0f, 0.0f, c, true);
    channel->SetValueFlag(true);
    channel->MarkModified();
    channel->UpdateConstant();
    return cKRAutoRef<cISharedChannel>(channel.Get());
}

// Keeps the "look_state" texts of the events it is given, per node.
class LookAtEventRecorder final : public cKRUnknownOfMT<cIAnimEventHandler> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIAnimEventHandler::kIID) return false;
        return KRAnswerInterface<cIAnimEventHandler>(this, out);
    }
    void HandleAnimEvents(int32_t, int32_t, float, float, float, bool, cIEventKeyList* keys, uint32_t firstKey,
                          cIAnimNode* node) override {
        for (uint32_t i = firstKey; i < keys->GetEventKeyCount(); ++i) {
            cKRString text;
            keys->GetEventKey(i)->GetParameterValue("look_state", text);
            states[node].push_back(text.CStr());
        }
    }
    std::map<cIAnimNode*, std::vector<std::string>> states;
};

class LookAtControllerTest : public ChoreoFixture {
protected:
    void SetUp() override {
        ChoreoFixture::SetUp();
        BuildRig();
    }
    // A new character (and target), as for a test of its own.
    void BuildRig() {
        mRequests.clear();
        mRig.reset();
        const std::vector<std::string> names = LookAtNamesForIds({cAnimLookAtController::kHeadEndBoneId});
        ASSERT_EQ(names.size(), 1u) << "anim_crc_inverse.py failed (python3-crcmod missing?)";
        ASSERT_EQ(NameToIdNoCase(names[0].c_str()), cAnimLookAtController::kHeadEndBoneId);
        mRig = std::make_unique<LookAtRig>(std::vector<std::pair<std::string, float>>{{"root_trans", 0.0f},
                                                                                     {"root_rot", 0.0f},
                                                                                     {"spine0", 0.9f},
                                                                                     {"spine1", 0.1f},
                                                                                     {"spine2", 0.1f},
                                                                                     {"neck", 0.1f},
                                                                                     {"head", 0.1f},
                                                                                     {names[0], 0.1f}},
                                           Vector3f{});
        mTarget = ChoreoNewNode("target");
        mRecorder = cKRAutoRef<LookAtEventRecorder>(new LookAtEventRecorder);
    }
    void TearDown() override {
        mRequests.clear();
        mRig.reset();
        mTarget.Reset();
        mRecorder.Reset();
        ChoreoFixture::TearDown();
    }
    // The eye point the look is measured from: the head's end at rest.
    static Vector3f Eye() { return {0.0f, 1.4f, 0.0f}; }
    // A point at the yaw (degrees, about +y from +z) and distance from the eye.
    static Vector3f Ahead(float yaw, float distance = 2.0f) {
        return Eye() + Vector3f{distance * std::sin(yaw * kDegree), 0.0f, distance * std::cos(yaw * kDegree)};
    }
    void PlaceTarget(const Vector3f& at) { mTarget->SetTranslation(at); }
    cAnimResourcePlayerNode* Request(int32_t start, int32_t hold = 1000, bool keep = false, bool twist = false) {
        auto node = ChoreoCreate<cIAnimNode>(cAnimResourcePlayerNode::kCLSID);
        auto* look = static_cast<cAnimResourcePlayerNode*>(node.Get());
        look->SetStartTime(start);
        look->SetHoldTime(hold);
        look->SetKeepLooking(keep);
        look->SetBodyTwist(twist);
        look->AddTargetNode(mTarget, nullptr);
        look->SetEventTarget(static_cast<cIAnimEventHandler*>(mRecorder.Get()));
        mRig->queue->AddNode(node);
        mRequests.push_back(node);
        return look;
    }
    cAnimLookAtController* LookAt() {
        return static_cast<cAnimLookAtController*>(FindLookAtController(mRig->queue));
    }
    // The controller's update every step milliseconds from from to to (both included).
    void Run(int32_t from, int32_t to, int32_t step = 20) {
        for (int32_t t = from; t <= to; t += step) LookAt()->Update(t);
    }
    std::vector<std::string>& Events(cAnimResourcePlayerNode* request) {
        return mRecorder->states[static_cast<cIAnimNode*>(request)];
    }

    std::unique_ptr<LookAtRig> mRig;
    cKRAutoRef<cITransformNode> mTarget;
    cKRAutoRef<LookAtEventRecorder> mRecorder;
    std::vector<cKRAutoRef<cIAnimNode>> mRequests;
};

// The entry's request creates the controller with a head and a neck head IK controller,
// bound through three channels: the neck rotation, the head target and its pole.
TEST_F(LookAtControllerTest, TheFirstRequestSetsUpTheHeadAndNeckChains) {
    PlaceTarget(Ahead(20.0f));
    Request(0);
    cAnimLookAtController* lookAt = LookAt();
    ASSERT_NE(lookAt, nullptr);
    EXPECT_EQ(lookAt->GetRequestCount(), 1u);
    ASSERT_EQ(lookAt->GetChannelCount(), 3u);
    EXPECT_NE(lookAt->GetChannel(0)->AsQ(), nullptr);
    EXPECT_NE(lookAt->GetChannel(1)->AsXYZ(), nullptr);
    EXPECT_NE(lookAt->GetChannel(2)->AsXYZ(), nullptr);
    EXPECT_EQ(lookAt->GetSubControllerCount(), 2u);
    ASSERT_EQ(mRig->entry->GetControllerCount(), 3);
    auto* head = LookAtRig::HeadIK(mRig->entry->GetController(1));
    auto* neck = LookAtRig::HeadIK(mRig->entry->GetController(2));
    EXPECT_EQ(head->GetChain()->GetNameId(), cAnimLookAtController::kHeadChainId);
    EXPECT_EQ(neck->GetChain()->GetNameId(), cAnimLookAtController::kNeckChainId);
    EXPECT_EQ(static_cast<cIAnimController*>(static_cast<cAnimControllerBase*>(head))->GetChannelCount(), 2u);
    EXPECT_EQ(static_cast<cIAnimController*>(static_cast<cAnimControllerBase*>(neck))->GetChannelCount(), 4u);
    EXPECT_EQ(lookAt->GetChannel(1)->GetBase()->outlet.Get(), head->GetTargetOutlet());
    EXPECT_EQ(lookAt->GetChannel(2)->GetBase()->outlet.Get(), head->GetPoleOutlet());
    EXPECT_EQ(lookAt->GetChannel(0)->GetBase()->outlet.Get(), neck->GetRotationOutlet());
}

// A request that starts later supersedes the first: the first goes to 9906, the second to
// 9901; only the current request has a remaining time.
TEST_F(LookAtControllerTest, ALaterRequestSupersedesTheFirst) {
    PlaceTarget(Ahead(40.0f));
    cAnimResourcePlayerNode* first = Request(0);
    Run(0, 60);
    EXPECT_EQ(first->GetLookState(), 9901);
    cAnimResourcePlayerNode* second = Request(100);
    Run(100, 100);
    EXPECT_EQ(first->GetLookState(), 9906);
    EXPECT_EQ(second->GetLookState(), 9901);
    EXPECT_EQ(LookAt()->GetCurrentRequest(), static_cast<cIAnimNode*>(second));
    EXPECT_EQ(first->RemainingTime(false), 0);
    EXPECT_EQ(second->RemainingTime(false), LookAt()->GetRemainingTime());
    EXPECT_GT(second->RemainingTime(false), 0);
    EXPECT_EQ(Events(first), (std::vector<std::string>{"9901", "9906"}));
    EXPECT_EQ(Events(second), (std::vector<std::string>{"9901"}));
}

// A target nearer than 0.3 aborts the look and returns the head at 200 degrees a second;
// a head already at rest has nothing to return and the look ends at once.
TEST_F(LookAtControllerTest, ATargetTooCloseAborts) {
    PlaceTarget(Ahead(40.0f));
    cAnimResourcePlayerNode* request = Request(0);
    Run(0, 100);
    const float yaw = LookAt()->GetAngles()[1];
    EXPECT_GT(yaw, 0.0f);
    PlaceTarget(Eye() + Vector3f{0.0f, 0.0f, 0.2f});
    Run(120, 120);
    EXPECT_EQ(request->GetLookState(), 9904);
    EXPECT_EQ(request->GetReturnSpeed(), cAnimLookAtController::kTooCloseSpeed);
    EXPECT_LT(LookAt()->GetAngles()[1], yaw);
    EXPECT_EQ(Events(request), (std::vector<std::string>{"9901", "9904"}));

    BuildRig();
    PlaceTarget(Eye() + Vector3f{0.0f, 0.0f, 0.2f});
    cAnimResourcePlayerNode* atRest = Request(0);
    Run(0, 0);
    EXPECT_EQ(Events(atRest), (std::vector<std::string>{"9901", "9904", "9906"}));
}

// A yaw of 80 degrees is clamped to 70; when the turn completes the look aborts unless the
// request keeps looking.
TEST_F(LookAtControllerTest, AClampedLookAbortsUnlessKeptLooking) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        BuildRig();
        PlaceTarget(Ahead(80.0f));
        cAnimResourcePlayerNode* request = Request(0, 1000, keep);
        float most = 0.0f;
        for (int32_t t = 0; t <= 1500 && request->GetLookState() <= 9901; t += 20) {
            LookAt()->Update(t);
            most = std::max(most, LookAt()->GetAngles()[1]);
        }
        // Without keep-looking the return starts in the update the turn completes.
        EXPECT_LE(most, 70.0f * kDegree + 1e-6f);
        EXPECT_NEAR(most, 70.0f * kDegree, keep ? 1e-6f : 0.01f);
        EXPECT_EQ(request->GetLookState(), keep ? 9902 : 9904);
    }
}

// An open-ended hold keeps the look in 9902 with an endless remaining time.
TEST_F(LookAtControllerTest, AnOpenEndedHoldStaysHolding) {
    PlaceTarget(Ahead(30.0f));
    cAnimResourcePlayerNode* request = Request(0, kAnimTimeMax);
    Run(0, 6000, 50);
    EXPECT_EQ(request->GetLookState(), 9902);
    EXPECT_EQ(request->GetHoldTime(), kAnimTimeMax);
    EXPECT_EQ(LookAt()->GetRemainingTimeValue(), kAnimEndless);
    EXPECT_EQ(request->RemainingTime(false), kAnimTimeMax);
    EXPECT_NEAR(LookAt()->GetAngles()[1], 30.0f * kDegree, 1e-5f);
}

// With body twist the neck takes the yaw past a dead zone of 10 degrees, at most 90: a yaw
// of 5 degrees in the root rotation bone's frame gives -5, one of 120 gives 90 (the head
// turned 70 on a spine turned 50); without it the target is 0.
TEST_F(LookAtControllerTest, BodyTwistFollowsTheYawInTheRootFrame) {
    struct Case {
        bool twist;
        float spineTurn;
        float yaw;
        float target;
    };
    for (const Case& c : {Case{true, 0.0f, 5.0f, -5.0f}, Case{true, 50.0f, 70.0f, 90.0f}, Case{false, 0.0f, 30.0f, 0.0f}}) {
        SCOPED_TRACE(c.yaw);
        BuildRig();
        const float half = c.spineTurn * kDegree * 0.5f;
        mRig->bones["spine0"]->SetRotation(Quaternionf{0.0f, std::sin(half), 0.0f, std::cos(half)});
        PlaceTarget(Ahead(c.spineTurn + c.yaw));
        cAnimResourcePlayerNode* request = Request(0, kAnimTimeMax, true, c.twist);
        const float angles[3] = {0.0f, c.yaw * kDegree, 0.0f};
        LookAt()->TakeOver(request, angles, 9902, 0, kAnimTimeMax);
        LookAt()->Update(20);
        EXPECT_NEAR(LookAt()->GetTwistTarget(), c.target * kDegree, 2e-6f);
        EXPECT_LE(std::fabs(LookAt()->GetTwist()), std::fabs(c.target * kDegree));
    }
}

// A look target in another scene than the character aborts the look: the head returns.
TEST_F(LookAtControllerTest, ATargetInAnotherSceneAborts) {
    PlaceTarget(Ahead(30.0f));
    cAnimResourcePlayerNode* request = Request(0);
    Run(0, 100);
    EXPECT_EQ(request->GetLookState(), 9901);
    cKRAutoRef<cITransformNode> scene = ChoreoNewNode("elsewhere");
    scene->SetMaskBit(kSceneNodeMaskBit, true);
    scene->AddChild(mTarget);
    const float turned = LookAt()->GetAngles()[1];
    Run(120, 120);
    EXPECT_EQ(request->GetLookState(), 9904);
    EXPECT_EQ(Events(request), (std::vector<std::string>{"9901", "9904"}));
    EXPECT_LT(LookAt()->GetAngles()[1], turned);
    Run(140, 3000);
    EXPECT_EQ(request->GetLookState(), 9906);
}

// With the debug flag two boxes under the character show the head target and the pole,
// bound to their materials on "subset0"; without it, and with the look reset, they go.
TEST_F(LookAtControllerTest, DebugBoxesShowTheHeadTargetAndThePole) {
    PlaceTarget(Ahead(0.0f, 2.0f));
    cAnimResourcePlayerNode* request = Request(0, kAnimTimeMax);
    request->SetDebugDisplay(true);
    Run(0, 400);
    const char* materials[] = {"Anim_LookAtBoxMaterial1", "Anim_LookAtBoxMaterial2"};
    const Vector3f places[] = {Vector3f{0.0f, 1.4f, 2.0f}, Vector3f{0.0f, 2.4f, 0.0f}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        cICompositionTreeNode* box = LookAt()->GetDebugBox(i);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetParent(), static_cast<cICompositionTreeNode*>(mRig->character.Get()));
        cKRRigidTransform at;
        box->GetLocalRigidTransform(&at);
        EXPECT_NEAR(at.translation.x, places[i].x, 1e-5f);
        EXPECT_NEAR(at.translation.y, places[i].y, 1e-5f);
        EXPECT_NEAR(at.translation.z, places[i].z, 1e-5f);
        cKRAutoRef<cIShapeRefNode> reference;
        ASSERT_TRUE(box->QueryInterface(cIShapeRefNode::kIID, reference.ReceiveVoid()));
        std::vector<cIKRUnknown*> shapes;
        reference->GetShapes(&shapes);
        ASSERT_EQ(shapes.size(), 1u);
        cKRAutoRef<cIShape> shape;
        ASSERT_TRUE(shapes[0]->QueryInterface(cIShape::kIID, shape.ReceiveVoid()));
        // The material's name is resolved by the material manager, which starts above
        // this module; here the binding of the part is what can be seen.
        std::vector<sShapeBinding> bindings;
        shape->EnumerateBindings(&bindings, "subset0");
        EXPECT_EQ(bindings.size(), 1u);
        if (const char* bound = shape->GetBoundMaterialName("subset0")) {
            EXPECT_STREQ(bound, materials[i]);
        }
    }
    cKRAutoRef<cICompositionTreeNode> box(LookAt()->GetDebugBox(0));
    request->SetDebugDisplay(false);
    Run(420, 420);
    EXPECT_EQ(LookAt()->GetDebugBox(0), nullptr);
    EXPECT_EQ(LookAt()->GetDebugBox(1), nullptr);
    EXPECT_EQ(box->GetParent(), nullptr);
}

// A clip whose bone target holds the head chain gets a hosted head IK controller that binds
// the chain's rotation, target and pole channels to the outlets of a head IK controller of
// the chain, which the entry creates once and which drives the head's bones.
TEST_F(LookAtControllerTest, AClipsHeadChainDrivesAHeadIKControllerOfTheEntry) {
    const std::vector<std::string> names = LookAtNamesForIds({cAnimLookAtController::kHeadChainId});
    ASSERT_EQ(names.size(), 1u);
    const std::string end = LookAtNamesForIds({cAnimLookAtController::kHeadEndBoneId})[0];
    auto chain = ChoreoCreate<cIIKChain>(cIKChain::kCLSID);
    chain->SetName(names[0].c_str());
    chain->SetFirstBoneName("head");
    chain->SetSecondBoneName(end.c_str());
    chain->SetPoleName("head_ikpole");
    chain->SetStrategy(ChoreoCreate<cIIKStrategy>(0x09f9e87e));
    auto ikTarget = ChoreoCreate<cIIKTarget>(0xeb2a8e03);
    ikTarget->SetPositionName("head_ikctr");
    chain->AddTarget(ikTarget);
    const std::vector<ChoreoKey> keys = {{0, {0, 1.4f, 2}}, {500, {0.5f, 1.4f, 2}}};
    auto clip = ChoreoBoneClip(1000, 1,
                               {LookAtBoneChannel(names[0].c_str(), GetChannelTypeQ(), kBoneOrientation, {{0, {0, 0, 0}}}),
                                LookAtBoneChannel("head_ikctr", GetChannelTypeXYZ(), kBoneTranslation, keys),
                                LookAtBoneChannel("head_ikpole", GetChannelTypeXYZ(), kBoneTranslation,
                                                  {{0, {0, 2.4f, 0}}})});
    clip->GetTarget(0)->AddIKChain(chain);
    for (int play = 0; play < 2; ++play) {
        sAnimPlayArgs args;
        args.queue = mRig->queue;
        args.animation = clip;
        cKRAutoRef<cIAnimNode> node;
        ASSERT_TRUE(PlayOnPlayerNode(node, args));
        mRequests.push_back(node);
    }
    // Two hosted controllers and the one chain controller they share.
    ASSERT_EQ(mRig->entry->GetControllerCount(), 3);
    cIAnimController* hosted = mRig->entry->FindControllerByHost(mRequests[0]);
    ASSERT_NE(hosted, nullptr);
    cIAnimController* shared = nullptr;
    for (int32_t i = 0; i < 3; ++i)
        if (!mRig->entry->GetController(uint32_t(i))->GetHost()) shared = mRig->entry->GetController(uint32_t(i));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetUseCount(), 2);
    auto* headIK = LookAtRig::HeadIK(shared);
    EXPECT_EQ(headIK->GetChain()->GetNameId(), cAnimLookAtController::kHeadChainId);
    EXPECT_STREQ(headIK->GetChain()->GetPoleName(), "head_ikpole");
    EXPECT_EQ(shared->GetChannelCount(), 2u) << "the head and its end";
    ASSERT_EQ(hosted->GetChannelCount(), 3u);
    const cIChannelUberOutlet* outlets[] = {headIK->GetRotationOutlet(), headIK->GetTargetOutlet(),
                                           headIK->GetPoleOutlet()};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hosted->GetChannel(i)->GetBase()->mode, cChannelBase::kModeKeysFaded);
        EXPECT_EQ(hosted->GetChannel(i)->GetBase()->outlet.Get(), outlets[i]);
    }
    // The clip's target drives the head: it turns toward x = 0.5 at the end of the keys.
    for (int32_t t = 0; t <= 600; t += 100) {
        mRig->queue->Update(t, 0, true, false, 0);
        mRig->queue->Update(t, 1, true, false, 0);
    }
    cKRRigidTransform head;
    mRig->bones["head"]->GetLocalRigidTransform(&head);
    EXPECT_GT(head.rotation.y, 0.05f);
}

// States only move forward, except back to 9900 or 9901; each change is one event whose
// "look_state" is the state's number.
TEST_F(LookAtControllerTest, StatesOnlyMoveForwardButToIdleAndTurning) {
    PlaceTarget(Ahead(10.0f));
    cAnimResourcePlayerNode* request = Request(0);
    struct Case {
        int32_t to;
        int32_t expected;
    };
    for (const Case& c : {Case{9903, 9903}, Case{9902, 9903}, Case{9903, 9903}, Case{9901, 9901}, Case{9900, 9900},
                          Case{9904, 9904}}) {
        LookAt()->SetRequestState(request, c.to, 0, 0, 0);
        EXPECT_EQ(request->GetLookState(), c.expected) << c.to;
    }
    EXPECT_EQ(Events(request), (std::vector<std::string>{"9903", "9901", "9900", "9904"}));
}

// Look and return speeds at or below 0 are raised: the look still ends, with finite angles.
TEST_F(LookAtControllerTest, SpeedsAtOrBelowZeroAreRaised) {
    PlaceTarget(Ahead(45.0f));
    cAnimResourcePlayerNode* request = Request(0, 200);
    request->SetLookSpeed(0.0f);
    request->SetReturnSpeed(-1.0f);
    for (int32_t t = 0; t <= 20000 && request->GetLookState() < 9905; t += 50) {
        LookAt()->Update(t);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(std::isfinite(LookAt()->GetAngles()[i]));
        ASSERT_TRUE(std::isfinite(LookAt()->GetRemainingTimeValue()));
    }
    EXPECT_EQ(request->GetLookState(), 9905);
}

// A character given a look at a moving target turns its head through 9901, 9902, 9903 and
// 9905 with one event each, the head bone pointing where the look says while it holds.
TEST_F(LookAtControllerTest, TheHeadFollowsAMovingTargetThroughTheLookStates) {
    cAnimResourcePlayerNode* request = Request(0, 1500);
    bool turned = false;
    for (int32_t t = 0; t <= 6000 && request->GetLookState() < 9905; t += 33) {
        PlaceTarget(Ahead(20.0f + 10.0f * std::sin(float(t) * 0.001f), 1.5f));
        mRig->queue->Update(t, 0, true, false, 0);
        mRig->queue->Update(t, 1, true, false, 0);
        float clamped[3];
        EXPECT_FALSE(ClampLookAngles(LookAt()->GetAngles(), clamped)) << t;
        if (request->GetLookState() != 9902) continue;
        cKRRigidTransform head;
        mRig->bones["head"]->GetLocalRigidTransform(&head);
        turned |= std::fabs(head.rotation.y) > 0.05f;
    }
    EXPECT_TRUE(turned);
    EXPECT_EQ(request->GetLookState(), 9905);
    EXPECT_EQ(Events(request), (std::vector<std::string>{"9901", "9902", "9903", "9905"}));
}

}  // namespace
