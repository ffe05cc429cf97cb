#include "graphics/tests/DeviceStateTestSupport.h"

#include <algorithm>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

using DeviceStateDefaults = DeviceStateFixture;

// A reset device is brought into line again, but the defaults captured from the state
// kinds stay: only what belongs to the device itself is read again.
TEST_F(DeviceStateDefaults, ASecondInitializationRefreshesOnlyTheDevicesOwnDefaults) {
    ASSERT_TRUE(state->AreDefaultsCaptured());
    // Taken as a copy, because Defaults returns a reference to the live image and the second
    // initialization rewrites parts of it.
    const cDeviceStateImage first = Defaults();
    EXPECT_EQ(first.lights[0].Direction.z, 1.0f);  // no lights without capabilities

    // Were the kinds' defaults taken again, light 0 would now point down -z.
    D3DCAPS9 caps{};
    caps.MaxActiveLights = 8;
    device->caps->softwareCaps = device->caps->hardwareCaps = &caps;
    state->ResetToDefaults(kStateAll);
    state->Flush(kStateAll);
    // Direct3D 9 refuses Reset while references to the back buffer or other default-pool surfaces
    // are held, so the state gives up its device objects first.
    state->ReleaseDeviceObjects();
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = 32;
    params.BackBufferHeight = 16;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = 1;
    // An automatic depth buffer makes Direct3D 9 start with D3DRS_ZENABLE on and gives it a depth
    // surface; the depth checks below rely on both.
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(standIn.device->Reset(&params), D3D_OK);
    recorder.calls.clear();
    state->InitializeFromDevice(&recorder);

    const cDeviceStateImage& second = Defaults();
    EXPECT_EQ(second.lights[0].Direction.z, 1.0f);
    EXPECT_TRUE(SameBits(second.material, first.material));
    EXPECT_EQ(second.targetWidth, 32u);
    EXPECT_EQ(second.targetHeight, 16u);
    EXPECT_EQ(second.renderStates[kRsZEnable], 1u);
    EXPECT_NE(second.depthStencil, nullptr);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(standIn.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(second.targets[0], back);
    back->Release();

    // The whole default image went to the device, then the targets and the viewport.
    EXPECT_GE(recorder.Calls("SetRenderState(").size(), size_t(kRenderStateCount));
    EXPECT_EQ(recorder.Calls("SetTextureStageState(").size(), size_t(kStageCount * kStageStateCount));
    EXPECT_EQ(recorder.Calls("SetSamplerState(").size(), size_t(kSamplerCount * kSamplerStateCount));
    EXPECT_EQ(recorder.Calls("LightEnable(").size(), 2u * 8u);  // pushed, then reset
    EXPECT_EQ(standIn.device->GetState().viewport.Width, 32u);
    EXPECT_EQ(Current().renderStates[kRsZEnable], 1u);
}

TEST_F(DeviceStateDefaults, ConstantsReturnToZeroUpToTheCountsOfTheCreationMode) {
    struct Case {
        uint32_t behaviour;
        uint64_t softwareCreation;
        uint64_t vertexF, vertexI, vertexB;
    } cases[] = {{D3DCREATE_SOFTWARE_VERTEXPROCESSING, 1, 256, 16, 16},
                 {D3DCREATE_MIXED_VERTEXPROCESSING, 1, 256, 16, 16},
                 {D3DCREATE_HARDWARE_VERTEXPROCESSING, 0, 96, 4, 8}};
    // These limits are the counts the hardware row expects, 96, 4 and 8; the software and mixed
    // rows stay at 256, 16 and 16 in spite of them.
    device->caps->limits[16] = 96;
    device->caps->limits[18] = 4;
    device->caps->limits[20] = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        recorder.behaviour = c.behaviour;
        // The registers written lie below even the smallest counts, 40 under 96, 3 under 4, 2
        // under 8 and 7 under 8, so the reset must cover them in all three modes.
        state->WriteVertexShaderConstantsF(40, 1)[0] = 1.0f;
        state->WriteVertexShaderConstantsI(3, 1)[2] = 7;
        state->WriteVertexShaderConstantsB(2, 1)[0] = 1;
        state->WritePixelShaderConstantsF(7, 1)[3] = 2.0f;
        // The non-zero values have to reach the device first, or finding zeros there after the
        // reset would prove nothing.
        state->Flush(kStateConstants);
        recorder.calls.clear();
        const uint32_t before = Count();
        state->ResetToDefaults(kStateConstants);
        EXPECT_EQ(Count(), before + 1);
        state->Flush(kStateConstants);
        // The counts are those of the mode the device was created in; the state's own
        // mode comes back afterwards.
        std::vector<std::string> expected = {CallText("SetSoftwareVertexProcessing", {c.softwareCreation})};
        // In the hardware row the list begins with mode 0, then mode 1, and only then the uploads:
        // the switch back comes before the constants go out.
        if (!c.softwareCreation) expected.push_back(CallText("SetSoftwareVertexProcessing", {1}));
        for (const std::string& upload :
             {CallText("SetVertexShaderConstantF", {0, c.vertexF}),
              CallText("SetVertexShaderConstantI", {0, c.vertexI}),
              CallText("SetVertexShaderConstantB", {0, c.vertexB}), CallText("SetPixelShaderConstantF", {0, 8})})
            expected.push_back(upload);
        EXPECT_EQ(recorder.Calls("Set"), expected);
        const auto& sent = standIn.device->GetState();
        EXPECT_EQ(sent.vertexConstantsF[40 * 4], 0.0f);
        EXPECT_EQ(sent.vertexConstantsI[3 * 4 + 2], 0);
        EXPECT_EQ(sent.vertexConstantsB[2], 0);
        EXPECT_EQ(sent.pixelConstantsF[7 * 4 + 3], 0.0f);
    }
}

