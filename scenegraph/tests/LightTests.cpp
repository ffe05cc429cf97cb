/*
 * Builds lights by class id, sets their colour, scale, falloff, cones and names, and compares what
 * they derive from these: range, intensity, bounding volume, shader values and radiance at a
 * point. Further tests count the messages a light sends to a registered user, and pass lights
 * through records, either encoded by a script or written by the lights themselves. The cutoff
 * property in the fixture's property set feeds the derived range, so a test that depends on it
 * must set or remove it before the light recomputes. Expected numbers are worked out by hand or in
 * the test, not taken from the light.
 */
#include "math/KRShapeVolumes.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/resources/AmbientLight.h"
#include "scenegraph/resources/DirectionalLight.h"
#include "scenegraph/resources/DrawStateLight.h"
#include "scenegraph/resources/EnvironmentCubeLight.h"
#include "scenegraph/resources/LinearFogLight.h"
#include "scenegraph/resources/PointLight.h"
#include "scenegraph/resources/SGLightMath.h"
#include "scenegraph/resources/SpotLight.h"
#include "scenegraph/tests/LightTestSupport.h"
#include "scenegraph/debug/SGLightTypeNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

using namespace lighttest;

class LightTest : public LightFixture {
protected:
    // Stores the cutoff in the property set that the fixture registers with the framework. It
    // reaches a light only when that light derives its range, so it is set before Recompute.
    void SetCutoff(float cutoff) { mProperties->SetProperty(kSGLightCutoffProperty, AnyFloat32(cutoff)); }
};

// Range and intensity from colour, diffuse scale, falloff and the cutoff property; a
// cutoff that is zero, negative or not finite counts as missing (0.5).
TEST_F(LightTest, PointLightDerivesRangeIntensityAndSphere) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An empty cutoff means the property is absent, which is a different path from a property
    // holding an unusable value.
    struct Case {
        const char* name;
        Vector3f color;
        float scale;
        std::optional<float> cutoff;
        float falloff;
        float range;
        float intensity;
    };
    // The expected values follow s = length(color) * scale / cutoff, range = sqrt((s - 1) /
    // falloff) and intensity = length * scale / 4. For white, s = 1.7321 / 0.5 = 3.4641, so the
    // range is sqrt(2.4641 / 0.4) = 2.4820 and the intensity 0.4330. With s at or below 1 the
    // light never exceeds the cutoff and the range is 0. A falloff of zero or less cannot be
    // divided by and gives 10000.
    const Case cases[] = {
        {"white", {1, 1, 1}, 1, 0.5f, 0.4f, 2.4820f, 0.4330f},
        {"no property", {1, 1, 1}, 1, std::nullopt, 0.4f, 2.4820f, 0.4330f},
        {"cutoff 0", {1, 1, 1}, 1, 0.0f, 0.4f, 2.4820f, 0.4330f},
        {"cutoff -1", {1, 1, 1}, 1, -1.0f, 0.4f, 2.4820f, 0.4330f},
        {"cutoff NaN", {1, 1, 1}, 1, nan, 0.4f, 2.4820f, 0.4330f},
        {"s exactly 1", {0.5f, 0, 0}, 1, 0.5f, 0.4f, 0.0f, 0.125f},
        {"s below 1", {0.3f, 0, 0}, 1, 0.5f, 0.4f, 0.0f, 0.075f},
        {"falloff 0", {1, 1, 1}, 1, 0.5f, 0.0f, 10000.0f, 0.4330f},
        {"falloff negative", {1, 1, 1}, 1, 0.5f, -2.0f, 10000.0f, 0.4330f},
        {"cutoff 0.25, scale 2", {1, 0, 0}, 2, 0.25f, 1.0f, std::sqrt(7.0f), 0.5f},
    };
    for (const Case& c : cases) {
        // The property set lives through the whole loop, so a case without a cutoff has to remove
        // the one left by the case before it.
        if (c.cutoff)
            SetCutoff(*c.cutoff);
        else
            mProperties->RemoveProperty(kSGLightCutoffProperty);
        cKRAutoRef<cPointLight> light = Make<cPointLight>(cPointLight::kCLSID);
        light->SetColor(c.color);
        light->SetDiffuseScale(c.scale);
        light->SetFalloffRate(c.falloff);
        // Recompute comes after the setters and the cutoff change, so the values read below belong
        // to this case's complete input.
        light->Recompute();
        EXPECT_NEAR(light->GetRange(), c.range, 1e-4f) << c.name;
        EXPECT_NEAR(light->GetIntensity(), c.intensity, 1e-4f) << c.name;
        ASSERT_NE(light->GetBoundingVolume(), nullptr);
        // The class id is compared before the data is cast, because the static_cast itself checks
        // nothing.
        EXPECT_EQ(light->GetBoundingVolume()->GetClassID(), cKRSphereVolume::kCLSID);
        const auto* sphere = static_cast<const sKRSphereData*>(light->GetBoundingVolume()->GetData());
        // Compared exactly: the sphere has to carry the light's own range, not a second
        // calculation of it.
        EXPECT_EQ(sphere->radius, light->GetRange()) << c.name;
        EXPECT_EQ(sphere->centre, (Vector3f{0, 0, 0})) << c.name;
        float parameters[8];
        light->GetShaderParameters(parameters, nullptr);
        // The shader gets the colour already multiplied by the diffuse scale, without the quarter
        // that goes into the intensity. In the last case that is 1 * 2 = 2, while the intensity is
        // 0.5.
        EXPECT_EQ(parameters[0], c.color.x * c.scale) << c.name;
        EXPECT_EQ(parameters[4], c.falloff) << c.name;
        EXPECT_EQ(parameters[5], light->GetRange()) << c.name;
    }
}

