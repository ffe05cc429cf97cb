// The fixed-function, colour and state controllers: what they check at validation, the
// state they set, their equality, and the pass commands that make them.
#include "framework/com/KRServiceLookups.h"
#include "framework/script/KRCommandError.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "materials/shaders/KRMaterialShaderSet.h"
#include "materials/shaders/ShaderControllerColor.h"
#include "materials/shaders/ShaderControllerFixedFunction.h"
#include "materials/shaders/ShaderControllerFixedFunctionPass.h"
#include "materials/shaders/ShaderControllerStates.h"
#include "materials/tests/MaterialScriptFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace materialtest;

namespace {

using cParser = cKRSceneGraphMaterialParser;

// T must derive from cIShaderController: the cast goes through that interface before it comes down
// to the concrete class.
template <class T>
cKRAutoRef<T> Make() {
    cKRAutoRef<T> made(static_cast<T*>(static_cast<cIShaderController*>(T::Create())));
    return made;
}

// A device state that records the records it is given and refuses the kinds a test names.
class RecordingState final : public nKRGraphic4::cIDeviceState {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    // Reference counting does nothing here, because the recorder is a plain member of the fixture
    // and must not be deleted by a Release.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    nKRGraphic4::cIDevice* GetDevice() override { return nullptr; }
    nKRGraphic4::cIDevice* GetDeviceDX() override { return nullptr; }
    nKRGraphic4::cIDeviceCaps* GetCapabilities() override { return nullptr; }
    nKRGraphic4::cIDeviceCaps* GetCapabilitiesDX() override { return nullptr; }
    nKRGraphic4::cIResourceRegistry* GetResourceRegistry() override { return nullptr; }
    nKRGraphic4::cIResourceRegistry* GetResourceRegistryDX() override { return nullptr; }
    void ResetToDefaults(uint32_t) override {}
    void CreateStateBlock(uint32_t, nKRGraphic4::cIStateBlock** out) override { *out = nullptr; }
    void ApplyStateBlock(nKRGraphic4::cIStateBlock*) override {}
    void ApplyStateValue(const nKRGraphic4::cStateValue& value) override {
        // The 16 spare bytes leave room for moving the start forward by up to 7 to reach an
        // aligned address.
        std::vector<uint8_t> bytes(value.GetSize() + 16);
        // Rounds the address up to a multiple of 8. With a remainder of 3 it skips (8 - 3) % 8 = 5
        // bytes; with a remainder of 0 the outer modulo turns 8 into 0.
        void* aligned = bytes.data() + (8 - reinterpret_cast<uintptr_t>(bytes.data()) % 8) % 8;
        // The copy is not read back. The call runs each record's Clone into a buffer sized from
        // its own GetSize, while the lists below are filled from the value itself.
        value.Clone(aligned);
        kinds.push_back(value.GetKind());
        // The kind is what tells which record the reference really is, so each static_cast is
        // valid only behind its matching kind test.
        if (value.GetKind() == nKRGraphic4::kTextureFactorState)
            factors.push_back(static_cast<const nKRGraphic4::cTextureFactorState&>(value).color);
        if (value.GetKind() == nKRGraphic4::kFFMaterialState)
            materials.push_back(static_cast<const nKRGraphic4::cFFMaterialState&>(value));
        if (value.GetKind() == nKRGraphic4::kFFActiveLightsState)
            lightCounts.push_back(static_cast<const nKRGraphic4::cFFActiveLightsState&>(value).count);
    }
    void SetTexture(uint32_t, nKRGraphic4::cIBaseTexture*) override {}
    void SetVertexShader(IDirect3DVertexShader9*, bool) override {}
    void SetPixelShader(IDirect3DPixelShader9*) override {}
    void SetVertexDeclaration(nKRGraphic4::cIVertexDeclaration*) override {}
    void SetStreamSource(uint32_t, nKRGraphic4::cIBuffer*, uint32_t, uint32_t) override {}
    void SetIndices(nKRGraphic4::cIBuffer*) override {}
    float* WriteVertexShaderConstantsF(uint32_t, uint32_t) override { return nullptr; }
    int32_t* WriteVertexShaderConstantsI(uint32_t, uint32_t) override { return nullptr; }
    int32_t* WriteVertexShaderConstantsB(uint32_t, uint32_t) override { return nullptr; }
    float* WritePixelShaderConstantsF(uint32_t, uint32_t) override { return nullptr; }
    int32_t* WritePixelShaderConstantsI(uint32_t, uint32_t) override { return nullptr; }
    int32_t* WritePixelShaderConstantsB(uint32_t, uint32_t) override { return nullptr; }
    // Projections are kept in call order, so that a test can tell the one a controller applied
    // from the one it put back.
    void SetProjectionTransform(const Matrix4f& projection) override { projections.push_back(projection); }
    void SetWorldTransform(const cKRTransform&) override { ++worlds; }
    bool ValidateStateValue(const nKRGraphic4::cStateValue& value, bool, bool) override {
        return value.GetKind() != refused;
    }
    bool ValidateDevice(bool) override { return true; }
    bool ValidateProcessVertices(nKRGraphic4::cIVertexDeclaration*, bool) override { return true; }
    uint32_t GetStateChangeCount() override { return 0; }

