// Shaders bound to the stand-in device: validation and its messages, hashing and equality,
// Render through a recording geometry, IsSupported, Dump, and one textured pass drawn into
// the back buffer beside the same triangles drawn directly.
#include "framework/files/KRStreamText.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/shaders/KRGraphic4ShaderProgramsManager.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "graphics/tests/BackBufferPixels.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "materials/manager/KRSceneGraphMaterialManager.h"
#include "materials/shaders/KRMaterialShaderSet.h"
#include "materials/shaders/KRSceneGraphShader.h"
#include "materials/shaders/ShaderControllerBase.h"
#include "materials/shaders/ShaderControllerContextPredicate.h"
#include "materials/tests/MaterialTestSupport.h"
#include "materials/textures/KRSceneGraphTextureManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace texturetest;

namespace {

constexpr uint32_t kTestControllerIID = 0x7e570010;

// A controller whose dynamic flags the test chooses; equal by flags.
class TestController final : public cShaderControllerBase {
public:
    explicit TestController(int32_t flags) : cShaderControllerBase(kTestControllerIID, this), mFlags(flags) {}
    int32_t GetDynamicStateFlags() override { return mFlags; }
    // The two counters let a test tell a draw that used the controller from the notice that
    // another shader took over.
    void RestoreState(cKRRenderContext*) override { ++restores; }
    void ApplyDynamicState(cKRRenderContext*, const cKRDisplayListEntry*) override { ++applies; }
    int restores = 0;
    int applies = 0;

protected:
    // Hash and equality both come from the flags, so controllers that are equal also hash alike,
    // as a hashed pool needs.
    uint32_t HashParameters() override { return uint32_t(mFlags); }
    bool HasEqualParameters(cShaderControllerBase* other) override {
        // The cast is unchecked: a caller must already know that the other controller is of this
        // class.
        return static_cast<TestController*>(other)->mFlags == mFlags;
    }

private:
    int32_t mFlags;
};

// A pass renderer that draws its own entry in place of the given one; pooled as itself.
class TestRenderer final : public cIKRPassRenderer {
public:
    // The three known ids get the same cIKRPassRenderer pointer. Any other id is refused before
    // out is touched.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRPassRenderer::kIID && iid != cIKRShareableRenderObject::kIID && iid != cIKRUnknown::kIID)
            return false;
        return KRAnswerInterface<cIKRPassRenderer>(this, out);
    }
    // The count starts at 0, so the first cKRAutoRef that takes the object brings it to 1.
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        const uint32_t left = --mRefCount;
        if (left == 0) {
            // The pool has to forget the object while it is still whole; after the delete it would
            // hold a dangling entry. An object that was never shared has no entry to remove.
            if (mShared) GetKRSceneGraphMaterialManager()->UnshareObject(this);
            delete this;
        }
        return left;
    }
    void ReleaseDeviceResources() override {}
    void SetShared(bool shared) override { mShared = shared; }
    bool IsShared() override { return mShared; }
    // The hash is the same for all test renderers, so telling two of them apart is left to
    // IsEqual, which compares addresses.
    uint32_t GetHash() override { return 0x5eed; }
    bool IsEqual(cIKRShareableRenderObject* other) override { return other == this; }
    uint32_t GetCreationSerial() override { return mSerial; }
    // The given entry is ignored. The returned pointer leads into this object and is good as long
    // as the renderer lives, and a test must set own.geometry before anything is rendered.
    const cKRDisplayListEntry* SubstituteGeometryPart(const cKRDisplayListEntry*, cKRRenderContext*) override {
        return &own;
    }
    // Passes the context through unchanged and counts the call, which shows that validation
    // consulted the renderer.
    cKRRenderShaderContext AdjustRenderShaderContext(const cKRRenderShaderContext& context) override {
        ++adjustments;
        return context;
    }
    cKRDisplayListEntry own;
    int adjustments = 0;

private:
    // Private, so a renderer cannot be put on the stack or deleted directly: Release is its one
    // way out.
    ~TestRenderer() = default;
    uint32_t mRefCount = 0;
    bool mShared = false;
    uint32_t mSerial = KRNextCreationSerial();
};

// Position and one texture set: 20 bytes a vertex.
struct sVertex {
    // The order has to match stream 0 of MakeFormat: three floats of position at byte 0, then two
    // of texture coordinates at byte 12.
    float x, y, z, u, v;
};
constexpr uint32_t kStride = sizeof(sVertex);

