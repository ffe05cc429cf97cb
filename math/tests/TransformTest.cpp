/*
 * Checks the flagged matrix transform and the rigid one, a translation with a quaternion, against
 * hand-worked results and against each other. The flag bits say what a flagged transform's data
 * holds, so cases set both together and check how each operation changes them. Several cases send
 * a point forward and back, or compare a composition with its two steps done in turn, within a
 * small tolerance. The last case asks two composition routines for identical bits.
 */
#include "MathTestSupport.h"

#include "math/KRRigidComposer.h"
#include "math/KRRigidTransform.h"
#include "math/KRTransform.h"

#include <cstring>
#include <random>

namespace {

// Takes the caller's flags as they are; nothing checks them against the matrix, so a scale other
// than 1 needs a scale bit passed in with it.
cKRTransform Rotated(float angle, float scale, uint32_t flags) {
    cKRTransform t;
    t.flags = flags;
    t.matrix = RotationZ(angle);
    for (float& e : t.matrix.m) e *= scale;
    return t;
}

TEST(KRTransform, InvertOfATranslationNegatesIt) {
    cKRTransform t;
    t.flags = cKRTransform::kTranslated;
    t.translation = {1, 2, 3};
    t.Invert();
    EXPECT_EQ(t.translation, (Vector3f{-1, -2, -3}));
    EXPECT_EQ(t.matrix, Matrix3f::Identity());
    EXPECT_EQ(t.flags, cKRTransform::kTranslated);
}

TEST(KRTransform, UniformScaleInvertsByTransposeAndOneScalar) {
    cKRTransform t = Rotated(kPi / 2, 2, 0x7);
    t.translation = {1, -2, 0.5f};
    EXPECT_FLOAT_EQ(t.GetScale(), 2.0f);
    Matrix3f inverse, expected;
    t.GetInverseMatrix3(inverse);
    Matrix3f::Transpose(expected, t.matrix);
    // For a matrix M = 2R the inverse is R transposed over 2, which is M transposed over 4, the
    // square of the scale. Dividing by 4 is exact in binary floats, so the comparison can be exact
    // too.
    for (float& e : expected.m) e /= 4;
    EXPECT_EQ(inverse, expected);

    Vector3f p{3, 4, 5}, image, back;
    t.TransformPoint(image, p);
    t.InverseTransformPoint(back, image);
    ExpectNear(back, p, 1e-6f);
    t.TransformVector(image, p);
    t.InverseTransformVector(back, image);
    ExpectNear(back, p, 1e-6f);
}

// Both setters keep the 0x1 bit and replace the others: SetScale then adds 0xC and SetRotation
// 0x2. So 0x12 has nothing to keep and becomes 0xC, while 0x1F keeps 0x1 and becomes 0x3.
TEST(KRTransform, FlagsOfTheSetters) {
    struct Case {
        const char* name;
        uint32_t before;
        bool rotation;  // else SetScale(2, 2, 2)
        uint32_t after;
    } cases[] = {
        {"scale", 0x0, false, 0xC},
        {"scale keeps translation", 0x1, false, 0xD},
        {"scale drops rotation and general", 0x12, false, 0xC},
        {"rotation on everything", 0x1F, true, 0x3},
        {"rotation on nothing", 0x0, true, 0x2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cKRTransform t;
        t.flags = c.before;
        if (c.rotation)
            t.SetRotation(AxisAngle({0, 0, 1}, 0.5f));
        else
            t.SetScale(2, 2, 2);
        EXPECT_EQ(t.flags, c.after);
    }
    // Equal factors still go through LU (the non-uniform path) and invert correctly.
    cKRTransform scaled;
    scaled.SetScale(2, 2, 2);
    Matrix3f inverse;
    scaled.GetInverseMatrix3(inverse);
    ExpectNear(inverse, Matrix3f{{0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f}});
}

TEST(KRTransform, ScaleVector) {
    cKRTransform t;
    t.flags = 0xC;
    t.matrix.m = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    Vector3f s;
    t.GetScaleVector(s);
    EXPECT_EQ(s, (Vector3f{1, 2, 3}));
    // With 0x4 alone one factor stands for the three axes, so the 2 and 3 on the diagonal have no
    // say.
    t.flags = 0x4;
    t.GetScaleVector(s);
    EXPECT_EQ(s, (Vector3f{1, 1, 1}));
    t.flags = 0x2;
    t.matrix.m[0] = 5;
    t.GetScaleVector(s);
    EXPECT_EQ(s, (Vector3f{1, 1, 1}));
    EXPECT_EQ(t.GetScale(), 1.0f);
}

TEST(KRTransform, ComposeAppliesThisThenOther) {
    cKRTransform first;
    first.flags = cKRTransform::kTranslated;
    first.translation = {1, 2, 3};
    cKRTransform second = Rotated(kPi / 2, 1, cKRTransform::kRotated);
    second.translation = {0, 0, 10};  // flags say no translation: only speed depends on them
    cKRTransform composed = first;
    composed.Compose(second);
    EXPECT_EQ(composed.flags, 0x3u);
    Vector3f p{1, 0, 0}, image, expected;
    composed.TransformPoint(image, p);
    // p + (1, 2, 3) = (2, 2, 3) goes through second; rotating p before translating it would land
    // elsewhere, so this pins the order.
    second.TransformPoint(expected, p + first.translation);
    ExpectNear(image, expected);

    // Composing with itself squares the transform.
    cKRTransform twice = second;
    // The argument is the object being written, so Compose must not read a part of it after
    // overwriting that part.
    twice.Compose(twice);
    Vector3f once, again;
    second.TransformPoint(once, p);
    second.TransformPoint(again, once);
    twice.TransformPoint(image, p);
    ExpectNear(image, again, 1e-5f);
}

TEST(KRTransform, GeneralAndSingularInverses) {
    cKRTransform t;
    t.flags = cKRTransform::kAll;
    t.matrix.m = {2, 1, 0, 0, 1, 0, 0, 0, 4};  // a shear
    t.translation = {1, 1, 1};
    Vector3f p{0.5f, -1, 2}, image, back;
    t.TransformPoint(image, p);
    t.InverseTransformPoint(back, image);
    ExpectNear(back, p, 1e-6f);
    cKRTransform inverse = t;
    inverse.Invert();
    inverse.TransformPoint(back, image);
    ExpectNear(back, p, 1e-6f);

    // The second row is twice the first, so the determinant is 0 and no inverse exists. Invert
    // then leaves Matrix3f{} and also clears the (1, 1, 1) translation.
    t.matrix.m = {1, 2, 3, 2, 4, 6, 0, 0, 1};  // rank 2
    t.Invert();
    EXPECT_EQ(t.matrix, Matrix3f{});
    EXPECT_EQ(t.translation, Vector3f{});
}

TEST(KRTransform, PlanesFollowScaleAndShear) {
    cKRTransform t;
    t.flags = cKRTransform::kAll;
    t.matrix.m = {2, 1, 0, 0, 3, 0, 0, 0, 0.5f};
    t.translation = {4, -1, 2};
    Planef plane{{0.3f, -0.4f, 1}, -2};
    Planef image;
    t.TransformPlane(image, plane);
    // Points of the plane stay on its image.
    for (Vector3f p : {Vector3f{0, 0, 2}, Vector3f{1, 0, 1.7f}, Vector3f{0, 5, 4}}) {
        // Confirms that the hand-picked point lies on the plane before its image is tested: for
        // (1, 0, 1.7) the sum is 0.3 + 1.7 - 2 = 0.
        ASSERT_NEAR(Vector3fDot(plane.normal, p) + plane.d, 0, 1e-6f);
        Vector3f q;
        t.TransformPoint(q, p);
        EXPECT_NEAR(Vector3fDot(image.normal, q) + image.d, 0, 1e-5f);
    }
}

TEST(KRTransform, Matrix4Layout) {
    cKRTransform t = Rotated(0.3f, 1, 0x3);
    t.translation = {7, 8, 9};
    Matrix4f m;
    t.GetMatrix4(m);
    EXPECT_EQ(m.At(1, 0), t.matrix.At(1, 0));
    // Storage is by rows, so the translation fills the fourth column, at 3, 7 and 11, while At(3,
    // 0) is element 12 in the bottom row.
    EXPECT_EQ(m.m[3], 7);
    EXPECT_EQ(m.m[7], 8);
    EXPECT_EQ(m.m[11], 9);
    EXPECT_EQ(m.At(3, 3), 1);
    EXPECT_EQ(m.At(3, 0), 0);
}

cKRRigidTransform SomeRigid() { return {{1, -2, 3}, AxisAngle({0.6f, 0, 0.8f}, 1.1f)}; }

TEST(KRRigidTransform, InvertTwiceAndComposeWithTheInverse) {
    cKRRigidTransform r = SomeRigid();
    cKRRigidTransform twice = r;
    twice.Invert().Invert();
    ExpectNear(twice.translation, r.translation, 1e-6f);
    EXPECT_EQ(twice.rotation, r.rotation);

    cKRRigidTransform inverse = r;
    inverse.Invert();
    cKRRigidTransform identity = r;
    identity.Compose(inverse);
    // A quaternion and its negation are the same rotation, so w may be 1 or -1 for the identity.
    EXPECT_NEAR(std::fabs(identity.rotation.w), 1.0f, 1e-6f);
    ExpectNear(identity.translation, {}, 1e-6f);

    Vector3f p{2, 3, 4}, q = p;
    r.TransformPoint(q);
    r.InverseTransformPoint(q);
    ExpectNear(q, p, 1e-5f);
}

TEST(KRRigidTransform, PlaneUnderATranslation) {
    cKRRigidTransform r{{0, 0, 5}, {}};
    Planef plane{{0, 0, 1}, 0};
    r.TransformPlane(plane);
    EXPECT_EQ(plane.normal, (Vector3f{0, 0, 1}));
    // The plane z = 0 moves to z = 5, so d becomes 0 - dot(normal, translation) = -5.
    EXPECT_EQ(plane.d, -5);
}

TEST(KRRigidTransform, AsAFlaggedTransform) {
    cKRRigidTransform r = SomeRigid();
    cKRTransform t;
    t.flags = cKRTransform::kTranslated;
    t.translation = r.translation;
    t.SetRotation(r.rotation);
    EXPECT_EQ(t.flags, 0x3u);
    Vector3f p{-1, 0.5f, 2}, viaRigid = p, viaFlagged;
    r.TransformPoint(viaRigid);
    t.TransformPoint(viaFlagged, p);
    ExpectNear(viaFlagged, viaRigid, 1e-6f);

    // ComposeRigid: this, then the rigid transform.
    cKRTransform scaled;
    scaled.SetScale(1, 2, 3);
    cKRTransform composed = scaled;
    composed.ComposeRigid(r);
    EXPECT_EQ(composed.flags, 0xFu);
    Vector3f step, expected = p, image;
    // The scale comes first: (-1, 0.5, 2) becomes (-1, 1, 6) and only then is rotated and moved.
    scaled.TransformPoint(step, p);
    expected = step;
    r.TransformPoint(expected);
    composed.TransformPoint(image, p);
    ExpectNear(image, expected, 1e-5f);

    Matrix4f m4;
    r.GetMatrix4(m4);
    EXPECT_EQ(m4.m[3], r.translation.x);
    Vector3f v = p;
    r.InverseRotateVector(v);
    Quaternionf::RotateVector(v, r.rotation);
    ExpectNear(v, p, 1e-6f);
}

}  // namespace

TEST(KRRigidComposer, ComposesWithComposeIntosBitsAlongChains) {
    // Each chain composes children onto the last result, as a tree refresh does, from a
    // table of awkward parents (turned halfway, not of unit length, far away, signed
    // zeros, tiny) and random ones: every result has ComposeInto's bits.
    const cKRRigidTransform parents[] = {
        {{0, 0, 0}, {0, 0, 0, 1}},
        {{-0.0f, 0, -0.0f}, {-0.0f, 0, 0, -1}},
        {{1e6f, -3e5f, 7.25f}, {0.5f, -0.5f, 0.5f, 0.5f}},
        {{0.1f, 0.2f, 0.3f}, {0.3f, 0.1f, -0.7f, 1.9f}},
        {{1e-30f, -1e-38f, 3e-39f}, {1e-20f, 0, 0, 1}},
    };
    std::mt19937 random(105);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), span(-50.0f, 50.0f);
    auto randomRigid = [&] {
        return cKRRigidTransform{{span(random), span(random), span(random)},
                                 {unit(random), unit(random), unit(random), unit(random)}};
    };
    // The first five chains start from the table and the other 195 from random parents, 16 steps
    // each.
    for (int chain = 0; chain < 200; ++chain) {
        cKRRigidTransform parent = chain < int(std::size(parents)) ? parents[chain] : randomRigid();
        for (int step = 0; step < 16; ++step) {
            const cKRRigidTransform child = randomRigid();
            cKRRigidTransform expected, composed, passed;
            cKRRigidTransform::ComposeInto(expected, child, parent);
            const cKRRigidComposer composer(cKRRigidLanes::Load(parent));
            composer.Compose(child).Store(composed);
            composer.Parent().Store(passed);
            // Comparing bytes tells 0 from -0, which == would not, and lets equal NaN patterns
            // match. A mismatch ends the test at once.
            ASSERT_EQ(std::memcmp(&composed, &expected, sizeof expected), 0) << "chain " << chain << " step " << step;
            ASSERT_EQ(std::memcmp(&passed, &parent, sizeof parent), 0) << "chain " << chain << " step " << step;
            // The result becomes the next parent, so rounding and rotations of other than unit
            // length carry on down the chain.
            parent = expected;
        }
    }
}
