#include "animation/channels/ChannelBase.h"
#include "animation/channels/ChannelKeysQ.h"
#include "animation/channels/ChannelQ.h"
#include "animation/channels/ChannelXYZ.h"
#include "animation/channels/IAnimNode.h"
#include "animation/channels/SharedChannelFunctionHair.h"
#include "animation/choreo/AnimManager.h"
#include "animation/choreo/ChoreoEntries.h"
#include "animation/common/RotationFunctions.h"
#include "animation/controllers/AnimHairDynamicsController.h"
#include "animation/controllers/IAnimPredictiveMap.h"
#include "animation/ik/IAnimController.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/tests/ChoreoTestSupport.h"
#include "animation/time/AnimClock.h"
#include "framework/com/KRServiceRef.h"
#include "math/IKRGradientNoise.h"
#include "scenegraph/tests/HexBytes.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

constexpr int32_t kNoiseSeed = 12345;
constexpr uint32_t kTraceSteps = 50;

// The name of the head bone: the text behind its id is not known, so the script makes one
// with that id.
const std::string& HeadBoneName() {
    static const std::string name = [] {
        std::string hex = RunSourceScript("animation/tests/anim_hair.py", {"headname"});
        while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
        const sgtest::Bytes bytes = sgtest::FromHex(hex);
        return std::string(bytes.begin(), bytes.end());
    }();
    return name;
}

bool AllFinite(const float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// A character whose head (the bone the hair follows) carries the hair bone "hair_l",
// with a queue on the character's node and a hair channel for the bone.
class HairRigTest : public ChoreoFixture {
protected:
    void SetUp() override {
        ChoreoFixture::SetUp();
        ASSERT_EQ(HeadBoneName().size(), 16u) << "anim_hair.py failed (python3-crcmod missing?)";
        character = ChoreoNewNode("character");
        head = ChoreoNewNode(HeadBoneName().c_str(), character);
        hair = ChoreoNewNode("hair_l", head);
        for (cITransformNode* bone : {head.Get(), hair.Get()}) {
            cKRAutoRef<cIExtension> data;
            cBoneDataExtension::Create()->QueryInterface(cIExtension::kIID, data.ReceiveVoid());
            bone->AddExtension(data);
        }
        queue = ChoreoCreate<cIChoreoQueue>(cChoreoQueue::kCLSID);
        cKRAutoRef<cIExtension> extension;
        queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid());
        character->AddExtension(extension);
        queue->RebuildBoneMap(false);
        ASSERT_EQ(queue->FindBoneNode(cAnimHairDynamicsController::kHeadBoneId), head.Get());
        channel = static_cast<cISharedChannel*>(cSharedChannelFunctionHair::Create());
        channel->SetName("hair_l");
        channel->SetChannelType(GetChannelTypeQ(), 0);
        channel->QueryInterface(cIHairParameters::kIID, parameters.ReceiveVoid());
    }
    void TearDown() override {
        StopController();
        if (queue) {
            queue->Clear(true);
            cKRAutoRef<cIExtension> extension;
            queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid());
            character->RemoveExtension(extension);
        }
        parameters.Reset();
        channel.Reset();
        queue.Reset();
        hair.Reset();
        head.Reset();
        character.Reset();
        manager.Reset();
        clock.Reset();
        ChoreoFixture::TearDown();
    }

    // A controller started with the channel, writing into a new rotation (modes 0, 2) or
    // position (mode 1) channel.
    bool StartController() {
        KRCreateInstance(cAnimHairDynamicsController::kCLSID, controller.Receive());
        if (!controller) return false;
        const bool started = controller->Attach(queue, channel);
        const uint32_t target = parameters->GetMode() == cIHairParameters::kModeMove ? cChannelXYZ::kCLSID
                                                                                      : cChannelQ::kCLSID;
        KRCreateInstance(target, output.Receive());
        output->GetBase()->SetExternalSource(controller);
        return started;
    }
    void StopController() {
        if (output) output->GetBase()->SetExternalSource(nullptr);
        output.Reset();
        controller.Reset();
    }
    cAnimHairDynamicsController* Hair() const { return static_cast<cAnimHairDynamicsController*>(controller.Get()); }
    const float* Rotation() const { return output->AsQ()->constant; }
    const float* Translation() const { return output->AsXYZ()->constant; }
    // The head turned about z by angle and moved along x.
    void PlaceHead(float angle, float x) {
        head->SetLocalTransform(Vector3f{x, 0.0f, 1.6f},
                                Quaternionf{0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2)});
    }
    // Updates every 33 ms from time 1000 while the head swings.
    void Swing(uint32_t steps) {
        for (uint32_t k = 0; k < steps; ++k) {
            PlaceHead(0.8f * std::sin(0.3f * float(k)), 0.05f * std::sin(0.2f * float(k)));
            controller->SetTime(int32_t(1000 + 33 * k));
        }
    }
    void UseClock(float scale) {
        clock = ChoreoCreate<cIAnimClock>(cAnimClock::kCLSID);
        manager = ChoreoCreate<cIAnimManager>(cAnimManager::kCLSID);
        manager->SetClock(clock);
        clock->SetTimeScale(scale);
        queue->SetManager(manager);
    }

    cKRAutoRef<cITransformNode> character, head, hair;
    cKRAutoRef<cIChoreoQueue> queue;
    cKRAutoRef<cISharedChannel> channel;
    cKRAutoRef<cIHairParameters> parameters;
    cKRAutoRef<cISimpleController> controller;
    cKRAutoRef<cIChannel> output;
    cKRAutoRef<cIAnimClock> clock;
    cKRAutoRef<cIAnimManager> manager;
};