// A geometry of one part that records what the shader asks and draws its triangles through
// the context's device state.
class TestGeometry final : public cIGeometryParts {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    // The tests keep geometries on the stack, so references are neither counted nor able to delete
    // the object.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool PrepareForDevice(bool) override { return true; }
    uint32_t GetCreationSerial() override { return 0; }
    const sGeometryDescription* GetDescription() override { return nullptr; }
    const sGeometryPart* GetPart(uint32_t) override { return nullptr; }
    // Returns the handle 0, which a preprocess pass then hands to DrawProcessedPart: the calls
    // read "process", "processed 0".
    int32_t ProcessPartVertices(uint32_t, cKRRenderContext*, nKRGraphic4::cIVertexDeclaration*, bool) override {
        calls.push_back("process");
        return 0;
    }
    // Writing the handle into the record shows whether the value returned by an earlier draw
    // reached this one.
    int32_t DrawProcessedPart(uint32_t, cKRRenderContext*, int32_t handle) override {
        calls.push_back("processed " + std::to_string(handle));
        return 0;
    }
    int32_t DrawPart(uint32_t, cKRRenderContext* context, bool useStateBlock, bool withStream1) override {
        // The two digits are useStateBlock and withStream1 in that order, so "part 00" is a call
        // with both false.
        calls.push_back(std::string("part ") + (useStateBlock ? "1" : "0") + (withStream1 ? "1" : "0"));
        // Without a declaration the call is recorded and nothing is drawn, so tests of the call
        // order need no filled buffers.
        if (declaration) {
            nKRGraphic4::cIDeviceState* state = context->deviceState;
            state->SetVertexDeclaration(declaration);
            state->SetStreamSource(0, vertices, kStride, 0);
            state->SetIndices(indices);
            // The engine's device takes primitive types one below Direct3D's: D3DPT_TRIANGLELIST
            // is 4, so 3 is passed.
            context->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST - 1, 0, 0, vertexCount, 0, primitiveCount);
        }
        // The shader passes this handle on to later passes that reuse the part, and -1 ends the
        // run.
        return drawResult;
    }

    std::vector<std::string> calls;
    int32_t drawResult = 0;
    // These are plain pointers without a reference: whoever sets them keeps the objects alive
    // until the draw is over.
    nKRGraphic4::cIVertexDeclaration* declaration = nullptr;
    nKRGraphic4::cIBuffer* vertices = nullptr;
    nKRGraphic4::cIBuffer* indices = nullptr;
    uint32_t vertexCount = 0, primitiveCount = 0;
};

class SceneGraphShaderTest : public materialtest::MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        // A failed ASSERT leaves just the function it stands in, so SetUp has to stop by itself
        // before it uses a device that was not made.
        if (HasFatalFailure()) return;
        UseStandInDeviceState();
        if (HasFatalFailure()) return;
        // The shared-object pools and the textures by name.
        AddSceneGraphSystem();
        format = MakeFormat(1);
        vertices = new nKRGraphic4::cVertexBuffer;
        // Room for 64 vertices of 20 bytes, 1280 in all; the index buffer below holds 64 indices
        // of 16 bits.
        ASSERT_TRUE(vertices->Create(device, 64 * kStride, nKRGraphic4::kBufferUsageSoftware));
        indices = new nKRGraphic4::cIndexBuffer;
        ASSERT_TRUE(indices->Create(device, 64 * 2, nKRGraphic4::kBufferUsageSoftware));
        // Slots 16 to 31 stand for streams 0 to 15 and slot 33 for the indices; the other slots
        // stay null. One vertex buffer serves all sixteen streams, so MakeFormat(16) finds a
        // buffer for its last stream too.
        for (uint32_t s = 0; s < 16; ++s) buffers[16 + s] = vertices;
        buffers[33] = indices;
    }
    void TearDown() override {
        // Buffers and format are let go while the device state and the device still exist; the
        // base tears those down afterwards.
        vertices.Reset();
        indices.Reset();
        format.Reset();
        DropDeviceState();
        MaterialFixture::TearDown();
    }

    // Position in stream 0, a texture set in each further stream up to streamCount.
    static cKRAutoRef<nKRGraphic4::cIVertexFormat> MakeFormat(uint32_t streamCount) {
        nKRGraphic4::cIVertexFormatRegistry* registry = nKRGraphic4::GetVertexFormatRegistry();
        // The registry gathers one format at a time between BeginFormat and CommitFormat, so two
        // formats cannot be built interleaved.
        registry->BeginFormat();
        registry->AddElement(0, nKRGraphic4::kElementFloat3, nKRGraphic4::kComponentPos, 0);
        registry->AddElement(0, nKRGraphic4::kElementFloat2, nKRGraphic4::kComponentTc, 0);
        // Stream 0 already carries texture set 0, so stream s takes set s. MakeFormat(3) gives
        // position and set 0 in stream 0, set 1 in stream 1 and set 2 in stream 2.
        for (uint32_t s = 1; s < streamCount; ++s)
            registry->AddElement(s, nKRGraphic4::kElementFloat2, nKRGraphic4::kComponentTc, s);
        cKRAutoRef<nKRGraphic4::cIVertexFormat> made;
        registry->CommitFormat(made.Receive());
        return made;
    }
    static cKRRenderShaderContext ContextFor(nKRGraphic4::cIVertexFormat* vertexFormat, uint32_t lowFlags = 0) {
        cKRRenderShaderContext context;
        // The word carries the format's id and holds no reference, so the caller has to keep the
        // format alive while the context is in use. Words that are not set here keep their
        // defaults.
        context.words[2] = cKRRenderShaderContext::MakeFlagsWord(lowFlags, uint32_t(vertexFormat->GetId()), 0, 0, 0);
        return context;
    }
    static cKRAutoRef<cKRSceneGraphShader> NewShader() {
        // The tests read passes and light ranges from the class itself, so the created object is
        // cast down through its interface.
        cKRAutoRef<cKRSceneGraphShader> shader(
            static_cast<cKRSceneGraphShader*>(static_cast<cIKRSceneGraphShader*>(cKRSceneGraphShader::Create())));
        return shader;
    }
    static cKRShaderDescription Passes(uint32_t count) {
        cKRShaderDescription description;
        description.passes.resize(count);
        return description;
    }
    bool Validate(cKRSceneGraphShader* shader, const cKRShaderDescription& description,
                  const cKRRenderShaderContext& context, bool withDevice = true) {
        // Device and buffers are given or withheld together, so the form without a device is
        // tested with both null.
        return shader->InitDeviceResourcesAndValidate(withDevice ? device : nullptr, description,
                                                      withDevice ? buffers : nullptr, context, true);
    }

    // A vertex program of the text (hardware version 1.1 offered), or the test fails.
    cKRAutoRef<nKRGraphic4::cIVertexProgram> VertexProgram(const char* text, uint32_t flags) {
        // The limits are raised before assembling, since the manager is to accept a 1.1 program on
        // this device. They stay raised for the rest of the test.
        device->caps->limits[nKRGraphic4::kLimitHWVertexShaderMajor] = 1;
        device->caps->limits[nKRGraphic4::kLimitHWVertexShaderMinor] = 1;
        cKRAutoRef<nKRGraphic4::cIShaderProgram> program;
        cKRString error;
        EXPECT_EQ(nKRGraphic4::GetShaderProgramsManager()->CreateProgramFromAssembly(
                      device, text, uint32_t(std::strlen(text)), program.Receive(), &error, flags),
                  nKRGraphic4::kProgramMade)
            << error.CStr();
        cKRAutoRef<nKRGraphic4::cIVertexProgram> vertex;
        // After a failed assembly the result is null and the test runs on, because EXPECT does not
        // end it. A caller that needs the program has to check it.
        if (program) program->QueryInterface(nKRGraphic4::cIVertexProgram::kIID, vertex.ReceiveVoid());
        return vertex;
    }

    cKRAutoRef<nKRGraphic4::cIVertexFormat> format;
    cKRAutoRef<nKRGraphic4::cVertexBuffer> vertices;
    cKRAutoRef<nKRGraphic4::cIndexBuffer> indices;
    // Borrowed pointers: vertices and indices own the buffers behind them.
    nKRGraphic4::cIBuffer* buffers[cIKRSceneGraphShader::kValidationBufferCount] = {};
};

