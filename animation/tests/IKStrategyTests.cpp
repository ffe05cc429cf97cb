#include "animation/channels/ChannelQ.h"
#include "animation/controllers/AnimHeadIKController.h"
#include "animation/ik/IKStrategy7DOF.h"
#include "animation/ik/IKStrategyLookAt.h"
#include "animation/nodes/AnimPlayerNode.h"
#include "animation/tests/LookAtTestSupport.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

namespace {

constexpr float kPi = 3.1415927f;

class IKStrategyTest : public ChoreoFixture {
protected:
    void TearDown() override {
        mControllers.clear();
        mRig.reset();
        ChoreoFixture::TearDown();
    }
    // A limb arm0 > arm1 > arm2 (lengths a and b), arm0 at offset, solved by the limb solver.
    cIAnimController* ThreeBoneLimb(float a, float b, const Vector3f& offset = {}) {
        mRig = std::make_unique<LookAtRig>(
            std::vector<std::pair<std::string, float>>{{"arm0", 0.0f}, {"arm1", a}, {"arm2", b}}, offset);
        mControllers.push_back(mRig->AddChainController("arm0", "arm2", cIKStrategy7DOF::kCLSID));
        return mControllers.back();
    }
    static cIIKStrategy* Strategy(cIAnimController* controller) {
        return LookAtRig::HeadIK(controller)->GetChain()->GetStrategy();
    }
    static cChannelQ* Channel(cIAnimController* controller, uint32_t index) {
        return controller->GetChannel(index)->AsQ();
    }
    static Eigen::Matrix3f AnglesMatrix(const float* angles) {
        return (Eigen::AngleAxisf(angles[2], Eigen::Vector3f::UnitZ()) *
                Eigen::AngleAxisf(angles[1], Eigen::Vector3f::UnitY()) *
                Eigen::AngleAxisf(angles[0], Eigen::Vector3f::UnitX()))
            .toRotationMatrix();
    }

    std::unique_ptr<LookAtRig> mRig;
    std::vector<cKRAutoRef<cIAnimController>> mControllers;
};

// Set-up walks from the second bone up to the first: three channels get roles 1, 4, 6 and
// split 2; five get 2, 3, 4, 7, 8 and split 3.
TEST_F(IKStrategyTest, SetUpGivesTheLimbItsRolesAndSplit) {
    cIAnimController* three = ThreeBoneLimb(1.0f, 1.0f);
    ASSERT_EQ(three->GetChannelCount(), 3u);
    const int32_t roles[] = {1, 4, 6};
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Channel(three, i)->boneRole, roles[i]);
    EXPECT_EQ(LookAtRig::HeadIK(three)->GetChannelSplit(), 2);
    EXPECT_EQ(Channel(three, 0)->bone.Get(), mRig->bones["arm0"].Get());
    EXPECT_EQ(Channel(three, 0)->mode, cChannelBase::kModeAngles);

    mControllers.clear();
    mRig = std::make_unique<LookAtRig>(std::vector<std::pair<std::string, float>>{{"up", 0.0f},
                                                                                 {"uptwist", 0.5f},
                                                                                 {"mid", 0.5f},
                                                                                 {"lowtwist", 0.5f},
                                                                                 {"end", 0.5f}},
                                       Vector3f{});
    mControllers.push_back(mRig->AddChainController("up", "end", cIKStrategy7DOF::kCLSID));
    cIAnimController* five = mControllers.back();
    ASSERT_EQ(five->GetChannelCount(), 5u);
    const int32_t twistRoles[] = {2, 3, 4, 7, 8};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(Channel(five, i)->boneRole, twistRoles[i]);
    EXPECT_EQ(LookAtRig::HeadIK(five)->GetChannelSplit(), 3);
}

// Bend 0 with the target at a + b, pi at |a - b|; the limb solver's upper angles come
// from a target beyond reach as from one at full reach.
TEST_F(IKStrategyTest, TheBendFollowsTheLawOfCosines) {
    const float a = 0.75f, b = 0.5f;
    cIAnimController* limb = ThreeBoneLimb(a, b);
    struct Case {
        float distance;
        float bend;
    };
    for (const Case& c : {Case{a + b, 0.0f}, Case{a - b, kPi}, Case{3.0f, 0.0f}, Case{std::sqrt(a * a + b * b), kPi / 2}}) {
        SCOPED_TRACE(c.distance);
        ASSERT_TRUE(Strategy(limb)->SolveTarget(limb, Vector3f{0.0f, c.distance, 0.0f}, Vector3f{0.0f, 0.0f, 1.0f}));
        EXPECT_NEAR(Channel(limb, 1)->angles[0], c.bend, 2e-6f);
        EXPECT_EQ(Channel(limb, 1)->angles[1], 0.0f);
    }
}

