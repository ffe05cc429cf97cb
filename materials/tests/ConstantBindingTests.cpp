// The constant-binding controller: the kinds against numpy (materials/tests/
// constant_bindings.py), the light loops, poses, register limits and the integer and
// boolean register files.
#include "framework/com/KRCOM.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/tests/FakeDevice.h"
#include "materials/displaylist/KRDisplayListLights.h"
#include "materials/shaders/ShaderControllerBindConstants.h"
#include "materials/tests/MaterialTestSupport.h"
#include "math/KRTruncation.h"
#include "scenegraph/resources/DirectionalLight.h"
#include "scenegraph/resources/PointLight.h"
#include "scenegraph/resources/SpotLight.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace constantbindingtest {

constexpr float kSentinel = 777.0f;

// The entry's light list as the display list lays it out: the header, then the pointers.
struct sLightArena {
    sKRLightListHeader header;
    std::array<const cKRDisplayListLight*, 8> list{};
};

class ConstantBindingTest : public materialtest::MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        std::mt19937 random(20261216);
        std::uniform_real_distribution<float> any(-2.0f, 2.0f);
        auto fill = [&](cKRTransform& t) {
            t.flags = cKRTransform::kAll;
            for (float& x : t.matrix.m) x = any(random);
            for (int i = 0; i < 3; ++i) t.matrix.At(i, i) += 3.0f;  // well away from singular
            t.translation = {any(random), any(random), any(random)};
        };
        auto fill4 = [&](Matrix4f& m) {
            for (float& x : m.m) x = any(random);
            for (int i = 0; i < 4; ++i) m.At(i, i) += 4.0f;
        };
        fill(geomToCamera);
        fill(context.cameraTransform);
        fill(context.inverseCameraTransform);
        fill4(context.projection);
        fill4(context.adjustment);
        fill4(context.globalToClip);
        entry.transform = &geomToCamera;
        // 2 directional, 3 point and 3 spot lights, in list order.
        const uint32_t types[8] = {1, 1, 2, 2, 2, 3, 3, 3};
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t classId = types[i] == 1 ? cDirectionalLight::kCLSID
                                   : types[i] == 2 ? cPointLight::kCLSID
                                                   : cSpotLight::kCLSID;
            cKRAutoRef<cILight> light;
            ASSERT_TRUE(KRCreateInstance(classId, light.Receive()));
            cIStandardLight* standard = light->GetStandardLight();
            standard->SetColor({0.1f * float(i + 1), 0.5f, 1.0f - 0.1f * float(i)});
            standard->SetDiffuseScale(1.5f);
            standard->SetRelSpecularScale(0.25f + 0.1f * float(i));
            standard->SetFalloffRate(0.5f + float(i));
            standard->SetConeAngle(0.6f + 0.05f * float(i));
            standard->SetConePenumbra(0.2f);
            standard->Recompute();
            heldLights.push_back(light);
            records[i].light = light.Get();
            records[i].type = types[i];
            fill(records[i].transform);
            arena.list[i] = &records[i];
        }
        arena.header.ambient[0] = 0.2f;
        arena.header.ambient[1] = 0.3f;
        arena.header.ambient[2] = 0.4f;
        SetLightCounts(2, 3, 3);
    }
    void SetLightCounts(uint32_t directional, uint32_t point, uint32_t spot) {
        entry.lights = arena.list.data();
        entry.context.SetLightField(0, 0);
        entry.context.SetLightField(1, directional);
        entry.context.SetLightField(2, directional + point);
        for (uint32_t k = 3; k <= 11; ++k) entry.context.SetLightField(k, directional + point + spot);
    }

    // The registers the binding writes over sentinel-filled staging.
    std::vector<float> Evaluate(const sShaderConstantBinding& binding) {
        std::vector<float> out(4 * size_t(binding.count), kSentinel);
        ShaderConstantBindingEvaluateFloat(binding, context, entry, out.data());
        return out;
    }
    static sShaderConstantBinding Binding(uint8_t kind, uint32_t count) {
        sShaderConstantBinding binding;
        binding.kind = kind;
        binding.count = count;
        return binding;
    }

    // The inputs the numpy reference reads.
    std::string ReferenceInputs() {
        std::ostringstream out;
        out.precision(9);
        auto put = [&](float v) { out << v << ' '; };
        auto putT = [&](const cKRTransform& t) {
            for (float x : t.matrix.m) put(x);
            put(t.translation.x);
            put(t.translation.y);
            put(t.translation.z);
        };
        putT(geomToCamera);
        putT(context.cameraTransform);
        putT(context.inverseCameraTransform);
        for (const Matrix4f* m : {&context.projection, &context.adjustment, &context.globalToClip})
            for (float x : m->m) put(x);
        put(kDepthOffset);
        put(kSentinel);
        for (const cKRDisplayListLight& record : records) {
            put(float(record.type));
            putT(record.transform);
            float parameters[8];
            record.light->GetStandardLight()->GetShaderParameters(parameters, nullptr);
            for (float x : parameters) put(x);
        }
        return out.str();
    }

    static constexpr float kDepthOffset = 12.0f;
    cKRTransform geomToCamera;
    cKRRenderContext context;
    cKRDisplayListEntry entry;
    std::array<cKRDisplayListLight, 8> records;
    sLightArena arena;
    std::vector<cKRAutoRef<cILight>> heldLights;
};