TEST_F(SceneGraphShaderTest, AnEmptyDescriptionValidatesAndDrawsNothing) {
    cKRAutoRef<cKRSceneGraphShader> shader = NewShader();
    ASSERT_TRUE(Validate(shader, Passes(0), ContextFor(format)));
    const cKRShaderRenderInfo& info = shader->GetRenderInfo();
    EXPECT_EQ(info.firstPass, nullptr);
    EXPECT_EQ(info.layer, 0);
    EXPECT_EQ(info.passCount, 0u);
    TestGeometry geometry;
    cKRDisplayListEntry entry;
    entry.geometry = &geometry;
    cKRRenderContext context;
    // The context gets no device, which a shader without passes must not miss.
    context.deviceState = state;
    shader->Render(&context, &entry);
    EXPECT_TRUE(geometry.calls.empty());
    EXPECT_EQ(context.passes, 0u);
}

// Without a device (or buffers) only the light ranges and the hash are made: the same
// description gives the same hash, another range another one.
TEST_F(SceneGraphShaderTest, WithoutDeviceOnlyRangesAndHashAreMade) {
    cKRShaderDescription description = Passes(2);
    description.lightRanges[2] = {0, 3};
    description.lightRanges[0] = {5, 5};  // never used
    cKRAutoRef<cKRSceneGraphShader> first = NewShader(), second = NewShader(), other = NewShader();
    ASSERT_TRUE(Validate(first, description, ContextFor(format), false));
    // The description asks for two passes, yet none is counted: passes are bound when there is a
    // device.
    EXPECT_EQ(first->GetRenderInfo().passCount, 0u);
    // The {5, 5} given for index 0 is dropped, so the entry still equals a default range.
    EXPECT_EQ(first->GetLightRanges()[0], cKRShaderLightRange{});
    EXPECT_EQ(first->GetLightRanges()[2], (cKRShaderLightRange{0, 3}));
    ASSERT_TRUE(Validate(second, description, ContextFor(format), false));
    EXPECT_EQ(first->GetHash(), second->GetHash());
    EXPECT_TRUE(first->IsEqual(second));
    // This is the one difference from the first description: {0, 3} becomes {0, 2}.
    description.lightRanges[2] = {0, 2};
    ASSERT_TRUE(Validate(other, description, ContextFor(format), false));
    EXPECT_NE(other->GetHash(), first->GetHash());
    EXPECT_FALSE(other->IsEqual(first));
}

