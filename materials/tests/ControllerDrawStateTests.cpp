// What the fixed-function, colour and state controllers set for one draw, read against the
// display-list entry they draw: its lights (one of each standard kind, an environment cube, a
// linear fog and a draw-state light), its ambient colour, its node's colour and the view's
// viewer reference node. Every expected value is written out here from the light's own
// settings and the record formulas.
#include "framework/com/KRCOM.h"
#include "framework/com/KRTypedValue.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "materials/displaylist/KRDisplayListLights.h"
#include "materials/shaders/ShaderControllerColor.h"
#include "materials/shaders/ShaderControllerFixedFunction.h"
#include "materials/shaders/ShaderControllerStates.h"
#include "materials/tests/MaterialTestSupport.h"
#include "materials/tests/RecordingDeviceState.h"
#include "scenegraph/nodes/IViewerRefNode.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/ViewerRefNode.h"
#include "scenegraph/resources/DirectionalLight.h"
#include "scenegraph/resources/DrawStateLight.h"
#include "scenegraph/resources/EnvironmentCubeLight.h"
#include "scenegraph/resources/IStandardLight.h"
#include "scenegraph/resources/LinearFogLight.h"
#include "scenegraph/resources/PointLight.h"
#include "scenegraph/resources/SpotLight.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace controllerdrawstatetest {

using materialtest::RecordingDeviceState;
using tValues = std::vector<float>;

// Builds a controller and hands it back as its concrete class, so that a test can call setters
// which cIShaderController lacks. The downcast is unchecked: T must be the class that its own
// Create makes.
template <class T>
cKRAutoRef<T> Make() {
    cKRAutoRef<T> made(static_cast<T*>(static_cast<cIShaderController*>(T::Create())));
    return made;
}

// The entry's light list as the display list lays it out: the header, then the pointers.
struct sDrawStateArena {
    // The header has to stay directly in front of the list. The entry is given only the address of
    // the first pointer, and the ambient colour is still expected to come out, so it is reached
    // from that address.
    sKRLightListHeader header;
    // Each slot points into the fixture's records. A light of type t sits in slot t - 1, because
    // there is exactly one of each type.
    std::array<const cKRDisplayListLight*, 6> list{};
};

// Light types and their places in the list (one light each).
constexpr uint32_t kDirectional = 1, kPoint = 2, kSpot = 3, kCube = 4, kFog = 5, kDrawState = 6;
// The comparison scales this by the wanted value but never goes below it: a fog end of 40 may
// differ by 4e-5, while 0.25 may differ by 1e-6, as may a wanted 0.
constexpr float kRelativeTolerance = 1e-6f;

// The bytes of a packed texture factor, alpha first.
tValues FactorBytes(uint32_t argb) {
    // Splitting the colour keeps the comparison exact, since a float cannot hold every 32-bit
    // integer but does hold each byte. For example 0x00336680 gives 0, 51, 102, 128.
    return {float(argb >> 24), float((argb >> 16) & 0xff), float((argb >> 8) & 0xff), float(argb & 0xff)};
}
// The texture factor byte of a component: c x 256 rounded, clamped to 0..255.
float FactorByte(float c) { return std::fmin(255.0f, std::fmax(0.0f, std::round(c * 256.0f))); }