TEST_F(LightTest, SpotConesAreFoldedAndClamped) {
    struct Case {
        float angle, penumbra, wantAngle, wantPenumbra;
    };
    // Negative angles lose their sign. Angle and penumbra together may reach 3.1101768, just under
    // pi: 3.0 + 0.1101768 meets the limit and is kept, while 3.0 + 0.2 = 3.2 exceeds it, so the
    // angle becomes the limit and the penumbra 0.
    const Case cases[] = {{-1.0f, 0.5f, 1.0f, 0.5f}, {1.0f, -0.5f, 1.0f, 0.5f}, {3.0f, 0.2f, 3.1101768f, 0.0f},
                          {3.0f, 0.1101768f, 3.0f, 0.1101768f}};
    for (const Case& c : cases) {
        cKRAutoRef<cSpotLight> light = Make<cSpotLight>(cSpotLight::kCLSID);
        light->SetConeAngle(c.angle);
        light->SetConePenumbra(c.penumbra);
        EXPECT_FLOAT_EQ(light->GetConeAngle(), c.wantAngle) << c.angle << " " << c.penumbra;
        EXPECT_FLOAT_EQ(light->GetConePenumbra(), c.wantPenumbra) << c.angle << " " << c.penumbra;
        // Both values are full angles across the cone, so the cosines use half of them. Angle 1
        // with penumbra 0.5 gives cos(0.5) inside and cos(0.75) outside.
        EXPECT_FLOAT_EQ(light->GetCosInnerCone(), std::cos(c.wantAngle * 0.5f));
        EXPECT_FLOAT_EQ(light->GetCosOuterCone(), std::cos((c.wantAngle + c.wantPenumbra) * 0.5f));
    }
}