TEST_F(SceneGraphShaderTest, EachRefusalLogsItsOneMessage) {
    // The two formats stand on either side of the limit: streams 0 to 15 are accepted, and a
    // stream 16 is one too many.
    cKRAutoRef<nKRGraphic4::cIVertexFormat> sixteen = MakeFormat(16), seventeen = MakeFormat(17);
    // One object is shared by several cases, since a duplicate means the same controller met
    // twice.
    cKRAutoRef<TestController> dynamic(new TestController(cIShaderController::kDynamic));
    struct sCase {
        const char* name;
        // A case edits a description and context that would validate as they are, so the refusal
        // comes from its edit.
        std::function<void(cKRShaderDescription&, cKRRenderShaderContext&)> change;
        std::string message;  // empty: validates
    } cases[] = {
        {"plain pass", [](cKRShaderDescription&, cKRRenderShaderContext&) {}, ""},
        {"light count outside its range",
         [](cKRShaderDescription& d, cKRRenderShaderContext& c) {
             // The range wants one or two lights and the context reports 0, which lies below it.
             d.lightRanges[3] = {1, 2};
             c.SetLightField(3, 0);
         },
         "...failed due to inconsistent shader support flags\n"},
        {"hardware processing without hardware data",
         [this](cKRShaderDescription&, cKRRenderShaderContext&) {
             // The device now claims hardware processing of vertices while the context does not
             // carry kFlagHardwareData, and that contradiction is refused.
             device->caps->flags[nKRGraphic4::kFlagHWFixedFunction] = true;
         },
         "...failed due to missing hw vp support at pass 0\n"},
        {"16 streams", [&](cKRShaderDescription&, cKRRenderShaderContext& c) { c = ContextFor(sixteen); }, ""},
        {"17 streams", [&](cKRShaderDescription&, cKRRenderShaderContext& c) { c = ContextFor(seventeen); },
         "...failed due to too many components in vertex format at pass 0\n"},
        {"the same dynamic controller twice",
         [&](cKRShaderDescription& d, cKRRenderShaderContext&) {
             // Listed once for the whole shader and once for pass 0. Pass 0 gathers both lists, so
             // it meets the controller twice.
             d.shaderControllers.push_back(cKRAutoRef<cIShaderController>(dynamic.Get()));
             d.passes[0].passControllers.push_back(cKRAutoRef<cIShaderController>(dynamic.Get()));
         },
         "...failed due to duplicate dynamic shader controller at pass 0\n"},
        {"a static controller twice",
         [&](cKRShaderDescription& d, cKRRenderShaderContext&) {
             // Flags 0 make it static, and a repeated static controller is let through.
             cKRAutoRef<cIShaderController> once(new TestController(0));
             d.shaderControllers.push_back(once);
             d.passes[0].passControllers.push_back(once);
         },
         ""},
        {"preprocess controllers without a program",
         [&](cKRShaderDescription& d, cKRRenderShaderContext&) {
             // With nothing to run before drawing, these controllers would have no program to
             // serve.
             d.passes[0].preprocessControllers.push_back(cKRAutoRef<cIShaderController>(dynamic.Get()));
         },
         "...failed due to missing preprocess vertex program at pass 0\n"},
        {"an output format without a program",
         [&](cKRShaderDescription& d, cKRRenderShaderContext&) { d.passes[0].outputVertexFormat = format; },
         "...failed due to missing preprocess vertex program or output vertex format at pass 0\n"},
    };
    for (const sCase& c : cases) {
        // An earlier case switches this on for the shared device, and without the reset the cases
        // after it would fail for the wrong reason.
        device->caps->flags[nKRGraphic4::kFlagHWFixedFunction] = false;
        cKRShaderDescription description = Passes(1);
        cKRRenderShaderContext context = ContextFor(format);
        c.change(description, context);
        MessageCapture messages;
        cKRAutoRef<cKRSceneGraphShader> shader = NewShader();
        EXPECT_EQ(Validate(shader, description, context), c.message.empty()) << c.name << "\n" << messages.Text();
        if (!c.message.empty()) {
            EXPECT_EQ(messages.Count(c.message), 1u) << c.name << "\n" << messages.Text();
            // The second count looks for the common beginning of the refusals: it shows that
            // validation stopped at the first one and logged no other behind it.
            EXPECT_EQ(messages.Count("...failed"), 1u) << c.name << "\n" << messages.Text();
        }
    }
}

// A pass that sets streams draws stream 0 of the context's format (all streams when the
// geometry deforms): one-stream formats stand for their own stream 0.
TEST_F(SceneGraphShaderTest, TheStreamDeclarationHoldsStreamZeroUnlessTheGeometryDeforms) {
    for (uint32_t streams : {1u, 2u, 3u}) {
        for (bool deforming : {false, true}) {
            cKRAutoRef<nKRGraphic4::cIVertexFormat> whole = MakeFormat(streams);
            cKRAutoRef<nKRGraphic4::cIVertexFormat> expected = whole;
            if (!deforming) {
                expected.Reset();
                // Derives the format of stream 0 alone. With MakeFormat(3) that leaves position
                // and texture set 0.
                nKRGraphic4::ValidateVertexElement(expected.Receive(), whole, 0, 0);
            }
            cKRAutoRef<cKRSceneGraphShader> shader = NewShader();
            ASSERT_TRUE(Validate(shader, Passes(1),
                                 ContextFor(whole, deforming ? cKRRenderShaderContext::kFlagSkinning : 0u)));
            const cKRSceneGraphShaderPass& pass = shader->GetPasses()[0];
            ASSERT_TRUE(pass.streamDeclaration);
            // Formats are compared by address, so the shader has to arrive at the very object the
            // registry gave the test, not at an equal copy.
            EXPECT_EQ(pass.streamDeclaration->GetVertexFormat(), expected.Get())
                << streams << " streams, deforming " << deforming;
            // The input declaration keeps the full format in either case; it is the stream
            // declaration that narrows.
            EXPECT_EQ(pass.inputDeclaration->GetVertexFormat(), whole.Get());
        }
    }
}

// A preprocess controller must be dynamic and nothing else.
TEST_F(SceneGraphShaderTest, PreprocessControllersMustHaveDynamicFlagsOne) {
    cKRAutoRef<nKRGraphic4::cIVertexProgram> preprocess =
        VertexProgram("vs_1_1\ndcl_position0 v0\nmov oPos, v0\n", nKRGraphic4::kShaderSoftware);
    ASSERT_TRUE(preprocess);
    // Confirms that the software flag took effect, although the device offers hardware version
    // 1.1.
    EXPECT_EQ(preprocess->GetInfo().hardware, 0);
    const std::string illegal =
        "...failed due to illegal shader controller dynamic state flags for preprocess vertex program at pass 0\n";
    // 0 is not dynamic, 3 is dynamic with a second flag, and 1 is dynamic alone, the accepted
    // value.
    for (int32_t flags : {0, 3, 1}) {
        cKRShaderDescription description = Passes(1);
        description.passes[0].preprocessVertexProgram = preprocess;
        description.passes[0].outputVertexFormat = format;
        description.passes[0].preprocessControllers.push_back(
            cKRAutoRef<cIShaderController>(new TestController(flags)));
        MessageCapture messages;
        cKRAutoRef<cKRSceneGraphShader> shader = NewShader();
        // The result is kept and checked for the refused flags; for flags 1 the passes themselves
        // are looked at instead.
        const bool valid = Validate(shader, description, ContextFor(format));
        EXPECT_EQ(messages.Count(illegal), flags == 1 ? 0u : 1u) << flags << "\n" << messages.Text();
        if (flags != 1) {
            EXPECT_FALSE(valid) << flags;
            continue;
        }
        // Past the controllers the pass is complete: no preprocess routine without its output.
        ASSERT_EQ(shader->GetPasses().size(), 1u);
        EXPECT_EQ(shader->GetPasses()[0].preprocessControllers.size(), 1u);
        EXPECT_TRUE(shader->GetPasses()[0].outputDeclaration);
        // The vertices come from the preprocess step, so the pass does not bind the geometry's own
        // streams.
        EXPECT_FALSE(shader->GetPasses()[0].setStreams);
        // It applies its block on each draw although it is the shader's only pass, unlike the
        // plain single pass in the next test.
        EXPECT_TRUE(shader->GetPasses()[0].alwaysApplyStateBlock);
    }
}

