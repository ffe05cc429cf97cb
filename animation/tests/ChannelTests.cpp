#include "animation/channels/IChannelData.h"
#include "animation/channels/IChannelSources.h"
#include "animation/nodes/IAnimLookAtController.h"
#include "animation/tests/ChannelTestSupport.h"
#include "framework/com/KRUnknownOwned.h"
#include "math/Vector3f.h"
#include "scenegraph/nodes/TransformNode.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>

namespace {

// Used where a result went through trigonometry or interpolation; values that are only copied or
// negated are compared exactly.
constexpr float kTolerance = 1e-5f;

// A host of the given weight at the given time, running a controller that owns channel.
struct Rig {
    Rig(cIChannel* channel, float weight, float time = 0.0f) : host(NewHost(weight, time)) {
        // The host is in place before the channel is added, so the channel never sees this
        // controller without one.
        controller->SetHost(host);
        controller->AddChannel(channel);
    }
    // Members are destroyed in reverse order, so the controller goes first, while the host is
    // still held.
    cKRAutoRef<cIAnimNode> host;
    cKRAutoRef<TestController> controller = NewController();
};

// Stands in for an external source and records what a channel does with it: how many references it
// holds, and which channel it last announced. After the channel lets go, the tests expect a count
// of 0 and a null channel.
class CountingExternalSource final : public cIChannelExternalSource {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    // Counted by hand: the test reads the count of this stack object, which nothing frees.
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override { return --references; }
    void SetChannel(cChannelBase* channel) override { current = channel; }