    // Holds the kind of each value applied, in order, while factors, materials and lightCounts get
    // an entry only for their own kind. An index in one list therefore does not match the same
    // index in another.
    std::vector<uint8_t> kinds;
    std::vector<uint32_t> factors;
    std::vector<nKRGraphic4::cFFMaterialState> materials;
    std::vector<uint32_t> lightCounts;
    std::vector<Matrix4f> projections;
    int worlds = 0;
    int refused = -1;
};

// Running totals of lights of types 0-11 in the context's fields.
cKRRenderShaderContext WithLights(std::vector<uint32_t> perType) {
    // Takes the number of lights per type, with at most 12 entries, since the position in the
    // vector is the type.
    cKRRenderShaderContext context;
    uint32_t total = 0;
    for (uint32_t type = 0; type < perType.size(); ++type) {
        // The field holds the sum up to and including this type, so a type's own count is the
        // difference from the field before. {0, 1, 2, 0, 3} becomes 0, 1, 3, 3, 6.
        total += perType[type];
        context.SetLightField(type, total);
    }
    // The types not given repeat the final total, which makes their own count zero.
    for (uint32_t type = uint32_t(perType.size()); type < 12; ++type) context.SetLightField(type, total);
    return context;
}

class MaterialControllerTest : public MaterialScriptFixture {
protected:
    // Runs the lines inside a pass of an open shader block; the pass's controllers.
    std::vector<cIShaderController*> PassControllers(const std::string& lines, bool fixedFunction = true) {
        // Set on each call, because Reset leaves the parser in top-level mode.
        parser->SetMode(cParser::kModeCreatingShader);
        // Neither the pass nor the blocks around it are ended, so the description is read while
        // the parser is still building it. With -fixedFunction the pass puts a controller of its
        // own in front of those made by the lines.
        RunLines(std::string("material\n shader\n  pass") + (fixedFunction ? " -fixedFunction\n" : "\n") + lines);
        std::vector<cIShaderController*> out;
        const cKRShaderDescription& d = parser->GetShaderSet()->GetDescription();
        // These are bare pointers that take no reference; the description holds the controllers.
        // Use them before Reset, which takes the shader set away from the parser. With no pass,
        // at(0) throws instead of reading past the end.
        for (const auto& c : d.passes.at(0).passControllers) out.push_back(c.Get());
        return out;
    }
    // Line by line: the blocks stay open for the test to look into.
    void RunLines(const std::string& text) {
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            // Without a final newline, find returns npos and substr cuts the oversized length down
            // to what is left; the next line then ends the loop. A text that does end in a newline
            // yields no extra empty line.
            parser->ParseLine(text.substr(start, end - start).c_str());
            start = end == std::string::npos ? text.size() : end + 1;
        }
    }
    // Returns an empty string when the lines raise no error. Reset runs on both paths, since an
    // error leaves the parser in the middle of open blocks just as success does.
    std::string ErrorOf(const std::string& lines, bool fixedFunction = true) {
        std::string message;
        try {
            PassControllers(lines, fixedFunction);
        } catch (const nKRCommandParser::cError& error) {
            message = error.GetMessage();
        }
        Reset();
        return message;
    }
    // The scripts run here leave their blocks open, so the parser is brought back by hand: out of
    // the error, without a shader set, with a fresh block state and at top level. Otherwise the
    // next script would begin inside the previous pass.
    void Reset() {
        parser->RecoverAfterError();
        parser->SetShaderSet(nullptr);
        parser->BlockState() = sKRMaterialBlockState{};
        parser->SetMode(cParser::kModeTopLevel);
    }
    // Gives null when the controller is of another class, which is what the EXPECT_NE checks
    // against nullptr rely on.
    template <class T>
    static T* As(cIShaderController* controller) {
        return dynamic_cast<T*>(controller);
    }
    // GoogleTest builds a new fixture object for each test, so the lists start empty there, but
    // they keep growing within a test.
    RecordingState recording;
};