// The first pass sets the streams, later ones only when asked; a single pass applies its
// block only on a shader change; handle -1 stops the later passes; the restore controllers
// of the shader drawn before are told when another takes over.
TEST_F(SceneGraphShaderTest, RenderRunsEachPassByItsRoutine) {
    cKRAutoRef<TestController> restoring(
        new TestController(cIShaderController::kDynamic | cIShaderController::kNeedsRestore));
    cKRShaderDescription description = Passes(3);
    // Pass 2 asks for the geometry's streams again while pass 1 does not, so the three passes take
    // different routes to the geometry.
    description.passes[2].useGeomVertexDataState = true;
    description.passes[1].passControllers.push_back(cKRAutoRef<cIShaderController>(restoring.Get()));
    cKRAutoRef<cKRSceneGraphShader> multi = NewShader(), single = NewShader();
    ASSERT_TRUE(Validate(multi, description, ContextFor(format)));
    ASSERT_TRUE(Validate(single, Passes(1), ContextFor(format)));
    // With several passes the block applied last belongs to another pass when the shader is drawn
    // again, so it cannot be skipped. A single pass finds its own block still in place.
    EXPECT_TRUE(multi->GetPasses()[0].alwaysApplyStateBlock);
    EXPECT_FALSE(single->GetPasses()[0].alwaysApplyStateBlock);
    EXPECT_TRUE(multi->GetRenderInfo().anyRestoreControllers);

    TestGeometry geometry;
    geometry.drawResult = 7;
    cKRDisplayListEntry entry;
    entry.geometry = &geometry;
    cKRRenderContext context;
    context.deviceState = state;
    context.device = device;
    multi->Render(&context, &entry);
    // Pass 0 draws the part and gets the handle 7, pass 1 reuses it through DrawProcessedPart, and
    // pass 2 sets the streams and draws the part afresh.
    EXPECT_EQ(geometry.calls, (std::vector<std::string>{"part 00", "processed 7", "part 00"}));
    // The controller belongs to pass 1 and is applied there once, not once for every pass.
    EXPECT_EQ(restoring->applies, 1);
    EXPECT_EQ(context.passes, 3u);
    EXPECT_EQ(context.shaderChanges, 1u);

    geometry.calls.clear();
    geometry.drawResult = -1;
    multi->Render(&context, &entry);
    // The -1 from pass 0 also keeps pass 2 from drawing, though that pass would have set its own
    // streams.
    EXPECT_EQ(geometry.calls, (std::vector<std::string>{"part 00"}));
    // The context remembers the shader it drew last, so a repeated draw is no change, and the
    // restore controllers are left alone.
    EXPECT_EQ(context.shaderChanges, 1u);
    EXPECT_EQ(restoring->restores, 0);

    single->Render(&context, &entry);
    // The restore is owed to the shader as a whole: it comes although the last draw of multi
    // stopped before reaching the pass with this controller.
    EXPECT_EQ(restoring->restores, 1);
    EXPECT_EQ(context.shaderChanges, 2u);
    EXPECT_EQ(context.currentShader, single.Get());
}

// A renderer's pass draws the renderer's own part with the streams set; a preprocess pass
// runs the vertices through its program and draws what it produced.
TEST_F(SceneGraphShaderTest, RendererAndPreprocessRoutines) {
    // Two geometries, so the records show which of them a pass addressed.
    TestGeometry original, substitute;
    cKRAutoRef<TestRenderer> renderer(new TestRenderer);
    // The renderer's own entry has to be complete before Render, since the pass draws it as it
    // stands.
    renderer->own.geometry = &substitute;
    cKRShaderDescription description = Passes(2);
    description.passes[1].renderer = renderer.Get();
    cKRAutoRef<cKRSceneGraphShader> shader = NewShader();
    ASSERT_TRUE(Validate(shader, description, ContextFor(format)));
    EXPECT_GE(renderer->adjustments, 2);  // set-up and device validation of its pass
    cKRDisplayListEntry entry;
    entry.geometry = &original;
    cKRRenderContext context;
    context.deviceState = state;
    context.device = device;
    shader->Render(&context, &entry);
    EXPECT_EQ(original.calls, (std::vector<std::string>{"part 00"}));
    // Pass 1 is neither the first nor asks for streams, yet it calls DrawPart: a handle from the
    // original geometry would mean nothing to the substitute.
    EXPECT_EQ(substitute.calls, (std::vector<std::string>{"part 00"}));

    cKRShaderDescription preprocessing = Passes(1);
    preprocessing.passes[0].preprocessVertexProgram =
        VertexProgram("vs_1_1\ndcl_position0 v0\nmov oPos, v0\n", nKRGraphic4::kShaderSoftware);
    preprocessing.passes[0].outputVertexFormat = format;
    cKRAutoRef<cKRSceneGraphShader> preprocess = NewShader();
    Validate(preprocess, preprocessing, ContextFor(format));  // the stand-in's probe decides
    // The pass is built whatever the validation above returned, and Render needs it.
    ASSERT_EQ(preprocess->GetPasses().size(), 1u);
    // The earlier shader left its "part 00" in this record.
    original.calls.clear();
    preprocess->Render(&context, &entry);
    // The part is never drawn directly: ProcessPartVertices returns 0, and that handle is drawn.
    EXPECT_EQ(original.calls, (std::vector<std::string>{"process", "processed 0"}));
}