    uint32_t references = 0;
    cChannelBase* current = nullptr;
};

// Answers one fixed scale. The interface has no reference counting to implement, so whoever
// creates the object must keep it alive for as long as a channel points to it.
class FixedScale final : public cIChannelScaleSource {
public:
    explicit FixedScale(float s) : mScale(s) {}
    float GetScale() override { return mScale; }

private:
    float mScale;
};

// Compares x, y, z, w with the expected rotation. The sign is taken from the four-part dot
// product: for an actual (0, 0, 0, -1) against the identity the product is -1, so every part is
// flipped before comparing and the two count as equal.
void ExpectRotation(const float* actual, const Eigen::Quaternionf& expected) {
    // q and -q are one rotation.
    const float sign = actual[3] * expected.w() + actual[0] * expected.x() + actual[1] * expected.y() +
                               actual[2] * expected.z() <
                           0.0f
                           ? -1.0f
                           : 1.0f;
    EXPECT_NEAR(sign * actual[0], expected.x(), kTolerance);
    EXPECT_NEAR(sign * actual[1], expected.y(), kTolerance);
    EXPECT_NEAR(sign * actual[2], expected.z(), kTolerance);
    EXPECT_NEAR(sign * actual[3], expected.w(), kTolerance);
}

// Every mode of every kind, from one host of weight 0.6 at 500 ms whose keys hold 30 (and
// 30 degrees about X for rotations) there.
struct ModeCase {
    // "XYZ" and "Attr" select those kinds; any other text builds a rotation channel.
    const char* kind;
    int32_t mode;
    bool external;
    float weight;
    float value;  // the first component written (x of a rotation)
};

TEST(ChannelTest, EachModeOfEachKindGivesItsWeightAndValue) {
    // A turn of 30 degrees about X has x = sin(15 degrees), about 0.2588, since a quaternion holds
    // half the angle.
    const float keyedX = std::sin(30.0f * float(M_PI) / 180.0f / 2.0f);
    // A weight of 0 goes with a value of -1, the number the record is filled with beforehand: the
    // channel must then leave the record alone. Mode 9 gives the constant, but only with an
    // external source attached. Mode 6 has no fade curve here, and a position channel then keeps
    // the full 0.6, while an attribute channel gives nothing.
    const ModeCase cases[] = {
        {"XYZ", 1, false, 0.6f, 7.0f},     {"XYZ", 2, false, 0.0f, -1.0f},    {"XYZ", 3, false, 0.0f, -1.0f},
        {"XYZ", 4, false, 0.6f, 30.0f},    {"XYZ", 5, false, 0.6f, 7.0f},     {"XYZ", 6, false, 0.6f, 30.0f},
        {"XYZ", 8, false, 0.0f, -1.0f},    {"XYZ", 9, false, 0.0f, -1.0f},    {"XYZ", 9, true, 0.6f, 7.0f},
        {"Attr", 1, false, 0.6f, 7.0f},    {"Attr", 2, false, 0.0f, -1.0f},   {"Attr", 4, false, 0.6f, 30.0f},
        {"Attr", 6, false, 0.0f, -1.0f},   {"Attr", 7, false, 0.0f, -1.0f},   {"Attr", 9, false, 0.0f, -1.0f},
        {"Attr", 9, true, 0.6f, 7.0f},     {"Q", 1, false, 0.6f, 0.5f},       {"Q", 4, false, 0.6f, keyedX},
        {"Q", 5, false, 0.6f, 0.5f},       {"Q", 3, false, 0.0f, -1.0f},      {"Q", 9, false, 0.0f, -1.0f},
        {"Q", 9, true, 0.6f, 0.5f},
    };
    // The host time of 500 falls exactly on the middle key, so the result is 30 however the curve
    // runs between keys.
    const std::vector<TestKey> thirty{{0.0f, 0.0f}, {500.0f, 30.0f}, {1000.0f, 60.0f}};
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " mode " + std::to_string(c.mode) + (c.external ? " with source" : ""));
        cKRAutoRef<cIChannel> channel;
        const std::string kind = c.kind;
        if (kind == "XYZ") {
            auto xyz = NewChannel<cChannelXYZ>();
            xyz->constant[0] = 7.0f;
            xyz->keySource = KeyedSource(GetChannelTypeXYZ(), {thirty, thirty, thirty});
            // channel must hold a reference of its own, because xyz goes out of scope at the end
            // of this branch.
            channel = xyz.Get();
        } else if (kind == "Attr") {
            auto attribute = NewChannel<cChannelAttribute>();
            ASSERT_TRUE(attribute->SetComponentCount(1));
            attribute->constant[0] = 7.0f;
            attribute->keySource = KeyedSource(GetChannelTypeF1(), {thirty});
            channel = attribute.Get();
        } else {
            auto q = NewChannel<cChannelQ>();
            // Four halves form a unit quaternion, so normalizing it would not change the expected
            // 0.5.
            const float constant[4] = {0.5f, 0.5f, 0.5f, 0.5f};
            std::copy_n(constant, 4, q->constant);
            // Only the first angle has keys; the empty lists leave the other two at zero, which
            // makes the result a pure turn about X.
            q->keySource = KeyedSource(GetChannelTypeQ(), {thirty, {}, {}});
            channel = q.Get();
        }
        cChannelBase* base = channel->GetBase();
        base->mode = c.mode;
        CountingExternalSource source;
        if (c.external) base->SetExternalSource(&source);
        Rig rig(channel, 0.6f, 500.0f);
        sChannelConnection record;
        // Marks the first component of each kind, so that a channel that writes nothing can be
        // told from one that writes 0.
        record.position[0] = record.attribute[0] = record.rotation[0] = -1.0f;
        EXPECT_FLOAT_EQ(channel->Evaluate(0, &record), c.weight);
        const float written = kind == "XYZ" ? record.position[0] : kind == "Attr" ? record.attribute[0] : record.rotation[0];
        EXPECT_NEAR(written, c.value, kTolerance);
        // source is destroyed before channel at the end of the loop body, so the channel has to
        // drop its pointer here. The detaching is also what brings the count back to 0.
        base->SetExternalSource(nullptr);
        EXPECT_EQ(source.references, 0u);
        EXPECT_EQ(source.current, nullptr);
    }
}