// ffLighting under hardware vertex processing needs the fixed-function capability and
// enough lights; under software processing it always validates.
TEST_F(MaterialControllerTest, FFLightingChecksTheCapabilities) {
    cKRAutoRef<cShaderControllerFFLighting> lighting = Make<cShaderControllerFFLighting>();
    // The 3 are one light of type 1 and two of type 2; the three lights of type 4 do not count as
    // standard ones.
    const cKRRenderShaderContext context = WithLights({0, 1, 2, 0, 3});  // 3 standard lights
    auto* caps = device->caps;
    // The cases in order: without the capability a limit of 8 does not help; a limit of 2 is one
    // short of the 3 lights; a limit of 3 fits exactly; with software processing neither the flag
    // nor a limit of 0 matters.
    const struct {
        bool hardwareFF;
        uint32_t maxLights;
        bool hardware;
        bool valid;
    } cases[] = {
        {false, 8, true, false}, {true, 2, true, false}, {true, 3, true, true}, {false, 0, false, true},
    };
    for (const auto& c : cases) {
        caps->flags[nKRGraphic4::kFlagHWFixedFunction] = c.hardwareFF;
        caps->limits[nKRGraphic4::kLimitHWActiveLights] = c.maxLights;
        EXPECT_EQ(lighting->InitDeviceResourcesAndValidate(caps, context, c.hardware, false), c.valid)
            << c.hardwareFF << " " << c.maxLights;
    }
    // Applying gives one active-lights record that carries the count, and one light record for
    // each of the three standard lights.
    lighting->ApplyForValidation(&recording, context);
    ASSERT_EQ(recording.lightCounts.size(), 1u);
    EXPECT_EQ(recording.lightCounts[0], 3u);
    EXPECT_EQ(std::count(recording.kinds.begin(), recording.kinds.end(), nKRGraphic4::kFFLightState), 3);
    // Parameterless: any two are equal.
    cKRAutoRef<cShaderControllerFFLighting> other = Make<cShaderControllerFFLighting>();
    // Both sides go through validation before they are compared; the first one did so in the loop
    // above.
    ASSERT_TRUE(other->InitDeviceResourcesAndValidate(caps, context, false, false));
    EXPECT_TRUE(lighting->IsEqual(other.Get()));
}