// Start needs the hair channel, its bone and the head; the controller is the queue's
// updater until it stops, and stops when the channel it writes lets go of it.
TEST_F(HairRigTest, StartNeedsTheBoneAndTheHeadAndTheTargetLeavingStopsIt) {
    ASSERT_TRUE(StartController());
    EXPECT_EQ(queue->GetUpdaterCount(), 1u);
    EXPECT_EQ(controller->GetTarget(), output->GetBase());
    EXPECT_EQ(controller->GetQueue(), queue.Get());
    output->GetBase()->SetExternalSource(nullptr);
    EXPECT_EQ(queue->GetUpdaterCount(), 0u);
    EXPECT_EQ(controller->GetQueue(), nullptr);
    StopController();

    channel->SetName("nobone");
    EXPECT_FALSE(StartController());
    EXPECT_EQ(queue->GetUpdaterCount(), 1u) << "attached, but Update does nothing";
    controller->SetTime(1000);
    controller->SetTime(1100);
    EXPECT_EQ(controller->GetTime(), cISimpleController::kNeverUpdated);
    controller->Detach();
    EXPECT_EQ(queue->GetUpdaterCount(), 0u);
    StopController();

    cKRAutoRef<cISharedChannel> keyed = ChoreoKeyedChannel("hair_l", GetChannelTypeQ(), {{0, {0, 0, 0}}});
    KRCreateInstance(cAnimHairDynamicsController::kCLSID, controller.Receive());
    EXPECT_FALSE(controller->Attach(queue, keyed));
    controller->Detach();
}

// A still channel keeps the bone at its rest rotation while the spring keeps integrating;
// a clock scale of 1.25 keeps the dynamics on, 1.26 switches them off.
TEST_F(HairRigTest, StillOrAFastClockHoldsTheRestPose) {
    const float rest[4] = {0.0f, 0.0f, 0.38268343f, 0.92387953f};
    parameters->SetMode(cIHairParameters::kModeTurn);
    parameters->SetRestTransform({{0.0f, 0.0f, 0.1f}, {rest[0], rest[1], rest[2], rest[3]}});
    parameters->SetOffset({0.0f, 0.1f, -0.2f});
    struct Case {
        bool still;
        float scale;
        bool held;
    };
    for (const Case& c : {Case{true, 1.0f, true}, Case{false, 1.25f, false}, Case{false, 1.26f, true}}) {
        SCOPED_TRACE(testing::Message() << c.still << " " << c.scale);
        parameters->SetStill(c.still);
        UseClock(c.scale);
        ASSERT_TRUE(StartController());
        Swing(20);
        const float* q = Rotation();
        float difference = 0.0f;
        for (int i = 0; i < 4; ++i) difference = std::max(difference, std::fabs(q[i] - rest[i]));
        if (c.held)
            EXPECT_LT(difference, 1e-6f);
        else
            EXPECT_GT(difference, 1e-3f);
        const auto& swing = Hair()->GetSwing().swing;
        EXPECT_NE(std::fabs(swing[0]) + std::fabs(swing[1]) + std::fabs(swing[2]), 0.0f) << "still integrating";
        StopController();
    }
}

