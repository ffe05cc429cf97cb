// The render-target controller: what it refuses at validation, the targets, viewport and
// clear it sets for every draw and what it puts back; the renderTarget command that makes it.
#include "materials/shaders/ShaderControllerRenderTarget.h"
#include "materials/tests/MaterialStateFixture.h"
#include "materials/tests/RecordingDeviceState.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace materialtest;
using namespace nKRGraphic4;
using texturetest::MessageCapture;

namespace rendertargetcontrollertest {

using cParser = cKRSceneGraphMaterialParser;

// The tests drive the controller in two ways: directly, by setting up one from Make, validating it
// and then applying it, or through the renderTarget command, whose controllers are read back from
// the pass.
class RenderTargetControllerTest : public MaterialStateFixture {
protected:
    void SetUp() override {
        MaterialStateFixture::SetUp();
        // Replaces the whole list, so A8R8G8B8 is the one format the caps report in these tests.
        device->caps->currentFormats = {GetPixelFormatRegistry()->GetPixelFormat(D3DFMT_A8R8G8B8)};
    }
    // Every call gives a separate controller without a target chosen by the test. Callers set the
    // parameters first and validate afterwards, since validation judges what has been set.
    static cKRAutoRef<cShaderControllerRenderTarget> Make() {
        return cKRAutoRef<cShaderControllerRenderTarget>(
            static_cast<cShaderControllerRenderTarget*>(static_cast<cIShaderController*>(
                cShaderControllerRenderTarget::Create())));
    }
    // A render-target texture of the surfaces registered under the name.
    void RegisterTarget(const char* name, uint32_t surfaceCount) {
        // A failed ASSERT leaves only this helper and not the calling test, which then goes on
        // without the texture. It also requires the helper to return void.
        cKRAutoRef<cIKRRenderTargetTextureInit> init;
        ASSERT_TRUE(KRCreateInstance(cIKRRenderTargetTextureInit::kCLSID, init.Receive()));
        ASSERT_TRUE(init->Setup(16, 16, 32, 8, 0, surfaceCount, 0, 0));
        GetSGTextureManager()->RegisterTexture(init.Get(), name, 5);
    }
    bool Validate(cShaderControllerRenderTarget* controller, uint32_t deviceTargets) {
        // The limit is written first because validation compares against it, and it stays in the
        // caps after the call until something sets it again. The last argument is false here; the
        // test that counts messages calls the controller itself and passes true.
        device->caps->limits[kLimitSimultaneousRenderTargets] = deviceTargets;
        return controller->InitDeviceResourcesAndValidate(device->caps, {}, false, false);
    }
    // Stand-ins for the viewer's surfaces: the controller only hands them on.
    cISurface* Surface(size_t i) { return reinterpret_cast<cISurface*>(&surfaces[i]); }