// animAlpha from 0 to 1 on a triangular wave of frequency 1: alpha 1 at t = 0, 0 at t = 0.5,
// over the base colour's other bytes.
TEST_F(MaterialControllerTest, AnimAlphaFollowsItsWave) {
    cKRAutoRef<cShaderControllerAnimAlpha> anim = Make<cShaderControllerAnimAlpha>();
    // The top byte, 0x12, is replaced by the animated alpha, and 0x345678 is what must survive.
    anim->SetBaseColor(0x12345678);
    // A frequency of 1, no phase, alpha from 0 to 1, and wave type 1, which is the number the
    // script word "triangular" gives.
    anim->SetAnimation(1.0f, 0.0f, 0.0f, 1.0f, 1);
    EXPECT_EQ(anim->FactorAt(0.0f), 0xff345678u);
    EXPECT_EQ(anim->FactorAt(0.5f), 0x00345678u);
    cKRRenderContext context;
    context.deviceState = &recording;
    context.frameTime = 0.25f;
    anim->ApplyDynamicState(&context, nullptr);
    ASSERT_EQ(recording.factors.size(), 1u);
    // At t = 0.25 the wave is halfway between 1 and 0. Alpha 0.5 times 255 is 127.5, which comes
    // out as 0x80.
    EXPECT_EQ(recording.factors[0], 0x80345678u);
    EXPECT_EQ(ShaderWave(0, 2.0f, 0.25f, 1.0f), 0.25f);
    // Compared with a tolerance, because the computed peak need not be exactly 1.
    EXPECT_NEAR(ShaderWave(2, 1.0f, 0.25f, 0.0f), 1.0f, 1e-6f);
    EXPECT_EQ(ShaderWave(7, 1.0f, 0.25f, 0.0f), 0.0f);
}

// lightRadiance scales are equal when the second lies from 32 below to 31 above the first
// in units of the last place; equal controllers share a hash and compare equal.
TEST_F(MaterialControllerTest, LightRadianceScalesCompareWithinUlps) {
    // Neighbouring floats of the same sign have bit patterns that differ by 1, so adding to the
    // bits moves the value by that many units in the last place. From 1.0f, 0x3f800000, 31 steps
    // lead to 0x3f80001f and -32 steps to 0x3f7fffe0. The sum is made in 64 bits so that a
    // negative step is added as a signed number.
    auto step = [](float value, int32_t ulps) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        bits = uint32_t(int64_t(bits) + ulps);
        std::memcpy(&value, &bits, sizeof bits);
        return value;
    };
    // The stepped value is the first argument, and the window around the second is not symmetric:
    // 31 steps above still match and 32 do not, while 32 below match and 33 do not.
    const struct {
        int32_t ulps;
        bool equal;
    } cases[] = {{0, true}, {31, true}, {32, false}, {-32, true}, {-33, false}};
    for (const auto& c : cases)
        EXPECT_EQ(cShaderControllerLightRadiance::ScalesMatch(step(1.0f, c.ulps), 1.0f), c.equal) << c.ulps;
    // The two zeros have the bit patterns 0x80000000 and 0, far apart as integers, so a plain
    // distance between bits would call them different.
    EXPECT_TRUE(cShaderControllerLightRadiance::ScalesMatch(-0.0f, 0.0f));
    // Each call builds a separate controller with the same light and scale, so equality has to
    // come from the parameters and not from the pointer.
    auto made = [] {
        cKRAutoRef<cShaderControllerLightRadiance> c = Make<cShaderControllerLightRadiance>();
        c->SetLight(2, 1, 1.0f, 0.5f, 0.0f);
        // The result is not looked at; the call is here so that both controllers have been through
        // validation before IsEqual compares them.
        c->InitDeviceResourcesAndValidate(nullptr, {}, false, false);
        return c;
    };
    cKRAutoRef<cShaderControllerLightRadiance> a = made(), b = made();
    EXPECT_TRUE(a->IsEqual(b.Get()));
    EXPECT_EQ(a->GetDynamicStateFlags(), cIShaderController::kDynamic);
    // A controller that was given no light reports no dynamic state.
    EXPECT_EQ(Make<cShaderControllerLightRadiance>()->GetDynamicStateFlags(), 0);
}

