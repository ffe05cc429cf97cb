// A lit sphere drawn for real: a scene of an ambient, a directional, a point and a linear-fog
// light and a sphere with a node colour, walked from a viewer by the display list and drawn
// by a fixed-function shader whose controllers set the lights, the material and the fog from
// the entry, on the stand-in device. The back buffer is compared with the same lighting
// written out here from the fixed-function formula: per vertex, the entry's ambient colour
// times the material's ambient plus, per light, its colour times the material's diffuse
// times max(0, N.L), attenuated by 1 / (1 + f d^2) within range for the point light (the
// material's specular and emissive colours are black), interpolated with perspective over
// the front triangles at the pixel centres.
//
// The stand-in device draws no fog: the pass sets it (the test grants the fog capabilities,
// so that the pass validates) and the test reads it back from the device's render states;
// the picture is compared without fog.
#include "materials/tests/DrawnSceneSupport.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRTypedValue.h"
#include "geometry/access/GeometryCollect.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "materials/shaders/ShaderControllerFixedFunction.h"
#include "materials/shaders/ShaderControllerStates.h"
#include "math/KRRigidTransform.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "scenegraph/api/IGeometryDataContainer.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/LightRefNode.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/ViewerRefNode.h"
#include "scenegraph/resources/AmbientLight.h"
#include "scenegraph/resources/DirectionalLight.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/IStandardLight.h"
#include "scenegraph/resources/LinearFogLight.h"
#include "scenegraph/resources/PointLight.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/generated/SGGeneratedMeshes.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace litscenepicturetest {

using namespace drawnscenetest;

constexpr uint32_t kLitClear = 0xff102040;
// Texture-blend sources: the interpolated vertex colour.
constexpr uint8_t kLitArgumentDiffuse = 3;
// Cull mode record values: clockwise triangles are the sphere's back faces on this target.
constexpr uint8_t kLitCullClockwise = 1;
// Light types of the display list.
constexpr int32_t kLitLinearFog = 5;
// The most a channel of a lit pixel may differ from the formula, in 1/255: the device keeps
// the ambient colour in steps of 1/64 (up to 0.5/64 of the material's ambient, 2 steps), and
// the vertex colours and the pixel are rounded to bytes (1 step).
constexpr int32_t kLitBound = 3;

using tColour = std::array<float, 3>;

float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The rotation that turns +z to the unit vector v (v not -z).
Quaternionf LitTurnZTo(const Vector3f& v) {
    const Vector3f axis{-v.y, v.x, 0.0f};  // z x v
    const float angle = std::acos(std::clamp(v.z, -1.0f, 1.0f));
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
    if (length == 0.0f) return {0, 0, 0, 1};
    const float s = std::sin(angle / 2) / length;
    return {axis.x * s, axis.y * s, 0.0f, std::cos(angle / 2)};
}

// One vertex in camera space with its colour by the formula, and where it lands.
struct sLitVertex {
    Vector3f position, normal;
    tColour colour{};
    float x = 0, y = 0, rhw = 0;  // target pixels (centres on whole numbers), 1 / w
};

class LitScenePictureTest : public DrawnSceneFixture {
protected:
    // A fixed-function set lit by the entry's lights: the vertex colour drawn as it is,
    // back faces culled, no depth test; the material's ambient and diffuse colours white
    // times the node colour 0, and the fog of the entry's first linear-fog light.
    static cKRAutoRef<cIKRMaterialShaderSet> LitShaderSet() {
        cKRAutoRef<cIKRMaterialShaderSet> set;
        EXPECT_TRUE(cKRMaterialShaderSet::Create()->QueryInterface(cIKRMaterialShaderSet::kIID, set.ReceiveVoid()));
        if (!set) return set;
        nKRGraphic4::cFFLightingState lighting;
        lighting.lighting = 1;
        set->AddShaderState(lighting);
        nKRGraphic4::cCullModeState cull;
        cull.mode = kLitCullClockwise;
        set->AddShaderState(cull);
        set->AddShaderState(nKRGraphic4::cDepthTestState{});
        set->AddPassState(0, DrawnSelectBlend(kLitArgumentDiffuse));
        cKRAutoRef<cShaderControllerFFMatCoef> material(
            static_cast<cShaderControllerFFMatCoef*>(static_cast<cIShaderController*>(cShaderControllerFFMatCoef::Create())));
        material->SetShapeColorIndex(0);
        cKRAutoRef<cShaderControllerNonStandardLight> fog(static_cast<cShaderControllerNonStandardLight*>(
            static_cast<cIShaderController*>(cShaderControllerNonStandardLight::Create())));
        fog->SetLight(kLitLinearFog, 0);
        for (cIKRUnknown* made : {cShaderControllerFixedFunctionPass::Create(), cShaderControllerFFLighting::Create()}) {
            cKRAutoRef<cIShaderController> controller;
            EXPECT_TRUE(made->QueryInterface(cIShaderController::kIID, controller.ReceiveVoid()));
            set->AddPassController(0, controller);
        }
        set->AddPassController(0, cKRAutoRef<cIShaderController>(material.Get()));
        set->AddPassController(0, cKRAutoRef<cIShaderController>(fog.Get()));
        return set;
    }
    // A light reference node showing the light, placed at (at, turn), in the scene.
    static cKRAutoRef<cILightRefNode> AddLight(cSceneNode* scene, cILight* light, const Vector3f& at,
                                               const Quaternionf& turn) {
        cKRAutoRef<cILightRefNode> node;
        EXPECT_TRUE(KRCreateInstance(cLightRefNode::kCLSID, node.Receive()));
        if (!node) return node;
        node->SetLight(light);
        SGQueryAs<cITransformNode>(node.Get())->SetLocalTransform(at, turn);
        scene->AddChild(node);
        return node;
    }
    static cKRAutoRef<cILight> NewLight(uint32_t classId, const Vector3f& colour) {
        cKRAutoRef<cILight> light;
        EXPECT_TRUE(KRCreateInstance(classId, light.Receive()));
        if (cIStandardLight* standard = light ? light->GetStandardLight() : nullptr) {
            standard->SetColor(colour);
            standard->SetDiffuseScale(1.0f);
        }
        return light;
    }
};