// After a device release the same description binds the shader again, with its controllers
// collected anew (not twice) and the single pass's block still applied only on a change.
TEST_F(SceneGraphShaderTest, AReleasedShaderValidatesAgainFromItsDescription) {
    cKRShaderDescription description = Passes(1);
    description.passes[0].passControllers.push_back(cKRAutoRef<cIShaderController>(new TestController(1)));
    cKRAutoRef<cKRSceneGraphShader> shader = NewShader();
    ASSERT_TRUE(Validate(shader, description, ContextFor(format)));
    shader->ReleaseDeviceResources();
    // The release drops the device's block but keeps the pass, which can still be read here.
    EXPECT_FALSE(shader->GetPasses()[0].stateBlock);
    MessageCapture messages;
    ASSERT_TRUE(Validate(shader, description, ContextFor(format))) << messages.Text();
    // Both lists would show 2 if the second validation added to what the first had gathered.
    EXPECT_EQ(shader->GetPasses()[0].dynamicControllers.size(), 1u);
    EXPECT_EQ(shader->GetPasses()[0].controllers.size(), 1u);
    // A block that was made anew must not turn the single pass into one that applies it on each
    // draw.
    EXPECT_FALSE(shader->GetPasses()[0].alwaysApplyStateBlock);
    EXPECT_TRUE(shader->GetPasses()[0].stateBlock);
}

TEST_F(SceneGraphShaderTest, EqualDescriptionsGiveEqualShadersThroughSharedObjects) {
    cKRShaderDescription description = Passes(2);
    description.layer = 3;
    description.passes[0].passControllers.push_back(cKRAutoRef<cIShaderController>(new TestController(1)));
    cKRShaderDescription same = description;
    // Copying the description shares its controller. This puts in another object with the same
    // flags, so the shaders come out equal only if controllers are matched by their parameters and
    // not by their first addresses.
    same.passes[0].passControllers[0] = cKRAutoRef<cIShaderController>(new TestController(1));
    cKRAutoRef<cKRSceneGraphShader> a = NewShader(), b = NewShader(), c = NewShader();
    ASSERT_TRUE(Validate(a, description, ContextFor(format)));
    ASSERT_TRUE(Validate(b, same, ContextFor(format)));
    EXPECT_EQ(a->GetRenderInfo().layer, 3);
    EXPECT_EQ(a->GetHash(), b->GetHash());
    EXPECT_TRUE(a->IsEqual(b));
    // Shader a has already taken layer 3, so its hash must not follow this change.
    description.layer = 4;
    ASSERT_TRUE(Validate(c, description, ContextFor(format)));
    EXPECT_NE(c->GetHash(), a->GetHash());
    EXPECT_FALSE(c->IsEqual(a));
}

TEST_F(SceneGraphShaderTest, IsSupportedComparesFlagsAndLightCounts) {
    cKRShaderDescription description = Passes(1);
    description.lightRanges[2] = {1, 2};
    cKRRenderShaderContext reference = ContextFor(format);
    reference.SetLightField(2, 1);  // one light of type 2
    // The fields hold running totals: type t has its own field less the one before. Writing 1 into
    // the later fields therefore means no lights of those types, not one of each.
    for (uint32_t t = 3; t < 16; ++t) reference.SetLightField(t, 1);
    cKRAutoRef<cKRSceneGraphShader> shader = NewShader();
    ASSERT_TRUE(Validate(shader, description, reference));
    // Builds the same running totals for two types. with(1, 1) sets field 2 to 1 and the later
    // fields to 2, which reads as one light of type 2 and one of type 3.
    auto with = [&](uint32_t type2, uint32_t type3) {
        cKRRenderShaderContext k = reference;
        k.SetLightField(2, type2);
        for (uint32_t t = 3; t < 16; ++t) k.SetLightField(t, type2 + type3);
        return k;
    };
    // Two lights differ from the reference's one but lie within {1, 2}, so the shader still serves
    // the context.
    EXPECT_TRUE(shader->IsSupported(reference, with(2, 0), buffers, device));
    EXPECT_FALSE(shader->IsSupported(reference, with(3, 0), nullptr, nullptr));   // above the range
    EXPECT_FALSE(shader->IsSupported(reference, with(1, 1), nullptr, nullptr));   // undeclared type 3 differs
    cKRRenderShaderContext otherFlags = reference;
    // ContextFor left the skinning flag off, so flipping it turns it on; the light counts stay the
    // same.
    otherFlags.words[2] ^= cKRRenderShaderContext::kFlagSkinning;
    EXPECT_FALSE(shader->IsSupported(reference, otherFlags, nullptr, nullptr));
}

// What the stream receives.
class StringStream final : public cKRTextOStream {
public:
    bool Flush() override { return true; }
    bool WriteCString(const char* text) override {
        // This form relies on the terminating zero, while WriteBytes takes its length from count
        // and may be given text without one.
        data += text;
        return true;
    }
    bool WriteBytes(const void* bytes, uint32_t count) override {
        data.append(static_cast<const char*>(bytes), count);
        return true;
    }
    std::string data;
};

