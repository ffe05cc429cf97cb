/*
 * Checks the channel value layer from the bottom up: the type singletons, the value container, the
 * float and rotation operations a type hands out through GetValueOps, and the sampling of a keyed
 * rotation channel. Data takes one path through the helpers: Value builds a typed cIChannelData
 * from a float list, an operation writes into an output value, and Floats copies the result out
 * for comparison. Rotations are four floats with w last, built from Euler degrees by Quat, and the
 * expected ones come from Slerp or from Eigen. The tests share the type singletons and their
 * operation objects.
 */
#include "animation/channels/ChannelData.h"
#include "animation/channels/ChannelKeysF.h"
#include "animation/channels/ChannelKeysQ.h"
#include "animation/channels/ChannelTypeF1.h"
#include "animation/channels/ChannelTypeF2.h"
#include "animation/channels/ChannelTypeF3.h"
#include "animation/channels/ChannelTypeF4.h"
#include "animation/channels/ChannelTypeQ.h"
#include "animation/channels/ChannelTypeXYZ.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/IChannelType.h"
#include "animation/channels/IChannelValueOps.h"
#include "animation/channels/SharedChannelCubicKeys.h"
#include "animation/common/RotationFunctions.h"
#include "framework/com/KRAutoRef.h"
#include "resdb/persist/KRSerializable.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// SetType has to come before CopyFrom, because a new value has no storage until it is given a
// type. CopyFrom gets a bare pointer and no length, so floats must hold at least the type's float
// count.
cKRAutoRef<cIChannelData> Value(cIChannelType* type, std::vector<float> floats, bool flag = true) {
    cKRAutoRef<cIChannelData> value(static_cast<cIChannelData*>(cChannelData::Create()));
    value->SetType(type);
    value->CopyFrom(floats.data());
    value->SetFlag(flag);
    return value;
}

// Takes the length from the value's type, so the value must have one. The result is a copy and
// stays valid when a later operation overwrites the value.
std::vector<float> Floats(cIChannelData* value) {
    const float* data = value->GetConstData();
    return std::vector<float>(data, data + value->GetType()->GetFloatCount());
}

// Angles are in degrees and the result is ordered x, y, z, w, so Quat(0, 0, 0) is the identity {0,
// 0, 0, 1}.
std::vector<float> Quat(float x, float y, float z) {
    std::vector<float> q(4);
    EulerDegreesToQuaternion(q.data(), x, y, z);
    return q;
}

// Puts t between the output and the two inputs, as QuatSlerp wants it; t = 0 stands for a and t =
// 1 for b.
std::vector<float> Slerp(const std::vector<float>& a, const std::vector<float>& b, float t) {
    std::vector<float> q(4);
    QuatSlerp(q.data(), t, a.data(), b.data());
    return q;
}

// Q is the row to watch: it stores 4 floats (16 bytes) but counts 3 components, since it is keyed
// by x, y and z angles and stored as a quaternion. XYZ has the sizes of F3 and differs from it in
// its value operations.
TEST(ChannelTypes, SizesOperationsAndQueries) {
    const struct {
        cIChannelType* type;
        uint32_t floats, bytes, components;
        cIChannelValueOps* ops;
    } cases[] = {
        {GetChannelTypeF1(), 1, 4, 1, cChannelKeysF::Get()},   {GetChannelTypeF2(), 2, 8, 2, cChannelKeysF::Get()},
        {GetChannelTypeF3(), 3, 12, 3, cChannelKeysF::Get()},  {GetChannelTypeF4(), 4, 16, 4, cChannelKeysF::Get()},
        {GetChannelTypeXYZ(), 3, 12, 3, cChannelKeysXYZ::Get()}, {GetChannelTypeQ(), 4, 16, 3, cChannelKeysQ::Get()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.type->GetFloatCount(), c.floats);
        EXPECT_EQ(c.type->GetByteSize(), c.bytes);
        EXPECT_EQ(c.type->GetComponentCount(), c.components);
        EXPECT_EQ(c.type->GetValueOps(), c.ops);
    }
    // Two calls must give the same pointer, as types are compared by address elsewhere in these
    // tests.
    EXPECT_EQ(GetChannelTypeQ(), GetChannelTypeQ());
    void* out = nullptr;
    // A successful QueryInterface hands out a reference, hence the Release after it; the queries
    // expected to fail hand out nothing to release.
    EXPECT_TRUE(GetChannelTypeQ()->QueryInterface(0xfb115a99, &out)) << "Q answers F4's own interface";
    static_cast<cIKRUnknown*>(out)->Release();
    EXPECT_FALSE(GetChannelTypeF4()->QueryInterface(0x1b115b28, &out)) << "F4 does not answer Q's";
    EXPECT_TRUE(cChannelKeysQ::Get()->QueryInterface(0xdb115e90, &out));
    static_cast<cIKRUnknown*>(out)->Release();
    EXPECT_FALSE(cChannelKeysF::Get()->QueryInterface(0xdb115e90, &out));
    EXPECT_TRUE(SameChannelType(GetChannelTypeF3(), GetChannelTypeF3()));
    EXPECT_FALSE(SameChannelType(GetChannelTypeF3(), GetChannelTypeXYZ())) << "other value operations";
}

