// Whether the state set up now can be drawn: dependent states, bound resources,
// Direct3D's own check, the test draw, and the software vertex-processing probe.
#include "graphics/tests/DeviceStateTestSupport.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"

#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "platform/d3d9/ShaderAssembler.h"
#include "platform/d3d9/tests/RasterTestSupport.h"

#include <string>
#include <vector>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

constexpr int32_t kSkipValidateDevice = 1;
const std::string kBlendGap = "Enabled blend stages after the disabled blend stage\n";
const std::string kBlendGeneral = "cTextureBlendState failed dependent state validation\n";
const std::string kTooManyTextures = "Too many textures\n";
const std::string kAddressing = "cTextureAddressingState failed dependent state validation\n";

class DeviceValidation : public DeviceStateFixture {
protected:
    void SetUp() override {
        DeviceStateFixture::SetUp();
        // The stand-in adapter's own capabilities: two textures, two blend stages.
        ASSERT_EQ(standIn.device->GetDeviceCaps(&device->caps->currentCaps), D3D_OK);
        device->caps->hasCurrentCaps = true;
        ASSERT_EQ(device->caps->currentCaps.MaxSimultaneousTextures, 2u);
    }
    void TearDown() override {
        // Nothing of the test may stay bound past the objects it made.
        for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) state->SetTexture(sampler, nullptr);
        state->SetPixelShader(nullptr);
        state->SetVertexShader(nullptr, false);
        DeviceStateFixture::TearDown();
    }

    cKRAutoRef<cTexture> Texture() {
        cKRAutoRef<cTexture> texture(new cTexture);
        EXPECT_TRUE(texture->Create(device, 8, 8, PixelFormatOfCode(D3DFMT_A8R8G8B8), 1, 1.0f, kTextureManaged));
        return texture;
    }
    void SetBlend(uint32_t stage, uint32_t operation) {
        state->SetTextureStageState(stage, kTssColorOp, operation);
        state->SetTextureStageState(stage, kTssAlphaOp, operation);
    }
    bool Drew() const {
        return !recorder.Calls("DrawPrimitive").empty() || !recorder.Calls("DrawIndexedPrimitive").empty();
    }
};

TEST_F(DeviceValidation, AnEnabledStageAfterADisabledOneFailsWithTheGapAndTheGeneralMessage) {
    SetBlend(0, D3DTOP_MODULATE);
    SetBlend(1, D3DTOP_DISABLE);
    SetBlend(2, D3DTOP_MODULATE);
    MessageCapture messages;
    EXPECT_FALSE(state->ValidateDevice(true));
    EXPECT_EQ(messages.Count(kBlendGap), 1u) << messages.Text();
    EXPECT_EQ(messages.Count(kBlendGeneral), 1u);
    // Failed checks end before Direct3D is asked or anything is drawn.
    EXPECT_TRUE(recorder.Calls("ValidateDevice").empty());
    EXPECT_FALSE(Drew());

    // Without report the answer is the same, and silent.
    MessageCapture silent;
    EXPECT_FALSE(state->ValidateDevice(false));
    EXPECT_EQ(silent.Text(), "");

    SetBlend(2, D3DTOP_DISABLE);
    MessageCapture closed;
    state->ValidateDevice(true);
    EXPECT_EQ(closed.Count(kBlendGap), 0u) << closed.Text();
    EXPECT_EQ(closed.Count(kBlendGeneral), 0u);
}

// A pixel program samples what it declares: the fixed-function texture count does not
// bind it.
TEST_F(DeviceValidation, ThreeTexturesOnADeviceOfTwoFailOnlyWithoutAPixelProgram) {
    std::vector<uint32_t> tokens;
    std::string errors;
    ASSERT_TRUE(KRAssembleShader("ps_1_1\nmov r0, v0\n", nullptr, &tokens, &errors)) << errors;
    raster_test::Held<IDirect3DPixelShader9> pixelProgram;
    ASSERT_EQ(recorder.CreatePixelShader(tokens.data(), &pixelProgram), D3D_OK);
    cKRAutoRef<cTexture> textures[3] = {Texture(), Texture(), Texture()};
    for (uint32_t sampler = 0; sampler < 3; ++sampler) state->SetTexture(sampler, textures[sampler]);

    struct Case {
        IDirect3DPixelShader9* pixelShader;
        size_t messages;
    } cases[] = {{nullptr, 1}, {pixelProgram, 0}};
    for (const Case& c : cases) {
        state->SetPixelShader(c.pixelShader);
        MessageCapture messages;
        const bool valid = state->ValidateDevice(true);
        EXPECT_EQ(messages.Count(kTooManyTextures), c.messages) << messages.Text();
        if (c.messages) {
            EXPECT_FALSE(valid);
        }
    }
}