// A white spot light (range 2.4820, intensity 0.4330) with cones of 1 and 0.5 radians.
class SpotRadianceTest : public LightTest {
protected:
    // Falloff and cutoff are left alone here: the expected numbers in these tests rest on a new
    // light's falloff of 0.4 and on 0.5 standing in for the missing cutoff property.
    void SetUp() override {
        LightTest::SetUp();
        spot = Make<cSpotLight>(cSpotLight::kCLSID);
        spot->SetColor({1, 1, 1});
        spot->SetDiffuseScale(1);
        spot->SetConeAngle(1.0f);
        spot->SetConePenumbra(0.5f);
    }
    // The point at the distance, turned from the negative z axis by the angle about y.
    static Vector3f At(float distance, float angle) {
        // The spot shines along negative z, so angle 0 lies on its axis: At(1, 0) is (0, 0, -1). A
        // positive angle turns the point towards positive x.
        return {distance * std::sin(angle), 0, -distance * std::cos(angle)};
    }
    cKRAutoRef<cSpotLight> spot;
};

TEST_F(SpotRadianceTest, RadianceIsFullInsideBlendedBetweenAndZeroOutside) {
    const double intensity = std::sqrt(3.0) * 0.25;
    // Radiance falls as intensity / (falloff * distance squared + 1), here 0.4330 / 1.4 = 0.3093.
    const double full = intensity / (0.4 + 1.0);  // at distance 1
    // The half angles of the cones set up above: 1 / 2 = 0.5 for the inner one and (1 + 0.5) / 2 =
    // 0.75 for the outer one.
    const double cosInner = std::cos(0.5), cosOuter = std::cos(0.75);
    struct Case {
        const char* name;
        Vector3f point;
        double want;
    };
    // Points at the light, behind it or level with it get nothing. Between the cones the blend is
    // linear in the cosine, not in the angle: at 0.6 it is (0.8253 - 0.7317) / (0.8776 - 0.7317) =
    // 0.642 of the full value, about 0.1985. The last point is on the axis but just past the range
    // of 2.4820.
    const Case cases[] = {
        {"at the light", {0, 0, 0}, 0.0},
        {"behind", {0, 0, 1}, 0.0},
        {"beside, z 0", {1, 0, 0}, 0.0},
        {"on the axis", At(1, 0), full},
        {"inside the inner cone", At(1, 0.45f), full},
        {"between the cones", At(1, 0.6f), full * (std::cos(0.6) - cosOuter) / (cosInner - cosOuter)},
        {"outside the outer cone", At(1, 0.8f), 0.0},
        {"beyond the range", At(2.49f, 0), 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(spot->GetRadianceAt(c.point), c.want, 1e-5) << c.name;

    // Inner and outer cosines are now equal, so the blend used above would divide by zero. The
    // edge has to be hard at the half angle of 0.5: 0.49 is full and 0.51 is exactly zero.
    spot->SetConePenumbra(0.0f);  // no blend zone
    EXPECT_NEAR(spot->GetRadianceAt(At(1, 0.49f)), full, 1e-5);
    EXPECT_EQ(spot->GetRadianceAt(At(1, 0.51f)), 0.0f);
}

// The spot light samples the box's centre too; the point light only its corners.
TEST_F(SpotRadianceTest, BoxRadianceSamplesCornersAndForSpotsTheCentre) {
    // The corners are more than 7 units from the light, far outside the range of 2.4820, while the
    // centre (0, 0, -1) lies on the spot's axis. Any radiance found in this box can therefore only
    // come from the centre sample.
    const cKRBoundingBox box{{-5, -5, -1.5f}, {5, 5, -0.5f}};
    const float centre = spot->GetRadianceAt({0, 0, -1});
    EXPECT_GT(centre, 0.0f);
    EXPECT_EQ(spot->GetMaxRadianceInBox(box, cKRTransform{}), centre);
    cKRAutoRef<cPointLight> point = Make<cPointLight>(cPointLight::kCLSID);
    point->SetColor({1, 1, 1});
    point->SetDiffuseScale(1);
    EXPECT_EQ(point->GetMaxRadianceInBox(box, cKRTransform{}), 0.0f);
    cKRTransform moved;
    moved.flags = cKRTransform::kTranslated;
    moved.translation = {4, 4, 0};  // brings corner (-5, -5, -0.5) to (-1, -1, -0.5)
    // The transform is applied to the box before sampling. The moved corner is sqrt(1 + 1 + 0.25)
    // = 1.5 from the light and is the nearest of the eight, so it gives the maximum.
    EXPECT_FLOAT_EQ(point->GetMaxRadianceInBox(box, moved), point->GetRadianceAt({-1, -1, -0.5f}));
}

// The bounds are the axis cone class: apex at the light, base circle at the range.
TEST_F(SpotRadianceTest, VolumeIsTheAxisConeFromTheLightToTheRange) {
    cIKRShapeVolume* volume = spot->GetBoundingVolume();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetClassID(), cKRAxisConeVolume::kCLSID);
    const float range = spot->GetRange();
    const auto* cone = static_cast<const sKRAxisConeData*>(volume->GetData());
    EXPECT_FLOAT_EQ(cone->shape.halfHeight, range * 0.5f);
    // The base is as wide as the outer cone at full range. Its half angle is 0.75, so the radius
    // is tan(0.75) * 2.4820, about 2.312.
    EXPECT_FLOAT_EQ(cone->shape.radius, std::tan(0.75f) * range);
    // The volume is stored by its middle, so the apex stays at the origin when the centre lies
    // half a range down negative z.
    EXPECT_EQ(cone->centre, (Vector3f{0, 0, -range * 0.5f}));
    // The cone pointer is not fetched again after this call: a new range must update the existing
    // volume data in place. With range 4 the radius becomes about 3.726 and the centre moves to z
    // = -2.
    spot->SetRange(4.0f);
    EXPECT_EQ(spot->GetRange(), 4.0f);
    EXPECT_FLOAT_EQ(cone->shape.radius, std::tan(0.75f) * 4.0f);
    EXPECT_EQ(cone->centre, (Vector3f{0, 0, -2.0f}));
    // A range set by hand lasts only until the next Recompute, which derives it again from colour,
    // scale, falloff and cutoff.
    spot->Recompute();
    EXPECT_NEAR(spot->GetRange(), 2.4820f, 1e-4f);
}

// Moves a float by a number of representable values by adding to its bit pattern. 0.5 is
// 0x3F000000, so 33 steps give 0x3F000021, still a float very close to 0.5. For positive values a
// positive step goes up; for negative ones it would increase the magnitude.
float Ulps(float value, int32_t steps) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    bits = uint32_t(int64_t(bits) + steps);
    std::memcpy(&value, &bits, sizeof(bits));
    return value;
}