// A target in line with the pole has no plane, a limb with a segment of no length has no
// angles: both fail and write nothing.
TEST_F(IKStrategyTest, ADegenerateLimbFailsAndWritesNothing) {
    for (const float b : {0.5f, 0.0f}) {
        SCOPED_TRACE(b);
        cIAnimController* limb = ThreeBoneLimb(1.0f, b);
        for (uint32_t i = 0; i < 3; ++i) Channel(limb, i)->angles[0] = 0.25f;
        const Vector3f pole = b > 0.0f ? Vector3f{0.0f, 2.0f, 0.0f} : Vector3f{0.0f, 0.0f, 1.0f};
        EXPECT_FALSE(Strategy(limb)->SolveTarget(limb, Vector3f{0.0f, 1.0f, 0.0f}, pole));
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Channel(limb, i)->angles[0], 0.25f);
    }
}

// Reachable targets are reached: scipy rebuilds the limb from the written angles.
TEST_F(IKStrategyTest, TheLimbReachesReachableTargets) {
    const float a = 0.6f, b = 0.45f;
    const Vector3f origin{0.2f, 1.0f, -0.1f};
    cIAnimController* limb = ThreeBoneLimb(a, b, origin);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Vector3f> targets;
    std::vector<std::string> arguments = {std::to_string(a), std::to_string(b), std::to_string(origin.x),
                                          std::to_string(origin.y), std::to_string(origin.z)};
    while (targets.size() < 20) {
        const Vector3f direction = Vector3fNormalized(Vector3f{unit(random), unit(random), unit(random)});
        const float distance = 0.2f + 0.8f * (unit(random) + 1.0f) * 0.5f;
        const Vector3f pole{unit(random), unit(random), unit(random)};
        const Vector3f target = origin + direction * distance;
        if (!Strategy(limb)->SolveTarget(limb, target, origin + pole)) continue;
        targets.push_back(target);
        for (float v : {Channel(limb, 0)->angles[0], Channel(limb, 0)->angles[1], Channel(limb, 0)->angles[2],
                        Channel(limb, 1)->angles[0]}) {
            char text[32];
            std::snprintf(text, sizeof text, "%.9g", double(v));
            arguments.push_back(text);
        }
    }
    std::istringstream lines(RunSourceScript("animation/tests/anim_ik_reach.py", arguments));
    for (const Vector3f& target : targets) {
        float x = 0, y = 0, z = 0;
        ASSERT_TRUE(lines >> x >> y >> z) << "anim_ik_reach.py failed (python3-scipy missing?)";
        EXPECT_NEAR(x, target.x, 1e-4f);
        EXPECT_NEAR(y, target.y, 1e-4f);
        EXPECT_NEAR(z, target.z, 1e-4f);
    }
}

// With five channels the first twist bone takes 0.65 of the upper bone's Y angle, taken off
// the upper bone about its own Y axis; the rotation solve gives the second 0.75 of the
// end rotation's decomposed angle.
TEST_F(IKStrategyTest, TwistBonesTakeTheirShares) {
    mRig = std::make_unique<LookAtRig>(std::vector<std::pair<std::string, float>>{{"up", 0.0f},
                                                                                 {"uptwist", 0.3f},
                                                                                 {"mid", 0.3f},
                                                                                 {"lowtwist", 0.25f},
                                                                                 {"end", 0.25f}},
                                       Vector3f{});
    mControllers.push_back(mRig->AddChainController("up", "end", cIKStrategy7DOF::kCLSID));
    cIAnimController* limb = mControllers.back();
    ASSERT_TRUE(Strategy(limb)->SolveTarget(limb, Vector3f{0.4f, 0.5f, 0.3f}, Vector3f{0.0f, 0.0f, -1.0f}));
    const float share = Channel(limb, 1)->angles[1];
    EXPECT_EQ(Channel(limb, 1)->angles[0], 0.0f);
    EXPECT_NE(share, 0.0f);
    const Eigen::Matrix3f full =
        AnglesMatrix(Channel(limb, 0)->angles) * Eigen::AngleAxisf(share, Eigen::Vector3f::UnitY()).toRotationMatrix();
    const float fullY = std::atan2(-full(2, 0), std::hypot(full(0, 0), full(1, 0)));
    EXPECT_NEAR(share, 0.65f * fullY, 1e-5f);

    // About Z by 0.4 with the bones at rest: the decomposed angle is 0.4.
    const float half = 0.2f;
    ASSERT_TRUE(Strategy(limb)->SolveRotation(limb, Quaternionf{0.0f, 0.0f, std::sin(half), std::cos(half)}));
    EXPECT_NEAR(Channel(limb, 3)->angles[1], 0.75f * 0.4f, 1e-6f);
    const Eigen::Matrix3f expected = Eigen::AngleAxisf(-0.3f, Eigen::Vector3f::UnitY()).toRotationMatrix() *
                                     Eigen::AngleAxisf(0.4f, Eigen::Vector3f::UnitZ()).toRotationMatrix();
    EXPECT_TRUE(AnglesMatrix(Channel(limb, 4)->angles).isApprox(expected, 1e-5f));
}