// The axis step: acceleration and velocity clamped per mode, the swing to 1.4 times the
// limits, and the zone above 0.75 of a limit pressed onto 0.75 to 1.
TEST(HairAxisStep, ClampsAndPressesTheSoftZone) {
    const Vector3f one{1.0f, 1.0f, 1.0f}, minusOne{-1.0f, -1.0f, -1.0f};
    struct Case {
        int32_t mode;
        float swing, velocity, acceleration, dt;
        float outSwing, outVelocity, out;
    };
    const Case cases[] = {
        {0, 1.4f, 0.0f, 0.0f, 0.0f, 1.4f, 0.0f, 1.0f},            // the hard limit shows as the limit
        {0, 0.75f, 0.0f, 0.0f, 0.0f, 0.75f, 0.0f, 0.75f},         // the soft zone starts above 0.75
        {0, 2.0f, 0.0f, 0.0f, 0.0f, 1.4f, 0.0f, 1.0f},            // clamped to 1.4 first
        {0, -1.4f, 0.0f, 0.0f, 0.0f, -1.4f, 0.0f, -1.0f},         // and below
        {1, 0.0f, 0.0f, 100.0f, 0.1f, 0.055f, 0.55f, 0.055f},     // acceleration clamped to 5.5
        {1, 0.0f, 0.0f, 100.0f, 1.0f, 0.825f, 0.12375f, 0.79506f},  // velocity to 0.825, then the soft zone
        {2, 0.0f, 0.0f, -100.0f, 0.1f, -0.1125f, -1.125f, -0.1125f},
        {0, 0.00005f, 0.00005f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},     // tiny values snap to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.swing << " " << c.acceleration);
        cAnimHairDynamicsController::sSwing state;
        std::fill_n(state.swing, 3, c.swing);
        std::fill_n(state.velocity, 3, c.velocity);
        const float a[3] = {c.acceleration, c.acceleration, c.acceleration};
        float out[3];
        cAnimHairDynamicsController::StepAxes(c.mode, a, c.dt, minusOne, one, state, out);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(state.swing[i], c.outSwing, 1e-6f);
            EXPECT_NEAR(state.velocity[i], c.outVelocity, 1e-6f);
            EXPECT_NEAR(out[i], c.out, 1e-4f);
        }
    }
}

// Limits of 0 and crossed limits give finite values (no soft-zone division by 0, no
// clamp with its bounds swapped).
TEST(HairAxisStep, ZeroAndCrossedLimitsStayFinite) {
    for (const auto& [low, high] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {2.0f, -2.0f}}) {
        cAnimHairDynamicsController::sSwing state;
        const float a[3] = {20.0f, -20.0f, 3.0f};
        float out[3];
        for (int k = 0; k < 10; ++k) {
            cAnimHairDynamicsController::StepAxes(0, a, 0.033f, {low, low, low}, {high, high, high}, state, out);
            EXPECT_TRUE(AllFinite(out, 3) && AllFinite(state.swing, 3) && AllFinite(state.velocity, 3));
        }
    }
}

// A phase advances by the time over its period; each whole turn moves the cell on, a long
// pause all at once.
TEST(HairWindPhase, WholeTurnsMoveTheCell) {
    struct Case {
        float phase;
        int32_t cell;
        int64_t dtms;
        float period;
        float outPhase;
        int32_t outCell;
    };
    const Case cases[] = {{0.99f, 5, 50, 1000.0f, 0.04f, 6},
                          {0.2f, 5, 100, 1000.0f, 0.3f, 5},
                          {0.5f, 7, 3500LL * 1000000 + 1750, 3500.0f, 0.0f, 7 + 1000001},
                          {0.5f, 2147483647, 1000, 1000.0f, 0.5f, -2147483647 - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dtms);
        float phase = c.phase;
        int32_t cell = c.cell;
        cAnimHairDynamicsController::AdvanceWindPhase(phase, cell, c.dtms, c.period);
        EXPECT_NEAR(phase, c.outPhase, 1e-5f);
        EXPECT_EQ(cell, c.outCell);
    }
}