// Mode 2 answers weight 1 whatever the host says, and builds Z Y X from the solved angles.
TEST(ChannelTest, AnglesModeWeighsOneAndNeedsTheHeadIKSolve) {
    auto q = NewChannel<cChannelQ>();
    q->mode = cChannelBase::kModeAngles;
    FakeHeadIK solver;
    // The host weight is 0 on purpose: a result of 1 further down cannot have come from it.
    Rig rig(q.Get(), 0.0f);
    sChannelConnection record;
    EXPECT_EQ(q->Evaluate(0, &record), 0.0f) << "no angle provider";

    // The extra interface is set while the channel is off the controller, so adding the channel
    // again lets it find the head IK, whether it asks on being added or on evaluation.
    rig.controller->RemoveChannel(0);
    rig.controller->extra = &solver;
    rig.controller->extraIID = cIAnimHeadIKController::kIID;
    rig.controller->AddChannel(q.Get());
    q->angles[0] = 0.3f;
    q->angles[1] = -0.7f;
    q->angles[2] = 1.1f;
    EXPECT_EQ(q->Evaluate(0, &record), 1.0f);
    EXPECT_EQ(solver.targetSolves, 1);
    // Eigen applies the rightmost factor first, so the X turn of angles[0] comes first and the Z
    // turn of angles[2] last. The angles are in radians.
    const Eigen::Quaternionf expected = Eigen::AngleAxisf(1.1f, Eigen::Vector3f::UnitZ()) *
                                        Eigen::AngleAxisf(-0.7f, Eigen::Vector3f::UnitY()) *
                                        Eigen::AngleAxisf(0.3f, Eigen::Vector3f::UnitX());
    ExpectRotation(record.rotation, expected);

    // From this role on the channel asks for the rotation solve instead of the target solve. A
    // failed solve takes the weight from 1 to 0.
    q->boneRole = cChannelQ::kFirstRotationRole;
    solver.solves = false;
    EXPECT_EQ(q->Evaluate(0, &record), 0.0f);
    EXPECT_EQ(solver.rotationSolves, 1);
}

// The weight curve takes its share off the host weight, or with a split hands it back as
// the remainder; the fade of mode 6 scales both.
TEST(ChannelTest, WeightCurveSplitAndFade) {
    // The host weighs 1, the curve gives 0.25 and the fade 0.5. Without a split, mode 4 returns 1
    // - 0.25 = 0.75. With one it returns 0.25 and hands back 0.75. Mode 6 halves both to 0.125 and
    // 0.375. Mode 1 ignores both curves and keeps the full 1.
    struct Case {
        int32_t mode;
        bool split;
        float weight, remainder;
    } cases[] = {{4, false, 0.75f, 0.0f}, {4, true, 0.25f, 0.75f}, {6, true, 0.125f, 0.375f}, {1, true, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.split ? " split" : ""));
        auto xyz = NewChannel<cChannelXYZ>();
        xyz->mode = c.mode;
        xyz->weightSplit = c.split;
        xyz->keySource = KeyedSource(GetChannelTypeXYZ(), {{{0, 1}}, {{0, 2}}, {{0, 3}}});
        // Two equal keys hold the curve at one value over the whole range, so the host time of 100
        // does not affect the result.
        xyz->weightSource = KeyedSource(GetChannelTypeF1(), {{{0, 0.25f}, {1000, 0.25f}}});
        xyz->fadeSource = KeyedSource(GetChannelTypeF1(), {{{0, 0.5f}, {1000, 0.5f}}});
        Rig rig(xyz.Get(), 1.0f, 100.0f);
        sChannelConnection record;
        float remainder = 0.0f;
        EXPECT_FLOAT_EQ(xyz->EvaluateSplit(0, &record, &remainder), c.weight);
        EXPECT_FLOAT_EQ(remainder, c.remainder);
    }
}

TEST(ChannelTest, NoWeightWithoutOwnerOrWithAZeroHostWeight) {
    auto xyz = NewChannel<cChannelXYZ>();
    xyz->mode = cChannelBase::kModeConstant;
    sChannelConnection record;
    // The channel is on no controller yet, so there is nothing to take a weight from.
    EXPECT_EQ(xyz->Evaluate(0, &record), 0.0f);
    Rig rig(xyz.Get(), 0.0f);
    // A value other than 0 is needed here: if the channel sampled despite its zero weight, 5 would
    // appear in the record.
    xyz->constant[0] = 5.0f;
    EXPECT_EQ(xyz->Evaluate(0, &record), 0.0f);
    EXPECT_EQ(record.position[0], 0.0f) << "nothing sampled";
}