// nonStandardLight: a linear-fog light index past the context's fog lights fails, the
// environment cube is not built, and a refused fog record fails quietly.
TEST_F(MaterialControllerTest, NonStandardLightChecksTypeAndIndex) {
    // One light of type 5 and one of type 6, so index 0 is the only valid index for either type.
    const cKRRenderShaderContext context = WithLights({0, 0, 0, 0, 0, 1, 1});
    cKRAutoRef<cShaderControllerNonStandardLight> refused = Make<cShaderControllerNonStandardLight>();
    refused->SetLight(5, 0);
    // Without the range fog capability even type 5 with index 0 is refused, although the context
    // has that light. The same light validates as the first case below, once the bits are set.
    device->caps->currentCaps.RasterCaps &= ~uint32_t(D3DPRASTERCAPS_FOGRANGE);
    EXPECT_FALSE(refused->InitDeviceResourcesAndValidate(device->caps, context, false, false));
    device->caps->currentCaps.RasterCaps |= D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_FOGVERTEX;
    // Index 1 is one past the single light of types 5 and 6, and -1 lies before the first. Types 4
    // and 2 fail with index 0 too; the context has no lights of either.
    const struct {
        int32_t type, index;
        bool valid;
    } cases[] = {{5, 0, true}, {5, 1, false}, {6, 0, true}, {6, 1, false}, {4, 0, false}, {2, 0, false},
                 {5, -1, false}};
    for (const auto& c : cases) {
        cKRAutoRef<cShaderControllerNonStandardLight> light = Make<cShaderControllerNonStandardLight>();
        light->SetLight(c.type, c.index);
        EXPECT_EQ(light->InitDeviceResourcesAndValidate(device->caps, context, false, false), c.valid)
            << c.type << " " << c.index;
    }
    cKRAutoRef<cShaderControllerNonStandardLight> fog = Make<cShaderControllerNonStandardLight>();
    fog->SetLight(5, 0);
    // The controllers above were only validated against the capabilities and never given the
    // recorder, so the list holds just what this call applies: a single fog record.
    fog->ApplyForValidation(&recording, context);
    EXPECT_EQ(recording.kinds, std::vector<uint8_t>{nKRGraphic4::kFogState});
}

// ffMatCoef with constants and no shape colour is static: its material record goes into the
// state block once; an attribute source makes it dynamic.
TEST_F(MaterialControllerTest, MatCoefFromConstantsIsStatic) {
    cKRAutoRef<cShaderControllerFFMatCoef> coef = Make<cShaderControllerFFMatCoef>();
    EXPECT_EQ(coef->GetDynamicStateFlags(), 0);
    sShaderColorSource red;
    red.rgb[0] = 1.0f;
    sShaderScalarSource half;
    half.value = 0.5f;
    coef->SetDiffuse(red, half);
    // With constant sources only, the complete material can be recorded here, before any draw
    // supplies attribute data.
    coef->AddStaticState(&recording, {});
    ASSERT_EQ(recording.materials.size(), 1u);
    const nKRGraphic4::cFFMaterialState& m = recording.materials[0];
    // The ambient colour was not set and comes out as all ones.
    EXPECT_EQ(std::vector<float>(m.ambient, m.ambient + 4), (std::vector<float>{1, 1, 1, 1}));
    // The record keeps alpha first: 0.5 from the scalar source, then red 1, green 0 and blue 0.
    EXPECT_EQ(std::vector<float>(m.diffuse, m.diffuse + 4), (std::vector<float>{0.5f, 1, 0, 0}));
    // Specular was not set either; it comes out black with alpha 1.
    EXPECT_EQ(std::vector<float>(m.specular, m.specular + 4), (std::vector<float>{1, 0, 0, 0}));
    sShaderScalarSource fromData;
    // Giving an offset in place of a value makes the source read from attribute data. One such
    // source, here the power, is enough to make the whole controller dynamic.
    fromData.offset = 4;
    coef->SetPower(fromData);
    EXPECT_EQ(coef->GetDynamicStateFlags(), cIShaderController::kDynamic);
}

