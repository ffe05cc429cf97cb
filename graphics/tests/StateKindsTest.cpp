/*
 * Checks the state record kinds from three sides: the Direct3D calls they turn into, the values of
 * the default image, and their validation against device capabilities. For the calls, a record is
 * applied to the default state, the deferred groups are flushed and the recorded calls are
 * compared as text. Validation takes a different path: it returns a verdict and may write a
 * message, and the mode argument selects the hardware or the software capability set. Applying
 * does not depend on that verdict, so a record that validation refuses can still be sent.
 */
#include "graphics/tests/DeviceStateTestSupport.h"

#include "graphics/base/KRGraphic4Error.h"

#include <bit>
#include <functional>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

using StateKinds = DeviceStateFixture;
using tCalls = std::vector<std::string>;

// Direct3D takes float states as the raw bits of the float in a 32-bit value. The result is
// widened to 64 bits to fit the argument list of CallText.
uint64_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
std::string RS(uint64_t state, uint64_t value) { return CallText("SetRenderState", {state, value}); }
std::string TSS(uint64_t stage, uint64_t state, uint64_t value) {
    return CallText("SetTextureStageState", {stage, state, value});
}
std::string SS(uint64_t sampler, uint64_t state, uint64_t value) {
    return CallText("SetSamplerState", {sampler, state, value});
}

// A record of no kind of the family.
struct cForeignRecord final : cStateValueOf<cForeignRecord, 40> {};