// Kinds 0-14 and 25-38 with 2 directional, 3 point and 3 spot lights, within 1e-4 of the
// float64 reference (relative for large values); untouched components keep the staging.
TEST_F(ConstantBindingTest, KindsMatchNumpy) {
    const std::string out = RunSourceScript("materials/tests/constant_bindings.py", {ReferenceInputs()});
    ASSERT_FALSE(out.empty()) << "constant_bindings.py failed (python3-numpy missing?)";
    std::istringstream lines(out);
    uint32_t kinds = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        uint32_t kind = 0, count = 0;
        words >> kind >> count;
        SCOPED_TRACE("kind " + std::to_string(kind));
        sShaderConstantBinding binding = Binding(uint8_t(kind), count);
        binding.data[0] = kDepthOffset;
        const std::vector<float> got = Evaluate(binding);
        for (size_t i = 0; i < got.size(); ++i) {
            double expected = 0;
            ASSERT_TRUE(words >> expected);
            EXPECT_NEAR(got[i], expected, 1e-4 * std::max(1.0, std::fabs(expected))) << "component " << i;
        }
        ++kinds;
    }
    EXPECT_EQ(kinds, 15u + 14u);
}

// The per-pixel loop data with 2 directional, no point and 1 spot light.
TEST_F(ConstantBindingTest, PerPixelLoopDataWithTwoDirectionalAndOneSpot) {
    SetLightCounts(2, 0, 1);
    const std::vector<float> got = Evaluate(Binding(kBindLightLoopDataPerPixel, 6));
    const std::vector<float> expected = {1, 0, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 2, 1, 0, 0, 3, 1, 0};
    EXPECT_EQ(got, expected);
}

// Bindings that room or data cut short stay inside their own registers: kind 26 has room for
// 8 lights, kind 25 with count 4 takes one light, count 0 writes nothing.
TEST_F(ConstantBindingTest, BindingsNeverWritePastTheirRegisters) {
    for (const auto& [kind, count] : std::vector<std::pair<uint8_t, uint32_t>>{
             {kBindAllStandardLightData, 4}, {kBindGeomToCamera, 0}, {kBindAllStandardLightData2, 2},
             {kBindLightColors, 3}, {kBindLightFalloffRatesPacked, 1}, {kBindPerPixelLightColors, 1}}) {
        SCOPED_TRACE(int(kind));
        std::vector<float> staging(4 * size_t(count) + 8, kSentinel);
        ShaderConstantBindingEvaluateFloat(Binding(kind, count), context, entry, staging.data());
        for (size_t i = 4 * size_t(count); i < staging.size(); ++i) EXPECT_EQ(staging[i], kSentinel) << i;
    }
}