// ffDepthOffset moves the projection's [2][1] by offset / -32768 of [3][1] and puts it back.
TEST_F(MaterialControllerTest, DepthOffsetAndItsRestore) {
    cKRAutoRef<cShaderControllerFFDepthOffset> offset = Make<cShaderControllerFFDepthOffset>();
    // 16384 / -32768 is -0.5, and times the 2 placed in [3][1] below that gives the -1 expected in
    // [2][1].
    offset->SetOffset(16384);
    cKRRenderContext context;
    context.deviceState = &recording;
    // The shift is a multiple of this element, so it needs a value other than zero for the offset
    // to show.
    context.projection.At(3, 1) = 2.0f;
    offset->ApplyDynamicState(&context, nullptr);
    // Must follow ApplyDynamicState. The changed matrix goes only to the device state, so the
    // context still holds the original, and that is what is sent back as the second projection.
    offset->RestoreState(&context);
    ASSERT_EQ(recording.projections.size(), 2u);
    EXPECT_EQ(recording.projections[0].At(2, 1), -1.0f);
    EXPECT_EQ(recording.projections[1], context.projection);
    EXPECT_EQ(offset->GetDynamicStateFlags(), 3);
}

// The pass commands make their controllers with the values the words give.
TEST_F(MaterialControllerTest, CommandsMakeTheirControllers) {
    std::vector<cIShaderController*> made = PassControllers(
        "colorScalar (0.5, 1.0, 0.0) -animAlpha triangular 1 0.5 (0.25, 0.75)\n"
        "colorScalar -lightRadiance point 1 (1, 0.5, 0.25)\n"
        "colorScalar (1, 0, 0) 0.5 -applyShapeColor 0\n"
        "ffDepthOffset 3\nnonStandardLight linearFog 0\nffIdentityModelTransform\nffScaleModelTransform 2\n"
        "ffLighting -normalizeNormals true\nffMatCoef -diff (0, 1, 0) -specPow 8\n"
        "forceDepthTestFailCondition renderableIsNotTargetBounded -else acceptIfLess\n"
        "applyStencilStateForOverlappingReflections\nsendNotifyString \"reflection drawn\"\n");
    // The script has 12 command lines. One of them adds no controller, and the fixed-function pass
    // supplies its own at index 0, which brings the count back to 12.
    ASSERT_EQ(made.size(), 12u);  // ffIdentityModelTransform adds none
    // This is where ffIdentityModelTransform shows: it switches off the geometry transform on the
    // pass's own controller.
    EXPECT_FALSE(As<cShaderControllerFixedFunctionPass>(made[0])->GetUseGeometryTransform());
    const auto& anim = As<cShaderControllerAnimAlpha>(made[1])->Parameters();
    // The three colour words become bytes, 0.5 to 0x80, 1.0 to 0xff and 0.0 to 0x00, under an
    // opaque alpha that the animation later replaces.
    EXPECT_EQ(anim.baseColor, 0xff80ff00u);
    EXPECT_EQ(anim.waveType, 1);
    EXPECT_EQ(anim.phase, 0.5f);
    EXPECT_EQ(anim.endAlpha, 0.75f);
    const auto& radiance = As<cShaderControllerLightRadiance>(made[2])->Parameters();
    // The word "point" is stored as light type 2, and the 1 after it as the index.
    EXPECT_EQ(radiance.type, 2);
    EXPECT_EQ(radiance.index, 1);
    EXPECT_EQ(radiance.scale[2], 0.25f);
    const auto& plain = As<cShaderControllerTextureLightColor>(made[3])->Parameters();
    // A literal colour and a literal alpha are stored as constant values in their sources.
    EXPECT_EQ(plain.rgb.rgb[0], 1.0f);
    EXPECT_EQ(plain.alpha.value, 0.5f);
    EXPECT_EQ(plain.shapeColorIndex, 0);
    EXPECT_EQ(As<cShaderControllerFFDepthOffset>(made[4])->Parameters().offset, 3);
    // "linearFog" gives type 5, the number the nonStandardLight test passes directly.
    EXPECT_EQ(As<cShaderControllerNonStandardLight>(made[5])->Parameters().type, 5);
    EXPECT_EQ(As<cShaderControllerFFScaleModelTransform>(made[6])->Parameters().value, 2.0f);
    EXPECT_NE(As<cShaderControllerFFLighting>(made[7]), nullptr);
    const auto& coef = As<cShaderControllerFFMatCoef>(made[8])->Parameters();
    // Entry 1 of the colours is the diffuse one, and its element 1 is the green given by -diff (0,
    // 1, 0).
    EXPECT_EQ(coef.colors[1].rgb[1], 1.0f);
    EXPECT_EQ(coef.power.value, 8.0f);
    const auto& fail = As<cShaderControllerForceDepthTestFail>(made[9])->Parameters();
    // The condition word and the word after -else are both stored as numbers, and here both happen
    // to be 1.
    EXPECT_EQ(fail.mode, 1);
    EXPECT_EQ(fail.function, 1);
    EXPECT_NE(As<cShaderControllerReflectionStencil>(made[10]), nullptr);
    // The quotes keep the two words together as one argument and are not part of the stored text.
    EXPECT_EQ(As<cShaderControllerSendNotifyString>(made[11])->GetText(), "reflection drawn");
    EXPECT_EQ(made[11]->GetDynamicStateFlags(), cIShaderController::kDynamic);
    // ffLighting's render state went into the pass.
    EXPECT_EQ(parser->GetShaderSet()->GetDescription().passes[0].passStates.GetCount(), 1u);
    // Comes last, because the pointers in made must not be used once the parser gives up its
    // shader set.
    Reset();
}