// Builds one complete draw in memory. The members are chained by raw pointers: the entry points to
// the arena's list, the list to the records, the records to the lights, and the context to the
// viewer and the recording. They must therefore stay in place for the whole test, and a
// controller's output is read back from the recording.
class ControllerDrawStateTest : public materialtest::MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        // A fatal failure inside the base SetUp only leaves that function, so it is checked here
        // before anything is built on a half-made fixture.
        if (HasFatalFailure()) return;
        // The order must match the constants kDirectional to kDrawState, because the position in
        // this array plus one becomes the record's type.
        const uint32_t classes[6] = {cDirectionalLight::kCLSID, cPointLight::kCLSID, cSpotLight::kCLSID,
                                     cEnvironmentCubeLight::kCLSID, cLinearFogLight::kCLSID, cDrawStateLight::kCLSID};
        for (uint32_t i = 0; i < 6; ++i) {
            ASSERT_TRUE(KRCreateInstance(classes[i], lights[i].Receive()));
            records[i].light = lights[i].Get();
            records[i].type = i + 1;
            // A transform of its own per light: a general 3 x 3 part and a translation.
            records[i].transform.flags = cKRTransform::kAll;
            // Each light's matrix is the previous one lowered by 0.3: the first holds 0.1 to 0.9,
            // the second -0.2 to 0.6. These are not rotations, so the column used as a direction
            // is not of unit length, and the expected values hold only when it is passed on
            // without normalising.
            for (uint32_t k = 0; k < 9; ++k) records[i].transform.matrix.m[k] = 0.1f * float(k + 1) - 0.3f * float(i);
            // The point light lands at (2, -2, 0.5) and the spot light at (3, -4, 0.5), so a
            // mixed-up record shows in the position.
            records[i].transform.translation = {1.0f + float(i), -2.0f * float(i), 0.5f};
            arena.list[i] = &records[i];
        }
        // The settings differ from light to light so that a value taken from the wrong one is
        // noticed. Scales above one are deliberate input: this red becomes 0.8 x 1.5 = 1.2, and
        // the light record is expected to carry it unclamped.
        Standard(kDirectional)->SetColor({0.8f, 0.6f, 0.4f});
        Standard(kDirectional)->SetDiffuseScale(1.5f);
        Standard(kDirectional)->SetRelSpecularScale(0.5f);
        Standard(kPoint)->SetColor({0.2f, 0.4f, 1.0f});
        Standard(kPoint)->SetDiffuseScale(2.0f);
        Standard(kPoint)->SetRelSpecularScale(0.25f);
        Standard(kPoint)->SetFalloffRate(0.7f);
        Standard(kPoint)->SetRange(12.0f);
        Standard(kSpot)->SetColor({1.0f, 0.9f, 0.1f});
        Standard(kSpot)->SetDiffuseScale(0.75f);
        Standard(kSpot)->SetRelSpecularScale(2.0f);
        Standard(kSpot)->SetFalloffRate(0.3f);
        // The cone angle and penumbra are given separately but reach the record as an inner and an
        // outer angle, here 0.6 and 0.6 + 0.2 = 0.8.
        Standard(kSpot)->SetConeAngle(0.6f);
        Standard(kSpot)->SetConePenumbra(0.2f);
        Standard(kSpot)->SetRange(9.0f);
        // Row 2 is the one the colorScalar rows ask for, and factorExpected repeats these four
        // numbers, so both places must change together.
        const float row2[4] = {0.5f, 0.25f, 1.0f, 0.75f};  // alpha, red, green, blue
        ASSERT_TRUE(SGQueryAs<cIEnvironmentCubeLight>(lights[kCube - 1].Get())->SetRow(2, row2));
        cKRAutoRef<cILinearFogLight> fog = SGQueryAs<cILinearFogLight>(lights[kFog - 1].Get());
        fog->SetFogRange(3.0f, 40.0f);
        fog->SetFogColor({0.25f, 0.5f, 0.75f});
        // With this flag off, the draw-state row expects cull mode 0 and fill mode 1.
        SGQueryAs<cIDrawStateLight>(lights[kDrawState - 1].Get())->SetFirstFlag(false);
        arena.header.ambient[0] = 0.1f;
        arena.header.ambient[1] = 0.2f;
        arena.header.ambient[2] = 0.3f;
        entry.lights = arena.list.data();
        // Fields 0 to 6 hold their own number and the later ones stay at 6, the length of the
        // list. For a light of type t, field t - 1 is thus its slot and field t is one past it:
        // the spot light, type 3, has 2 and 3. Adding a light to the arena means changing these
        // fields too.
        for (uint32_t k = 0; k <= 11; ++k) entry.context.SetLightField(k, k < 6 ? k : 6);

        // The entry's node and its colour (alpha, red, green, blue); the viewer designates it.
        ASSERT_TRUE(KRCreateInstance(cShapeRefNode::kCLSID, shapeNode.Receive()));
        node = SGQueryAs<cIRenderableNode>(shapeNode.Get());
        ASSERT_TRUE(node);
        cKRTypedFloat4 colour(0.5f, 1.0f, 0.25f, 0.75f);
        node->SetAttribute(kShapeColor, 0, &colour);
        // The colour is read back from the node, so the expected values follow what the node
        // really stores. Starting from white makes a read that writes nothing act as a factor of
        // one.
        cKRTypedFloat4 read(1.0f, 1.0f, 1.0f, 1.0f);
        node->GetAttribute(&read, kShapeColor, 0);
        nodeColour.assign(read.values, read.values + 4);
        // The instance keeps a plain pointer; the node reference in the fixture keeps the object
        // alive.
        instance.node = node.Get();
        entry.instance = &instance;
        ASSERT_TRUE(KRCreateInstance(cViewerRefNode::kCLSID, viewer.Receive()));
        // Makes this node the designated one. The depth-fail and stencil rows compare it with a
        // second node that is not passed here.
        viewer->SetTargetOnly(node.Get());
        context.viewer = viewer.Get();
        context.deviceState = &recording;
    }

    // Types count from one and the array from zero. It is called here only for the directional,
    // point and spot types; the cube, fog and draw-state lights are reached through their own
    // interfaces.
    cIStandardLight* Standard(uint32_t type) { return lights[type - 1]->GetStandardLight(); }
    // The light's colour times its diffuse scale.
    tValues Colour(uint32_t type) {
        Vector3f c;
        Standard(type)->GetColor(&c);
        const float scale = Standard(type)->GetDiffuseScale();
        return {c.x * scale, c.y * scale, c.z * scale};
    }
    // Column 2 of the light's 3 x 3 part, negated: where it shines.
    tValues Shining(uint32_t type) {
        // The sign turns the matrix axis into the direction of the light's rays, which is what the
        // record's direction field is compared with.
        const Matrix3f& m = records[type - 1].transform.matrix;
        return {-m.At(0, 2), -m.At(1, 2), -m.At(2, 2)};
    }
    tValues Place(uint32_t type) {
        const Vector3f& t = records[type - 1].transform.translation;
        return {t.x, t.y, t.z};
    }
    // One fixed-function light record's fields in record order.
    static tValues LightFields(const nKRGraphic4::cFFLightState& l) {
        // Gives 20 values per light: index and type, four triples, then six scalars. Since
        // lightsSet puts 4 values in front, a failure at value 24 is the index of the second
        // light. ExpectedLight must append in the same order.
        tValues v{float(l.index), float(l.type)};
        for (const float* three : {l.position, l.direction, l.diffuse, l.specular}) v.insert(v.end(), three, three + 3);
        v.insert(v.end(), {l.constantAttenuation, l.linearAttenuation, l.quadraticAttenuation, l.theta, l.phi, l.range});
        return v;
    }
    // What the Part's formulas give for the light of the type numbered index.
    tValues ExpectedLight(uint32_t type, uint32_t index) {
        cIStandardLight* light = Standard(type);
        const tValues c = Colour(type);
        const float s = light->GetRelSpecularScale();
        const bool directional = type == kDirectional, spot = type == kSpot;
        // The record numbers light kinds from zero, so directional is 0, point 1 and spot 2.
        tValues v{float(index), float(type - 1)};
        const tValues zero{0, 0, 0};
        // A directional light has no place and a point light no direction; those fields must be
        // zero, not left over from the transform.
        const tValues position = directional ? zero : Place(type);
        const tValues direction = type == kPoint ? zero : Shining(type);
        v.insert(v.end(), position.begin(), position.end());
        v.insert(v.end(), direction.begin(), direction.end());
        v.insert(v.end(), c.begin(), c.end());
        // The specular colour is relative to the already scaled diffuse colour. For the spot
        // light, 2 x (0.75, 0.675, 0.075) gives (1.5, 1.35, 0.15).
        v.insert(v.end(), {s * c[0], s * c[1], s * c[2]});
        // The falloff rate goes into the quadratic term alone, with the constant term at 1, so
        // there is no division by zero at distance 0.
        v.insert(v.end(), {1.0f, 0.0f, directional ? 0.0f : light->GetFalloffRate()});
        // Only the spot light has cone angles. A directional light has no range of its own, and
        // its record is expected to carry 1.
        v.insert(v.end(), {spot ? light->GetConeAngle() : 0.0f,
                           spot ? light->GetConeAngle() + light->GetConePenumbra() : 0.0f,
                           directional ? 1.0f : light->GetRange()});
        return v;
    }

    cKRAutoRef<cILight> lights[6];
    cKRDisplayListLight records[6];
    sDrawStateArena arena;
    cKRAutoRef<cICompositionTreeNode> shapeNode;
    cKRAutoRef<cIRenderableNode> node;
    tValues nodeColour;
    cKRDisplayListInstance instance;
    cKRAutoRef<cIViewerRefNodeStandard> viewer;
    cKRDisplayListEntry entry;
    cKRRenderContext context;
    // Shared by every run in the test, and cleared before each one.
    RecordingDeviceState recording;
};