// Colours within the 32-step ordered-key tolerance change nothing and tell no one.
TEST_F(LightTest, SetColorIgnoresChangesWithinTheTolerance) {
    struct Case {
        int32_t steps;
        bool changes;
    };
    // The limits differ by direction: 32 steps up still count as the same colour, but 32 steps
    // down already count as a change, and 31 down do not.
    const Case cases[] = {{31, false}, {32, false}, {33, true}, {-31, false}, {-32, true}};
    for (const Case& c : cases) {
        cKRAutoRef<cPointLight> light = Make<cPointLight>(cPointLight::kCLSID);
        light->SetColor({1, 0.5f, 0});
        cKRAutoRef<MessageCounter> user = MessageCounter::Make();
        // The counter is added after the first colour is set, so only the second SetColor can be
        // counted.
        light->AddUser(user);
        light->SetColor({1, Ulps(0.5f, c.steps), 0});
        Vector3f color;
        light->GetColor(&color);
        EXPECT_EQ(color.y != 0.5f, c.changes) << c.steps;
        // Indexing the map creates a zero for a message that never arrived, so the unchanged cases
        // can be read in the same way.
        EXPECT_EQ(user->counts[kSGMsgLightDependentAttributesChanged], c.changes ? 1 : 0) << c.steps;
        // A colour that is accepted also announces new bounds, because the range of a point light
        // derives from its colour.
        EXPECT_EQ(user->counts[kSGMsgBoundsUpdated], c.changes ? 1 : 0) << c.steps;
        light->RemoveUser(user);
    }
    // Keys of far-apart colours wrap instead of overflowing.
    cKRAutoRef<cAmbientLight> ambient = Make<cAmbientLight>(cAmbientLight::kCLSID);
    ambient->SetColor({-std::numeric_limits<float>::max(), 0, 0});
    // The second colour must be seen as different and stored, although the distance between the
    // two keys is too large for a signed 32-bit number.
    ambient->SetColor({std::numeric_limits<float>::max(), 0, 0});
    Vector3f color;
    ambient->GetColor(&color);
    EXPECT_EQ(color.x, std::numeric_limits<float>::max());
}