TEST_F(DeviceStateDefaults, ResettingPixelStateThatIsAtItsDefaultsSendsNoState) {
    const uint32_t before = Count();
    state->ResetToDefaults(kStatePixel);
    for (const char* call : {"SetRenderState", "SetTextureStageState", "SetSamplerState", "SetTexture", "SetMaterial"})
        EXPECT_TRUE(recorder.Calls(call).empty()) << call;
    // The counter notes the reset itself, so it moves on by one even when nothing differed.
    EXPECT_EQ(Count(), before + 1);

    // Changed state goes back, and the deviation masks are clear.
    state->SetRenderState(kRsCullMode, D3DCULL_NONE);
    const uint8_t index = kSampMinFilter;
    const uint32_t value = D3DTEXF_LINEAR;
    state->SetSamplerStates(4, 1, &index, &value);
    recorder.calls.clear();
    state->ResetToDefaults(kStatePixel);
    // Only the two changed states are sent, and without a Flush. The default cull mode here is
    // D3DCULL_CW, unlike Direct3D's own D3DCULL_CCW; the filter value 1 is D3DTEXF_POINT.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{CallText("SetRenderState", {D3DRS_CULLMODE, D3DCULL_CW}),
                                                        CallText("SetSamplerState", {4, D3DSAMP_MINFILTER, 1})}));
    EXPECT_FALSE(state->GetPixelMasks().Any());
}

TEST_F(DeviceStateDefaults, GroupsReturnOnlyWhatTheirFlagNames) {
    state->SetRenderState(kRsCullMode, D3DCULL_NONE);
    state->SetViewportRect(0.0f, 0.0f, 0.5f, 0.5f);
    state->SetActiveLights(2, 0xFF202020);
    // Three groups are off their defaults here and only the viewport may move: its third value
    // goes from 0.5 back to 1, while culling and the two lights stay.
    state->ResetToDefaults(kStateViewport);
    EXPECT_EQ(Current().viewport[2], 1.0f);
    EXPECT_EQ(Current().renderStates[kRsCullMode], uint32_t(D3DCULL_NONE));
    EXPECT_EQ(Current().enabledLights, 2u);
    recorder.calls.clear();
    state->ResetToDefaults(kStateLights);
    EXPECT_EQ(Current().enabledLights, 0u);
    EXPECT_EQ(Current().ambient, Defaults().ambient);
    EXPECT_EQ(recorder.Calls("LightEnable").size(), 8u);  // every light of the mode, off
}

}  // namespace