// Kind 21 reads the attribute only where the entry's data hold all its floats: otherwise
// (no data, an offset past them, one ending a byte past them, one near the int32 limit)
// it binds its immediate values, and the refused read is kept for the controller's log.
TEST_F(ConstantBindingTest, MaterialAttributeReadsOnlyInsideTheEntrysData) {
    const std::array<float, 4> data = {0.5f, 1.5f, 2.5f, 3.5f};
    constexpr float kImmediate = 9.0f;
    struct sCase {
        uint32_t size;  // bytes the entry's data hold (0: no data)
        int32_t offset;
        uint8_t dimension;
        uint8_t startChannel;
        std::array<float, 4> expected;
        bool refused;
    };
    const sCase cases[] = {
        {16, 0, 4, 0, {0.5f, 1.5f, 2.5f, 3.5f}, false},
        {16, 4, 3, 1, {kSentinel, 1.5f, 2.5f, 3.5f}, false},
        {16, 12, 1, 2, {kSentinel, kSentinel, 3.5f, kSentinel}, false},
        {16, 4, 4, 0, {kImmediate, 0, 0, 0}, true},
        {15, 0, 4, 0, {kImmediate, 0, 0, 0}, true},
        {16, 16, 1, 0, {kImmediate, 0, 0, 0}, true},
        {16, std::numeric_limits<int32_t>::max(), 4, 0, {kImmediate, 0, 0, 0}, true},
        {0, 0, 4, 0, {kImmediate, 0, 0, 0}, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " offset " << c.offset << " floats " << int(c.dimension));
        sShaderConstantBinding binding = Binding(kBindMaterialAttribute, 1);
        binding.attributeOffset = c.offset;
        binding.dimension = c.dimension;
        binding.startChannel = c.startChannel;
        binding.data = {kImmediate, 0, 0, 0};
        entry.partWord = c.size ? reinterpret_cast<uintptr_t>(data.data()) : 0;
        entry.partDataSize = c.size;
        std::vector<float> out(4, kSentinel);
        sShaderBindingCache cache;
        cShaderConstantBindingEvaluator evaluator(context, entry, cache);
        evaluator.EvaluateFloat(binding, out.data());
        EXPECT_EQ(out, std::vector<float>(c.expected.begin(), c.expected.end()));
        EXPECT_EQ(evaluator.AttributeData().refusedOffset, c.refused ? c.offset : -1);
    }
}

// A binding of count 0 may have no staging at all: the kinds that clear their area first
// touch nothing.
TEST_F(ConstantBindingTest, CountZeroTouchesNoArea) {
    for (uint8_t kind = kBindLightSquaredRangesPacked; kind <= kBindLightLoopDataPerVertex; ++kind) {
        SCOPED_TRACE(int(kind));
        ShaderConstantBindingEvaluateFloat(Binding(kind, 0), context, entry, nullptr);
        ShaderConstantBindingEvaluateInteger(Binding(kind, 0), context, entry, nullptr);
    }
}