// One row: what a controller set (the fields of its records, in order) against what the
// entry gives by the formulas.
struct sDrawStateRow {
    std::string what;
    // The values come back flattened in a fixed order which the row's expected list must follow.
    // An empty result means that nothing of the kind read was set.
    std::function<tValues()> set;  // runs the controller on a fresh recording, reads what it set
    std::function<tValues()> expected;
};

// Each row runs a controller through ApplyDynamicState, flattens the records it left and compares
// them with numbers worked out separately. The helper lambdas capture locals by reference, so they
// are usable only inside this test body.
TEST_F(ControllerDrawStateTest, EachControllerSetsWhatTheEntrysLightsNodeAndViewerGive) {
    // Runs the controller for the entry on a fresh recording.
    auto run = [&](cIShaderController* controller, const cKRDisplayListEntry* drawn = nullptr) {
        // Without this, records of an earlier row would be read again and the record counts below
        // would grow from row to row.
        recording.records.clear();
        controller->ApplyDynamicState(&context, drawn ? drawn : &entry);
    };
    // This one controller serves both ffLighting rows, first lit and then unlit, so the second row
    // also shows that no lights are carried over. The other helpers make a new controller for each
    // call.
    cKRAutoRef<cShaderControllerFFLighting> lighting = Make<cShaderControllerFFLighting>();
    auto lightsSet = [&] {
        run(lighting.Get());
        tValues v;
        for (const auto* count : recording.Of<nKRGraphic4::cFFActiveLightsState>())
            v.insert(v.end(), {float(count->count), count->ambient[0], count->ambient[1], count->ambient[2]});
        for (const auto* light : recording.Of<nKRGraphic4::cFFLightState>()) {
            const tValues fields = LightFields(*light);
            v.insert(v.end(), fields.begin(), fields.end());
        }
        return v;
    };
    // The index passed is type - 1, so the three lights are expected in consecutive device slots
    // 0, 1 and 2, in the order of their types.
    auto lightsExpected = [&] {
        tValues v{3.0f, 0.1f, 0.2f, 0.3f};
        for (uint32_t type : {kDirectional, kPoint, kSpot}) {
            const tValues fields = ExpectedLight(type, type - 1);
            v.insert(v.end(), fields.begin(), fields.end());
        }
        return v;
    };
    // A copy with no list and zeroed light fields. The controller must still set one record, with
    // count 0 and black ambient, so that lights of an earlier draw are switched off.
    cKRDisplayListEntry unlit = entry;
    unlit.lights = nullptr;
    unlit.context = {};

    // The fill mode is raised by 10 to tell it apart from a cull mode, and the last value is the
    // total number of records, which exposes extra ones of kinds not read here. The draw-state
    // result 0, 11, 2 thus reads as cull 0, fill 1, two records.
    auto nonStandard = [&](int32_t type, int32_t index) {
        cKRAutoRef<cShaderControllerNonStandardLight> c = Make<cShaderControllerNonStandardLight>();
        c->SetLight(type, index);
        run(c.Get());
        tValues v;
        for (const auto* fog : recording.Of<nKRGraphic4::cFogState>())
            v.insert(v.end(), {float(fog->enabled), float(fog->rangeFog), float(fog->perPixel), float(fog->mode),
                               fog->red, fog->green, fog->blue, fog->density, fog->start, fog->end});
        for (const auto* cull : recording.Of<nKRGraphic4::cCullModeState>()) v.push_back(float(cull->mode));
        for (const auto* fill : recording.Of<nKRGraphic4::cFillModeState>()) v.push_back(10.0f + float(fill->mode));
        v.push_back(float(recording.records.size()));
        return v;
    };
    // A function of -1 stands for none set. The trailing record count separates setting function
    // 0, which gives 0, 1, from setting nothing, which gives 0.
    auto depthFail = [&](int32_t function, const cKRDisplayListEntry* drawn) {
        cKRAutoRef<cShaderControllerForceDepthTestFail> c = Make<cShaderControllerForceDepthTestFail>();
        c->SetMode(cShaderControllerForceDepthTestFail::kModeNotTargetBounded);
        c->SetDepthFunction(function);
        run(c.Get(), drawn);
        tValues v;
        for (const auto* f : recording.Of<nKRGraphic4::cDepthTestFunction>()) v.push_back(float(f->function));
        v.push_back(float(recording.records.size()));
        return v;
    };
    // The result is grouped by kind of record, not by the order of setting: two state values,
    // three of the test function, three operations. Only the reference, the fourth value, changes
    // between the designated node and another.
    auto stencil = [&](const cKRDisplayListEntry* drawn) {
        cKRAutoRef<cShaderControllerReflectionStencil> c = Make<cShaderControllerReflectionStencil>();
        run(c.Get(), drawn);
        tValues v;
        for (const auto* s : recording.Of<nKRGraphic4::cStencilTestState>())
            v.insert(v.end(), {float(s->enabled), float(s->writeMask)});
        for (const auto* s : recording.Of<nKRGraphic4::cStencilTestFunction>())
            v.insert(v.end(), {float(s->function), float(s->reference), float(s->mask)});
        for (const auto* s : recording.Of<nKRGraphic4::cStencilOperationState>())
            v.insert(v.end(), {float(s->onFail), float(s->onDepthFail), float(s->onPass)});
        return v;
    };
    // A drawn node the viewer does not designate.
    cKRAutoRef<cICompositionTreeNode> otherNode;
    ASSERT_TRUE(KRCreateInstance(cShapeRefNode::kCLSID, otherNode.Receive()));
    cKRAutoRef<cIRenderableNode> other = SGQueryAs<cIRenderableNode>(otherNode.Get());
    cKRDisplayListInstance otherInstance;
    otherInstance.node = other.Get();
    // The copies keep the same lights and context and differ only in the instance, so a different
    // result can come only from the node.
    cKRDisplayListEntry otherEntry = entry;
    otherEntry.instance = &otherInstance;
    cKRDisplayListEntry nodeless = entry;
    nodeless.instance = nullptr;

    // The bytes of the texture factors set, alpha first.
    auto factorsSet = [&] {
        tValues v;
        for (const auto* f : recording.Of<nKRGraphic4::cTextureFactorState>()) {
            const tValues bytes = FactorBytes(f->color);
            v.insert(v.end(), bytes.begin(), bytes.end());
        }
        return v;
    };
    // The three weights differ so that swapped channels are noticed. When the entry has no light
    // with that index, no factor is recorded and the result is empty.
    auto radiance = [&](int32_t type, int32_t index) {
        cKRAutoRef<cShaderControllerLightRadiance> c = Make<cShaderControllerLightRadiance>();
        c->SetLight(type, index, 0.5f, 0.25f, 1.0f);
        run(c.Get());
        return factorsSet();
    };
    // For the point light, whose scaled colour is (0.4, 0.8, 2), the weights give 0.2, 0.2 and 2,
    // which become the bytes 51, 51 and 255, the last one clamped from 512.
    auto radianceExpected = [&](uint32_t type) {
        const tValues c = Colour(type);
        return tValues{0.0f, FactorByte(c[0] * 0.5f), FactorByte(c[1] * 0.25f), FactorByte(c[2] * 1.0f)};
    };

    // ffMatCoef with grey ambient and a diffuse of (0.5, 0.8, 0.6, 0.4), its node colour 0.
    auto material = [&](int32_t shapeColour) {
        cKRAutoRef<cShaderControllerFFMatCoef> c = Make<cShaderControllerFFMatCoef>();
        sShaderColorSource grey, diffuse;
        grey.rgb[0] = grey.rgb[1] = grey.rgb[2] = 0.5f;
        diffuse.rgb[0] = 0.8f;
        diffuse.rgb[1] = 0.6f;
        diffuse.rgb[2] = 0.4f;
        sShaderScalarSource one, half;
        one.value = 1.0f;
        half.value = 0.5f;
        c->SetAmbient(grey, one);
        c->SetDiffuse(diffuse, half);
        // An index of 0 asks for the node's colour and -1 leaves it out, in this helper and in
        // factor alike.
        c->SetShapeColorIndex(shapeColour);
        run(c.Get());
        tValues v;
        for (const auto* m : recording.Of<nKRGraphic4::cFFMaterialState>())
            for (const float* colour : {m->ambient, m->diffuse, m->specular, m->emissive}) v.insert(v.end(), colour, colour + 4);
        return v;
    };
    // With the node colour (0.5, 1, 0.25, 0.75), alpha first, the diffuse (0.5, 0.8, 0.6, 0.4)
    // becomes (0.25, 0.8, 0.15, 0.3). Specular and emissive were given no source, so they stay
    // opaque black and are not multiplied.
    auto materialExpected = [&](bool shaped) {
        const tValues n = shaped ? nodeColour : tValues{1, 1, 1, 1};
        return tValues{1.0f * n[0], 0.5f * n[1], 0.5f * n[2], 0.5f * n[3], 0.5f * n[0], 0.8f * n[1], 0.6f * n[2],
                       0.4f * n[3], 1, 0, 0, 0, 1, 0, 0, 0};
    };
    // colorScalar (0.4, 0.6, 0.8) alpha 0.9 with the node colour and the cube's row 2.
    auto factor = [&](int32_t shapeColour, int32_t lightNumber, int32_t row) {
        cKRAutoRef<cShaderControllerTextureLightColor> c = Make<cShaderControllerTextureLightColor>();
        sShaderColorSource rgb;
        rgb.rgb[0] = 0.4f;
        rgb.rgb[1] = 0.6f;
        rgb.rgb[2] = 0.8f;
        sShaderScalarSource alpha;
        alpha.value = 0.9f;
        c->SetColor(rgb, alpha);
        c->SetShapeColorIndex(shapeColour);
        c->SetTextureLight(lightNumber, row);
        run(c.Get());
        return factorsSet();
    };
    // The product is taken before rounding. With both colours, alpha is 0.9 x 0.5 x 0.5 = 0.225,
    // or byte 58, and red is 0.4 x 1 x 0.25 = 0.1, or byte 26. A missing texture light counts as
    // white, so the factor is still set: alpha 0.9 then gives 230.
    auto factorExpected = [&](bool shaped, bool lit) {
        const tValues n = shaped ? nodeColour : tValues{1, 1, 1, 1};
        const tValues t = lit ? tValues{0.5f, 0.25f, 1.0f, 0.75f} : tValues{1, 1, 1, 1};
        const float base[4] = {0.9f, 0.4f, 0.6f, 0.8f};
        tValues v;
        for (int i = 0; i < 4; ++i) v.push_back(FactorByte(base[i] * n[i] * t[i]));
        return v;
    };
    const Vector3f fogColour = SGQueryAs<cILinearFogLight>(lights[kFog - 1].Get())->GetFogParameters()->fogColor;

    // Rows that expect an empty list or a lone 0 cover requests the entry cannot meet, where the
    // controller must leave the device state untouched.
    const sDrawStateRow rows[] = {
        {"ffLighting: the count and ambient, then directional, point and spot lights", lightsSet, lightsExpected},
        {"ffLighting: an unlit entry enables none on black",
         [&] {
             run(lighting.Get(), &unlit);
             const auto counts = recording.Of<nKRGraphic4::cFFActiveLightsState>();
             tValues v{float(recording.records.size())};
             for (const auto* c : counts) v.insert(v.end(), {float(c->count), c->ambient[0], c->ambient[1], c->ambient[2]});
             return v;
         },
         [] { return tValues{1, 0, 0, 0, 0}; }},
        {"nonStandardLight linearFog 0: the light's fog",
         [&] { return nonStandard(kFog, 0); },
         [&] {
             // In order: enabled, range fog, not per pixel, mode 3, the colour, density 1, start
             // and end as given in SetUp, and last the count of one record.
             return tValues{1, 1, 0, 3, fogColour.x, fogColour.y, fogColour.z, 1.0f, 3.0f, 40.0f, 1};
         }},
        {"nonStandardLight drawState 0: cull mode 0, fill mode 1", [&] { return nonStandard(kDrawState, 0); },
         [] { return tValues{0, 11, 2}; }},
        {"nonStandardLight linearFog 1: no such light, nothing", [&] { return nonStandard(kFog, 1); },
         [] { return tValues{0}; }},
        {"forceDepthTestFail on the designated node: its function", [&] { return depthFail(4, &entry); },
         [] { return tValues{4, 1}; }},
        {"forceDepthTestFail on another node: reject", [&] { return depthFail(4, &otherEntry); },
         [] { return tValues{0, 1}; }},
        {"forceDepthTestFail without function on the designated node: nothing", [&] { return depthFail(-1, &entry); },
         [] { return tValues{0}; }},
        {"forceDepthTestFail on an entry without node: nothing", [&] { return depthFail(4, &nodeless); },
         [] { return tValues{0}; }},
        {"stencil on the designated node: reference 1", [&] { return stencil(&entry); },
         [] { return tValues{1, float(0xffffffffu), 7, 1, float(0xffffffffu), 0, 0, 2}; }},
        {"stencil on another node: reference 0", [&] { return stencil(&otherEntry); },
         [] { return tValues{1, float(0xffffffffu), 7, 0, float(0xffffffffu), 0, 0, 2}; }},
        {"stencil on an entry without node: nothing", [&] { return stencil(&nodeless); }, [] { return tValues{}; }},
        {"lightRadiance point 0: its colour scaled, alpha 0", [&] { return radiance(kPoint, 0); },
         [&] { return radianceExpected(kPoint); }},
        {"lightRadiance spot 0", [&] { return radiance(kSpot, 0); }, [&] { return radianceExpected(kSpot); }},
        {"lightRadiance point 1: no such light, nothing", [&] { return radiance(kPoint, 1); },
         [] { return tValues{}; }},
        {"ffMatCoef with the node colour: ambient and diffuse multiplied", [&] { return material(0); },
         [&] { return materialExpected(true); }},
        {"ffMatCoef without: the sources", [&] { return material(-1); }, [&] { return materialExpected(false); }},
        {"colorScalar with the node and texture-light colours", [&] { return factor(0, 0, 2); },
         [&] { return factorExpected(true, true); }},
        {"colorScalar with the texture light only", [&] { return factor(-1, 0, 2); },
         [&] { return factorExpected(false, true); }},
        {"colorScalar with a texture light the entry lacks", [&] { return factor(-1, 1, 2); },
         [&] { return factorExpected(false, false); }},
    };
    for (const sDrawStateRow& row : rows) {
        // The controller runs first and its result is copied out, so a later row clearing the
        // recording cannot change it.
        const tValues got = row.set(), wanted = row.expected();
        EXPECT_EQ(got.size(), wanted.size()) << row.what;
        // Skips the value comparison, which would index past the shorter list, but goes on with
        // the remaining rows.
        if (got.size() != wanted.size()) continue;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], wanted[i], kRelativeTolerance * std::fmax(1.0f, std::fabs(wanted[i])))
                << row.what << ", value " << i;
    }
}

}  // namespace controllerdrawstatetest