// An update at the time of the last one (less than 1 ms later) changes nothing.
TEST_F(HairRigTest, UpdatesLessThanAMillisecondApartAreIgnored) {
    parameters->SetMode(cIHairParameters::kModeTurn);
    parameters->SetOffset({0.0f, 0.1f, -0.2f});
    ASSERT_TRUE(StartController());
    Swing(5);
    const int32_t last = controller->GetTime();
    const cAnimHairDynamicsController::sSwing before = Hair()->GetSwing();
    PlaceHead(1.5f, 0.3f);
    controller->SetTime(last);
    EXPECT_EQ(controller->GetTime(), last);
    EXPECT_EQ(Hair()->GetSwing().velocity[2], before.velocity[2]);
    controller->SetTime(last + 1);
    EXPECT_EQ(controller->GetTime(), last + 1);
    EXPECT_NE(Hair()->GetSwing().velocity[2], before.velocity[2]);
}

// 50 updates of a bone following a moving head, with wind from the service's noise seeded
// with a fixed seed, against the NumPy transcription, in each mode.
TEST_F(HairRigTest, FiftyStepsMatchTheNumPyTrace) {
    cKRServiceRef<cIAnimPredictiveMap> service(cIAnimPredictiveMap::kServiceID);
    ASSERT_TRUE(service && service->GetNoiseGenerator());
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        std::istringstream lines(RunSourceScript(
            "animation/tests/anim_hair.py", {"trace", std::to_string(mode), std::to_string(kNoiseSeed),
                                             std::to_string(kTraceSteps)}));
        service->GetNoiseGenerator()->Init(1, kNoiseSeed);
        parameters->SetMode(mode);
        parameters->SetInertia(1.5f);
        parameters->SetRestTransform({{0.02f, 0.01f, 0.1f}, {0.0f, 0.0f, 0.38268343f, 0.92387953f}});
        parameters->SetMinimumLimit({-0.6f, -0.5f, -0.4f});
        parameters->SetMaximumLimit({0.6f, 0.5f, 0.4f});
        parameters->SetOffset({0.0f, 0.05f, -0.25f});
        parameters->SetWind(true);
        ASSERT_TRUE(StartController());
        ASSERT_TRUE(Hair()->HasNoiseGenerator());
        const uint32_t outputs = mode == cIHairParameters::kModeMove ? 3 : 4;
        uint32_t steps = 0;
        float largest = 0.0f;
        for (std::string line; std::getline(lines, line); ++steps) {
            std::istringstream fields(line);
            int32_t now = 0;
            float t[3], q[4], expected[4];
            fields >> now >> t[0] >> t[1] >> t[2] >> q[0] >> q[1] >> q[2] >> q[3];
            for (uint32_t i = 0; i < outputs; ++i) fields >> expected[i];
            head->SetLocalTransform(Vector3f{t[0], t[1], t[2]}, Quaternionf{q[0], q[1], q[2], q[3]});
            controller->SetTime(now);
            const float* got = outputs == 3 ? Translation() : Rotation();
            for (uint32_t i = 0; i < outputs; ++i) {
                EXPECT_NEAR(got[i], expected[i], 1e-4f) << "step " << steps << " component " << i;
                largest = std::max(largest, std::fabs(got[i] - expected[i]));
            }
        }
        EXPECT_EQ(steps, kTraceSteps) << "anim_hair.py failed (python3-numpy missing?)";
        RecordProperty("largest difference mode " + std::to_string(mode), std::to_string(largest));
        StopController();
    }
}