// The light kinds' registers kept from entry to entry follow every change between two
// entries drawn with one cache: each step changes what the next entries see, and the
// three entries drawn after it (made, made and kept, copied) get the registers of a fresh
// evaluation, bit for bit, over staging refilled with a new value (so a copy never reaches
// a component the kind leaves alone). One draw binds a kind twice with different counts
// and once into an integer file.
TEST_F(ConstantBindingTest, KeptLightRegistersFollowEveryChangeBetweenEntries) {
    struct sRecord {
        uint8_t kind;
        uint32_t count;
        bool integer;
    };
    const sRecord draw[] = {
        {kBindAllStandardLightData, 32, false}, {kBindAllStandardLightData, 8, false},
        {kBindAllStandardLightData2, 32, false}, {kBindLightDirections, 8, false},
        {kBindLightPositions, 8, false}, {kBindLightColors, 8, false}, {kBindLightColors, 8, true},
        {kBindLightColorsHalf, 8, false}, {kBindLightSquaredRangesPacked, 4, false},
        {kBindLightFalloffRatesPacked, 4, false}, {kBindSpotHelper1Packed, 4, false},
        {kBindSpotHelper2Packed, 4, false}, {kBindLightExtraData, 8, false},
        {kBindPerPixelLightColors, 3, false}};
    sLightArena other = arena;  // the same lights in another list, as every entry has its own
    struct sStep {
        const char* name;
        std::function<void()> change;
    };
    const sStep steps[] = {
        {"first entry", [] {}},
        {"the same lights in another list", [&] { entry.lights = other.list.data(); }},
        {"a spot light's colour", [&] { heldLights[6]->GetStandardLight()->SetColor({0.9f, 0.1f, 0.3f}); }},
        {"a spot light's cone", [&] { heldLights[7]->GetStandardLight()->SetConeAngle(1.1f); }},
        {"a point light's falloff", [&] { heldLights[3]->GetStandardLight()->SetFalloffRate(7.0f); }},
        {"a light moved", [&] { records[5].transform.translation.y += 0.5f; }},
        {"a light turned", [&] { records[0].transform.matrix.At(1, 2) += 0.25f; }},
        {"two lights swapped", [&] { std::swap(other.list[2], other.list[4]); }},
        {"counts that disagree with the list", [&] { entry.context.SetLightField(1, 3); }},
        {"the last light removed", [&] {
             entry.lights = arena.list.data();
             SetLightCounts(2, 3, 2);
         }},
        {"a directional light removed", [&] {
             for (uint32_t i = 1; i < 8; ++i) other.list[i - 1] = &records[i];
             entry.lights = other.list.data();
             SetLightCounts(1, 3, 2);
         }},
        {"no lights", [&] { entry.lights = nullptr; }},
    };
    sShaderBindingCache cache;
    float fill = kSentinel;
    constexpr int kEntriesPerStep = 3;
    for (int at = 0; at < int(std::size(steps)) * kEntriesPerStep; ++at) {
        const sStep& step = steps[at / kEntriesPerStep];
        SCOPED_TRACE(testing::Message() << step.name << ", entry " << at % kEntriesPerStep);
        if (at % kEntriesPerStep == 0) step.change();
        fill += 1.0f;
        cShaderConstantBindingEvaluator evaluator(context, entry, cache);
        for (const sRecord& record : draw) {
            SCOPED_TRACE(testing::Message() << "kind " << int(record.kind) << " count " << record.count
                                            << (record.integer ? " integer" : ""));
            const sShaderConstantBinding binding = Binding(record.kind, record.count);
            // Exactly the binding's area: the sanitizer sees a copy of another count's runs.
            auto same = [&](auto kept) {
                auto fresh = kept;
                if constexpr (std::is_same_v<decltype(kept), std::vector<int32_t>>) {
                    evaluator.EvaluateInteger(binding, kept.data());
                    ShaderConstantBindingEvaluateInteger(binding, context, entry, fresh.data());
                } else {
                    evaluator.EvaluateFloat(binding, kept.data());
                    ShaderConstantBindingEvaluateFloat(binding, context, entry, fresh.data());
                }
                for (size_t i = 0; i < kept.size(); ++i)
                    if (std::bit_cast<uint32_t>(kept[i]) != std::bit_cast<uint32_t>(fresh[i]))
                        return testing::AssertionFailure() << "component " << i << ": " << kept[i] << " kept, "
                                                           << fresh[i] << " fresh";
                return testing::AssertionSuccess();
            };
            const size_t components = 4 * size_t(record.count);
            if (record.integer)
                ASSERT_TRUE(same(std::vector<int32_t>(components, std::bit_cast<int32_t>(fill))));
            else
                ASSERT_TRUE(same(std::vector<float>(components, fill)));
        }
    }
}