// Each case runs in a pass of its own, and ErrorOf resets the parser afterwards, so a failed
// command cannot influence the next case. The flag chooses whether that pass is a fixed-function
// one.
TEST_F(MaterialControllerTest, CommandErrors) {
    const struct {
        const char* lines;
        bool fixedFunction;
        const char* error;
    } cases[] = {
        {"colorScalar -lightRadiance environmentCube 0 (1,1,1)\n", true, "Requires a standard light type"},
        {"colorScalar 1 -lightRadiance point 0 (1,1,1)\n", true, "Syntax error"},
        {"forceDepthTestFailCondition renderableIsNotTargetBounded\n", true, "Wrong number of switch arguments"},
        {"forceDepthTestFailCondition -else accept\n", true, "Wrong number of non-switch arguments"},
        {"applyStencilStateForOverlappingReflections -now\n", true, "Wrong number of switch arguments"},
        {"ffIdentityModelTransform\n", false, "Not in a fixed function pass section"},
        {"ffScaleModelTransform 2\n", false, "Not in a fixed function pass section"},
        {"ffMatCoef -amb (1,1)\n", true, "not a 3 or 4 element float expression"},
        {"ffMatCoef -amb @missing\n", true, "unknown attribute name"},
        {"ffLighting -enable true\n", false, "Not in a fixed function pass section"},
        {"ffLighting -enable false\n", false, ""},
        {"colorScalar (1,1,1) -animAlpha square 1 0 (0,1)\n", true, "Unknown enum 'square'"},
    };
    for (const auto& c : cases) {
        const std::string message = ErrorOf(c.lines, c.fixedFunction);
        // The case of no expected error needs its own branch: find would locate an empty string in
        // any message, so the substring check could not fail.
        if (c.error[0] == '\0')
            EXPECT_EQ(message, "") << c.lines;
        else
            EXPECT_NE(message.find(c.error), std::string::npos) << c.lines << " gave: " << message;
    }
}