TEST_F(DeviceValidation, SkipValidateDeviceLeavesDirect3DsCheckOut) {
    for (bool skip : {false, true}) {
        device->caps->optionFlags[kSkipValidateDevice] = skip;
        recorder.calls.clear();
        state->ValidateDevice(false);
        EXPECT_EQ(recorder.Calls("ValidateDevice").size(), skip ? 0u : 1u) << "skip " << skip;
    }
}

// The test draw finds out about the fixed-function path only.
TEST_F(DeviceValidation, ABoundVertexProgramReturnsAfterDirect3DsCheckWithoutDrawing) {
    raster_test::Held<IDirect3DVertexShader9> program;
    ASSERT_EQ(recorder.CreateVertexShader(raster_test::kUIProgram.data(), &program), D3D_OK);
    state->SetVertexShader(program, false);
    recorder.calls.clear();
    EXPECT_TRUE(state->ValidateDevice(true));
    EXPECT_EQ(recorder.Calls("ValidateDevice").size(), 1u);
    EXPECT_FALSE(Drew());
    EXPECT_EQ(device->beginSceneCount, 0);

    // Fixed-function processing draws one triangle inside a scene that is always ended.
    state->SetVertexShader(nullptr, false);
    recorder.calls.clear();
    state->ValidateDevice(true);
    EXPECT_EQ(recorder.Calls("DrawPrimitive"), (std::vector<std::string>{CallText("DrawPrimitive", {4, 0, 1})}));
    EXPECT_EQ(device->beginSceneCount, 1);
    EXPECT_EQ(device->endSceneCount, 1);
}

TEST_F(DeviceValidation, ACubeTextureNeedsClampAddressing) {
    cKRAutoRef<cCubeTexture> cube(new cCubeTexture);
    ASSERT_TRUE(cube->Create(device, 8, PixelFormatOfCode(D3DFMT_A8R8G8B8), 1, 1.0f, kTextureManaged));
    state->SetTexture(0, cube);
    const uint8_t indexes[3] = {kSampAddressU, kSampAddressV, kSampAddressW};
    struct Case {
        uint32_t mode;
        size_t messages;
    } cases[] = {{D3DTADDRESS_WRAP, 1}, {D3DTADDRESS_CLAMP, 0}};
    for (const Case& c : cases) {
        const uint32_t modes[3] = {c.mode, c.mode, c.mode};
        state->SetSamplerStates(0, 3, indexes, modes);
        MessageCapture messages;
        const bool valid = state->ValidateDevice(true);
        EXPECT_EQ(messages.Count(kAddressing), c.messages) << messages.Text();
        if (c.messages) {
            EXPECT_FALSE(valid);
        }
    }
}

// Software vertex processing reads only buffers made for it.
TEST_F(DeviceValidation, InSoftwareProcessingEveryBoundVertexBufferNeedsSoftwareUsage) {
    ASSERT_EQ(Current().softwareVertexProcessing, 1u);
    struct Case {
        uint32_t usageKind;
        size_t messages;
    } cases[] = {{kBufferUsageHardware, 1}, {kBufferUsageSoftware, 0}};
    for (const Case& c : cases) {
        cKRAutoRef<cVertexBuffer> vertices(new cVertexBuffer);
        ASSERT_TRUE(vertices->Create(device, 256, c.usageKind));
        state->SetStreamSource(3, vertices, 16, 0);
        MessageCapture messages;
        const bool valid = state->ValidateDevice(true);
        EXPECT_EQ(messages.Count("Vertex buffer at stream 3 does not support sw vp\n"), c.messages)
            << messages.Text();
        if (c.messages) {
            EXPECT_FALSE(valid);
        }
        state->SetStreamSource(3, nullptr, 0, 0);
    }
}