// The view inverses kept from draw to draw follow the view: each step's registers equal a
// fresh evaluation's, bit for bit.
TEST_F(ConstantBindingTest, KeptViewInversesFollowTheView) {
    const Matrix4f first = context.projection;
    struct sStep {
        const char* name;
        std::function<void()> change;
    };
    const sStep steps[] = {
        {"first draw", [] {}},
        {"the same view", [] {}},
        {"one projection term", [&] { context.projection.At(2, 3) += 0.5f; }},
        {"the projection back", [&] { context.projection = first; }},
        {"one global-to-clip term", [&] { context.globalToClip.At(0, 1) -= 0.25f; }},
    };
    sShaderBindingCache cache;
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        cShaderConstantBindingEvaluator evaluator(context, entry, cache);
        for (const uint8_t kind : {kBindClipToCamera, kBindClipToGeom, kBindClipToGlobal}) {
            SCOPED_TRACE(int(kind));
            std::vector<float> kept(16, kSentinel), fresh(kept);
            evaluator.EvaluateFloat(Binding(kind, 4), kept.data());
            ShaderConstantBindingEvaluateFloat(Binding(kind, 4), context, entry, fresh.data());
            for (size_t i = 0; i < kept.size(); ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(kept[i]), std::bit_cast<uint32_t>(fresh[i])) << "component " << i;
        }
    }
}

// Kind 15 with count 7 and 5 poses writes 2 poses: the seventh register keeps its content.
TEST_F(ConstantBindingTest, PosesAreLimitedByCountAndContext) {
    std::array<cKRTransform, 6> bones;
    for (uint32_t b = 0; b < bones.size(); ++b) bones[b].translation = {float(b), 10.0f + float(b), 20.0f};
    struct sBoneGeometry final : public cKRUnknownOf<cIGeometryParts> {
        sGeometryDescription description;
        sGeometryPart part;
        bool QueryInterface(uint32_t iid, void** out) override {
            if (iid != cIGeometryParts::kIID) return false;
            return KRAnswerInterface<cIGeometryParts>(this, out);
        }
        bool PrepareForDevice(bool) override { return true; }
        const sGeometryDescription* GetDescription() override { return &description; }
        const sGeometryPart* GetPart(uint32_t) override { return &part; }
        int32_t ProcessPartVertices(uint32_t, cKRRenderContext*, nKRGraphic4::cIVertexDeclaration*, bool) override {
            return -1;
        }
        int32_t DrawProcessedPart(uint32_t, cKRRenderContext*, int32_t) override { return -1; }
        int32_t DrawPart(uint32_t, cKRRenderContext*, bool, bool) override { return -1; }
        uint32_t GetCreationSerial() override { return 1; }
    };
    cKRAutoRef<sBoneGeometry> geometry(new sBoneGeometry);
    geometry->description.boneCount = uint32_t(bones.size());
    geometry->part.boneIndexList = {5, 3, 1, 0, 2};
    geometry->part.boneIndices = geometry->part.boneIndexList.data();
    geometry->part.boneCount = 5;
    entry.geometry = geometry.Get();
    entry.transform = bones.data();
    entry.context.words[2] = cKRRenderShaderContext::MakeFlagsWord(0, 0, 0, 5, 0);
    const std::vector<float> got = Evaluate(Binding(kBindPosesToCamera, 7));
    EXPECT_EQ(got[3], 5.0f);       // pose 0 is bone 5: first row's translation
    EXPECT_EQ(got[7], 15.0f);
    EXPECT_EQ(got[12 + 3], 3.0f);  // pose 1 is bone 3
    for (size_t i = 24; i < 28; ++i) EXPECT_EQ(got[i], kSentinel);
    // The packed form: rows of R without w, then the translation.
    const std::vector<float> packed = Evaluate(Binding(kBindPosesToCameraPacked, 6));
    EXPECT_EQ(packed[0], 1.0f);
    EXPECT_EQ(packed[3], kSentinel);
    EXPECT_EQ(packed[8], 5.0f);
    EXPECT_EQ(packed[9], 15.0f);
    EXPECT_EQ(packed[11], kSentinel);
}