TEST_F(LightTest, GroupNamesAlwaysTellAndEqualScalesDoNot) {
    cKRAutoRef<cDirectionalLight> light = Make<cDirectionalLight>(cDirectionalLight::kCLSID);
    cKRAutoRef<MessageCounter> user = MessageCounter::Make();
    light->AddUser(user);
    // Both spellings are stored as "hall", yet the second call sends a message too: names are not
    // compared before telling the users.
    light->SetGroupName("Hall");
    light->SetGroupName("hall");
    EXPECT_STREQ(light->GetGroupName(), "hall");
    EXPECT_EQ(user->counts[kSGMsgLightDependentAttributesChanged], 2);
    // These two calls send nothing, so 0 and 1 must be the scales a new directional light starts
    // with. The change to 2 below raises the count to 3.
    light->SetDiffuseScale(0.0f);
    light->SetRelSpecularScale(1.0f);
    EXPECT_EQ(user->counts[kSGMsgLightDependentAttributesChanged], 2);
    light->SetDiffuseScale(2.0f);
    EXPECT_EQ(user->counts[kSGMsgLightDependentAttributesChanged], 3);
    light->RemoveUser(user);
}

TEST_F(LightTest, LightsEverywhereHaveNoBoundsAndOneRadiance) {
    cKRAutoRef<cAmbientLight> ambient = Make<cAmbientLight>(cAmbientLight::kCLSID);
    cKRAutoRef<cDirectionalLight> directional = Make<cDirectionalLight>(cDirectionalLight::kCLSID);
    for (cStandardLightBase* light : {static_cast<cStandardLightBase*>(ambient.Get()),
                                      static_cast<cStandardLightBase*>(directional.Get())}) {
        // The colour has length sqrt(9 + 16) = 5, and the scale of 2 makes 10. The ambient light
        // returns that as its radiance, the directional light a quarter of it, 2.5.
        light->SetColor({0, 3, 4});
        light->SetDiffuseScale(2);
        // These lights accept the call but keep their fixed range of 10000.
        light->SetRange(5);
        EXPECT_EQ(light->GetRange(), 10000.0f);
        EXPECT_EQ(light->GetFalloffRate(), 0.0f);
        EXPECT_EQ(light->GetBoundingVolume(), nullptr);
        EXPECT_EQ(light->GetRadianceAt({100, -3, 7}), light->GetRadianceAt({0, 0, 0}));
    }
    EXPECT_EQ(ambient->GetRadianceAt({1, 2, 3}), 10.0f);
    EXPECT_EQ(directional->GetRadianceAt({1, 2, 3}), 2.5f);
}