// A device made for hardware processing only is refused before anything but its
// creation parameters is asked.
TEST_F(DeviceValidation, ProcessVerticesOnAHardwareOnlyDeviceFailsWithItsFirstMessage) {
    recorder.behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    MessageCapture messages;
    EXPECT_FALSE(state->ValidateProcessVertices(nullptr, true));
    EXPECT_EQ(messages.Count("Device does not support sw vertex processing required for ProcessVertices"), 1u)
        << messages.Text();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{CallText("GetCreationParameters", {})}));
}

// The temporary buffers of the test draw and the probe are made by class id.
class DeviceValidationWithClasses : public DeviceValidation {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFrameWork.Get()->GetCOM()->Init());
        LinkDirectors({GetKRGraphic4DXCOMDirector()});
        KRResetCachedServices();
        DeviceValidation::SetUp();
    }
    void TearDown() override {
        state->SetStreamSource(0, nullptr, 0, 0);
        state->SetVertexDeclaration(nullptr);
        DeviceValidation::TearDown();
        // The process-wide declaration table must not outlive what it made for this device.
        device->registry->ReleaseAll();
        KRResetCachedServices();
    }

    // Stream 0 of position and colour vertices in a buffer software processing reads.
    void BindVertices() {
        cIVertexFormatRegistry* formats = GetVertexFormatRegistry();
        formats->BeginFormat();
        formats->AddElement(0, kElementFloat2, kComponentPos, 0);
        formats->AddElement(0, kElementARGB, kComponentCol, 0);
        cKRAutoRef<cIVertexFormat> format;
        formats->CommitFormat(format.Receive());
        ASSERT_TRUE(GetVertexDeclarationTable()->CreateDeclaration(device, format, declaration.Receive()));
        vertices = new cVertexBuffer;
        ASSERT_TRUE(vertices->Create(device, 256, kBufferUsageSoftware));
        state->SetVertexDeclaration(declaration);
        state->SetStreamSource(0, vertices, 12, 0);
    }

    cKRAutoRef<cIVertexDeclaration> declaration;
    cKRAutoRef<cVertexBuffer> vertices;

private:
    ScopedFrameWork mFrameWork;
};

// With an index buffer bound, the test draw is indexed, through a temporary buffer of
// zeros that stays bound, so no caller's index can reach outside its vertices.
TEST_F(DeviceValidationWithClasses, WithIndicesBoundTheTestDrawIsIndexedThroughZeroIndices) {
    BindVertices();
    cKRAutoRef<cIndexBuffer> indices(new cIndexBuffer);
    ASSERT_TRUE(indices->Create(device, 64, kBufferUsageSoftware));
    state->SetIndices(indices);
    recorder.calls.clear();
    MessageCapture messages;
    EXPECT_TRUE(state->ValidateDevice(true)) << messages.Text();
    EXPECT_EQ(recorder.Calls("DrawIndexedPrimitive"),
              (std::vector<std::string>{CallText("DrawIndexedPrimitive", {4, 0, 0, 1, 0, 1})}));
    EXPECT_TRUE(recorder.Calls("DrawPrimitive(").empty());
    EXPECT_EQ(device->beginSceneCount, 1);
    EXPECT_EQ(device->endSceneCount, 1);
    state->SetIndices(nullptr);
}

// In software processing, one vertex of the bound stream goes through the declaration
// into the probe's own buffer. Shader code reaches the probe and the device check through
// the device-state interface.
TEST_F(DeviceValidationWithClasses, TheProbeProcessesOneVertexInSoftwareProcessing) {
    BindVertices();
    recorder.calls.clear();
    MessageCapture messages;
    cIDeviceState* shared = state.Get();
    EXPECT_TRUE(shared->ValidateProcessVertices(declaration, true)) << messages.Text();
    EXPECT_TRUE(shared->ValidateDevice(true)) << messages.Text();
    EXPECT_EQ(messages.Text(), "");
    ASSERT_EQ(recorder.Calls("ProcessVertices").size(), 1u);
    EXPECT_EQ(recorder.Calls("ProcessVertices")[0].rfind("ProcessVertices(0, 0, 1, ", 0), 0u)
        << recorder.Calls("ProcessVertices")[0];
}

}  // namespace