// Integer files truncate and saturate (NaN gives 0) and copy matrix terms as bit patterns;
// boolean files write 1 or 0 from the first immediate value whatever the kind.
TEST_F(ConstantBindingTest, IntegerAndBooleanFiles) {
    sShaderConstantBinding binding = Binding(kBindImmediateData, 1);
    binding.data = {3e9f, -3e9f, std::numeric_limits<float>::quiet_NaN(), -2.7f};
    std::array<int32_t, 4> integers{};
    ShaderConstantBindingEvaluateInteger(binding, context, entry, integers.data());
    EXPECT_EQ(integers, (std::array<int32_t, 4>{std::numeric_limits<int32_t>::max(),
                                                std::numeric_limits<int32_t>::min(), 0, -2}));
    std::array<int32_t, 16> matrix{};
    ShaderConstantBindingEvaluateInteger(Binding(kBindCameraToClip, 4), context, entry, matrix.data());
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(std::bit_cast<float>(matrix[i]), context.projection.m[i]);
    EXPECT_EQ(KRTruncateToInt32(2147483520.0f), 2147483520);
}

// Validation: the device's register limit (256 hardware float registers) and the count rules.
TEST_F(ConstantBindingTest, ValidationLimitsAndCounts) {
    auto make = [](std::initializer_list<sShaderConstantBinding> bindings) {
        cKRAutoRef<cIShaderController> controller;
        EXPECT_TRUE(KRCreateInstance(cShaderControllerBindConstants::kCLSID, controller.Receive()));
        cKRAutoRef<cIShaderControllerBindConstants> parameters;
        EXPECT_TRUE(controller->QueryInterface(cIShaderControllerBindConstants::kIID, parameters.ReceiveVoid()));
        for (const sShaderConstantBinding& b : bindings) parameters->AddBinding(b);
        return controller;
    };
    sShaderConstantBinding high = Binding(kBindImmediateData, 7);
    high.kind = kBindLightColors;
    high.baseRegister = 250;
    cKRAutoRef<cIShaderController> tooHigh = make({high});
    EXPECT_EQ(tooHigh->GetDynamicStateFlags(), cIShaderController::kDynamic);
    high.count = 6;
    cKRAutoRef<cIShaderController> fits = make({high});
    EXPECT_EQ(static_cast<cShaderControllerBindConstants*>(fits.Get())->Range(0).highest, 256u);
    EXPECT_EQ(static_cast<cShaderControllerBindConstants*>(tooHigh.Get())->Range(0).highest, 257u);
    const cKRRenderShaderContext shaderContext;
    cKRAutoRef<nKRGraphic4::testing::FakeDeviceCaps> caps(new nKRGraphic4::testing::FakeDeviceCaps);
    caps->limits = nKRGraphic4::testing::kBothProcessingLimits;
    EXPECT_TRUE(fits->InitDeviceResourcesAndValidate(caps.Get(), shaderContext, true, false));
    EXPECT_FALSE(tooHigh->InitDeviceResourcesAndValidate(caps.Get(), shaderContext, true, false));
    // Without capabilities only the counts are checked.
    EXPECT_TRUE(fits->InitDeviceResourcesAndValidate(nullptr, shaderContext, true, false));
    EXPECT_FALSE(make({Binding(kBindGeomToCamera, 4)})->InitDeviceResourcesAndValidate(nullptr, shaderContext, true, false));
    EXPECT_FALSE(make({Binding(kBindAllStandardLightData2, 31)})->InitDeviceResourcesAndValidate(nullptr, shaderContext, true, false));
    EXPECT_FALSE(make({Binding(kBindMaterialAttribute, 1)})->InitDeviceResourcesAndValidate(nullptr, shaderContext, true, false));
    EXPECT_TRUE(make({Binding(kBindGeomToCamera, 0)})->InitDeviceResourcesAndValidate(nullptr, shaderContext, true, false));
    // Equal records make equal controllers.
    cKRAutoRef<cIShaderController> again = make({high});
    EXPECT_TRUE(again->InitDeviceResourcesAndValidate(nullptr, shaderContext, true, false));
    EXPECT_EQ(again->GetHash(), fits->GetHash());
    EXPECT_TRUE(again->IsEqual(fits.Get()));
    EXPECT_FALSE(tooHigh->IsEqual(fits.Get()));
}

}  // namespace constantbindingtest