// Mirroring a rotation negates the two other vector parts; a position or attribute only
// its own component. An axis outside 0-2 (from a scene file) mirrors nothing.
TEST(ChannelTest, MirroringByKindAndAxis) {
    // position is the expected result for the position and the attribute channel alike. For axis 0
    // the rotation keeps x and negates y and z, while the position negates x alone.
    struct Case {
        int32_t axis;
        float rotation[4];
        float position[3];
    } cases[] = {{0, {0.1f, -0.2f, -0.3f, 0.9f}, {-1, 2, 3}},
                 {2, {-0.1f, -0.2f, 0.3f, 0.9f}, {1, 2, -3}},
                 {7, {0.1f, 0.2f, 0.3f, 0.9f}, {1, 2, 3}},
                 {-1, {0.1f, 0.2f, 0.3f, 0.9f}, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        auto q = NewChannel<cChannelQ>();
        auto xyz = NewChannel<cChannelXYZ>();
        auto attribute = NewChannel<cChannelAttribute>();
        ASSERT_TRUE(attribute->SetComponentCount(3));
        // The squared length is 0.95, not 1, so the exact comparison below also shows that a
        // constant rotation passes through without being normalized.
        const float rotation[4] = {0.1f, 0.2f, 0.3f, 0.9f};
        std::copy_n(rotation, 4, q->constant);
        for (float* constant : {xyz->constant, attribute->constant}) {
            constant[0] = 1;
            constant[1] = 2;
            constant[2] = 3;
        }
        for (cChannelBase* channel : std::initializer_list<cChannelBase*>{q.Get(), xyz.Get(), attribute.Get()}) {
            channel->mode = cChannelBase::kModeConstant;
            channel->mirror = true;
            channel->mirrorAxis = c.axis;
        }
        Rig rig(q.Get(), 1.0f);
        rig.controller->AddChannel(xyz.Get());
        rig.controller->AddChannel(attribute.Get());
        // One record is enough for all three channels because none of them writes into another's
        // part.
        sChannelConnection record;
        ASSERT_EQ(q->Evaluate(0, &record), 1.0f);
        ASSERT_EQ(xyz->Evaluate(0, &record), 1.0f);
        ASSERT_EQ(attribute->Evaluate(0, &record), 1.0f);
        // Changing a sign does not round, so exact equality is right here.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(record.rotation[i], c.rotation[i]);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(record.position[i], c.position[i]);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(record.attribute[i], c.position[i]);
    }
}

// A pre-rotation applies only when its w is not exactly 1, whatever its vector part.
TEST(ChannelTest, PreRotationWithWOneIsSkipped) {
    // Both keys hold 30, so the sample at 330 is 30 degrees throughout.
    const std::vector<TestKey> thirty{{0.0f, 30.0f}, {990.0f, 30.0f}};
    const Eigen::Quaternionf keyed(Eigen::AngleAxisf(float(M_PI) / 6.0f, Eigen::Vector3f::UnitX()));
    const Eigen::Quaternionf pre(Eigen::AngleAxisf(0.4f, Eigen::Vector3f::UnitY()));
    struct Case {
        // The first case has w = 1 with x = 0.5, which would visibly change the result if it were
        // applied. In the second the pre-rotation stands on the left, so it acts after the keyed
        // rotation.
        float pre[4];
        Eigen::Quaternionf expected;
    } cases[] = {{{0.5f, 0.0f, 0.0f, 1.0f}, keyed}, {{pre.x(), pre.y(), pre.z(), pre.w()}, pre * keyed}};
    for (const Case& c : cases) {
        auto q = NewChannel<cChannelQ>();
        q->mode = cChannelBase::kModeKeys;
        q->keySource = KeyedSource(GetChannelTypeQ(), {thirty, {}, {}});
        std::copy_n(c.pre, 4, q->preRotation);
        Rig rig(q.Get(), 1.0f, 330.0f);
        sChannelConnection record;
        ASSERT_EQ(q->Evaluate(0, &record), 1.0f);
        ExpectRotation(record.rotation, c.expected);
    }
}

// Builds a node without a parent, so its local placement is also its placement in the world. The
// rotation is passed on part by part as x, y, z, w, whereas Eigen's own constructor takes w first.
cKRAutoRef<cITransformNode> PlacedNode(const Vector3f& translation, const Eigen::Quaternionf& rotation) {
    cKRAutoRef<cITransformNode> node(static_cast<cITransformNode*>(cTransformNode::Create()));
    node->SetLocalTransform(translation, Quaternionf{rotation.x(), rotation.y(), rotation.z(), rotation.w()});
    return node;
}

// Absolute values move through From^-1 To; additive ones only turn, so translations of the
// two spaces leave an additive position alone.
TEST(ChannelTest, SpaceChangeOfAbsoluteAndAdditiveValues) {
    const Eigen::Quaternionf toRotation(Eigen::AngleAxisf(float(M_PI) / 2.0f, Eigen::Vector3f::UnitZ()));
    cKRAutoRef<cITransformNode> from = PlacedNode({0, 0, 5}, Eigen::Quaternionf::Identity());
    cKRAutoRef<cITransformNode> to = PlacedNode({10, 0, 0}, toRotation);
    for (bool absolute : {true, false}) {
        SCOPED_TRACE(absolute);
        auto xyz = NewChannel<cChannelXYZ>();
        auto q = NewChannel<cChannelQ>();
        xyz->mode = q->mode = cChannelBase::kModeConstant;
        xyz->constant[0] = 1.0f;
        xyz->absolute = q->absolute = absolute;
        const Eigen::Quaternionf value(Eigen::AngleAxisf(0.5f, Eigen::Vector3f::UnitX()));
        // Only x and w are set: a turn about X has no y or z part, and the channel's constant is
        // expected to hold zeros there.
        q->constant[0] = value.x();
        q->constant[3] = value.w();
        for (cChannelBase* channel : std::initializer_list<cChannelBase*>{xyz.Get(), q.Get()}) {
            channel->spaceFrom = from.Get();
            channel->spaceTo = to.Get();
        }
        Rig rig(xyz.Get(), 1.0f);
        rig.controller->AddChannel(q.Get());
        sChannelConnection record;
        ASSERT_EQ(xyz->Evaluate(0, &record), 1.0f);
        ASSERT_EQ(q->Evaluate(0, &record), 1.0f);
        // The value (1, 0, 0) turned 90 degrees about Z is (0, 1, 0), which is already the
        // additive result. The absolute one adds the target's (10, 0, 0) and then takes off the
        // source's (0, 0, 5), giving (10, 1, -5).
        const Eigen::Vector3f expected = absolute ? Eigen::Vector3f(10, 1, -5) : Eigen::Vector3f(0, 1, 0);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(record.position[i], expected[i], kTolerance);
        if (absolute) {
            // The source space is not rotated, so the change of space is the target's rotation
            // alone.
            ExpectRotation(record.rotation, toRotation * value);
        } else {
            // An additive rotation keeps its angle, and so its w, and only has its axis turned:
            // the 0.5 radians about X become 0.5 radians about Y.
            const Eigen::Vector3f turned = toRotation * Eigen::Vector3f(value.x(), value.y(), value.z());
            ExpectRotation(record.rotation, Eigen::Quaternionf(value.w(), turned.x(), turned.y(), turned.z()));
        }
    }
}

// s = scale / ((reference - 1) blend + 1) - 1, faded by the fade curve; a value on the
// direction's side is shifted, the other side scaled; a scale axis outside 0-2 is none.
TEST(ChannelTest, ScaleBySourceWithFade) {
    // With a scale of 1.5 and the channel's default reference, s is 0.5. The value -2 is shifted
    // to -2.5, and 3 is scaled by 1.5 to 4.5. A fade of 0.5 halves s to 0.25, which gives -2.25.
    // Axis 9 leaves 3 as it is.
    struct Case {
        float value;
        int32_t axis;
        bool fade;
        float expected;
    } cases[] = {{-2.0f, 1, false, -2.5f}, {3.0f, 1, false, 4.5f}, {-2.0f, 1, true, -2.25f}, {3.0f, 9, false, 3.0f}};
    // Declared outside the loop so that it outlives every channel that points to it.
    FixedScale scale(1.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto xyz = NewChannel<cChannelXYZ>();
        xyz->mode = cChannelBase::kModeConstant;
        xyz->constant[1] = c.value;
        xyz->scaleSource = &scale;
        xyz->scaleAxis = c.axis;
        if (c.fade) xyz->fadeSource = KeyedSource(GetChannelTypeF1(), {{{0, 0.5f}, {1000, 0.5f}}});
        Rig rig(xyz.Get(), 1.0f, 10.0f);
        sChannelConnection record;
        // The fade curve acts on the scaling only in this mode, so the weight stays 1 in the faded
        // case too.
        ASSERT_EQ(xyz->Evaluate(0, &record), 1.0f);
        EXPECT_FLOAT_EQ(record.position[1], c.expected);
    }
}

// The host's sample offset turns keyed positions about the heading axis; an axis outside
// 0-2 is none.
TEST(ChannelTest, HeadingTurnsKeyedPositions) {
    for (int32_t axis : {2, 5}) {
        auto xyz = NewChannel<cChannelXYZ>();
        xyz->mode = cChannelBase::kModeKeys;
        xyz->headingAxis = axis;
        // X is 1 at both keys, so the position is (1, 0, 0) at any time between them. A quarter
        // turn about axis 2 makes it (0, 1, 0), and with axis 5 it stays as keyed.
        xyz->keySource = KeyedSource(GetChannelTypeXYZ(), {{{0, 1}, {990, 1}}, {{0, 0}}, {{0, 0}}});
        Rig rig(xyz.Get(), 1.0f, 33.0f);
        // The offset is in radians and is set after the channel was added, so it has to be taken
        // from the host during evaluation.
        rig.host->SetSampleOffset(float(M_PI) / 2.0f);
        sChannelConnection record;
        ASSERT_EQ(xyz->Evaluate(0, &record), 1.0f);
        EXPECT_NEAR(record.position[0], axis == 2 ? 0.0f : 1.0f, kTolerance);
        EXPECT_NEAR(record.position[1], axis == 2 ? 1.0f : 0.0f, kTolerance);
    }
}

// A look-at controller's channels have no host: their weight is that of the request the
// look follows, 0 while it follows none.
class FakeLookAt final : public cKRUnknownOwned<cIAnimLookAtController> {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    void AddRequest(cIAnimNode*) override {}
    void RemoveRequest(uint32_t) override {}
    void SetRequestState(cIAnimNode*, int32_t, int32_t, int32_t, int32_t) override {}
    void TakeOver(cIAnimNode*, const float*, int32_t, int32_t, int32_t) override {}
    cIAnimNode* GetRequest(uint32_t) override { return nullptr; }
    int32_t FindRequest(cIAnimNode*) override { return -1; }
    uint32_t GetRequestCount() override { return 0; }
    int32_t GetLastUpdateTime() override { return 0; }
    // The one answer the test controls; the other methods return neutral values just to complete
    // the interface.
    cIAnimNode* GetCurrentRequest() override { return current; }
    int32_t GetRemainingTime() override { return 0; }
    int32_t GetState() override { return 0; }
    const float* GetAngles() override { return nullptr; }

    // Not counted as a reference, so the test has to hold the request itself while this points to
    // it.
    cIAnimNode* current = nullptr;
};

TEST(ChannelTest, WithoutHostTheLookRequestWeighs) {
    auto xyz = NewChannel<cChannelXYZ>();
    xyz->mode = cChannelBase::kModeConstant;
    FakeLookAt lookAt;
    cKRAutoRef<TestController> controller = NewController();
    // The controller gets no host, so the look-at object offered here is the one place a weight
    // can come from. It is set before the channel is added.
    controller->extra = &lookAt;
    controller->extraIID = cIAnimLookAtController::kIID;
    controller->AddChannel(xyz.Get());
    sChannelConnection record;
    EXPECT_EQ(xyz->Evaluate(0, &record), 0.0f);
    cKRAutoRef<cIAnimNode> request = NewHost(0.35f);
    // The request appears after the channel was added and evaluated once, so the weight must be
    // looked up anew at each evaluation.
    lookAt.current = request;
    EXPECT_FLOAT_EQ(xyz->Evaluate(0, &record), 0.35f);
}

TEST(ChannelTest, AttributeCountsOutsideOneToFourAreRefused) {
    auto attribute = NewChannel<cChannelAttribute>();
    EXPECT_FALSE(attribute->SetComponentCount(0));
    EXPECT_FALSE(attribute->SetComponentCount(5));
    // A refused count must leave the earlier state alone, here the 0 of a new channel.
    EXPECT_EQ(attribute->GetComponentCount(), 0);
    ASSERT_TRUE(attribute->SetComponentCount(4));
    // The count also selects the value's type: four components give F4.
    EXPECT_EQ(attribute->GetValueData()->GetType(), GetChannelTypeF4());
}

}  // namespace
