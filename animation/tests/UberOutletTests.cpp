/*
 * Tests the outlets that blend several animation channels into one position, rotation or attribute
 * value and write it to a scene node. Channels sit in a list sorted by priority; an evaluation
 * first turns their weights into a factor per priority band, then mixes the values in list order,
 * with additive and lead channels handled apart. Rotation results are compared with chains built
 * from Eigen or QuatSlerp. Later tests attach outlets to nodes and follow them through applying,
 * flushing and detaching. Most tests take their channels out again before the outlet goes away.
 */
#include "animation/common/RotationFunctions.h"
#include "animation/outlets/ChannelUberOutletAttribute.h"
#include "animation/outlets/ChannelUberOutletQ.h"
#include "animation/outlets/ChannelUberOutletXYZ.h"
#include "animation/tests/ChannelTestSupport.h"
#include "framework/com/KRConnectionRegistry.h"
#include "framework/com/KRConnectionTable.h"
#include "framework/com/KRTypedValue.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/nodes/TransformNode.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Absolute tolerance per quaternion component, for comparisons with Eigen's own arithmetic. The
// test of repeated frames does without it and compares bits.
constexpr float kTolerance = 1e-5f;

template <class tOutlet>
cKRAutoRef<tOutlet> NewOutlet() {
    // The pointer goes to the shared outlet interface first and from there down to the concrete
    // class, so one helper serves the Q, XYZ and attribute outlets.
    return cKRAutoRef<tOutlet>(static_cast<tOutlet*>(static_cast<cIChannelUberOutlet*>(tOutlet::Create())));
}

// Eigen's AngleAxis expects a unit axis. Normalising here lets the tests write axes such as {1, 2,
// 3}.
Eigen::Quaternionf Rotation(float angle, const Eigen::Vector3f& axis) {
    return Eigen::Quaternionf(Eigen::AngleAxisf(angle, axis.normalized()));
}

// Channels store x, y, z, w, while Eigen's four-number constructor takes w first. Copying by named
// component keeps the two orders apart.
void SetRotation(FixedChannel* channel, const Eigen::Quaternionf& q) {
    channel->rotation[0] = q.x();
    channel->rotation[1] = q.y();
    channel->rotation[2] = q.z();
    channel->rotation[3] = q.w();
}

// q and -q are the same rotation, so the actual value is flipped when its dot product with the
// expected one is negative. Comparing components directly would fail on a correct result of the
// other sign.
void ExpectRotation(const float* actual, const Eigen::Quaternionf& expected) {
    const float dot = actual[0] * expected.x() + actual[1] * expected.y() + actual[2] * expected.z() +
                      actual[3] * expected.w();
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * actual[0], expected.x(), kTolerance);
    EXPECT_NEAR(sign * actual[1], expected.y(), kTolerance);
    EXPECT_NEAR(sign * actual[2], expected.z(), kTolerance);
    EXPECT_NEAR(sign * actual[3], expected.w(), kTolerance);
}

void ExpectRotation(const Quaternionf& actual, const Eigen::Quaternionf& expected) {
    const float values[4] = {actual.x, actual.y, actual.z, actual.w};
    ExpectRotation(values, expected);
}

// Band weighting: each case connects channels (priority, weight, remainder) and expects
// the factors of bands 8, 7 and 6 and the total.
struct BandCase {
    const char* name;
    // The remainder uses up budget for the lower bands without adding to the weight. With weight
    // 0.25 and remainder 0.75, band 8 leaves nothing for band 7.
    std::vector<std::array<float, 3>> channels;
    float factors[3];
    // The sum of the raw weights of the bands that still had budget, before any factor is applied.
    // That is why 0.5 over 1.0 gives 1.5 and not 1.
    float total;
};