TEST_F(LightTest, KindsAnswerTheirInterfacesTypesAndConstants) {
    struct Case {
        uint32_t classId, kindIid, type;
        float radiance;
        const char* name;
    };
    // The radiance column is a constant of the last three kinds. Zero there marks a standard
    // light, whose radiance depends on its settings and is not compared. The type numbers must
    // also match the order of the names in GetLightTypeName.
    const Case cases[] = {
        {cAmbientLight::kCLSID, cIStandardLight::kIID, 0, 0, "ambient"},
        {cDirectionalLight::kCLSID, cIStandardLight::kIID, 1, 0, "directional"},
        {cPointLight::kCLSID, cIStandardLight::kIID, 2, 0, "point"},
        {cSpotLight::kCLSID, cIStandardLight::kIID, 3, 0, "spot"},
        {cEnvironmentCubeLight::kCLSID, cIEnvironmentCubeLight::kIID, 4, 1000, "environmentCube"},
        {cLinearFogLight::kCLSID, cILinearFogLight::kIID, 5, 2000, "linearFog"},
        {cDrawStateLight::kCLSID, cIDrawStateLight::kIID, 6, 3000, "drawState"},
    };
    for (const Case& c : cases) {
        cKRAutoRef<cILight> light = Make<cILight>(c.classId);
        ASSERT_TRUE(light) << c.name;
        cKRAutoRef<cIKRUnknown> kind, referent;
        EXPECT_TRUE(light->QueryInterface(c.kindIid, kind.ReceiveVoid())) << c.name;
        EXPECT_TRUE(light->QueryInterface(cILight::kReferentIID, referent.ReceiveVoid())) << c.name;
        EXPECT_TRUE(light->IsSupportedInterface(c.kindIid)) << c.name;
        EXPECT_EQ(light->GetLightType(), c.type);
        EXPECT_STREQ(GetLightTypeName(light->GetLightType()), c.name);
        // Only the four kinds whose own interface is cIStandardLight may return a standard light;
        // the others must return null.
        EXPECT_EQ(light->GetStandardLight() != nullptr, c.kindIid == cIStandardLight::kIID) << c.name;
        if (c.radiance > 0) {
            EXPECT_EQ(light->GetRadianceAt({1, 2, 3}), c.radiance) << c.name;
        }
        EXPECT_STREQ(light->GetLightResource()->GetNameSuffix(), "_lght");
    }
    // Type 11 still has a name, while 12 is past the last one and must fall back instead of
    // reading beyond the names.
    EXPECT_STREQ(GetLightTypeName(11), "user4");
    EXPECT_STREQ(GetLightTypeName(12), "UNKNOWN");
}

// Records written by the independent encoder read back with the derived range, not the
// stored one; the group name is interned in lower case.
TEST_F(LightTest, EncodedPointAndSpotLightsReadWithDerivedRanges) {
    // The final argument is the stored range, 9. The read light must have 2.4820 instead, derived
    // from white, scale 1 and falloff 0.4.
    cKRAutoRef<cPointLight> point = sgtest::LoadFromSegment<cPointLight, cILight>(
        mManager, mSegment, "lamp_lght", cPointLight::kCLSID,
        Encode({"light", "point", "lamp_lght", "Hall", "1", "0.5", "1,1,1", "0.4", "9"}));
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->GetRange(), 2.4820f, 1e-4f);
    EXPECT_STREQ(point->GetGroupName(), "hall");
    EXPECT_EQ(point->GetRelSpecularScale(), 0.5f);
    EXPECT_STREQ(point->GetLightResource()->GetName(), "lamp_lght");

    // The stored cone angle is -1, so this also shows that reading folds the sign as SetConeAngle
    // does. The bounds are checked as well, since they must follow the derived range and not the
    // stored 9.
    cKRAutoRef<cSpotLight> spot = sgtest::LoadFromSegment<cSpotLight, cILight>(
        mManager, mSegment, "beam_lght", cSpotLight::kCLSID,
        Encode({"light", "spot", "beam_lght", "", "1", "1", "1,1,1", "0.4", "-1", "0.5", "9"}));
    ASSERT_TRUE(spot);
    EXPECT_NEAR(spot->GetRange(), 2.4820f, 1e-4f);
    EXPECT_EQ(spot->GetConeAngle(), 1.0f);
    EXPECT_EQ(spot->GetGroupName(), nullptr);
    const auto* cone = static_cast<const sKRAxisConeData*>(spot->GetBoundingVolume()->GetData());
    EXPECT_FLOAT_EQ(cone->shape.halfHeight, spot->GetRange() * 0.5f);
}