// The prefix, the layer and pass count, then each pass's programs with their disassembly.
TEST_F(SceneGraphShaderTest, DumpWritesLayerPassesAndEachProgramsDisassembly) {
    // Pixel programs have limits of their own, which must be raised before the ps_1_1 text is
    // assembled.
    device->caps->limits[nKRGraphic4::kLimitPixelShaderMajor] = 1;
    device->caps->limits[nKRGraphic4::kLimitPixelShaderMinor] = 1;
    cKRAutoRef<nKRGraphic4::cIShaderProgram> pixel;
    cKRString error;
    constexpr char kPixelText[] = "ps_1_1\nmov r0, v0\n";
    ASSERT_EQ(nKRGraphic4::GetShaderProgramsManager()->CreateProgramFromAssembly(
                  device, kPixelText, uint32_t(std::strlen(kPixelText)), pixel.Receive(), &error, 0),
              nKRGraphic4::kProgramMade)
        << error.CStr();
    cKRShaderDescription description = Passes(2);
    description.layer = 2;
    ASSERT_TRUE(pixel->QueryInterface(nKRGraphic4::cIPixelProgram::kIID,
                                      description.passes[0].pixelProgram.ReceiveVoid()));
    // Flags 0 ask for no software program, which is why the context below states that hardware
    // data is present.
    description.passes[1].vertexProgram = VertexProgram("vs_1_1\ndcl_position0 v0\nmov oPos, v0\n", 0);
    ASSERT_TRUE(description.passes[1].vertexProgram);
    cKRAutoRef<cKRSceneGraphShader> shader = NewShader();
    // The result is not checked: Dump reads the programs from the passes, and nothing is drawn
    // here.
    Validate(shader, description, ContextFor(format, cKRRenderShaderContext::kFlagHardwareData));
    StringStream stream;
    shader->Dump(&stream, 2);
    // The 2 given to Dump is the indentation of the first line, and pass lines stand three spaces
    // further in. The disassembly is written unindented, and a kind of program that a pass lacks
    // gets no heading.
    EXPECT_EQ(stream.data,
              "  Layer:2 Passes:2\n"
              "     Pass 0 pixel program disassembly:\n"
              "ps_1_1\nmov r0, v0\n"
              "     Pass 1 vertex program disassembly:\n"
              "vs_1_1\ndcl_position0 v0\nmov oPos, v0\n");
}

}  // namespace

namespace {

// A quad of two clockwise triangles over the middle of the target with the whole texture
// on it.
constexpr sVertex kQuad[] = {
    {-0.5f, -0.5f, 0.5f, 0.0f, 1.0f}, {-0.5f, 0.5f, 0.5f, 0.0f, 0.0f},
    {0.5f, 0.5f, 0.5f, 1.0f, 0.0f},   {0.5f, -0.5f, 0.5f, 1.0f, 1.0f}};
// The triangles share the diagonal from vertex 0 to vertex 2 and are wound the same way, so a cull
// mode treats both alike.
constexpr uint16_t kQuadIndices[] = {0, 2, 1, 0, 3, 2};

// Texture-blend record values: modulate, select argument 1; texture and diffuse sources.
constexpr uint8_t kBlendModulate = 3;
// These values belong to the engine's records and must not be handed to Direct3D:
// D3DTOP_SELECTARG1 is 2 and D3DTA_DIFFUSE is 0 there.
constexpr uint8_t kBlendSelectArgument1 = 1;
constexpr uint8_t kArgumentTexture = 2;
constexpr uint8_t kArgumentDiffuse = 3;

void* D3DObject(cIKRUnknown* object, uint32_t query) {
    void* raw = nullptr;
    // The conditional runs the query before it reads raw, so the pointer is filled in time. A null
    // object or a refused query gives null.
    return object != nullptr && object->QueryInterface(query, &raw) ? raw : nullptr;
}

// A one-pass shader set with a texture validates on the stand-in, draws the geometry's part
// into the back buffer as the same triangles drawn directly on the Direct3D device do, and
// a predicate that refuses the context fails it with the predicate's message.
TEST_F(SceneGraphShaderTest, AOnePassTexturedShaderSetDrawsLikeTheSameTrianglesDrawnDirectly) {
    // The image is stored under its name first, because the shader set asks for its texture by
    // that name.
    PutImage("brick", MakeImage(8, 8, 1, kSGImageARGB32));
    cKRAutoRef<cIKRMaterialShaderSet> set;
    ASSERT_TRUE(cKRMaterialShaderSet::Create()->QueryInterface(cIKRMaterialShaderSet::kIID, set.ReceiveVoid()));
    set->SetPassTexture(0, 0, "brick", 0);
    // Left at its defaults it stands for drawing without lights, which the direct draw below
    // matches by switching D3DRS_LIGHTING off.
    nKRGraphic4::cFFLightingState unlit;
    set->AddShaderState(unlit);
    // Stage 0: the texture's colour and alpha times the (white) diffuse colour.
    nKRGraphic4::cTextureBlendState blend;
    blend.colorOperation = kBlendModulate;
    blend.colorArgument1 = kArgumentTexture;
    blend.colorArgument2 = kArgumentDiffuse;
    blend.alphaOperation = kBlendSelectArgument1, blend.alphaArgument1 = kArgumentTexture;
    set->AddPassState(0, blend);
    cKRAutoRef<cKRSceneGraphShader> shader = NewShader();
    const cKRRenderShaderContext context = ContextFor(format);
    MessageCapture messages;
    ASSERT_TRUE(Validate(shader, set->GetDescription(), context)) << messages.Text();

    // Four vertices of 20 bytes and six indices of 2 bytes fit well within the buffers. Both must
    // be unlocked again before they are drawn from.
    std::memcpy(vertices->Lock(true, 0, sizeof kQuad), kQuad, sizeof kQuad);
    vertices->Unlock();
    std::memcpy(indices->Lock(true, 0, sizeof kQuadIndices), kQuadIndices, sizeof kQuadIndices);
    indices->Unlock();
    cKRAutoRef<nKRGraphic4::cIVertexDeclaration> declaration;
    ASSERT_TRUE(nKRGraphic4::GetVertexDeclarationTable()->CreateDeclaration(device, format, declaration.Receive()));
    TestGeometry geometry;
    // With a declaration set, DrawPart no longer just records but binds these buffers and draws.
    geometry.declaration = declaration;
    geometry.vertices = vertices;
    geometry.indices = indices;
    geometry.vertexCount = 4;
    geometry.primitiveCount = 2;
    cKRDisplayListEntry entry;
    entry.geometry = &geometry;
    cKRRenderContext renderContext;
    renderContext.deviceState = state;
    renderContext.device = device;

    IDirect3DDevice9* d3d = standIn.device;
    constexpr uint32_t kClearColour = 0xff203040;
    ASSERT_EQ(d3d->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColour, 1.0f, 0), D3D_OK);
    // Direct3D 9 wants draws between BeginScene and EndScene, and Render is called with the scene
    // already open.
    d3d->BeginScene();
    shader->Render(&renderContext, &entry);
    d3d->EndScene();
    const std::vector<uint32_t> drawn = ReadBackBufferPixels(d3d);
    // Shows that the picture came from one draw through the engine's device. The direct draw below
    // goes around that device and is not counted there.
    ASSERT_EQ(device->indexedDraws.size(), 1u);