TEST_F(LitScenePictureTest, ASphereUnderTheEntrysLightsDrawsAsTheFixedFunctionFormulaGives) {
    // The pass with the fog validates only where the device takes vertex range fog.
    device->caps->currentCaps.RasterCaps |= D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGRANGE;
    materials.sets.push_back(LitShaderSet());
    materials.names.push_back("ball");

    cKRAutoRef<cSceneNode> scene = NewDrawnScene();
    const cKRAutoRef<cViewerRefNode> viewer = AddDrawnViewer(scene, {}, {0, 0, 0, 1});
    ASSERT_TRUE(viewer);

    const Vector3f ballAt{0.0f, 8.0f, 0.0f};
    cKRAutoRef<cICompositionTreeNode> ball;
    cKRAutoRef<cIShape> shape;
    ASSERT_TRUE(KRCreateInstance(cShapeRefNode::kCLSID, ball.Receive()));
    ASSERT_TRUE(KRCreateInstance(cShape::kCLSID, shape.Receive()));
    cKRAutoRef<cIGeometryNode> sphere;
    sphere.Adopt(CreateSphereGeometryNode(1.5f, 24, "subset0", false));
    ASSERT_TRUE(sphere);
    SGQueryAs<cITransformNode>(ball.Get())->SetTranslation(ballAt);
    shape->AddGeometry(sphere.Get(), 0);
    shape->SetMaterialBinding("ball", "subset0");
    SGQueryAs<cIShapeRefNode>(ball.Get())->AddShape(shape.Get());
    cKRTypedFloat4 nodeColour(1.0f, 1.0f, 0.8f, 0.6f);  // alpha, red, green, blue
    ball->SetAttribute(kShapeColor, 0, &nodeColour);
    scene->AddChild(ball);

    cKRAutoRef<cILight> ambient = NewLight(cAmbientLight::kCLSID, {0.15f, 0.12f, 0.1f});
    AddLight(scene, ambient, {}, {0, 0, 0, 1});
    // The directional light shines along its -z: from the upper left, in front of the ball.
    cKRAutoRef<cILight> sun = NewLight(cDirectionalLight::kCLSID, {0.8f, 0.7f, 0.5f});
    const float norm = std::sqrt(1.0f + 1.44f + 1.0f);
    const cKRAutoRef<cILightRefNode> sunNode = AddLight(scene, sun, {}, LitTurnZTo({-1.0f / norm, -1.2f / norm, 1.0f / norm}));
    cKRAutoRef<cILight> lamp = NewLight(cPointLight::kCLSID, {0.2f, 0.5f, 0.9f});
    lamp->GetStandardLight()->SetFalloffRate(0.3f);
    lamp->GetStandardLight()->SetRange(20.0f);  // last: the other settings derive it again
    const cKRAutoRef<cILightRefNode> lampNode = AddLight(scene, lamp, {1.8f, 6.2f, 0.8f}, {0, 0, 0, 1});
    cKRAutoRef<cILight> fog;
    ASSERT_TRUE(KRCreateInstance(cLinearFogLight::kCLSID, fog.Receive()));
    SGQueryAs<cILinearFogLight>(fog.Get())->SetFogRange(2.0f, 30.0f);
    SGQueryAs<cILinearFogLight>(fog.Get())->SetFogColor({0.5f, 0.5f, 0.5f});
    AddLight(scene, fog, {}, {0, 0, 0, 1});
    ASSERT_FALSE(HasFailure());

    DrawFrames(viewer, kLitClear);
    const std::vector<uint32_t> drawn = TargetPixels();
    ASSERT_EQ(drawn.size(), size_t(kTargetWidth) * kTargetHeight);
    uint32_t statistics[cIDisplayList::kStatisticsCount] = {};
    list->GetStatistics(statistics, true);
    EXPECT_EQ(statistics[cKRDisplayList::kEntriesDrawn], 1u);

    // The fog reached the device: linear per-vertex range fog over the light's range.
    uint32_t value = 0;
    standIn.device->GetRenderState(D3DRS_FOGENABLE, &value);
    EXPECT_EQ(value, 1u);
    standIn.device->GetRenderState(D3DRS_FOGVERTEXMODE, &value);
    EXPECT_EQ(value, 3u);
    standIn.device->GetRenderState(D3DRS_FOGSTART, &value);
    EXPECT_EQ(std::bit_cast<float>(value), 2.0f);
    standIn.device->GetRenderState(D3DRS_FOGEND, &value);
    EXPECT_EQ(std::bit_cast<float>(value), 30.0f);

    // The formula's side: the scene's placements seen from the eye.
    cKRRigidTransform eye, toEye;
    viewer->GetWorldRigidTransform(&eye);
    toEye = eye;
    toEye.Invert();
    auto toCamera = [&](cICompositionTreeNode* node) {
        cKRRigidTransform world, out;
        node->GetWorldRigidTransform(&world);
        cKRRigidTransform::ComposeInto(out, world, toEye);
        return out;
    };
    ASSERT_TRUE(sunNode && lampNode);
    Vector3f sunToward{0, 0, 1};  // its z axis in camera space: towards the light
    Quaternionf::RotateVector(sunToward, toCamera(sunNode.Get()).rotation);
    const Vector3f lampAt = toCamera(lampNode.Get()).translation;
    auto colourOf = [](cILight* light) {
        Vector3f c;
        light->GetStandardLight()->GetColor(&c);
        const float s = light->GetStandardLight()->GetDiffuseScale();
        return tColour{c.x * s, c.y * s, c.z * s};
    };
    const tColour ambientColour = colourOf(ambient), sunColour = colourOf(sun), lampColour = colourOf(lamp);
    const float falloff = lamp->GetStandardLight()->GetFalloffRate(), range = lamp->GetStandardLight()->GetRange();
    cKRTypedFloat4 read(1.0f, 1.0f, 1.0f, 1.0f);
    ball->GetAttribute(&read, kShapeColor, 0);
    const tColour material{read.values[1], read.values[2], read.values[3]};
    auto lit = [&](const Vector3f& p, const Vector3f& n) {
        tColour c{};
        const float sunTerm = std::max(0.0f, Dot(n, sunToward));
        Vector3f toLamp{lampAt.x - p.x, lampAt.y - p.y, lampAt.z - p.z};
        const float d = std::sqrt(Dot(toLamp, toLamp));
        const float lampTerm =
            d > range ? 0.0f : std::max(0.0f, Dot(n, toLamp) / d) / (1.0f + falloff * d * d);
        for (int k = 0; k < 3; ++k)
            c[k] = std::clamp(material[k] * (ambientColour[k] + sunTerm * sunColour[k] + lampTerm * lampColour[k]),
                              0.0f, 1.0f);
        return c;
    };

    const cKRRigidTransform ballToCamera = toCamera(ball.Get());
    const Matrix4f projection = viewer->GetViewerRecord(0)->projection;
    cKRAutoRef<cIGeometryDataContainer> container;
    ASSERT_TRUE(sphere->GetGeometryDataContainer(container.Receive()));
    std::vector<sLitVertex> corners;
    std::vector<std::array<uint32_t, 3>> front;  // the triangles facing the eye
    for (uint32_t g = 0; g < container->GetGroupCount(); ++g) {
        sGeometryGroupInfo group;
        container->GetGroup(&group, g);
        if (group.primitiveType != kGeometryTriangleList) continue;
        const int32_t pos = FindVertexElementIndex(container, group.elementList, nKRGraphic4::kComponentPos, 0, kGeometryFloat3);
        const int32_t nrm = FindVertexElementIndex(container, group.elementList, nKRGraphic4::kComponentNorm, 0, kGeometryFloat3);
        ASSERT_GE(pos, 0);
        ASSERT_GE(nrm, 0);
        cGeometryVector3Range positionRange, normalRange;
        GetElementVector3Range(&positionRange, container, group.elementList, uint32_t(pos));
        GetElementVector3Range(&normalRange, container, group.elementList, uint32_t(nrm));
        const std::vector<Vector3f> positions = GeometryCollect(positionRange), normals = GeometryCollect(normalRange);
        ASSERT_EQ(positions.size(), normals.size());
        const uint32_t base = uint32_t(corners.size());
        for (size_t i = 0; i < positions.size(); ++i) {
            sLitVertex v;
            v.position = positions[i];
            ballToCamera.TransformPoint(v.position);
            v.normal = normals[i];
            Quaternionf::RotateVector(v.normal, ballToCamera.rotation);
            v.colour = lit(v.position, v.normal);
            const float p[4] = {v.position.x, v.position.y, v.position.z, 1.0f};
            float clip[4] = {};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) clip[r] += projection.At(r, c) * p[c];
            ASSERT_GT(clip[3], 0.0f);
            v.rhw = 1.0f / clip[3];
            v.x = (1.0f + clip[0] * v.rhw) * float(kTargetWidth) * 0.5f;
            v.y = (1.0f - clip[1] * v.rhw) * float(kTargetHeight) * 0.5f;
            corners.push_back(v);
        }
        cGeometryIndexRange indexRange;
        container->GetGroupVertexIndices(&indexRange, g);
        const std::vector<uint16_t> triangleIndices = GeometryCollect(indexRange);
        for (size_t i = 0; i + 2 < triangleIndices.size(); i += 3) {
            const std::array<uint32_t, 3> t{base + triangleIndices[i], base + triangleIndices[i + 1], base + triangleIndices[i + 2]};
            Vector3f centre{}, normal{};
            for (uint32_t k : t) {
                centre = centre + corners[k].position;
                normal = normal + corners[k].normal;
            }
            if (Dot(centre, normal) < 0.0f) front.push_back(t);
        }
    }
    ASSERT_FALSE(front.empty());
    // The formula's colour at a point of the target; none where no front triangle covers it.
    auto sample = [&](float x, float y) -> std::optional<tColour> {
        constexpr float kOnEdge = -1e-5f;
        for (const auto& t : front) {
            const sLitVertex &a = corners[t[0]], &b = corners[t[1]], &c = corners[t[2]];
            const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            if (area == 0.0f) continue;
            const float l1 = ((x - a.x) * (c.y - a.y) - (y - a.y) * (c.x - a.x)) / area;
            const float l2 = ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / area;
            const float l0 = 1.0f - l1 - l2;
            if (l0 < kOnEdge || l1 < kOnEdge || l2 < kOnEdge) continue;
            // Perspective: colour / w and 1 / w are linear on the target.
            const float q0 = l0 * a.rhw, q1 = l1 * b.rhw, q2 = l2 * c.rhw, q = q0 + q1 + q2;
            tColour out;
            for (int k = 0; k < 3; ++k) out[k] = (q0 * a.colour[k] + q1 * b.colour[k] + q2 * c.colour[k]) / q;
            return out;
        }
        return std::nullopt;
    };

    // Pixels whose neighbours all lie on the ball are compared with the formula, pixels
    // whose neighbours all lie off it with the clear colour; the outline between is skipped.
    size_t onBall = 0, offBall = 0, wrongOff = 0;
    int32_t worst = 0;
    std::set<uint32_t> shades;
    std::string map;
    for (uint32_t y = 0; y < kTargetHeight; ++y) {
        for (uint32_t x = 0; x < kTargetWidth; ++x) {
            uint32_t covered = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) covered += sample(float(x) + float(dx), float(y) + float(dy)) ? 1 : 0;
            const uint32_t pixel = drawn[size_t(y) * kTargetWidth + x];
            if (covered == 0) {
                ++offBall;
                wrongOff += pixel != (kLitClear & 0xFFFFFF);
                map += pixel == (kLitClear & 0xFFFFFF) ? '.' : '!';
                continue;
            }
            if (covered < 9) {
                map += '?';
                continue;
            }
            ++onBall;
            shades.insert(pixel);
            const tColour wanted = *sample(float(x), float(y));
            int32_t error = 0;
            for (int k = 0; k < 3; ++k) {
                const int32_t got = int32_t((pixel >> (16 - 8 * k)) & 0xFF);
                error = std::max(error, std::abs(got - int32_t(std::lround(wanted[k] * 255.0f))));
            }
            worst = std::max(worst, error);
            map += error > kLitBound ? 'X' : '#';
        }
        map += '\n';
    }
    std::printf("lit sphere: %zu pixels compared, worst channel difference %d / 255 (bound %d)\n", onBall, worst,
                kLitBound);
    EXPECT_GT(onBall, 150u) << map;
    EXPECT_GT(offBall, 500u) << map;
    EXPECT_EQ(wrongOff, 0u) << map;
    EXPECT_LE(worst, kLitBound) << map;
    // The lights shade the ball: many colours, not one.
    EXPECT_GT(shades.size(), 40u) << map;
}

}  // namespace litscenepicturetest