// Gives the table below one plain function pointer per class. The dynamic_cast looks at the real
// class of the object behind the interface pointer, which the getter's return type does not show.
template <class tType>
bool IsOfClass(cIChannelType* type) {
    return dynamic_cast<tType*>(type) != nullptr;
}

// Each getter and each class-id factory answers the one object of its kind's class, which
// names that class and answers that class's own interface.
TEST(ChannelTypes, EachSingletonIsOfItsKindsClass) {
    const struct {
        cIChannelType* type;
        cIKRUnknown* made;
        bool (*isOfClass)(cIChannelType*);
        const char* name;
        uint32_t classId, ownIID;
    } cases[] = {
        {GetChannelTypeF1(), CreateChannelTypeF1(), IsOfClass<cChannelTypeF1>, "cChannelTypeF1", 0x3c163443, 0xfc16343d},
        {GetChannelTypeF2(), CreateChannelTypeF2(), IsOfClass<cChannelTypeF2>, "cChannelTypeF2", 0x6d41b703, 0x6d41b6f4},
        {GetChannelTypeF3(), CreateChannelTypeF3(), IsOfClass<cChannelTypeF3>, "cChannelTypeF3", 0x9b071a30, 0xfb071a39},
        {GetChannelTypeF4(), CreateChannelTypeF4(), IsOfClass<cChannelTypeF4>, "cChannelTypeF4", 0x1b115a91, 0xfb115a99},
        {GetChannelTypeXYZ(), CreateChannelTypeXYZ(), IsOfClass<cChannelTypeXYZ>, "cChannelTypeXYZ", 0x5b0aff38,
         0xbb0aff2f},
        {GetChannelTypeQ(), CreateChannelTypeQ(), IsOfClass<cChannelTypeQ>, "cChannelTypeQ", 0x1b115b24, 0x1b115b28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.isOfClass(c.type));
        // The type pointer is converted to cIKRUnknown first, so both sides are addresses of the
        // same base and equality means one object.
        EXPECT_EQ(c.made, static_cast<cIKRUnknown*>(c.type));
        cKRAutoRef<cIKRSerializable> persist;
        // An ASSERT, because persist is dereferenced two lines further on.
        ASSERT_TRUE(c.type->QueryInterface(cIKRSerializable::kIID, persist.ReceiveVoid()));
        cKRSerialClassInfo info;
        persist->GetClassInfo(&info);
        EXPECT_STREQ(info.mName.CStr(), c.name);
        EXPECT_EQ(info.mTag, c.classId);
        EXPECT_EQ(info.mVersion, 1u);
        void* out = nullptr;
        ASSERT_TRUE(c.type->QueryInterface(c.ownIID, &out));
        static_cast<cIKRUnknown*>(out)->Release();
    }
}