    // The same triangles straight on the Direct3D device, with the states the pass records.
    cIKRTextureInit* texture = set->GetPassTexture(0, 0);
    ASSERT_NE(texture, nullptr);
    // Without this second clear the quad drawn before would still be there, and a direct draw that
    // did nothing would compare as equal.
    ASSERT_EQ(d3d->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColour, 1.0f, 0), D3D_OK);
    d3d->SetRenderState(D3DRS_LIGHTING, 0);
    // The same stage as the blend record above, this time in Direct3D's own constants.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // The clears touch colour alone, so the depth test is off and whatever the first draw left in
    // a depth buffer cannot reject the quad.
    d3d->SetRenderState(D3DRS_ZENABLE, 0);
    d3d->SetTexture(0, static_cast<IDirect3DBaseTexture9*>(
                           D3DObject(texture->GetDeviceTexture(0), nKRGraphic4::kD3DBaseTextureQuery)));
    // Null programs select the fixed-function pipeline, as in the shader set, which has none
    // either.
    d3d->SetVertexShader(nullptr);
    d3d->SetPixelShader(nullptr);
    d3d->SetVertexDeclaration(declaration->GetD3DDeclaration());
    d3d->SetStreamSource(
        0, static_cast<IDirect3DVertexBuffer9*>(D3DObject(vertices.Get(), nKRGraphic4::kD3DVertexBufferQuery)), 0,
        kStride);
    d3d->SetIndices(static_cast<IDirect3DIndexBuffer9*>(D3DObject(indices.Get(), nKRGraphic4::kD3DIndexBufferQuery)));
    d3d->BeginScene();
    // Here the type is Direct3D's own value, without the step down by one that the engine's device
    // needs.
    ASSERT_EQ(d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    d3d->EndScene();
    const std::vector<uint32_t> direct = ReadBackBufferPixels(d3d);
    // The comparison is exact over the whole back buffer, so a stray pixel outside the quad fails
    // it too.
    EXPECT_EQ(drawn, direct);
    size_t covered = 0;
    // The back buffer has no alpha: colours compare in their low 24 bits.
    for (uint32_t pixel : drawn) covered += (pixel & 0xffffff) != (kClearColour & 0xffffff);
    // The quad spans half the width and half the height, so 1/2 * 1/2 = 1/4. The bounds of a fifth
    // and a third leave room for edge pixels but catch an empty or a filled target.
    EXPECT_GT(covered, drawn.size() / 5) << "the quad covers a quarter of the target";
    EXPECT_LT(covered, drawn.size() / 3);
    // The texture's pattern shows: many colours, not a flat fill.
    EXPECT_GT(std::set<uint32_t>(drawn.begin(), drawn.end()).size(), 8u);

    // A predicate asking for a directional light refuses the unlit context.
    cKRAutoRef<cShaderControllerContextPredicate> predicate(static_cast<cShaderControllerContextPredicate*>(
        static_cast<cIShaderController*>(cShaderControllerContextPredicate::Create())));
    predicate->SetLightCountRequirement(1, 1);
    // The shader validated above is not affected: the set's new description is read when the next
    // one validates.
    set->AddShaderController(predicate.Get());
    cKRAutoRef<cKRSceneGraphShader> refused = NewShader();
    MessageCapture refusal;
    EXPECT_FALSE(Validate(refused, set->GetDescription(), context));
    EXPECT_EQ(refusal.Count("...failed -- require 1 lights of type directional, have 0\n"), 1u) << refusal.Text();
    // The predicate gives its reason and the shader adds where it failed. A controller added for
    // the whole shader is already asked at pass 0.
    EXPECT_EQ(refusal.Count("...failed on cIShaderController::InitDeviceResourcesAndValidate() at pass 0\n"), 1u);
}

}  // namespace