// Every kind applied to the default image, with the Direct3D calls it makes once the
// deferred groups are flushed: values equal to the defaults are never sent.
TEST_F(StateKinds, EachKindSendsItsPayloadAsDirect3DValues) {
    // A size other than that of the default target makes a wrongly kept target visible: the
    // viewport and scissor cases below would come out with other pixel numbers.
    cKRAutoRef<cRenderTargetSurface> target = RenderTarget(32, 16);
    void* rawTarget = nullptr;
    // The recorder logs raw Direct3D pointers, so the expected text needs the surface behind the
    // wrapper.
    ASSERT_TRUE(target->QueryInterface(kD3DSurfaceQuery, &rawTarget));

    cRenderTargetsState targets;
    targets.targets[0] = target.Get();
    cViewportState viewport;
    // Edges are fractions of the target. On the default target, 64 by 32, left 0.25 gives x = 16,
    // right 0.75 gives a width of 48 - 16 = 32, and bottom 1.0 gives the full height of 32.
    viewport.right = 0.75f, viewport.left = 0.25f, viewport.bottom = 1.0f;
    cDepthRangeState depth;
    // Viewport rectangle and depth range share one Direct3D call, so changing the depth alone
    // sends the full rectangle again.
    depth.minZ = 0.5f, depth.maxZ = 0.75f;
    // A freshly built record is not the neutral state. This one turns clipping off, and the
    // untouched fill and shade records below select wireframe and flat, so all three differ from
    // the default image and produce a call.
    cClippingState clipping;
    cCullModeState cull;
    // Modes are numbered from 0 and Direct3D's from 1, so 2 becomes D3DCULL_CCW, which is 3.
    cull.mode = 2;
    cFillModeState fill;
    cShadeModeState shade;
    cColorWriteEnableState writes;
    // Four different masks show that each one reaches its own render state; the default of 15
    // would have sent nothing.
    writes.masks[0] = 1, writes.masks[1] = 2, writes.masks[2] = 4, writes.masks[3] = 8;
    cFogState fog;
    fog.enabled = 1, fog.perPixel = 1, fog.mode = 3;
    // Red 1.0 gives 256, which is limited to 255, and green 0.5 gives 128. With full alpha the
    // colour is 0xFFFF8000.
    fog.red = 1.0f, fog.green = 0.5f, fog.blue = 0.0f;
    fog.density = 0.5f, fog.start = 2.0f, fog.end = 3.0f;
    cFFLightingState lighting;
    // The other two fields stay at 0, which also switches off lighting and the local viewer, both
    // on by default. That is why three calls are expected for one assignment.
    lighting.normalizeNormals = 1;
    cFFLightState light;
    light.index = 1, light.type = 2, light.range = 9.0f, light.diffuse[0] = 0.5f;
    cFFActiveLightsState active;
    // Lights 0 and 1 are enabled one by one. Ambient red 1.0 gives 64, or 0x40, and green 0.5
    // gives 32, or 0x20, hence 0xFF402000.
    active.count = 2, active.ambient[0] = 1.0f, active.ambient[1] = 0.5f;
    cFFMaterialState material;
    material.ambient[0] = 1.0f, material.ambient[1] = 0.25f, material.diffuse[1] = 0.5f, material.power = 8.0f;
    cFFMaterialSourceState sources;
    // Specular is left at 0 and its call is still expected, because 0 differs from the default
    // source.
    sources.ambient = 1, sources.diffuse = 2, sources.emissive = 1;
    cFFTextureCoordsSourceState coords;
    // The source is either a coordinate set number or a generated coordinate such as this one,
    // which maps to a Direct3D flag.
    coords.stage = 2, coords.source = cFFTextureCoordsSourceState::kCameraSpacePosition;
    cFFTextureTransformState transform;
    transform.stage = 1, transform.transform = Matrix4f::Identity();
    transform.transform.At(0, 3) = 0.5f;
    cFFTextureTransformTypeState transformType;
    // The count and the projected flag are joined in one value, 2 + D3DTTFF_PROJECTED.
    transformType.count = 2, transformType.projected = 1;
    cAlphaBlendState blend;
    // Blend factors are one below Direct3D's: 4 becomes D3DBLEND_SRCALPHA (5) and 5 becomes
    // D3DBLEND_INVSRCALPHA (6).
    blend.enabled = 1, blend.source = 4, blend.destination = 5;
    cAlphaTestState alphaTest;
    alphaTest.enabled = 1, alphaTest.reference = 128;
    cAlphaTestFunction alphaFunction;
    // Comparison functions are also one below Direct3D's: 4 becomes D3DCMP_GREATER (5). The depth
    // and stencil functions below follow the same rule.
    alphaFunction.function = 4;
    cDepthTestState depthTest;
    cDepthTestFunction depthFunction;
    depthFunction.function = 1;
    cStencilTestState stencil;
    // The read mask and the reference belong to the stencil function record, so this one sends
    // just the switch and the write mask.
    stencil.enabled = 1, stencil.writeMask = 0xF0;
    cStencilTestFunction stencilFunction;
    stencilFunction.function = 2, stencilFunction.reference = 7, stencilFunction.mask = 0xF;
    cStencilOperationState stencilOps;
    // Operations shift by one as well: 1, 2 and 3 are sent as 2, 3 and 4.
    stencilOps.onFail = 1, stencilOps.onDepthFail = 2, stencilOps.onPass = 3;
    cTextureBlendState stage;
    // Operations shift by one, so 3 becomes D3DTOP_MODULATE (4), but arguments do not follow
    // Direct3D's numbering: 3 means diffuse, 5 the texture factor and 0 the current value.
    stage.stage = 1, stage.result = 1, stage.colorOperation = 3, stage.colorArgument1 = 2;
    stage.colorArgument2 = 3 | cTextureBlendState::kComplement, stage.alphaOperation = 1, stage.alphaArgument1 = 5;
    // The modifier is added to argument 0, so the current value is sent with its alpha replicated.
    // Validation refuses this for an alpha argument, yet applying sends it.
    stage.alphaArgument2 = cTextureBlendState::kAlphaReplicate;
    cTextureFactorState factor;
    factor.color = 0x80FF0000;
    cSpecularAddState specular;
    specular.enabled = 1;
    cTextureAddressingState addressing;
    // Address modes are one below Direct3D's, so 2 becomes clamp. The w mode stays at 0, which is
    // the default wrap, and needs no call.
    addressing.sampler = 3, addressing.u = 2, addressing.v = 2;
    cTexCoordInterpolationState wrap;
    // Set 9 belongs to the upper eight, whose Direct3D render states do not follow on from the
    // first eight.
    wrap.coordinateSet = 9, wrap.wrap = 5;
    cTextureFilterState filter;
    // Here 1 means linear, one below Direct3D's number.
    filter.magnification = 1, filter.minification = 1, filter.maxAnisotropy = 4;
    cTextureMipFilterState mip;
    // Mip filters use Direct3D's own numbers, unlike the filters above: 2 is linear and 0 is none.
    // The bias is sent as float bits.
    mip.filter = 2, mip.lodBias = -1.0f;
    cScissorTestState scissor;
    // Fractions of the default target again: half of 64 by 32 gives the rectangle 0, 0, 32, 16.
    scissor.right = 0.5f, scissor.bottom = 0.5f, scissor.enabled = 1;
    const cForeignRecord foreign;

    struct Case {
        // Refers to the local records above, so these have to outlive the table.
        const cStateValue& record;
        tCalls calls;
    } cases[] = {
        {targets, {CallText("SetRenderTarget", {0, RecordingDevice::Ptr(rawTarget)})}},
        {viewport, {CallText("SetViewport", {16, 0, 32, 32, 0, Bits(1.0f)})}},
        {depth, {CallText("SetViewport", {0, 0, kWidth, kHeight, Bits(0.5f), Bits(0.75f)})}},
        {clipping, {RS(D3DRS_CLIPPING, 0)}},
        {cull, {RS(D3DRS_CULLMODE, D3DCULL_CCW)}},
        {fill, {RS(D3DRS_FILLMODE, D3DFILL_WIREFRAME)}},
        {shade, {RS(D3DRS_SHADEMODE, D3DSHADE_FLAT)}},
        {writes,
         {RS(D3DRS_COLORWRITEENABLE, 1), RS(D3DRS_COLORWRITEENABLE1, 2), RS(D3DRS_COLORWRITEENABLE2, 4),
          RS(D3DRS_COLORWRITEENABLE3, 8)}},
        // Colour channels times 256, limited to a byte; table fog for per-pixel fog.
        {fog,
         {RS(D3DRS_FOGENABLE, 1), RS(D3DRS_RANGEFOGENABLE, 0), RS(D3DRS_FOGCOLOR, 0xFFFF8000),
          RS(D3DRS_FOGTABLEMODE, 3), RS(D3DRS_FOGDENSITY, Bits(0.5f)), RS(D3DRS_FOGSTART, Bits(2.0f)),
          RS(D3DRS_FOGEND, Bits(3.0f))}},
        {lighting, {RS(D3DRS_LIGHTING, 0), RS(D3DRS_LOCALVIEWER, 0), RS(D3DRS_NORMALIZENORMALS, 1)}},
        {light, {CallText("SetLight", {1})}},
        // Ambient channels times 64.
        {active,
         {CallText("LightEnable", {0, 1}), CallText("LightEnable", {1, 1}), RS(D3DRS_AMBIENT, 0xFF402000)}},
        {material, {CallText("SetMaterial", {})}},
        {sources,
         {RS(D3DRS_COLORVERTEX, 0), RS(D3DRS_AMBIENTMATERIALSOURCE, 1), RS(D3DRS_DIFFUSEMATERIALSOURCE, 2),
          RS(D3DRS_SPECULARMATERIALSOURCE, 0), RS(D3DRS_EMISSIVEMATERIALSOURCE, 1)}},
        {coords, {TSS(2, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION)}},
        {transform, {CallText("SetTransform", {D3DTS_TEXTURE0 + 1})}},
        {transformType, {TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS, 2 + D3DTTFF_PROJECTED)}},
        {blend, {RS(D3DRS_ALPHABLENDENABLE, 1), RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
                 RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)}},
        {alphaTest, {RS(D3DRS_ALPHATESTENABLE, 1), RS(D3DRS_ALPHAREF, 128)}},
        {alphaFunction, {RS(D3DRS_ALPHAFUNC, D3DCMP_GREATER)}},
        {depthTest, {RS(D3DRS_ZWRITEENABLE, 0)}},  // the stand-in has no depth buffer: Z is off already
        {depthFunction, {RS(D3DRS_ZFUNC, D3DCMP_LESS)}},
        {stencil, {RS(D3DRS_STENCILENABLE, 1), RS(D3DRS_STENCILWRITEMASK, 0xF0)}},
        {stencilFunction, {RS(D3DRS_STENCILFUNC, D3DCMP_EQUAL), RS(D3DRS_STENCILREF, 7), RS(D3DRS_STENCILMASK, 0xF)}},
        {stencilOps, {RS(D3DRS_STENCILFAIL, 2), RS(D3DRS_STENCILZFAIL, 3), RS(D3DRS_STENCILPASS, 4)}},
        {stage,
         {TSS(1, D3DTSS_RESULTARG, D3DTA_TEMP), TSS(1, D3DTSS_COLOROP, D3DTOP_MODULATE),
          TSS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE), TSS(1, D3DTSS_COLORARG2, D3DTA_DIFFUSE | D3DTA_COMPLEMENT),
          TSS(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), TSS(1, D3DTSS_ALPHAARG1, D3DTA_TFACTOR),
          TSS(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE)}},
        {factor, {RS(D3DRS_TEXTUREFACTOR, 0x80FF0000)}},
        {specular, {RS(D3DRS_SPECULARENABLE, 1)}},
        {addressing, {SS(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), SS(3, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP)}},
        {wrap, {RS(D3DRS_WRAP9, 5)}},
        {filter, {SS(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), SS(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR),
                  SS(0, D3DSAMP_MAXANISOTROPY, 4)}},
        {mip, {SS(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR), SS(0, D3DSAMP_MIPMAPLODBIAS, Bits(-1.0f))}},
        {scissor, {CallText("SetScissorRect", {0, 0, 32, 16}), RS(D3DRS_SCISSORTESTENABLE, 1)}},
        {foreign, {}},
    };
    // Keeps the table complete: a new kind breaks the build until it has a case here. The extra
    // one is the foreign record.
    static_assert(std::size(cases) == kStateKindCount + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.record.GetKind()));
        // Returning to the defaults and flushing before the log is cleared keeps the calls of the
        // previous case, and those that undo it, out of this one. The render target is restored
        // too; the viewport case relies on that.
        state->ResetToDefaults(kStateAll);
        state->Flush(kStateAll);
        recorder.calls.clear();
        state->ApplyStateValue(c.record);
        // Some kinds send their calls at once and others wait for a flush, so the log is complete
        // only after this line.
        state->Flush(kStateAll);
        EXPECT_EQ(recorder.calls, c.calls);
    }
}