// A new value has no data and its flag set. Setting a type brings zeroed storage of that type's
// size, two floats for F2, so 1 is the last valid component index.
TEST(ChannelData, TypeStorageAndCheckedIndices) {
    cKRAutoRef<cIChannelData> value(static_cast<cIChannelData*>(cChannelData::Create()));
    EXPECT_EQ(value->GetData(), nullptr);
    EXPECT_TRUE(value->GetFlag());
    value->SetType(GetChannelTypeF2());
    EXPECT_EQ(Floats(value), (std::vector<float>{0, 0}));
    value->SetComponent(5.0f, 1);
    value->SetComponent(7.0f, 2);  // outside the type: ignored
    EXPECT_EQ(value->GetComponent(1), 5.0f);
    // A read outside the type gives 0 and does not reach past the two stored floats.
    EXPECT_EQ(value->GetComponent(2), 0.0f);
}

// The blend cases: floats and rotations, the weights and the flag rule.
TEST(ChannelValueOps, FloatBlends) {
    cIChannelType* f2 = GetChannelTypeF2();
    cIChannelValueOps* ops = f2->GetValueOps();
    // The flags differ on purpose: with only a flagged, the flag of the result shows whether a
    // took part in the blend.
    auto a = Value(f2, {1, 2}, true), b = Value(f2, {3, -4}, false);
    cIChannelData* values[] = {a, b};
    // Starts at {9, 9} so that a blend which added to the old output would show up in the first
    // case.
    auto out = Value(f2, {9, 9}, true);
    struct Case {
        const char* name;
        std::vector<float> weights;
        bool progressive, normalise;
        std::vector<float> expected;
        bool flag;
    };
    // With a = {1, 2} and b = {3, -4}, the weighted case is 0.5 * 1 + 2 * 3 = 6.5 and 0.5 * 2 + 2
    // * -4 = -7, with no division by the weights. Progressive with weights 1 and 3 sums to {10,
    // -10}, and normalising divides by 4 to give {2.5, -2.5}. Weights 1 and -1 sum to 0, where the
    // expected result is zeros and a cleared flag, not a division. In the second case a weighs 0,
    // so its flag does not reach the output.
    const Case cases[] = {
        {"weighted", {0.5f, 2.0f}, false, false, {6.5f, -7.0f}, true},
        {"weighted, only the unflagged input weighs", {0.0f, 1.0f}, false, false, {3.0f, -4.0f}, false},
        {"progressive normalised", {1.0f, 3.0f}, true, true, {2.5f, -2.5f}, true},
        {"progressive normalised, weights summing to 0", {1.0f, -1.0f}, true, true, {0.0f, 0.0f}, false},
        {"progressive not normalised", {1.0f, 3.0f}, true, false, {10.0f, -10.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.progressive)
            ops->BlendProgressive(out, 2, values, c.weights.data(), c.normalise);
        else
            ops->BlendWeighted(out, 2, values, c.weights.data());
        // Exact comparison works here because the inputs, weights and results are all exactly
        // representable as floats.
        EXPECT_EQ(Floats(out), c.expected);
        EXPECT_EQ(out->GetFlag(), c.flag);
    }
    // One input is copied and the output's flag kept.
    out->SetFlag(false);
    // The flag was cleared just before and a is flagged, so a copy that took the input's flag
    // along would fail the check below.
    const float one = 1.0f;
    ops->BlendProgressive(out, 1, values, &one, true);
    EXPECT_EQ(Floats(out), (std::vector<float>{1, 2}));
    EXPECT_FALSE(out->GetFlag());
    // Normalised, this is (3 * 1 + 1 * 3) / 4 = 1.5 and (3 * 2 + 1 * -4) / 4 = 0.5.
    ops->Blend2(out, a, 3.0f, b, 1.0f, true);
    EXPECT_EQ(Floats(out), (std::vector<float>{1.5f, 0.5f}));
    // For floats the inverse is the negation, so that blending a value with its inverse at equal
    // weights gives the identity, which is zero.
    ops->Invert(out, b);
    EXPECT_EQ(Floats(out), (std::vector<float>{-3, 4}));
    EXPECT_FALSE(out->GetFlag());
    out->SetFlag(true);
    ops->SetIdentity(out);
    EXPECT_EQ(Floats(out), (std::vector<float>{0, 0}));
    EXPECT_TRUE(out->GetFlag());
}

TEST(ChannelValueOps, RotationBlends) {
    cIChannelType* q = GetChannelTypeQ();
    cIChannelValueOps* ops = q->GetValueOps();
    const std::vector<float> qa = Quat(10, 20, 30), qb = Quat(-40, 5, 60);
    auto a = Value(q, qa), b = Value(q, qb);
    auto out = Value(q, {0, 0, 0, 1});
    // Normalising turns the weights into the slerp parameter wb / (wa + wb), so 0.3 and 0.7 give
    // the same 0.7 as 3 and 7. Without it wb itself is the parameter, here 7, far beyond b.
    const struct {
        float wa, wb;
        bool normalise;
        float t;
    } blend2[] = {{0.3f, 0.7f, true, 0.7f}, {3.0f, 7.0f, true, 0.7f}, {3.0f, 7.0f, false, 7.0f}};
    for (const auto& c : blend2) {
        ops->Blend2(out, a, c.wa, b, c.wb, c.normalise);
        const std::vector<float> expected = Slerp(qa, qb, c.t);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(Floats(out)[i], expected[i], 1e-6f) << c.wa << " " << c.wb;
    }
    // Weight 0, and w = +-1, contribute the identity to the product of powers.
    auto identityW = Value(q, {0, 0, 0, -1});
    cIChannelData* values[] = {a, b, identityW};
    // The product is a to the power 1, b to the power 0 and the identity to the power 0.5, which
    // leaves a alone.
    const float weights[] = {1.0f, 0.0f, 0.5f};
    ops->BlendWeighted(out, 3, values, weights);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(Floats(out)[i], qa[i], 1e-6f);
    // Progressive: slerp towards each input by its share of the running weight.
    const float progressive[] = {1.0f, 3.0f};
    ops->BlendProgressive(out, 2, values, progressive, false);
    const std::vector<float> expected = Slerp(qa, qb, 0.75f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(Floats(out)[i], expected[i], 1e-6f);
    // A running weight of 0 skips the input instead of dividing by it.
    const float cancelling[] = {1.0f, -1.0f};
    ops->BlendProgressive(out, 2, values, cancelling, false);
    for (float f : Floats(out)) EXPECT_FALSE(std::isnan(f));
    ops->Invert(out, a);
    // The inverse of a unit quaternion is its conjugate. Just the signs of x, y and z change, so
    // the comparison can be exact.
    EXPECT_EQ(Floats(out), (std::vector<float>{-qa[0], -qa[1], -qa[2], qa[3]}));
    ops->SetIdentity(out);
    EXPECT_EQ(Floats(out), (std::vector<float>{0, 0, 0, 1}));
}

// A turn of 90 degrees about x has a half angle of 45 degrees, so x and w are both 0.7071. The
// other angle sets mix all three axes, which makes a wrong order of turns visible.
TEST(ChannelValueOps, EulerDegreesTurnAboutXThenYThenZ) {
    const std::vector<float> x90 = Quat(90, 0, 0);
    EXPECT_NEAR(x90[0], 0.70710678f, 1e-6f);
    EXPECT_NEAR(x90[1], 0.0f, 1e-7f);
    EXPECT_NEAR(x90[2], 0.0f, 1e-7f);
    EXPECT_NEAR(x90[3], 0.70710678f, 1e-6f);
    const float angles[][3] = {{10, 20, 30}, {-170, 45, 95}, {0, -89, 12}};
    for (const auto& g : angles) {
        const double r = M_PI / 180.0;
        // In a quaternion product the rightmost factor acts first, so Z * Y * X turns about X,
        // then Y, then Z. The components are compared directly, so the sign of the quaternion has
        // to agree as well.
        const Eigen::Quaterniond reference = Eigen::AngleAxisd(g[2] * r, Eigen::Vector3d::UnitZ()) *
                                             Eigen::AngleAxisd(g[1] * r, Eigen::Vector3d::UnitY()) *
                                             Eigen::AngleAxisd(g[0] * r, Eigen::Vector3d::UnitX());
        const std::vector<float> q = Quat(g[0], g[1], g[2]);
        EXPECT_NEAR(q[0], reference.x(), 1e-6);
        EXPECT_NEAR(q[1], reference.y(), 1e-6);
        EXPECT_NEAR(q[2], reference.z(), 1e-6);
        EXPECT_NEAR(q[3], reference.w(), 1e-6);
    }
}

// A rotation channel whose x angle eases from -90 to 90 degrees over -300..300 ms.
cKRAutoRef<cISharedChannelCubicKeys> EasingRotation() {
    cKRAutoRef<cISharedChannelCubicKeys> channel(
        static_cast<cISharedChannelCubicKeys*>(cSharedChannelCubicKeys::Create()));
    // The fifth argument of AppendKey is the component: 0 for x, 1 for y, 2 for z.
    channel->SetChannelType(GetChannelTypeQ(), 0);
    channel->AppendKey(-300, -90, 0, 0, 0, true);
    channel->AppendKey(300, 90, 0, 0, 0, true);
    // The y and z curves have one key each and hold its value at all times, so the tests can
    // expect y = 10 and z = 5 at each sampled time.
    channel->AppendKey(-300, 10, 0, 0, 1, true);
    channel->AppendKey(0, 5, 0, 0, 2, true);
    return channel;
}

TEST(ChannelValueOps, RotationSampleBlendsTheWholeMillisecondFramesAroundTheTime) {
    auto channel = EasingRotation();
    auto out = Value(GetChannelTypeQ(), {0, 0, 0, 1});
    // Evaluates the x curve alone, with a new hint on each call so that no result depends on an
    // earlier lookup.
    auto angleAt = [&](float t) {
        int32_t hint = 0;
        float x = 0.0f;
        channel->Evaluate(t, &hint, 0, &x);
        return x;
    };
    // Frames lie a thirtieth of a second apart, cut to whole milliseconds: -33, 0, 33, 66, 100,
    // 133. A time of 50 falls between 33 and 66 with u = (50 - 33) / 33 = 17/33, and -10 between
    // -33 and 0 with u = (-10 + 33) / 33 = 23/33. A time on a frame, such as 100, starts that
    // interval with u = 0.
    const struct {
        float time, timeA, timeB, u;
    } cases[] = {{50, 33, 66, 17.0f / 33.0f}, {-10, -33, 0, 23.0f / 33.0f}, {100, 100, 133, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // One key hint for each of the three angle curves.
        int32_t hints[3] = {};
        ASSERT_TRUE(channel->Sample(c.time, hints, out));
        // The expected value blends the rotations of the two frames; it is not the rotation of the
        // angle evaluated at the time itself, which differs because the curve eases.
        const std::vector<float> expected = Slerp(Quat(angleAt(c.timeA), 10, 5), Quat(angleAt(c.timeB), 10, 5), c.u);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(Floats(out)[i], expected[i], 2e-7f);
    }
}

TEST(ChannelValueOps, CachedRotationSampleEqualsTheSample) {
    auto channel = EasingRotation();
    auto out = Value(GetChannelTypeQ(), {0, 0, 0, 1});
    // Holds two frames of 13 floats, so the seeding below writes up to index 25.
    float cache[cIChannelValueOps::kRotationCacheFloats] = {};
    for (int frame = 0; frame < 2; ++frame) {
        float* f = cache + 13 * frame;
        // The cache has to start out consistent: zero angles go with sines of 0, cosines of 1 and
        // the identity quaternion in slots 9 to 12. An all-zero cache would claim that zero angles
        // give a zero quaternion.
        f[4] = f[6] = f[8] = 1.0f;  // cosines of zero half angles
        f[12] = 1.0f;               // identity quaternion
    }
    // Each path keeps its own hints, so neither can profit from the other's key lookup.
    int32_t hints[3] = {}, cachedHints[3] = {};
    // The range starts before the first key at -300 and ends after the last at 300. A step of 7.25
    // is shorter than a frame, so several samples in a row share their two frames and the cache is
    // reused as well as refilled.
    for (float time = -400.0f; time < 400.0f; time += 7.25f) {
        ASSERT_TRUE(channel->Sample(time, hints, out));
        float cached[4];
        ASSERT_TRUE(channel->SampleCached(time, cachedHints, cache, cached));
        // The bytes must match, not just the values: the cached path has to do the same arithmetic
        // as the plain one.
        EXPECT_EQ(std::memcmp(cached, out->GetConstData(), sizeof cached), 0) << time;
    }
    EXPECT_FALSE(cChannelKeysF::Get()->SampleCached(0, hints, cache, cache, channel)) << "floats have no cache";
}

}  // namespace