// Attribute references: a float4 colour gives its alpha 12 bytes on, a float3 a constant
// alpha 1.0, and a float1 scalar its offset.
TEST_F(MaterialControllerTest, AttributeReferences) {
    // The attributes must be declared before PassControllers runs, because the @ names are looked
    // up in the parser's attribute table while each command is parsed.
    parser->SetMode(cParser::kModeCreatingShader);
    RunLines("material\n attributes\n  attribute tint float4\n  attribute glow float3\n  attribute width float1\n end\nend\n");
    // The pass is not a fixed-function one, so no controller of its own comes first and made[0]
    // belongs to the first colorScalar.
    const std::vector<cIShaderController*> made =
        PassControllers("colorScalar @tint\ncolorScalar @glow @width\n", false);
    ASSERT_EQ(made.size(), 2u);
    // Offsets are taken from the table instead of being written out, since the layout follows type
    // ids and not the order of declaration.
    cIKRMaterialAttributeTable* table = parser->GetAttributeTable();
    const int32_t tint = table->FindAttribute("tint", kKRTypedFloat4).offset;
    const auto& first = As<cShaderControllerTextureLightColor>(made[0])->Parameters();
    EXPECT_EQ(first.rgb.offset, tint);
    EXPECT_EQ(first.alpha.offset, tint + 12);
    const auto& second = As<cShaderControllerTextureLightColor>(made[1])->Parameters();
    EXPECT_EQ(second.rgb.offset, table->FindAttribute("glow", kKRTypedFloat3).offset);
    // The second word names the alpha source, so alpha is read from "width", apart from the
    // colour.
    EXPECT_EQ(second.alpha.offset, table->FindAttribute("width", kKRTypedFloat1).offset);
    EXPECT_EQ(As<cShaderControllerTextureLightColor>(made[1])->GetDynamicStateFlags(), cIShaderController::kDynamic);
    Reset();
}

}  // namespace

namespace {

// sendNotifyString posts its text as a notification on the second message server; two
// controllers with the same text are equal, one without text is static.
TEST_F(MaterialControllerTest, SendNotifyStringPostsItsText) {
    cKRAutoRef<cIKRSystemService> service(static_cast<cIKRSystemService*>(cKRMessageServer2::Create()));
    ASSERT_TRUE(mFrameWork->AddSystemService(service));
    // The lookup of the message server is cached, so the cache is cleared after the service is
    // added; otherwise KRGetMessageServer2 could still return an earlier result.
    KRResetCachedServices();
    cIKRMessageServer2* server = KRGetMessageServer2();
    ASSERT_NE(server, nullptr);
    cKRAutoRef<cShaderControllerSendNotifyString> notify = Make<cShaderControllerSendNotifyString>();
    EXPECT_EQ(notify->GetDynamicStateFlags(), 0);
    notify->SetText("hello");
    // Only the difference is checked, so messages already posted do not disturb the test.
    const uint32_t before = server->GetPostedMessageCount();
    // Null is enough for both arguments, as posting the text needs neither the render context nor
    // an entry's data.
    notify->ApplyDynamicState(nullptr, nullptr);
    EXPECT_EQ(server->GetPostedMessageCount(), before + 1);
    cKRAutoRef<cShaderControllerSendNotifyString> same = Make<cShaderControllerSendNotifyString>();
    same->SetText("hello");
    // Both controllers are validated before the comparison, as in the other equality tests.
    notify->InitDeviceResourcesAndValidate(nullptr, {}, false, false);
    same->InitDeviceResourcesAndValidate(nullptr, {}, false, false);
    EXPECT_TRUE(notify->IsEqual(same.Get()));
    // The notification was posted but not delivered, so it is taken out of the queue before the
    // test ends.
    server->RemovePostedMessagesTo(nullptr);
}

}  // namespace