TEST_F(LightTest, StandardLightsRoundTripTheirParameters) {
    cKRAutoRef<cSpotLight> spot = Make<cSpotLight>(cSpotLight::kCLSID);
    // The numbers set here all differ, so two fields swapped between writing and reading would
    // show. Angle and penumbra stay well below the cone limit and come back unclamped.
    spot->SetColor({0.5f, 2, 1});
    spot->SetDiffuseScale(1.5f);
    spot->SetRelSpecularScale(0.25f);
    spot->SetFalloffRate(0.3f);
    spot->SetConeAngle(0.8f);
    spot->SetConePenumbra(0.1f);
    spot->SetGroupName("Stage");
    const sgtest::Bytes record =
        sgtest::SaveToSegment(mManager, mSegment, spot.Get(), "beam_lght", cSpotLight::kCLSID);
    cKRAutoRef<cSpotLight> read =
        sgtest::LoadFromSegment<cSpotLight, cILight>(mManager, mSegment, "beam_lght", cSpotLight::kCLSID, record);
    ASSERT_TRUE(read);
    Vector3f color;
    read->GetColor(&color);
    EXPECT_EQ(color, (Vector3f{0.5f, 2, 1}));
    EXPECT_EQ(read->GetDiffuseScale(), 1.5f);
    EXPECT_EQ(read->GetRelSpecularScale(), 0.25f);
    EXPECT_EQ(read->GetFalloffRate(), 0.3f);
    EXPECT_EQ(read->GetConeAngle(), 0.8f);
    EXPECT_EQ(read->GetConePenumbra(), 0.1f);
    // The range is derived again on reading. Equal inputs and the same cutoff give exactly the
    // same float, about 4.42.
    EXPECT_EQ(read->GetRange(), spot->GetRange());
    EXPECT_STREQ(read->GetGroupName(), "stage");
}

// A record cut anywhere fails its read.
TEST_F(LightTest, ShortRecordsFail) {
    const sgtest::Bytes whole = Encode({"light", "spot", "beam_lght", "g", "1", "1", "1,1,1", "0.4", "1", "0.5", "9"});
    // The cuts leave a partial last value, remove its four bytes entirely, or end further forward
    // in the record. A new light is made for each one, so nothing from a failed read carries over.
    for (size_t cut : {whole.size() - 1, whole.size() - 4, whole.size() - 17, whole.size() / 2, size_t(20)}) {
        cKRAutoRef<cSpotLight> spot = Make<cSpotLight>(cSpotLight::kCLSID);
        EXPECT_FALSE(ReadRecord(spot.Get(), sgtest::Bytes(whole.begin(), whole.begin() + long(cut)),
                                cSpotLight::kCLSID))
            << cut;
    }
}