    // Only the eight distinct addresses matter, not the zeros stored there. Surface accepts 0 to
    // 7, and its result must not be dereferenced, as no surface object lives there.
    std::array<uint64_t, 8> surfaces{};
};

// Validation by target kind and surface index; the viewer's surfaces must be below the
// device's count, a texture's below its own.
TEST_F(RenderTargetControllerTest, ValidationRefusesSurfacesThatAreNotThere) {
    // The rows below refer to these by name: a target with four surfaces, one with a single
    // surface, and an ordinary image that is no render target.
    RegisterTarget("four", 4);
    RegisterTarget("one", 1);
    PutImage("plain", MakeImage(8, 8, 1, kSGImageARGB32));
    // Surface -1 stands for all surfaces, which is why "four" with -1 fails on a device with one
    // target while its single surface 3 passes on the same device. For the viewer the index is
    // measured against the device: with 4 targets, 3 is the last valid one and 4 is refused.
    const struct {
        int32_t kind;
        const char* texture;
        int32_t surface;
        uint32_t deviceTargets;
        bool valid;
        const char* message;
    } cases[] = {
        {0, nullptr, 0, 1, true, ""},
        {0, nullptr, 1, 4, false, "compositing target only has one render target surface"},
        {1, nullptr, -1, 1, true, ""},
        {1, nullptr, 3, 4, true, ""},
        {1, nullptr, 4, 4, false, "out of range surface index"},
        {1, nullptr, 1, 1, false, "out of range surface index"},
        {2, "four", -1, 1, false, "has more RT surfaces (4) than the device supports (1)"},
        {2, "four", -1, 4, true, ""},
        {2, "one", -1, 1, true, ""},
        {2, "four", 4, 4, false, "out of range surface index"},
        {2, "four", 3, 1, true, ""},
        {2, "plain", 0, 4, false, "does not identify a render target texture"},
        {2, nullptr, 0, 4, false, "render target texture handle is invalid"},
    };
    for (const auto& c : cases) {
        cKRAutoRef<cShaderControllerRenderTarget> controller = Make();
        // Rows without a texture name set only the kind and the surface. For kind 2 this leaves
        // the texture handle unset, which is the invalid-handle case in the last row.
        if (c.texture != nullptr)
            controller->SetTargetTexture(cSGTextureHandle(c.texture), c.surface);
        else
            controller->SetTarget(c.kind, c.surface);
        device->caps->limits[kLimitSimultaneousRenderTargets] = c.deviceTargets;
        // Created anew for each row just before validation, so the expected count of one belongs
        // to this row alone.
        MessageCapture messages;
        const bool valid = controller->InitDeviceResourcesAndValidate(device->caps, {}, false, true);
        EXPECT_EQ(valid, c.valid) << c.kind << " " << c.surface << " " << c.deviceTargets;
        if (!c.valid) {
            EXPECT_EQ(messages.Count(c.message), 1u) << messages.Text();
        }
    }
}

// Per draw: the viewer's surfaces up to the device's count, the viewport of the mode and the
// clear with its flags; with restore the viewer's targets and viewport come back.
TEST_F(RenderTargetControllerTest, DrawsSetTargetsViewportAndClear) {
    cKRAutoRef<cShaderControllerRenderTarget> controller = Make();
    controller->SetTarget(cShaderControllerRenderTarget::kTargetViewer, -1);
    controller->SetViewportMode(cShaderControllerRenderTarget::kViewportFromParent);
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    controller->SetClearColor(true, color);
    controller->SetClearDepthStencil(true, 0.75f, 3);
    controller->SetRestore(true);
    // With restore asked for the flags are 3; the second controller at the end of the test does
    // not ask for it and gives 1.
    EXPECT_EQ(controller->GetDynamicStateFlags(), 3);
    // The device limit of 2 is deliberately below the three surfaces the context offers, so the
    // draw has to cut the list short.
    ASSERT_TRUE(Validate(controller.Get(), 2));

    RecordingDeviceState recording;
    cKRRenderContext parent;
    // The third and fourth numbers are sizes, not edges: left 0.25 plus width 0.5 gives the right
    // edge 0.75 expected below.
    parent.viewport = {0.25f, 0.25f, 0.5f, 0.5f};
    cKRRenderContext context;
    context.deviceState = &recording;
    context.device = device;
    context.parent = &parent;
    context.targetSurfaceCount = 3;
    for (size_t i = 0; i < 3; ++i) context.targetSurfaces[i] = Surface(i);
    // An address apart from the three colour surfaces, so that a mix-up of depth and colour would
    // show.
    context.targetDepthSurface = Surface(7);
    controller->ApplyDynamicState(&context, nullptr);

    const auto targets = recording.Of<cRenderTargetsState>();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0]->targets[0], Surface(0));
    EXPECT_EQ(targets[0]->targets[1], Surface(1));
    EXPECT_EQ(targets[0]->targets[2], nullptr);  // the device draws into two
    EXPECT_EQ(targets[0]->depthStencil, Surface(7));
    const auto viewports = recording.Of<cViewportState>();
    ASSERT_EQ(viewports.size(), 1u);
    EXPECT_EQ(viewports[0]->left, 0.25f);
    EXPECT_EQ(viewports[0]->right, 0.75f);
    ASSERT_EQ(device->clears.size(), 1u);
    // Direct3D's clear bits for target (1), depth (2) and stencil (4) added together, as both
    // clears were switched on.
    EXPECT_EQ(device->clears[0].flags, 7u);
    // Packed as alpha, red, green, blue, while the input is red first: alpha 1 gives ff, red 1
    // gives ff, green 0.5 gives 127.5 rounded up to 80, and blue 0 gives 00.
    EXPECT_EQ(device->clears[0].color, 0xffff8000u);
    EXPECT_EQ(device->clears[0].z, 0.75f);
    EXPECT_EQ(device->clears[0].stencil, 3u);

    controller->RestoreState(&context);
    // Of is called again because the earlier lists were taken before RestoreState added its
    // records. Index 1 is the restored viewport, which spans the full width from 0 to 1 and not
    // the parent's 0.25 to 0.75.
    ASSERT_EQ(recording.Of<cRenderTargetsState>().size(), 2u);
    EXPECT_EQ(recording.Of<cViewportState>()[1]->left, 0.0f);
    EXPECT_EQ(recording.Of<cViewportState>()[1]->right, 1.0f);

    // One surface beyond the context's: no target is set at all.
    cKRAutoRef<cShaderControllerRenderTarget> beyond = Make();
    // Index 3 passes validation, being below the device's 4, but the context holds only surfaces 0
    // to 2. The mismatch shows up at the draw, where the count of target records stays at 2.
    beyond->SetTarget(cShaderControllerRenderTarget::kTargetViewer, 3);
    ASSERT_TRUE(Validate(beyond.Get(), 4));
    beyond->ApplyDynamicState(&context, nullptr);
    EXPECT_EQ(recording.Of<cRenderTargetsState>().size(), 2u);
    EXPECT_EQ(beyond->GetDynamicStateFlags(), 1);
}