// Hostile parameters (inertia 0, a zero rest rotation, limits of 0, an offset near the
// float range) write finite values or none; a mode outside 0-2 is refused.
TEST_F(HairRigTest, HostileParametersWriteNoNaN) {
    EXPECT_FALSE(parameters->SetMode(7));
    EXPECT_FALSE(parameters->SetMode(-1));
    EXPECT_EQ(parameters->GetMode(), cIHairParameters::kModeMove);
    struct Case {
        int32_t mode;
        float inertia;
        Quaternionf rest;
        float limit;
        float offset;
    };
    const Case cases[] = {{0, 0.0f, {0, 0, 0, 0}, 1.0f, 0.2f},
                          {2, 1.0f, {0, 0, 0, 0}, 0.0f, 0.2f},
                          {0, 1e-38f, {0, 0, 0, 1}, 3.4e38f, 3.0e38f},
                          {1, 0.0f, {0, 0, 0, 0}, 0.0f, 3.0e38f},
                          {1, -1.0f, {1e-30f, 0, 0, 0}, 1.0f, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.inertia << " " << c.limit);
        parameters->SetMode(c.mode);
        parameters->SetInertia(c.inertia);
        parameters->SetRestTransform({{0.0f, 0.0f, 0.1f}, c.rest});
        parameters->SetMinimumLimit({-c.limit, -c.limit, -c.limit});
        parameters->SetMaximumLimit({c.limit, c.limit, c.limit});
        parameters->SetOffset({c.offset, c.offset, -c.offset});
        ASSERT_TRUE(StartController());
        Swing(12);
        EXPECT_TRUE(c.mode == 1 ? AllFinite(Translation(), 3) : AllFinite(Rotation(), 4));
        if (c.mode != 1) {
            const float* q = Rotation();
            EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f) << "a unit rotation";
        }
        EXPECT_TRUE(AllFinite(Hair()->GetSwing().swing, 3));
        StopController();
    }
}

// Played in a clip, the hair channel gets its controller from the bone controller: the
// channel takes it as external source, the queue drives it, and the bone swings within
// its limits while the head turns, and holds its rest pose when the channel is still.
TEST_F(HairRigTest, AClipSwingsTheHairBoneWithinItsLimits) {
    auto entry = ChoreoCreate<cIChoreoEntry>(cChoreoEntryChannels::kCLSID);
    queue->AddEntry(entry);
    parameters->SetMode(cIHairParameters::kModeTurn);
    parameters->SetOffset({0.0f, 0.05f, -0.25f});
    parameters->SetMinimumLimit({-0.3f, -0.3f, -0.3f});
    parameters->SetMaximumLimit({0.3f, 0.3f, 0.3f});
    for (bool still : {false, true}) {
        SCOPED_TRACE(still);
        parameters->SetStill(still);
        hair->SetLocalTransform(Vector3f{}, Quaternionf{});
        auto clip = ChoreoBoneClip(5000, 1, {channel});
        sAnimPlayArgs args;
        args.queue = queue;
        args.animation = clip;
        args.currentTime = 0;
        cKRAutoRef<cIAnimNode> node;
        ASSERT_TRUE(PlayOnPlayerNode(node, args));
        cIAnimController* bones = entry->FindControllerByHost(node);
        ASSERT_NE(bones, nullptr);
        ASSERT_EQ(bones->GetChannelCount(), 1u);
        cChannelBase* base = bones->GetChannel(0)->GetBase();
        EXPECT_EQ(base->mode, cChannelBase::kModeExternal);
        ASSERT_NE(base->GetExternalSource(), nullptr);
        EXPECT_EQ(queue->GetUpdaterCount(), 1u);
        float largest = 0.0f;
        for (int32_t k = 0; k < 40; ++k) {
            PlaceHead(1.2f * std::sin(0.25f * float(k)), 0.0f);
            queue->Update(100 + 33 * k, 0, true, false, 0);
            cKRRigidTransform local;
            hair->GetLocalRigidTransform(&local);
            const float q[4] = {local.rotation.x, local.rotation.y, local.rotation.z, local.rotation.w};
            float angles[4];
            QuatToEuler(angles, q, kEulerOrderXYZ);
            for (int i = 0; i < 3; ++i) {
                EXPECT_LE(std::fabs(angles[i]), 0.3f + 1e-4f) << "step " << k;
                largest = std::max(largest, std::fabs(angles[i]));
            }
        }
        if (still)
            EXPECT_LT(largest, 1e-5f);
        else
            EXPECT_GT(largest, 0.05f);
        queue->RemoveAllNodes();
        EXPECT_EQ(queue->GetUpdaterCount(), 0u) << "the channel left, so its controller stopped";
    }
}

}  // namespace