// The head turns so that its end, h along the head bone, lies on the line to the target:
// R = B X(pi/2 - A) with cos A = h / d, and B itself when h is 0.
TEST_F(IKStrategyTest, TheLookAtSolveTurnsTheHeadEndOntoTheTarget) {
    for (const float h : {0.0f, 0.12f}) {
        SCOPED_TRACE(h);
        mControllers.clear();
        mRig = std::make_unique<LookAtRig>(
            std::vector<std::pair<std::string, float>>{{"neck", 0.0f}, {"head", 0.2f}, {"tip", h}}, Vector3f{});
        mControllers.push_back(mRig->AddChainController("head", "tip", cIKStrategyLookAt::kCLSID));
        cIAnimController* head = mControllers.back();
        ASSERT_EQ(head->GetChannelCount(), 2u);
        EXPECT_EQ(Channel(head, 0)->boneRole, 1);
        EXPECT_EQ(Channel(head, 1)->boneRole, 9);
        EXPECT_EQ(LookAtRig::HeadIK(head)->GetChannelSplit(), 1);
        const Eigen::Vector3f t(0.3f, 0.4f, 1.2f), p(0.0f, 1.0f, 0.1f);
        const Eigen::Vector3f headAt(0.0f, 0.2f, 0.0f);
        ASSERT_TRUE(Strategy(head)->SolveTarget(head, Vector3f{t.x() + headAt.x(), t.y() + headAt.y(), t.z() + headAt.z()},
                                               Vector3f{p.x() + headAt.x(), p.y() + headAt.y(), p.z() + headAt.z()}));
        const Eigen::Vector3f n = p.cross(t).normalized();
        const Eigen::Vector3f m = t.cross(n).normalized();
        Eigen::Matrix3f basis;
        basis << n, m, t.normalized();
        const float angle = h == 0.0f ? kPi / 2 : std::acos(h / t.norm());
        const Eigen::Matrix3f expected = basis * Eigen::AngleAxisf(kPi / 2 - angle, Eigen::Vector3f::UnitX());
        EXPECT_TRUE(AnglesMatrix(Channel(head, 0)->angles).isApprox(expected, 1e-5f));
        if (h > 0.0f) {
            // The head's end lies on the line from the head to the target.
            const Eigen::Vector3f end = AnglesMatrix(Channel(head, 0)->angles) * Eigen::Vector3f(0.0f, h, 0.0f);
            EXPECT_NEAR((t - end).normalized().dot(AnglesMatrix(Channel(head, 0)->angles).col(2)), 1.0f, 1e-5f);
        }
    }
}

// Four neck channels share the rotation's yaw as 0.2, 0.08, 0.05 and 0.1.
TEST_F(IKStrategyTest, TheNeckSharesTheYaw) {
    mRig = std::make_unique<LookAtRig>(std::vector<std::pair<std::string, float>>{{"spine0", 0.0f},
                                                                                 {"spine1", 0.2f},
                                                                                 {"spine2", 0.2f},
                                                                                 {"neck", 0.2f}},
                                       Vector3f{});
    mControllers.push_back(mRig->AddChainController("spine0", "neck", cIKStrategyLookAt::kCLSID));
    cIAnimController* neck = mControllers.back();
    ASSERT_EQ(neck->GetChannelCount(), 4u);
    EXPECT_EQ(LookAtRig::HeadIK(neck)->GetChannelSplit(), 0);
    const float yaw = 0.5f;
    ASSERT_TRUE(Strategy(neck)->SolveRotation(neck, Quaternionf{0.0f, std::sin(yaw / 2), 0.0f, std::cos(yaw / 2)}));
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Channel(neck, i)->boneRole, 6);
        EXPECT_NEAR(Channel(neck, i)->angles[1], yaw * cIKStrategyLookAt::kYawShares[i], 1e-6f);
    }
}

// SetUp on a controller with a host leaves roles and split as they are.
TEST_F(IKStrategyTest, SetUpWithAHostChangesNothing) {
    cIAnimController* limb = ThreeBoneLimb(1.0f, 1.0f);
    auto host = ChoreoCreate<cIAnimNode>(cAnimPlayerNode::kCLSID);
    for (uint32_t i = 0; i < 3; ++i) Channel(limb, i)->boneRole = 5;
    LookAtRig::HeadIK(limb)->SetChannelSplit(7);
    limb->SetHost(host);
    for (uint32_t strategyClass : {cIKStrategy7DOF::kCLSID, cIKStrategyLookAt::kCLSID}) {
        ChoreoCreate<cIIKStrategy>(strategyClass)->SetUp(limb);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Channel(limb, i)->boneRole, 5);
        EXPECT_EQ(LookAtRig::HeadIK(limb)->GetChannelSplit(), 7);
    }
    limb->SetHost(nullptr);
}

}  // namespace