// Equal parameters make equal controllers (the material manager keeps one).
TEST_F(RenderTargetControllerTest, EqualParametersAreEqual) {
    RegisterTarget("glow", 1);
    // Builds and validates a new controller on each call, so equality cannot come from comparing
    // an object with itself. EXPECT is used because ASSERT does not compile in a function that
    // returns a value.
    auto made = [&](int32_t surface) {
        cKRAutoRef<cShaderControllerRenderTarget> c = Make();
        c->SetTargetTexture(cSGTextureHandle("glow"), surface);
        c->SetViewportMode(cShaderControllerRenderTarget::kViewportFull);
        EXPECT_TRUE(Validate(c.Get(), 1));
        return c;
    };
    EXPECT_TRUE(made(0)->IsEqual(made(0).Get()));
    // The texture has a single surface, so 0 and -1 would reach the same one, yet the controllers
    // count as different: the parameters are compared as they were set.
    EXPECT_FALSE(made(0)->IsEqual(made(-1).Get()));
}

// The renderTarget command: keywords, existing and new textures, and its refusals.
TEST_F(RenderTargetControllerTest, RenderTargetCommand) {
    // Two commands: the first draws into the viewer's surface 1, the second, spread over two
    // literals, creates a texture with two colour surfaces and selects them all with -1.
    InPass("renderTarget viewerRenderTarget -surfaceIndex 1 -clearColor (0, 0, 1) -undo\n"
           "renderTarget glowTarget -fixed (32, 16) -numColorSurfaces 2 -allocateDepthBuffer false "
           "-setViewport viewportFromParentRenderContext -surfaceIndex -1\n",
           "-fixedFunction");
    std::vector<cIShaderController*> made = Controllers();
    ASSERT_EQ(made.size(), 3u);  // the fixed-function pass's own first
    const auto& viewer = dynamic_cast<cShaderControllerRenderTarget*>(made[1])->Parameters();
    EXPECT_EQ(viewer.targetKind, 1);
    EXPECT_EQ(viewer.surfaceIndex, 1);
    // No -setViewport in the first command leaves mode 0; viewportFromParentRenderContext in the
    // second gives 1.
    EXPECT_EQ(viewer.viewportMode, 0);
    EXPECT_EQ(viewer.clearColor, 1);
    EXPECT_EQ(viewer.colorValue[2], 1.0f);
    // The colour was written with three components, so this 1 is the alpha filled in by the
    // command.
    EXPECT_EQ(viewer.colorValue[3], 1.0f);
    EXPECT_EQ(viewer.restore, 1);
    const auto& texture = dynamic_cast<cShaderControllerRenderTarget*>(made[2])->Parameters();
    EXPECT_EQ(texture.targetKind, 2);
    EXPECT_EQ(texture.surfaceIndex, -1);
    EXPECT_EQ(texture.viewportMode, 1);
    EXPECT_NE(texture.texture, -1);
    ASSERT_TRUE(GetSGTextureManager()->HasTexture("glowTarget"));
    // Surface -1 needs the device to take both of the texture's surfaces at once, hence a limit of
    // 2.
    EXPECT_TRUE(Validate(dynamic_cast<cShaderControllerRenderTarget*>(made[2]), 2));
    Reset();
}