TEST(UberOutletTest, BandFactorsByBudgetSaturationAndRescaling) {
    // A band's factor starts as the budget left by the bands above it, and a total below 1 then
    // divides all factors. For 0.2 in band 8 and 0.4 in band 6 the budgets are 1 and 0.8 and the
    // total is 0.6, giving 1 / 0.6 and 0.8 / 0.6. For 0.5 over 1.0 the total is 1.5, so the
    // factors stay at 1 and 0.5. A total of zero gives zero factors instead of a division.
    const BandCase cases[] = {
        {"0.5 over 1.0", {{8, 0.5f, 0}, {7, 1.0f, 0}}, {1.0f, 0.5f, 0.0f}, 1.5f},
        {"a lone half", {{8, 0.5f, 0}}, {2.0f, 0.0f, 0.0f}, 0.5f},
        {"split saturates", {{8, 0.25f, 0.75f}, {7, 1.0f, 0}}, {4.0f, 0.0f, 0.0f}, 0.25f},
        {"two bands rescaled", {{8, 0.2f, 0}, {6, 0.4f, 0}}, {1.0f / 0.6f, 0.0f, 0.8f / 0.6f}, 0.6f},
        {"nothing", {{8, 0.0f, 0}}, {0.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto outlet = NewOutlet<cChannelUberOutletXYZ>();
        std::vector<cKRAutoRef<FixedChannel>> channels;
        for (const auto& spec : c.channels) {
            // The vector keeps a reference to each channel for the whole case, since the outlet is
            // handed only the raw pointer.
            channels.push_back(NewFixed(spec[1], spec[2]));
            outlet->AddChannel(channels.back().Get(), int32_t(spec[0]), cChannelBase::kModeConstant);
        }
        outlet->ComputeBandFactors(0);
        // Counts down from the top band, so factors[0] belongs to band 8 and factors[2] to band 6.
        for (uint32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(outlet->GetBandFactor(8 - i), c.factors[i]) << "band " << 8 - i;
        EXPECT_FLOAT_EQ(outlet->GetTotalWeight(), c.total);
        while (outlet->GetChannelCount()) outlet->RemoveChannel(0);
    }
}

// A new channel goes before those of its priority; priorities from nodes are clamped to
// the nine bands, so a bad one neither indexes past them nor silences the outlet.
TEST(UberOutletTest, InsertionOrderAndClampedPriorities) {
    auto outlet = NewOutlet<cChannelUberOutletXYZ>();
    auto a = NewFixed(0.5f), b = NewFixed(0.5f), c = NewFixed(0.5f), d = NewFixed(0.5f);
    // a and b share priority 5. The later b goes in front of a, so the list ends up as c, b, a, d.
    outlet->AddChannel(a.Get(), 5, 1);
    outlet->AddChannel(b.Get(), 5, 1);
    outlet->AddChannel(c.Get(), 9, 1);
    outlet->AddChannel(d.Get(), -4, 1);
    ASSERT_EQ(outlet->GetChannelCount(), 4u);
    EXPECT_EQ(outlet->GetChannel(0), c.Get());
    EXPECT_EQ(outlet->GetChannel(1), b.Get());
    EXPECT_EQ(outlet->GetChannel(2), a.Get());
    EXPECT_EQ(outlet->GetChannel(3), d.Get());
    // An index past the end answers null.
    EXPECT_EQ(outlet->GetChannel(4), nullptr);
    EXPECT_EQ(outlet->FindChannel(a.Get()), 2);
    // Adding a channel also sets its pointer back to the outlet and marks it absolute, in contrast
    // to an additive channel.
    EXPECT_EQ(a->outlet.Get(), static_cast<cIChannelUberOutlet*>(outlet.Get()));
    EXPECT_TRUE(a->absolute);

    outlet->ComputeBandFactors(0);
    EXPECT_EQ(c->evaluations, 1) << "priority 9 is evaluated in band 8";
    EXPECT_FLOAT_EQ(outlet->GetBandSums()[8], 0.5f);
    // Both channels of priority 5 add up in one band: 0.5 + 0.5.
    EXPECT_FLOAT_EQ(outlet->GetBandSums()[5], 1.0f);
    // Index 0 is c, whose back pointer must be cleared. Index 7 is past the end and must change
    // nothing, so three of the four channels remain.
    outlet->RemoveChannel(0);
    outlet->RemoveChannel(7);
    EXPECT_EQ(c->outlet.Get(), nullptr);
    EXPECT_EQ(outlet->GetChannelCount(), 3u);
    while (outlet->GetChannelCount()) outlet->RemoveChannel(0);
}

// A contribution at or below 0.00075 is left out of the mean.
TEST(UberOutletTest, TinyContributionsAreSkipped) {
    auto outlet = NewOutlet<cChannelUberOutletXYZ>();
    auto tiny = NewFixed(0.0007f, 0.9f), big = NewFixed(1.0f);
    // The weight 0.0007 lies just below the threshold. The value 100 is so large that even this
    // small share would move the mean visibly away from 2, which the exact comparison below would
    // catch.
    tiny->values[0] = 100.0f;
    big->values[0] = 2.0f;
    outlet->AddChannel(tiny.Get(), 8, 1);
    outlet->AddChannel(big.Get(), 7, 1);
    float position[3];
    ASSERT_TRUE(outlet->Evaluate(0, position));
    EXPECT_EQ(position[0], 2.0f);
    while (outlet->GetChannelCount()) outlet->RemoveChannel(0);
}

// Blended rotations are slerped in list order, each by its share of the running sum.
TEST(UberOutletTest, RotationBlendMatchesAnEigenSlerpChain) {
    auto outlet = NewOutlet<cChannelUberOutletQ>();
    const Eigen::Quaternionf q[] = {Rotation(0.9f, {1, 0, 0}), Rotation(1.4f, {0, 1, 1}), Rotation(-2.0f, {1, 2, 3})};
    const float weights[] = {0.2f, 0.3f, 0.5f};
    std::vector<cKRAutoRef<FixedChannel>> channels;
    // Added from last to first, because a new channel goes before those of its own priority. The
    // list then runs q[0], q[1], q[2], like the reference chain.
    for (int i = 2; i >= 0; --i) {
        channels.push_back(NewFixed(weights[i]));
        SetRotation(channels.back().Get(), q[i]);
        outlet->AddChannel(channels.back().Get(), 8, 1);
    }
    float out[4];
    ASSERT_TRUE(outlet->Evaluate(0, out));
    Eigen::Quaternionf expected = q[0];
    float sum = weights[0];
    for (int i = 1; i < 3; ++i) {
        sum += weights[i];
        // The shares are 0.3 / 0.5 = 0.6 and then 0.5 / 1.0 = 0.5. Slerp chains depend on their
        // order, so the reference has to follow the list.
        expected = expected.slerp(weights[i] / sum, q[i]);
    }
    ExpectRotation(out, expected);
    while (outlet->GetChannelCount()) outlet->RemoveChannel(0);
}

// Additive rotations are scaled by their weights (q^w) and multiplied after or before the
// blend.
TEST(UberOutletTest, AdditiveRotationsPreAndPostMultiplied) {
    const Eigen::Quaternionf base = Rotation(0.7f, {0, 0, 1});
    const Eigen::Quaternionf add = Rotation(1.2f, {1, 0, 0});
    // Half the weight gives half the angle: 0.6 about x instead of 1.2.
    const Eigen::Quaternionf scaled = Eigen::Quaternionf::Identity().slerp(0.5f, add);
    // The two rotations turn about different axes and do not commute, so a swapped multiplication
    // order shows up in the result.
    for (bool post : {true, false}) {
        SCOPED_TRACE(post);
        auto outlet = NewOutlet<cChannelUberOutletQ>();
        auto blended = NewFixed(1.0f), additive = NewFixed(0.5f);
        SetRotation(blended.Get(), base);
        SetRotation(additive.Get(), add);
        outlet->AddChannel(blended.Get(), 4, 1);
        outlet->AddAdditiveChannel(additive.Get(), 4);
        // Additive channels have their own list and indices, which is why both removals below use
        // index 0.
        EXPECT_FALSE(additive->absolute);
        outlet->SetPostMultiplyAdditive(post);
        float out[4];
        ASSERT_TRUE(outlet->Evaluate(0, out));
        ExpectRotation(out, post ? base * scaled : scaled * base);
        outlet->RemoveChannel(0);
        outlet->RemoveAdditiveChannel(0);
        EXPECT_EQ(additive->outlet.Get(), nullptr);
    }
}

// With only contributions at or below the threshold and no lead the outlet reports
// nothing, though additive-when-idle let its additive rotation through.
TEST(UberOutletTest, IdleAdditiveAppliesButTinyBlendsReportNothing) {
    auto outlet = NewOutlet<cChannelUberOutletQ>();
    auto tiny = NewFixed(0.0006f, 0.9993f), saturating = NewFixed(0.5f, 0.5f), additive = NewFixed(1.0f);
    const Eigen::Quaternionf add = Rotation(0.6f, {0, 1, 0});
    SetRotation(additive.Get(), add);
    outlet->AddChannel(tiny.Get(), 8, 1);
    outlet->AddChannel(saturating.Get(), 7, 1);
    outlet->AddAdditiveChannel(additive.Get(), 0);
    outlet->SetAdditiveWhenIdle(true);
    float out[4];
    // The return value and the output are separate results. False means nothing was blended, yet
    // out has been written with the additive rotation at its full weight of 1.
    EXPECT_FALSE(outlet->Evaluate(0, out));
    ExpectRotation(out, add);
    while (outlet->GetChannelCount()) outlet->RemoveChannel(0);
    outlet->RemoveAdditiveChannel(0);
}

// A mode-2 channel leads: it stays out of the bands, the band bases reserve its share, and
// its rotation is slerped in by that share.
TEST(UberOutletTest, LeadChannelTakesTheBandBaseShare) {
    auto outlet = NewOutlet<cChannelUberOutletQ>();
    auto other = NewFixed(0.6f), lead = NewFixed(1.0f);
    const Eigen::Quaternionf q = Rotation(0.8f, {0, 1, 0}), l = Rotation(-1.3f, {1, 1, 0});
    SetRotation(other.Get(), q);
    SetRotation(lead.Get(), l);
    // AddChannel answers whether the channel became the lead: false for the ordinary one, true for
    // the mode-2 one.
    EXPECT_FALSE(outlet->AddChannel(other.Get(), 8, 1));
    EXPECT_TRUE(outlet->AddChannel(lead.Get(), 8, cChannelBase::kModeAngles));
    ASSERT_EQ(outlet->GetChannel(0), lead.Get());
    // One entry per band, indexed by priority. Entries not set stay zero and reserve nothing.
    float basesA[cIChannelUberOutlet::kBands] = {};
    float basesB[cIChannelUberOutlet::kBands] = {};
    basesA[8] = 0.3f;
    basesB[8] = 0.4f;
    outlet->SetBandBaseA(basesA);
    outlet->SetBandBaseB(basesB);
    float out[4];
    ASSERT_TRUE(outlet->Evaluate(0, out));
    // The bases differ on purpose: the share comes out as B's 0.4, not A's 0.3.
    EXPECT_FLOAT_EQ(outlet->GetLeadShare(), 0.4f);
    // The reserved share counts towards the total: 0.6 + 0.4 = 1.0. No rescaling is needed, and
    // the lead is slerped in by 0.4 / (0.4 + 0.6).
    EXPECT_FLOAT_EQ(outlet->GetTotalWeight(), 1.0f);
    ExpectRotation(out, q.slerp(0.4f, l));

    outlet->RemoveChannel(0);
    // With the lead gone the share falls to zero, although the band bases are still set.
    EXPECT_FALSE(outlet->HasLead());
    EXPECT_EQ(outlet->GetLeadShare(), 0.0f);
    outlet->RemoveChannel(0);
}

// Frame after frame the blend (and the lead's share) is QuatSlerp's chain over the
// current rotations and weights bit for bit, whether they held still or changed.
TEST(UberOutletTest, RepeatedFramesBlendTheCurrentRotationsBitForBit) {
    for (bool withLead : {false, true}) {
        SCOPED_TRACE(withLead);
        auto outlet = NewOutlet<cChannelUberOutletQ>();
        const float weights[] = {0.2f, 0.3f, 0.4f};
        std::vector<cKRAutoRef<FixedChannel>> channels;
        for (int i = 0; i < 3; ++i) {
            channels.push_back(NewFixed(weights[i]));
            // A different angle and axis for each channel, so a mix-up of two channels or of their
            // order changes the result.
            SetRotation(channels.back().Get(), Rotation(0.5f + float(i), {1.0f, float(i), 2.0f}));
            outlet->AddChannel(channels.back().Get(), 8, 1);  // goes first: the list runs 2, 1, 0
        }
        // Made in both runs but connected only in the one with a lead. In the other run, changing
        // its rotation must not affect the blend.
        auto lead = NewFixed(1.0f);
        SetRotation(lead.Get(), Rotation(-1.1f, {0, 1, 1}));
        float basesA[cIChannelUberOutlet::kBands] = {}, basesB[cIChannelUberOutlet::kBands] = {};
        basesB[8] = 0.35f;
        if (withLead) {
            outlet->AddChannel(lead.Get(), 8, cChannelBase::kModeAngles);
            outlet->SetBandBaseA(basesA);
            outlet->SetBandBaseB(basesB);
        }
        // Each frame changes one thing (or nothing) before evaluating.
        const std::function<void()> frames[] = {
            [] {},
            [] {},
            [&] { SetRotation(channels[1].Get(), Rotation(2.5f, {0, 0, 1})); },
            [] {},
            [&] { channels[2]->rotation[0] = -channels[2]->rotation[0]; },
            [&] { SetRotation(lead.Get(), Rotation(0.3f, {1, 0, 0})); },
            [&] { channels[1]->rotation[3] = std::nextafter(channels[1]->rotation[3], 2.0f); },
            [] {},
        };
        int frame = 0;
        // All frames use the same outlet, and changes last into the later frames. The unchanged
        // frames check that a repeat gives the same bits, the others that no stale result is
        // reused. One frame moves a single component to the next representable float, which a
        // comparison with a tolerance would miss.
        for (const auto& change : frames) {
            SCOPED_TRACE(frame++);
            change();
            float out[4];
            ASSERT_TRUE(outlet->Evaluate(0, out));
            // The three channels share band 8 and therefore one factor. It is read from the outlet
            // so that the reference starts from the same float.
            const float factor = outlet->GetBandFactor(8);
            float expected[4];
            // The chain starts with channels[2], the head of the list, taken as it is. The loop
            // below then goes on with 1 and 0.
            std::copy_n(channels[2]->rotation, 4, expected);
            float total = factor * weights[2];
            for (int i = 1; i >= 0; --i) {
                const float e = factor * weights[i];
                total += e;
                // The share is the channel's part of the running sum. Without a lead the factor is
                // 1 / 0.9, so channel 1 enters by 0.3333 / 0.7778, about 0.43. The operations keep
                // this order because another order could round differently.
                QuatSlerp(expected, e / total, expected, channels[i]->rotation);
            }
            const float share = outlet->GetLeadShare();
            // The lead comes last, over the finished blend, weighted against the sum of the scaled
            // contributions.
            if (withLead) QuatSlerp(expected, share / (share + total), expected, lead->rotation);
            // Compares bytes, so even a different sign of zero would fail.
            EXPECT_EQ(std::memcmp(out, expected, sizeof expected), 0);
        }
        while (outlet->GetChannelCount()) outlet->RemoveChannel(0);
    }
}

TEST(UberOutletTest, DepthCountsStepsToTheStopNode) {
    cKRAutoRef<cITransformNode> root(static_cast<cITransformNode*>(cTransformNode::Create()));
    cKRAutoRef<cITransformNode> arm(static_cast<cITransformNode*>(cTransformNode::Create()));
    cKRAutoRef<cITransformNode> hand(static_cast<cITransformNode*>(cTransformNode::Create()));
    ASSERT_TRUE(root->AddChild(arm));
    ASSERT_TRUE(arm->AddChild(hand));
    auto outlet = NewOutlet<cChannelUberOutletQ>();
    // From hand to arm to root makes two steps, and the stop node itself is returned.
    EXPECT_EQ(outlet->ComputeDepth(hand, root), root.Get());
    EXPECT_EQ(outlet->GetDepth(), 2);
    // With no stop node the walk runs past the root. It counts all three nodes and ends on null.
    EXPECT_EQ(outlet->ComputeDepth(hand, nullptr), nullptr);
    EXPECT_EQ(outlet->GetDepth(), 3);
}

// A two-bone tree: the upper bone blends a constant and a keyed channel of two hosts, the
// lower one has a single constant channel; applying the outlets writes the local rotations
// the Eigen reference computes.
TEST(UberOutletTest, TwoBoneTreeEndsWithTheReferenceRotations) {
    cKRAutoRef<cITransformNode> upper(static_cast<cITransformNode*>(cTransformNode::Create()));
    cKRAutoRef<cITransformNode> lower(static_cast<cITransformNode*>(cTransformNode::Create()));
    ASSERT_TRUE(upper->AddChild(lower));
    auto upperOutlet = NewOutlet<cChannelUberOutletQ>();
    auto lowerOutlet = NewOutlet<cChannelUberOutletQ>();
    // Attaching the outlet to its node gives Apply a place to write the result.
    ASSERT_TRUE(upper->AddExtension(upperOutlet->GetExtension()));
    ASSERT_TRUE(lower->AddExtension(lowerOutlet->GetExtension()));

    // The channels take their weights from these hosts: 0.4 for the constants and 0.6 for the
    // keys. They add up to 1, so the upper bone needs no rescaling.
    cKRAutoRef<cIAnimNode> still = NewHost(0.4f), playing = NewHost(0.6f, 500.0f);
    cKRAutoRef<TestController> stillController = NewController(), playingController = NewController();
    stillController->SetHost(still);
    playingController->SetHost(playing);

    const Eigen::Quaternionf constant = Rotation(0.5f, {0, 0, 1}), lowerConstant = Rotation(-0.9f, {1, 0, 1});
    auto held = NewChannel<cChannelQ>();
    held->mode = cChannelBase::kModeConstant;
    const float values[4] = {constant.x(), constant.y(), constant.z(), constant.w()};
    std::copy_n(values, 4, held->constant);
    auto keyed = NewChannel<cChannelQ>();
    keyed->mode = cChannelBase::kModeKeys;
    // Only the first axis has keys, with angles in degrees. At 500 the value is 30, which is the
    // pi / 6 about x expected below.
    keyed->keySource = KeyedSource(GetChannelTypeQ(), {{{0, 0}, {500, 30}, {1000, 60}}, {}, {}});
    auto lowerHeld = NewChannel<cChannelQ>();
    lowerHeld->mode = cChannelBase::kModeConstant;
    const float lowerValues[4] = {lowerConstant.x(), lowerConstant.y(), lowerConstant.z(), lowerConstant.w()};
    std::copy_n(lowerValues, 4, lowerHeld->constant);
    // A channel is connected twice: to the controller, which ties it to its host's weight, and to
    // the outlet, which blends it.
    stillController->AddChannel(held.Get());
    stillController->AddChannel(lowerHeld.Get());
    playingController->AddChannel(keyed.Get());
    // Both go into band 6, so the keyed channel, added second, ends up in front and starts the
    // chain.
    upperOutlet->AddChannel(held.Get(), 6, held->mode);
    upperOutlet->AddChannel(keyed.Get(), 6, keyed->mode);
    lowerOutlet->AddChannel(lowerHeld.Get(), 3, lowerHeld->mode);

    upperOutlet->Apply(500);
    lowerOutlet->Apply(500);
    cKRRigidTransform upperLocal, lowerLocal;
    upper->GetLocalRigidTransform(&upperLocal);
    lower->GetLocalRigidTransform(&lowerLocal);
    // Keyed first (inserted last, same band), then the constant by its share 0.4 / 1.0.
    const Eigen::Quaternionf keyedValue = Rotation(float(M_PI) / 6.0f, {1, 0, 0});
    ExpectRotation(upperLocal.rotation, keyedValue.slerp(0.4f, constant));
    // A lone channel is taken whole, whatever its weight, so the host's 0.4 does not weaken this
    // rotation. The result is local to the bone and contains nothing of the parent's turn.
    ExpectRotation(lowerLocal.rotation, lowerConstant);

    // The flush also removes the channels from their outlets. The lower outlet had only a channel
    // of the first controller, while the upper one needs both flushes to become empty.
    stillController->Flush(true);
    playingController->Flush(true);
    EXPECT_EQ(upper->GetFirstExtension(), nullptr) << "emptied outlets are detached by a final flush";
    EXPECT_EQ(lower->GetFirstExtension(), nullptr);
}

constexpr uint32_t kTint = 0x5b5b331a;

// A node with one attribute group: rows of (part, attribute name), a description whose
// value kind the test picks, and a log of the values set.
class AttributeNode final : public cTransformNodeT<cITransformNode> {
public:
    static cKRAutoRef<AttributeNode> Make() { return cKRAutoRef<AttributeNode>(new AttributeNode); }

    // The range points straight into rows. Adding a row may move the storage, so a range fetched
    // earlier must not be used afterwards.
    void GetAttributeGroupRange(sSGAttributeGroupRange* out, uint32_t id) override {
        if (id != kTint) return cTransformNodeT::GetAttributeGroupRange(out, id);
        out->begin = rows.data();
        out->end = rows.data() + rows.size();
    }
    void SetAttribute(uint32_t id, uint32_t index, const cKRTypedValue* value) override {
        // Values of another attribute or of another kind than the current one are dropped without
        // a log entry, so writes holds accepted values only.
        if (id != kTint || value->kind != kind) return;
        const auto* floats = reinterpret_cast<const float*>(value->Words());
        // Logs the part index and the first float, which is the whole value for the one-float kind
        // these tests check.
        writes.push_back({index, floats[0]});
    }
    // Reports the current value of kind, so a test can change the attribute's type while an outlet
    // is attached.
    sKREventType* FindAttributeInfo(sKREventType* out, uint32_t id) override {
        if (id != kTint) return cTransformNodeT::FindAttributeInfo(out, id);
        *out = sKREventType{kTint, "Tint", 1, kind, 3, 8};
        return out;
    }

    std::vector<sSGAttributeGroupRow> rows;
    uint32_t kind = kKRTypedFloat1;
    std::vector<std::pair<uint32_t, float>> writes;

protected:
    // The reference added here goes to the caller along with the pointer.
    cICompositionTreeNode* NewOfClass() override {
        auto* node = new AttributeNode;
        node->AddRef();
        return node;
    }

private:
    // Private, so a node cannot live on the stack or be deleted directly from outside the class.
    ~AttributeNode() override = default;
};

class AttributeOutletTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        // The registry has to be installed before a connection table exists. Without the table the
        // outlets could not subscribe to their node and Listeners would have nothing to count.
        ASSERT_TRUE(mFrameWork->AddSystemService(new cKRConnectionRegistry));
        ASSERT_NE(cKRConnectable::GetConnectionTable(), nullptr);
        // The rows mix upper and lower case, and the third has another attribute name, so matching
        // by part alone would give wrong indices.
        node->rows = {{"Body", "Tint"}, {"head", "tint"}, {"Head", "Glow"}};
    }
    // Asks the connection table and not the outlet, so a subscription left behind shows up even
    // when the outlet is already gone.
    uint32_t Listeners() {
        return cKRConnectable::GetConnectionTable()->CountOutgoing(static_cast<cITransformNode*>(node.Get()), kKRMsgAttributeInfosUpdated);
    }

    // Created together with the fixture object, before SetUp runs. Its rows are filled in there.
    cKRAutoRef<AttributeNode> node = AttributeNode::Make();
};

// Rows match by attribute name and part, ASCII case ignored, "*" matching every part.
TEST_F(AttributeOutletTest, PartsMatchByNameWithoutCaseAndStarMatchesAll) {
    auto outlet = NewOutlet<cChannelUberOutletAttribute>();
    outlet->SetAttributeId(kTint);
    ASSERT_TRUE(node->AddExtension(outlet->GetExtension()));
    struct Case {
        const char* attribute;
        const char* part;
        std::vector<int32_t> indices;
    } cases[] = {{"TINT", "*", {0, 1}}, {"tint", "HEAD", {1}}, {"glow", "*", {2}}, {"Tint", "Legs", {}}, {"Tint", "", {}}};
    for (const Case& c : cases) {
        // The outlet is already attached, so new names have to take effect at once, without
        // another attach or a message.
        outlet->SetNames(c.attribute, c.part);
        // The indices are positions in the node's row list, not a count of matches: "glow" is
        // found in the third row and gives 2.
        EXPECT_EQ(outlet->GetPartIndices(), c.indices) << c.attribute << " " << c.part;
    }
    ASSERT_TRUE(node->RemoveExtension(outlet->GetExtension()));
}

// The outlet writes the blended float into each matching part, finds the parts again when
// the node says its attributes changed, and writes nothing of a kind the node does not take.
TEST_F(AttributeOutletTest, WritesAFloatAttributeAndFollowsAttributeUpdates) {
    auto outlet = NewOutlet<cChannelUberOutletAttribute>();
    outlet->SetAttributeId(kTint);
    outlet->SetNames("tint", "*");
    // One float per value, to agree with the channel's component count below and with the node's
    // one-float kind.
    outlet->SetCount(1);
    ASSERT_TRUE(node->AddExtension(outlet->GetExtension()));
    // Attaching is what subscribes the outlet to the node's attribute messages.
    EXPECT_EQ(Listeners(), 1u);

    cKRAutoRef<TestController> controller = NewController();
    cKRAutoRef<cIAnimNode> host = NewHost(1.0f);
    controller->SetHost(host);
    auto channel = NewChannel<cChannelAttribute>();
    ASSERT_TRUE(channel->SetComponentCount(1));
    channel->mode = cChannelBase::kModeConstant;
    channel->constant[0] = 0.75f;
    controller->AddChannel(channel.Get());
    outlet->AddChannel(channel.Get(), 8, channel->mode);

    outlet->Apply(0);
    // One Apply writes the same value once per matching part, in row order. Row 2 is "Glow" and
    // gets nothing.
    EXPECT_EQ(node->writes, (std::vector<std::pair<uint32_t, float>>{{0, 0.75f}, {1, 0.75f}}));

    node->writes.clear();
    node->rows.push_back({"Tail", "TINT"});
    // The outlet keeps the indices it found, so the new row counts only after this message. It is
    // row 3, and row 2 still does not match.
    node->BroadcastMessage(kKRMsgAttributeInfosUpdated, 0, nullptr);
    EXPECT_EQ(outlet->GetPartIndices(), (std::vector<int32_t>{0, 1, 3}));

    // Only the kind changes here. The part indices stay valid, so an empty log comes from the type
    // and not from a failed match.
    node->kind = kKRTypedFloat3;
    outlet->Apply(0);
    EXPECT_TRUE(node->writes.empty()) << "a one-float value is not given to a three-float attribute";

    // The final flush takes out the channel, which empties the outlet and detaches it. Detaching
    // in turn ends the subscription.
    controller->Flush(true);
    EXPECT_EQ(node->GetFirstExtension(), nullptr);
    EXPECT_EQ(Listeners(), 0u);
}

// Taking the outlet off its node ends its subscription at once, so the node's registry
// entry never names it, alive or dead.
TEST_F(AttributeOutletTest, ARemovedOutletLeavesNoRegistryEntry) {
    auto outlet = NewOutlet<cChannelUberOutletAttribute>();
    ASSERT_TRUE(node->AddExtension(outlet->GetExtension()));
    ASSERT_EQ(Listeners(), 1u);
    ASSERT_TRUE(node->RemoveExtension(outlet->GetExtension()));
    EXPECT_EQ(Listeners(), 0u);
    // Drops the test's reference before the broadcast. A leftover registry entry would now send
    // the message to an outlet that may no longer exist.
    outlet.Reset();
    node->BroadcastMessage(kKRMsgAttributeInfosUpdated, 0, nullptr);

    // The same outlet moves from one node to another. Its subscription must follow: none left on
    // the first node and exactly one on the second.
    auto moving = NewOutlet<cChannelUberOutletAttribute>();
    auto other = AttributeNode::Make();
    ASSERT_TRUE(node->AddExtension(moving->GetExtension()));
    ASSERT_TRUE(node->RemoveExtension(moving->GetExtension()));
    ASSERT_TRUE(other->AddExtension(moving->GetExtension()));
    EXPECT_EQ(Listeners(), 0u);
    EXPECT_EQ(cKRConnectable::GetConnectionTable()->CountOutgoing(static_cast<cITransformNode*>(other.Get()), kKRMsgAttributeInfosUpdated), 1u);
    ASSERT_TRUE(other->RemoveExtension(moving->GetExtension()));
}

TEST(UberOutletTest, OutletsNameThemselvesAndPersistTheirHeaderOnly) {
    auto q = NewOutlet<cChannelUberOutletQ>();
    auto xyz = NewOutlet<cChannelUberOutletXYZ>();
    auto attribute = NewOutlet<cChannelUberOutletAttribute>();
    EXPECT_STREQ(q->GetTypeName(), "outlet_uber_Q");
    EXPECT_STREQ(xyz->GetTypeName(), "outlet_uber_XYZ");
    EXPECT_STREQ(attribute->GetTypeName(), "outlet_uber_Attribute");
    cKRSerialClassInfo info;
    attribute->GetClassInfo(&info);
    EXPECT_EQ(info.mTag, 0x6ce2f84cu);
    EXPECT_EQ(info.mVersion, 1u);
    for (uint32_t iid : {0x0bb901dbu, 0xebb6bf80u, cIExtension::kIID}) {
        // A new holder for each pass, so the reference obtained for one interface is released
        // before the next is asked for.
        cKRAutoRef<cIKRUnknown> answer;
        EXPECT_TRUE(q->QueryInterface(iid, answer.ReceiveVoid())) << std::hex << iid;
        // Both ways of asking must agree on an interface the outlet supports.
        EXPECT_TRUE(q->IsSupportedInterface(iid));
    }
    cKRAutoRef<cIKRUnknown> none;
    // An interface the outlet does not have must be refused, which shows that the answers above
    // are not given to every id.
    EXPECT_FALSE(q->QueryInterface(0x4bb92fef, none.ReceiveVoid()));
}

}  // namespace