TEST_F(StateKinds, LightsAndMaterialsAreConvertedAsDirect3DExpectsThem) {
    cFFLightState light;
    light.index = 1, light.type = 2, light.range = 9.0f, light.diffuse[0] = 0.5f, light.specular[2] = 0.25f;
    light.theta = 0.5f, light.phi = 1.0f, light.linearAttenuation = 0.125f;
    state->ApplyStateValue(light);
    // Read without a flush, so lights are sent as they are applied. The recorder keeps the whole
    // structure here, while its text log shows just the index.
    const D3DLIGHT9& sent = recorder.lights[1];
    // Type 2 is looked up and gives a spot light, which is also 2 in Direct3D.
    EXPECT_EQ(sent.Type, uint32_t(D3DLIGHT_SPOT));
    EXPECT_EQ(sent.Diffuse.r, 0.5f);
    // Light colours start with red, so index 2 is blue. Material colours have alpha in front,
    // which moves each channel up by one.
    EXPECT_EQ(sent.Specular.b, 0.25f);
    EXPECT_EQ(sent.Diffuse.a, 0.0f);
    EXPECT_EQ(sent.Ambient.r, 0.0f);
    EXPECT_EQ(sent.Falloff, 1.0f);
    EXPECT_EQ(sent.Attenuation1, 0.125f);
    EXPECT_EQ(sent.Range, 9.0f);
    EXPECT_EQ(sent.Phi, 1.0f);

    // The record's colours are alpha, red, green, blue; the ambient goes out four times over.
    cFFMaterialState material;
    material.ambient[0] = 1.0f, material.ambient[1] = 0.25f, material.diffuse[2] = 0.5f, material.power = 8.0f;
    state->ApplyStateValue(material);
    // Red is at index 1: 0.25 times four gives 1.0, and the alpha of 1.0 becomes 4.0. Diffuse is
    // not scaled, so its green arrives as 0.5.
    EXPECT_EQ(recorder.material.Ambient.r, 1.0f);
    EXPECT_EQ(recorder.material.Ambient.a, 4.0f);
    EXPECT_EQ(recorder.material.Diffuse.g, 0.5f);
    EXPECT_EQ(recorder.material.Power, 8.0f);

    // Light types beyond the three are refused, not read past the table.
    light.type = 3;
    EXPECT_THROW(state->ApplyStateValue(light), nBQGraphic4::cD3DException);
}