TEST_F(RenderTargetControllerTest, RenderTargetCommandRefusals) {
    PutImage("plain", MakeImage(8, 8, 1, kSGImageARGB32));
    // The texture is made known to the manager first. The line "renderTarget plain" has neither
    // -ratio nor -fixed and still must not raise the missing-switch error that "fresh" does, as it
    // names an existing texture.
    GetSGTextureManager()->AcquireTexture("plain");
    // The counts 5 and 0 lie just outside the allowed 1 to 4 on either side. The two lines without
    // exactly one of -ratio and -fixed cover both none and both at once.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"renderTarget fresh -numColorSurfaces 5 -fixed (8, 8)\n", "Bad -numColorSurfaces 5 (1 to 4)"},
        {"renderTarget fresh -numColorSurfaces 0 -fixed (8, 8)\n", "Bad -numColorSurfaces 0 (1 to 4)"},
        {"renderTarget fresh\n", "Missing -ratio/-fixed switch"},
        {"renderTarget fresh -ratio (1, 1) -fixed (8, 8)\n", "Conflicting -ratio/-fixed switches"},
        {"renderTarget backbuffer -setViewport sideways\n", "Unknown enum 'sideways'"},
    };
    for (const auto& c : cases) {
        const std::string message = ErrorOf(c.line, "-fixedFunction");
        EXPECT_NE(message.find(c.error), std::string::npos) << c.line << " gave: " << message;
    }
    // A plain texture and a ratio target without non-power-of-2 support fail validation
    // without raising, and add nothing.
    device->caps->flags[kFlagNonPow2Textures] = device->caps->flags[kFlagNonPow2Conditional] = false;
    for (const char* line : {"renderTarget plain\n", "renderTarget halfSize -ratio (0.5, 0.5)\n"}) {
        // The refused line stands between two good commands, which shows that it raises no error
        // and that the line after it raises none either.
        EXPECT_EQ(ErrorOf(std::string("renderTarget backbuffer\n") + line + "cullmode none\n", "-fixedFunction"), "");
        // Run again with the refused line alone, so that a controller count of 1 leaves no room
        // for one added by it.
        InPass(line, "-fixedFunction");
        EXPECT_EQ(parser->GetMode(), cParser::kModeValidationFailed) << line;
        EXPECT_EQ(Controllers().size(), 1u) << line;  // the fixed-function pass's own
        Reset();
    }
    // Although the line ran twice, the target that failed validation must not stay registered
    // under its name.
    EXPECT_FALSE(GetSGTextureManager()->HasTexture("halfSize"));
}

}  // namespace rendertargetcontrollertest