TEST_F(LightTest, EnvironmentCubeRowsAreCheckedReadWrittenAndCloned) {
    cKRAutoRef<cEnvironmentCubeLight> cube = Make<cEnvironmentCubeLight>(cEnvironmentCubeLight::kCLSID);
    const float row[4] = {1, 2, 3, 4};
    float out[4] = {};
    EXPECT_TRUE(cube->SetRow(3, row));
    EXPECT_FALSE(cube->SetRow(4, row));
    // There are four rows, 0 to 3. Mind the argument order: GetRow takes the output first and the
    // index second, the reverse of SetRow.
    EXPECT_FALSE(cube->GetRow(out, 4));
    EXPECT_TRUE(cube->GetRow(out, 0));
    // Row 0 was not set, so this is a default: its third element is 1, which means a new cube does
    // not start with the identity matrix.
    EXPECT_EQ(out[2], 1.0f);

    cKRAutoRef<cILight> clone;
    ASSERT_TRUE(cube->Clone(0, cILight::kIID, clone.ReceiveVoid(), nullptr));
    // This pointer is borrowed from clone, which holds the reference and must outlive it.
    auto* cloned = dynamic_cast<cEnvironmentCubeLight*>(clone.Get());
    ASSERT_TRUE(cloned);
    EXPECT_TRUE(cloned->GetRow(out, 3));
    EXPECT_EQ(out[3], 4.0f);

    const sgtest::Bytes record = WriteRecord(cube.Get(), cEnvironmentCubeLight::kCLSID);
    cKRAutoRef<cEnvironmentCubeLight> read = Make<cEnvironmentCubeLight>(cEnvironmentCubeLight::kCLSID);
    ASSERT_TRUE(ReadRecord(read.Get(), record, cEnvironmentCubeLight::kCLSID));
    EXPECT_TRUE(read->GetRow(out, 3));
    EXPECT_EQ(out[1], 2.0f);

    // Version 1 has no rows: they keep their values.
    cKRAutoRef<cEnvironmentCubeLight> old = Make<cEnvironmentCubeLight>(cEnvironmentCubeLight::kCLSID);
    old->SetRow(0, row);
    ASSERT_TRUE(ReadRecord(old.Get(), Encode({"light", "envcube", "sky_lght", "", "1"}), cEnvironmentCubeLight::kCLSID));
    EXPECT_TRUE(old->GetRow(out, 0));
    EXPECT_EQ(out[3], 4.0f);
    // Version 2 appends sixteen numbers, filled row by row. With 0 to 15, row 2 starts at 8 and
    // its second element is 9. Reading into the same light shows that the rows kept above are now
    // replaced.
    std::vector<std::string> rows{"light", "envcube", "sky_lght", "", "2"};
    for (int i = 0; i < 16; ++i) rows.push_back(std::to_string(i));
    ASSERT_TRUE(ReadRecord(old.Get(), Encode(rows), cEnvironmentCubeLight::kCLSID));
    EXPECT_TRUE(old->GetRow(out, 2));
    EXPECT_EQ(out[1], 9.0f);
}

// The format has no room for fog values or draw-state switches: a read light has the
// defaults, whatever was written.
TEST_F(LightTest, FogAndDrawStateFieldsAreNotPersisted) {
    cKRAutoRef<cLinearFogLight> fog = Make<cLinearFogLight>(cLinearFogLight::kCLSID);
    fog->SetFogRange(1, 2);
    cKRAutoRef<cLinearFogLight> fogRead = Make<cLinearFogLight>(cLinearFogLight::kCLSID);
    ASSERT_TRUE(ReadRecord(fogRead.Get(), WriteRecord(fog.Get(), cLinearFogLight::kCLSID), cLinearFogLight::kCLSID));
    // 10 and 100 are the defaults of a new fog light; the 1 and 2 set on the written light are
    // lost.
    EXPECT_EQ(fogRead->GetFogParameters()->fogStart, 10.0f);
    EXPECT_EQ(fogRead->GetFogParameters()->fogEnd, 100.0f);

    cKRAutoRef<cDrawStateLight> state = Make<cDrawStateLight>(cDrawStateLight::kCLSID);
    state->SetFirstFlag(false);
    cKRAutoRef<cILight> clone;
    ASSERT_TRUE(state->Clone(0, cILight::kIID, clone.ReceiveVoid(), nullptr));
    // Cloning copies the flag although the record format does not carry it, so a clone and a light
    // read from a record can differ.
    EXPECT_FALSE(dynamic_cast<cDrawStateLight*>(clone.Get())->GetFlags()->firstFlag);
    cKRAutoRef<cDrawStateLight> stateRead = Make<cDrawStateLight>(cDrawStateLight::kCLSID);
    ASSERT_TRUE(ReadRecord(stateRead.Get(), Encode({"light", "drawstate", "s_lght"}), cDrawStateLight::kCLSID));
    EXPECT_TRUE(stateRead->GetFlags()->firstFlag);
}

}  // namespace
