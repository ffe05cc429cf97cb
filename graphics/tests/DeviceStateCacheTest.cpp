/*
 * Pins which Direct3D calls the device state makes, and when. The cases set state through the
 * fixture's state object and read the calls that its recorder took down. Some setters send at
 * once; viewport, scissor, targets and shader constants wait until Flush is called for their
 * group. Count() rises when a setter changes something, whether or not a call goes out, so it is
 * checked apart from the calls. Where preparation sends calls of its own, the record is cleared
 * before the step under test.
 */
#include "graphics/tests/DeviceStateTestSupport.h"

#include "graphics/base/KRGraphic4Error.h"
#include "math/KRTransform.h"
#include "platform/d3d9/tests/RasterTestSupport.h"

#include <cmath>
#include <functional>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

using DeviceStateCache = DeviceStateFixture;

// The Direct3D result a call threw, or S_OK when it did not throw.
HRESULT ThrownResult(const std::function<void()>& call) {
    // Other exception types are not caught, so they fail the test instead of passing for a
    // Direct3D refusal.
    try {
        call();
    } catch (const nBQGraphic4::cD3DException& e) {
        return e.GetResult();
    }
    return S_OK;
}

TEST_F(DeviceStateCache, ASetterRepeatingTheCachedValueMakesNoCallAndNoCount) {
    struct Case {
        const char* name;
        size_t calls;  // Direct3D calls of the first, changing call
        std::function<void(cDeviceState&)> set;
    };
    // Each value must differ from what the state holds when its row runs, or the first call would
    // already be a repeat. The rows share one state, so a new row must not set again what an
    // earlier one left behind. Deferred setters expect 0 calls but still raise the count.
    const Case cases[] = {
        {"render state", 1, [](cDeviceState& s) { s.SetRenderState(kRsCullMode, D3DCULL_NONE); }},
        {"stage state", 1, [](cDeviceState& s) { s.SetTextureStageState(1, kTssColorOp, D3DTOP_ADD); }},
        {"sampler state", 1,
         [](cDeviceState& s) {
             // The setter takes pointers to state indexes and values with a count, here arrays of
             // one.
             const uint8_t index = kSampMagFilter;
             const uint32_t value = D3DTEXF_LINEAR;
             s.SetSamplerStates(2, 1, &index, &value);
         }},
        {"material", 1,
         [](cDeviceState& s) {
             D3DMATERIAL9 m{};
             m.Diffuse.r = 0.5f;
             s.SetMaterial(m);
         }},
        {"texture transform", 1,
         [](cDeviceState& s) {
             Matrix4f m = Matrix4f::Identity();
             m.At(0, 3) = 2.0f;
             s.SetTextureTransform(3, m);
         }},
        {"light", 1,
         [](cDeviceState& s) {
             D3DLIGHT9 light{};
             light.Type = D3DLIGHT_POINT;
             light.Range = 5.0f;
             s.SetLight(2, light);
         }},
        {"clipping", 1, [](cDeviceState& s) { s.SetClipping(0); }},
        {"world", 1,
         [](cDeviceState& s) {
             cKRTransform t;
             t.translation = {1.0f, 2.0f, 3.0f};
             s.SetWorldTransform(t);
         }},
        {"viewport (deferred)", 0, [](cDeviceState& s) { s.SetViewportRect(0.0f, 0.0f, 0.5f, 1.0f); }},
        {"depth range (deferred)", 0, [](cDeviceState& s) { s.SetDepthRange(0.25f, 1.0f); }},
        {"scissor (deferred)", 0, [](cDeviceState& s) { s.SetScissor(0.0f, 0.0f, 1.0f, 1.0f, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        const uint32_t before = Count();
        c.set(*state);
        EXPECT_EQ(recorder.calls.size(), c.calls);
        EXPECT_EQ(Count(), before + 1);
        // The second, identical call must leave both the record and the count alone.
        recorder.calls.clear();
        c.set(*state);
        EXPECT_TRUE(recorder.calls.empty());
        EXPECT_EQ(Count(), before + 1);
    }
}

TEST_F(DeviceStateCache, TheProjectionIsAlwaysSentButCountedOnlyWhenItChanges) {
    Matrix4f projection = Matrix4f::Identity();
    projection.At(2, 3) = -1.0f;
    const uint32_t before = Count();
    state->SetProjectionTransform(projection);
    // The repeat is sent again, unlike the other transforms, but the count stays at one change.
    state->SetProjectionTransform(projection);
    EXPECT_EQ(recorder.Calls("SetTransform"), (std::vector<std::string>{CallText("SetTransform", {D3DTS_PROJECTION}),
                                                                        CallText("SetTransform", {D3DTS_PROJECTION})}));
    EXPECT_EQ(Count(), before + 1);
    // Sent in Direct3D's layout: the fourth column's translation lands in the fourth row.
    EXPECT_EQ(recorder.transforms[D3DTS_PROJECTION].m[3][2], -1.0f);
}

TEST_F(DeviceStateCache, TheWorldTransformIsTransposedAndKeepsItsFourthColumn) {
    cKRTransform world;
    world.flags = cKRTransform::kAll;
    // Nine different values make a missed transposition visible: row 0, column 1 must arrive in
    // m[1][0].
    for (int i = 0; i < 9; ++i) world.matrix.m[i] = float(i + 1);
    world.translation = {10.0f, 20.0f, 30.0f};
    state->SetWorldTransform(world);
    const D3DMATRIX& sent = recorder.transforms[D3DTS_WORLD];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_EQ(sent.m[j][i], world.matrix.At(i, j));
        // Direct3D multiplies row vectors, so the translation fills the fourth row and this column
        // must stay 0, 0, 0, 1.
        EXPECT_EQ(sent.m[i][3], 0.0f);
    }
    EXPECT_EQ(sent.m[3][0], 10.0f);
    EXPECT_EQ(sent.m[3][1], 20.0f);
    EXPECT_EQ(sent.m[3][2], 30.0f);
    EXPECT_EQ(sent.m[3][3], 1.0f);
}

// After a target change Direct3D resets viewport and scissor to the whole target; they
// are sent again only where the state's own rectangles differ from that.
TEST_F(DeviceStateCache, AFlushAfterATargetChangeResendsOnlyTheRectanglesThatDiffer) {
    // Half of 32 by 16 gives the 16 by 8 scissor expected below, and half the width gives the 16
    // by 16 viewport.
    cKRAutoRef<cRenderTargetSurface> target = RenderTarget(32, 16);
    void* raw = nullptr;
    ASSERT_TRUE(target->QueryInterface(kD3DSurfaceQuery, &raw));
    // The remaining entries are null, so only slot 0 has a target.
    cISurface* targets[kTargetCount] = {target.Get()};
    // The scissor differs from the whole target in both rows and follows the target at once. The
    // viewport is sent only in the second row, because a right edge of 1.0 equals what Direct3D
    // has already set.
    struct Case {
        float viewportRight;
        std::vector<std::string> atFlush8;
        std::vector<std::string> atFlush10;
    } cases[] = {
        {1.0f,
         {CallText("SetRenderTarget", {0, RecordingDevice::Ptr(raw)}), CallText("SetScissorRect", {0, 0, 16, 8})},
         {}},
        {0.5f,
         {CallText("SetRenderTarget", {0, RecordingDevice::Ptr(raw)}), CallText("SetScissorRect", {0, 0, 16, 8})},
         {CallText("SetViewport", {0, 0, 16, 16, 0, RecordingDevice::Bits(1.0f)})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewportRight);
        // Puts the default targets back. Without this the second row would bind a target that is
        // already bound, and no SetRenderTarget would be seen.
        state->ResetToDefaults(kStateTargets | kStateViewport);
        state->SetScissor(0.0f, 0.0f, 0.5f, 0.5f, true);
        state->SetViewportRect(0.0f, 0.0f, c.viewportRight, 1.0f);
        // Sends everything still pending, so that the target change is all that is left to record.
        state->Flush(kStateAll);
        recorder.calls.clear();

        state->SetRenderTargets(targets, nullptr);
        state->Flush(kStateTargets);  // the viewport waits
        EXPECT_EQ(recorder.calls, c.atFlush8);
        recorder.calls.clear();
        state->Flush(kStateViewport);
        EXPECT_EQ(recorder.calls, c.atFlush10);
    }
}

TEST_F(DeviceStateCache, AnEmptyViewportIsSentAsOnePixel) {
    // Left and right are both 0.5, so the width is zero. The whole rectangle is replaced, not just
    // its width: the pixel sits at the origin and the full height is dropped too.
    state->SetViewportRect(0.5f, 0.0f, 0.5f, 1.0f);
    state->Flush(kStateViewport);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{CallText("SetViewport", {0, 0, 1, 1, 0, RecordingDevice::Bits(1.0f)})}));
}

// Fractions become pixels by rounding to nearest with exact halves rounded down.
TEST_F(DeviceStateCache, ScissorFractionsRoundToNearestWithHalvesDown) {
    // The first two rows pin the tie: exactly 10.5 goes down to 10, and the next float above it
    // goes up to 11. Adding a half and truncating would give 11 for both.
    struct Case {
        float left;
        uint64_t pixel;
    } cases[] = {{10.5f / kWidth, 10},
                 {std::nextafter(10.5f / kWidth, 1.0f), 11},
                 {10.25f / kWidth, 10},
                 {10.75f / kWidth, 11},
                 {0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        // Each row's left edge differs from the one before, so the setter sees a change and the
        // flush has a rectangle to send.
        state->SetScissor(c.left, 0.0f, 1.0f, 1.0f, false);
        recorder.calls.clear();
        state->Flush(kStateTargets);
        ASSERT_EQ(recorder.Calls("SetScissorRect").size(), 1u);
        EXPECT_EQ(recorder.calls[0], CallText("SetScissorRect", {c.pixel, 0, kWidth, kHeight}));
    }
}

TEST_F(DeviceStateCache, ConstantRangesUploadAsOneRangeWithTheGapAtTheNextFlush) {
    // The caller fills the registers through the returned pointer after the call, four floats to
    // each. Nothing reports the end of the writing, so the values must be in place before the next
    // flush.
    float* low = state->WriteVertexShaderConstantsF(2, 1);
    for (int i = 0; i < 4; ++i) low[i] = float(i);
    float* high = state->WriteVertexShaderConstantsF(10, 2);
    for (int i = 0; i < 8; ++i) high[i] = float(100 + i);
    EXPECT_TRUE(recorder.calls.empty());
    state->Flush(kStateConstants);
    // Registers 2 and 10 to 11 merge into one upload from 2 through 11, which is 10 registers. The
    // untouched 3 to 9 go along, saving a second call.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{CallText("SetVertexShaderConstantF", {2, 10})}));
    const auto& sent = standIn.device->GetState().vertexConstantsF;
    EXPECT_EQ(sent[2 * 4 + 3], 3.0f);
    // Register 11 is the second of the upper range, so its last float is high[7], which is 107.
    EXPECT_EQ(sent[11 * 4 + 3], 107.0f);
    recorder.calls.clear();
    state->Flush(kStateConstants);  // clean now
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(DeviceStateCache, ConstantWritesBeyondTheirBankAreRefused) {
    // A range is refused when its end passes the bank, even if its start is inside: pixel booleans
    // 15 and 16 fail, while 15 alone is accepted below. In the wrapping row, 0xFFFFFFFF + 2 is 1
    // in 32 bits, so a check on the plain sum would let it through.
    struct Case {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        {"vertex float", [&] { state->WriteVertexShaderConstantsF(1023, 2); }},
        {"vertex integer", [&] { state->WriteVertexShaderConstantsI(255, 2); }},
        {"vertex boolean", [&] { state->WriteVertexShaderConstantsB(256, 1); }},
        {"pixel float", [&] { state->WritePixelShaderConstantsF(224, 1); }},
        {"pixel integer", [&] { state->WritePixelShaderConstantsI(16, 1); }},
        {"pixel boolean", [&] { state->WritePixelShaderConstantsB(15, 2); }},
        {"wrapping range", [&] { state->WriteVertexShaderConstantsF(0xFFFFFFFFu, 2); }},
    };
    const uint32_t before = Count();
    for (const Case& c : cases) EXPECT_EQ(ThrownResult(c.write), D3DERR_INVALIDCALL) << c.name;
    // A refused write must leave no trace, neither a counted change nor a range waiting for
    // upload.
    EXPECT_EQ(Count(), before);
    EXPECT_FALSE(state->IsAnythingPending());
    // The last register of each bank is still there to write.
    EXPECT_EQ(ThrownResult([&] { state->WritePixelShaderConstantsB(15, 1); }), S_OK);
}

TEST_F(DeviceStateCache, IndexesBeyondTheArraysAreRefused) {
    const uint8_t index = kSampMagFilter;
    const uint32_t value = D3DTEXF_LINEAR;
    const D3DLIGHT9 light{};
    // The first index past the end is the array's count itself. SetActiveLights takes a number of
    // lights and not an index, so its case goes one further. The lambdas refer to the locals
    // above, which must stay alive until the loop is done.
    const std::function<void()> calls[] = {
        [&] { state->SetTextureStageState(kStageCount, kTssColorOp, D3DTOP_ADD); },
        [&] { state->SetSamplerStates(kSamplerCount, 1, &index, &value); },
        [&] { state->SetTexture(kSamplerCount, nullptr); },
        [&] { state->SetStreamSource(kStreamCount, nullptr, 0, 0); },
        [&] { state->SetLight(kLightCount, light); },
        [&] { state->SetActiveLights(kLightCount + 1, 0); },
        [&] { state->SetTextureTransform(kStageCount, Matrix4f::Identity()); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(ThrownResult(calls[i]), D3DERR_INVALIDCALL) << i;
    EXPECT_TRUE(recorder.calls.empty());
}

// Constants written for a program processed in software reach the device before the
// device leaves software processing.
TEST_F(DeviceStateCache, LeavingSoftwareProcessingUploadsPendingConstantsFirst) {
    // Only a device created with mixed processing can switch between software and hardware while
    // running.
    recorder.behaviour = D3DCREATE_MIXED_VERTEXPROCESSING;
    raster_test::Held<IDirect3DVertexShader9> program;
    ASSERT_EQ(recorder.CreateVertexShader(raster_test::kUIProgram.data(), &program), D3D_OK);
    // The false puts this program on software processing, which the next line makes sure of before
    // the switch is tested.
    state->SetVertexShader(program, false);
    ASSERT_EQ(Current().softwareVertexProcessing, 1u);
    state->WriteVertexShaderConstantsF(0, 2);
    recorder.calls.clear();
    // The same program is set again, so only the processing mode changes. The pending constants
    // must go first, because the device would otherwise take them after the switch.
    state->SetVertexShader(program, true);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{CallText("SetVertexShaderConstantF", {0, 2}),
                                                        CallText("SetSoftwareVertexProcessing", {0})}));
    EXPECT_EQ(Current().softwareVertexProcessing, 0u);
    // The state outlives the local program, so it is unbound before the test ends.
    state->SetVertexShader(nullptr, false);
}

TEST_F(DeviceStateCache, FewerActiveLightsDisableTheRestAndLeaveTheAmbient) {
    // Lights 0 to 4 are on, so going down to 3 must switch off just 3 and 4. The ambient is the
    // same in both calls and is not sent again.
    state->SetActiveLights(5, 0xFF101010);
    const uint32_t before = Count();
    recorder.calls.clear();
    state->SetActiveLights(3, 0xFF101010);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{CallText("LightEnable", {3, 0}), CallText("LightEnable", {4, 0})}));
    // The setter counts once, although it made two Direct3D calls.
    EXPECT_EQ(Count(), before + 1);
    EXPECT_EQ(Current().enabledLights, 3u);
}

TEST_F(DeviceStateCache, ClearBindingBypassesThePendingTargetsUntilInvalidated) {
    cKRAutoRef<cRenderTargetSurface> target = RenderTarget(16, 16);
    void* raw = nullptr;
    ASSERT_TRUE(target->QueryInterface(kD3DSurfaceQuery, &raw));
    auto* surface = static_cast<IDirect3DSurface9*>(raw);
    // Goes to the device at once, without a flush and without changing the targets the state asks
    // for. No rectangles follow, as Direct3D has just set them to the whole target.
    state->BindTargetForClear(surface, nullptr, 16, 16);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{CallText("SetRenderTarget", {0, RecordingDevice::Ptr(raw)})}));
    recorder.calls.clear();
    state->BindTargetForClear(surface, nullptr, 16, 16);  // already bound: the rectangles only
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{CallText("SetViewport", {0, 0, 16, 16, 0, RecordingDevice::Bits(1.0f)}),
                                        CallText("SetScissorRect", {0, 0, 16, 16})}));
    recorder.calls.clear();
    EXPECT_TRUE(state->InvalidateAppliedTargets());
    // The state's own targets were never replaced, so invalidating is enough for the flush to bind
    // the default one again.
    state->Flush(kStateAll);
    EXPECT_EQ(
        recorder.Calls("SetRenderTarget"),
        (std::vector<std::string>{CallText("SetRenderTarget", {0, RecordingDevice::Ptr(Defaults().targets[0])})}));
    // Direct3D gave the new target the whole-target viewport the state asks for.
    EXPECT_TRUE(recorder.Calls("SetViewport").empty());
}

}  // namespace