// The default image is what the kinds' default routines set over the table defaults.
TEST_F(StateKinds, TheDefaultImageHoldsEveryKindsNeutralValues) {
    const cDeviceStateImage& d = Defaults();
    struct Case {
        const char* what;
        // Float values are compared as their bits, which lets one integer type serve all rows.
        // Some expected values differ from Direct3D's own defaults, such as the disabled stage 0,
        // so these rows fix the engine's defaults.
        uint32_t actual, expected;
    } cases[] = {
        {"cull", d.renderStates[kRsCullMode], D3DCULL_CW},
        {"fill", d.renderStates[kRsFillMode], D3DFILL_SOLID},
        {"shade", d.renderStates[kRsShadeMode], D3DSHADE_GOURAUD},
        {"colour writes 3", d.renderStates[kRsColorWriteEnable + 3], 15},
        {"range fog", d.renderStates[kRsRangeFogEnable], 1},
        {"fog colour", d.renderStates[kRsFogColor], 0xFF000000},
        {"fog start", d.renderStates[kRsFogStart], uint32_t(Bits(1.0f))},
        {"fog end", d.renderStates[kRsFogEnd], uint32_t(Bits(2.0f))},
        {"fog density", d.renderStates[kRsFogDensity], 0},
        {"local viewer", d.renderStates[kRsLocalViewer], 1},
        {"diffuse source", d.renderStates[kRsDiffuseMaterialSource], D3DMCS_COLOR1},
        {"source blend", d.renderStates[kRsSrcBlend], D3DBLEND_ONE},
        {"alpha function", d.renderStates[kRsAlphaFunc], D3DCMP_ALWAYS},
        {"depth function", d.renderStates[kRsZFunc], D3DCMP_LESSEQUAL},
        {"depth test (no automatic depth buffer)", d.renderStates[kRsZEnable], 0},
        {"stencil function", d.renderStates[kRsStencilFunc], D3DCMP_ALWAYS},
        {"texture factor", d.renderStates[kRsTextureFactor], 0},
        {"wrap 15", d.renderStates[kRsWrap8 + 7], 0},
        {"stage 0 colour", d.stageStates[0][kTssColorOp], D3DTOP_DISABLE},
        {"stage 0 alpha", d.stageStates[0][kTssAlphaOp], D3DTOP_DISABLE},
        {"stage 0 argument 1", d.stageStates[0][kTssColorArg1], D3DTA_CURRENT},
        {"stage 5 coordinates", d.stageStates[5][kTssTexCoordIndex], 5},
        {"stage 7 constant", d.stageStates[7][kTssConstant], 0xFFFFFFFF},
        {"sampler 15 address", d.samplerStates[15][kSampAddressW], D3DTADDRESS_WRAP},
        {"sampler 15 anisotropy", d.samplerStates[15][kSampMaxAnisotropy], 1},
        {"sampler 0 mip", d.samplerStates[0][kSampMipFilter], D3DTEXF_NONE},
        {"sampler 0 displacement offset", d.samplerStates[0][kSampDMapOffset], 256},
        {"ambient", d.ambient, 0xFF000000},
        {"lights", d.enabledLights, 0},
        {"clipping", d.clipping, 1},
        {"scissor off", d.scissorEnable, 0},
        {"software processing", d.softwareVertexProcessing, 1},
        {"material ambient alpha", uint32_t(Bits(d.material.Ambient.a)), uint32_t(Bits(4.0f))},
        {"material specular alpha", uint32_t(Bits(d.material.Specular.a)), uint32_t(Bits(1.0f))},
        {"target width", d.targetWidth, kWidth},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
    // The viewport is stored as fractions of the target, not in pixels, so a full extent is 1.0
    // whatever the target size.
    EXPECT_EQ(d.viewport[2], 1.0f);
    EXPECT_EQ(d.depthRange[1], 1.0f);
}

// Replaces both capability sets of the device with fixed ones, one that can do nearly everything
// and one that can do nearly nothing, so that verdicts do not depend on the fixture's device.
class StateKindValidation : public StateKinds {
protected:
    void SetUp() override {
        StateKinds::SetUp();
        // Sets every capability bit at once. The numeric limits that the cases test need real
        // values afterwards, because all bits set would make them huge and let an anisotropy of 8
        // or a second target pass.
        std::memset(&full, 0xFF, sizeof(full));
        full.MaxAnisotropy = 4;
        full.NumSimultaneousRTs = 1;
        bare = {};
        bare.NumSimultaneousRTs = 1;
        // The device keeps pointers to these members, so both sets have to stay in place while
        // records are validated.
        device->caps->hardwareCaps = &full;
        device->caps->softwareCaps = &bare;
    }
    D3DCAPS9 full{};
    D3DCAPS9 bare{};
};

// Passed as the mode argument of ValidateStateValue: true selects hardwareCaps, false
// softwareCaps.
constexpr bool kFull = true;  // validated against the hardware (all-capable) set
constexpr bool kBare = false;

cTextureBlendState Blend(uint8_t colour, uint8_t alpha) {
    cTextureBlendState r;
    r.colorOperation = colour, r.alphaOperation = alpha;
    // Argument 2 is the texture. Using a valid argument on both sides leaves the operations as the
    // reason for a refusal.
    r.colorArgument1 = r.alphaArgument1 = 2;
    return r;
}

TEST_F(StateKindValidation, RecordsAreCheckedAgainstTheCapabilitiesOfTheMode) {
    cKRAutoRef<cRenderTargetSurface> target = RenderTarget(8, 8);
    const auto blend = [](uint8_t enabled, uint8_t source, uint8_t destination) {
        cAlphaBlendState r;
        r.enabled = enabled, r.source = source, r.destination = destination;
        return r;
    };
    cAlphaTestState alphaTest;
    alphaTest.enabled = 1;
    cAlphaTestFunction alwaysPlusOne;
    // Functions run from 0 to 7, with 7 as always, so 8 is the first value out of range.
    alwaysPlusOne.function = 8;
    cTextureAddressingState mirrorOnce, independent;
    mirrorOnce.u = mirrorOnce.v = mirrorOnce.w = 4;
    // The v mode stays at 0, so u and v differ, which needs a capability that the bare set lacks.
    independent.u = 2;
    cScissorTestState scissorOff, scissorOn;
    scissorOn.enabled = 1;
    cCullModeState cullNone, cullBad;
    cullBad.mode = 3;
    cShadeModeState shade;
    cFogState fogTable, fogOff;
    fogTable.enabled = 1, fogTable.perPixel = 1, fogTable.mode = 3;
    // The same per-pixel fog without the switch: fields of a disabled feature are not checked, so
    // even the bare set accepts it. Blending with factors of 200 passes for the same reason.
    fogOff.perPixel = 1, fogOff.mode = 3;
    cColorWriteEnableState writes;
    writes.masks[0] = writes.masks[1] = writes.masks[2] = 15, writes.masks[3] = 7;
    cRenderTargetsState noTarget, secondTarget;
    // Both surfaces are usable, so the limit of one simultaneous target is what refuses this
    // record.
    secondTarget.targets[0] = secondTarget.targets[1] = target.Get();
    cTextureFilterState anisotropic;
    // The full set allows 4, so 8 is refused although every filter bit is set.
    anisotropic.magnification = 2, anisotropic.maxAnisotropy = 8;
    cTextureMipFilterState mip;
    mip.filter = 1, mip.lodBias = 0.5f;
    cFFTextureCoordsSourceState reflection, set8;
    reflection.source = cFFTextureCoordsSourceState::kCameraSpaceReflection;
    // Coordinate sets run from 0 to 7, so 8 is just past the end.
    set8.source = 8;
    cFFTextureTransformTypeState projected;
    projected.projected = 1;
    cSpecularAddState specular;
    specular.enabled = 1;
    cStencilOperationState decrement, beyond;
    // Operation 7 is the last valid one; the record after it uses 8 to test the other side of the
    // limit.
    decrement.onPass = 7;
    beyond.onFail = 8;
    const cForeignRecord foreign;
    const cTextureBlendState disableModulate = Blend(0, 3), bothDisabled = Blend(0, 0), modulate = Blend(3, 3),
                             alphaAddColour = Blend(3, 15);
    cTextureBlendState replicate = Blend(3, 3);
    replicate.alphaArgument2 = cTextureBlendState::kAlphaReplicate;

    struct Case {
        const char* name;
        // Some rows bind this to a record returned by the blend lambda. Brace initialisation of
        // the aggregate extends the life of such a temporary to that of the table; building the
        // rows through a constructor or function would leave the reference dangling.
        const cStateValue& record;
        // Selects the capability set, not a capability.
        bool caps;
        bool valid;
        // Independent of the verdict: the shading row is valid and still writes a message.
        const char* message;  // written once with report set; "" for none
    } cases[] = {
        {"colour off, alpha on", disableModulate, kFull, false, "cTextureBlendState failed validation\n"},
        {"both off needs nothing", bothDisabled, kBare, true, ""},
        {"modulate", modulate, kFull, true, ""},
        {"modulate without operation caps", modulate, kBare, false, "cTextureBlendState failed validation\n"},
        {"alpha add-colour never", alphaAddColour, kFull, false, "cTextureBlendState failed validation\n"},
        {"alpha replicate in alpha", replicate, kFull, false, "cTextureBlendState failed validation\n"},
        {"blend off", blend(0, 200, 200), kBare, true, ""},
        {"blend alpha", blend(1, 4, 5), kFull, true, ""},
        {"blend factor beyond 10", blend(1, 11, 5), kFull, false, "cAlphaBlendState failed validation\n"},
        {"alpha test on", alphaTest, kFull, true, ""},
        {"alpha test without comparisons", alphaTest, kBare, false, "cAlphaTestState failed validation\n"},
        {"alpha function beyond always", alwaysPlusOne, kFull, false, "cAlphaTestFunction failed validation\n"},
        {"mirror once never", mirrorOnce, kFull, false, "cTextureAddressingState failed validation\n"},
        {"independent u and v", independent, kFull, true, ""},
        {"independent u and v unsupported", independent, kBare, false,
         "cTextureAddressingState failed validation\n"},
        {"scissor off needs nothing", scissorOff, kBare, true, ""},
        {"scissor on", scissorOn, kBare, false, "cScissorTestState failed validation\n"},
        {"cull none", cullNone, kFull, true, ""},
        {"cull mode 3", cullBad, kFull, false, "cCullModeState failed validation\n"},
        {"shading only mentions missing caps", shade, kBare, true, "Device has missing shade caps!\n"},
        {"table fog", fogTable, kBare, false, "cFogState failed validation\n"},
        {"fog off needs nothing", fogOff, kBare, true, ""},
        {"colour writes beyond the targets", writes, kFull, false, "cColorWriteEnableState failed validation\n"},
        {"no target 0", noTarget, kFull, false, "Render target surface 0 cannot be null\n"},
        {"too many targets", secondTarget, kFull, false, "Too many render target surfaces\n"},
        {"anisotropy beyond the device's", anisotropic, kFull, false, "cTextureFilterState failed validation\n"},
        {"mip filter with bias", mip, kFull, true, ""},
        {"mip filter without mipmaps", mip, kBare, false, "cTextureMipFilterState failed validation\n"},
        {"reflection coordinates", reflection, kFull, true, ""},
        {"coordinate set 8", set8, kFull, false, "cFFTextureCoordsSourceState failed validation\n"},
        {"projected coordinates", projected, kBare, false, "cFFTextureTransformTypeState failed validation\n"},
        {"specular", specular, kBare, false, "cSpecularAddState failed validation\n"},
        {"stencil decrement", decrement, kFull, true, ""},
        {"stencil operation 8", beyond, kFull, false, "cStencilOperationState failed validation\n"},
        {"foreign kinds are valid", foreign, kBare, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner scope ends this capture before the next one starts, so the silent pass and
            // the reporting pass are judged apart. The verdict must be the same in both.
            MessageCapture quiet;
            EXPECT_EQ(state->ValidateStateValue(c.record, c.caps, false), c.valid);
            EXPECT_EQ(quiet.Text(), "");
        }
        MessageCapture capture;
        EXPECT_EQ(state->ValidateStateValue(c.record, c.caps, true), c.valid);
        if (*c.message) {
            // Looks for the given message exactly once, while rows without a message require the
            // whole output to be empty.
            EXPECT_EQ(capture.Count(c.message), 1u) << capture.Text();
        } else {
            EXPECT_EQ(capture.Text(), "");
        }
    }
}

TEST_F(StateKindValidation, AModeWithoutCapabilitiesFailsWithOneMessage) {
    // Takes away one mode only. The last check uses the hardware set, which is still there, and
    // must pass for the same record.
    device->caps->softwareCaps = nullptr;
    cCullModeState cull;
    MessageCapture capture;
    EXPECT_FALSE(state->ValidateStateValue(cull, false, true));
    EXPECT_EQ(capture.Count("Could not get device caps for the requested software vertex processing mode"), 1u);
    EXPECT_TRUE(state->ValidateStateValue(cull, true, true));
}

// Each failing check of the render targets is reported on its own.
TEST_F(StateKindValidation, RenderTargetsReportEveryFailingCheck) {
    cKRAutoRef<cRenderTargetSurface> empty(new cRenderTargetSurface);  // never created
    cRenderTargetsState r;
    // One call breaks three rules: target 0 is null, target 1 was not created, and a second target
    // exceeds the limit of one. All three messages are expected, so checking must not stop at the
    // first failure.
    r.targets[1] = empty.Get();
    MessageCapture capture;
    EXPECT_FALSE(state->ValidateStateValue(r, kFull, true));
    EXPECT_EQ(capture.Count("Render target surface 0 cannot be null\n"), 1u);
    EXPECT_EQ(capture.Count("Uninitialized render target surface\n"), 1u);
    EXPECT_EQ(capture.Count("Too many render target surfaces\n"), 1u);
    r.targets[1] = nullptr;
    r.targets[0] = empty.Get();
    r.depthStencil = empty.Get();
    EXPECT_FALSE(state->ValidateStateValue(r, kFull, true));
    // The same capture spans both calls, but this message has its own wording for depth/stencil,
    // so its count is still 1.
    EXPECT_EQ(capture.Count("Uninitialized depth/stencil render target surface\n"), 1u);
}

}  // namespace
