#include "graphics/device/KRGraphic4DeviceFrame.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/device/KRGraphic4NullDevice.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/tests/FakeDevice.h"
#include "platform/d3d9/D3D9Device.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace nKRGraphic4;

cIPixelFormat* Format(uint32_t code) { return GetPixelFormatRegistry()->GetPixelFormat(code); }

TEST(ColorFromFloats, RoundsClampsAndOrders) {
    // The arguments run alpha, red, green, blue. The scale is 256, not 255: 0.99 gives 253.44 and
    // so 0xFD, where 255 would give 252.45 and 0xFC. As 1.0 then gives 256, even input within
    // range needs the clamp to 255.
    EXPECT_EQ(ColorFromFloats(1.0f, 0.25f, 0.25f, 0.5f), 0xFF404080u);
    EXPECT_EQ(ColorFromFloats(2.0f, -1.0f, 0.0f, 0.99f), 0xFF0000FDu);
    EXPECT_EQ(ColorFromFloats(0.5f / 256.0f, 0.0f, 0.0f, 0.0f), 0x01000000u);  // halfway rounds up
}

TEST(ReduceClearFlags, NeedsABoundSurfaceAndStencilBits) {
    // Bit 1 asks for the target, 2 for depth and 4 for stencil. With no depth surface both 2 and 4
    // are dropped. D16 has no stencil bits, so 6 becomes 2, and 4 alone becomes 0.
    struct Case {
        uint32_t flags;
        uint32_t depthFormat;  // 0: none bound
        uint32_t expected;
    } cases[] = {
        {6, 0, 0},
        {7, 0, D3DCLEAR_TARGET},
        {7, D3DFMT_D24S8, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL},
        {6, D3DFMT_D16, D3DCLEAR_ZBUFFER},
        {4, D3DFMT_D16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(ReduceClearFlags(c.flags, c.depthFormat ? Format(c.depthFormat) : nullptr), c.expected);
    }
}

struct SceneCalls {
    int opens = 0;
    int closes = 0;
    HRESULT openResult = 0;
    // The returned function keeps a pointer to this object, which must outlive it. Failing opens
    // are counted too.
    std::function<HRESULT()> Open() {
        return [this] { return ++opens, openResult; };
    }
    std::function<HRESULT()> Close() {
        return [this] { return ++closes, 0; };
    }
};

TEST(SceneNesting, NestedScenesReachDirect3DOnce) {
    cSceneNesting scene;
    SceneCalls calls;
    EXPECT_EQ(scene.Begin(calls.Open()), 1);
    EXPECT_EQ(scene.Begin(calls.Open()), 2);
    EXPECT_EQ(scene.End(calls.Close()), 1);
    EXPECT_EQ(calls.closes, 0);
    EXPECT_EQ(scene.End(calls.Close()), 0);
    EXPECT_EQ(calls.opens, 1);
    EXPECT_EQ(calls.closes, 1);
    EXPECT_EQ(scene.End(calls.Close()), 0);  // unmatched: nothing reaches Direct3D
    EXPECT_EQ(calls.closes, 1);
}

TEST(SceneNesting, FailedOpenThrowsAndLeavesNoScene) {
    cSceneNesting scene;
    SceneCalls calls;
    calls.openResult = D3DERR_INVALIDCALL;
    EXPECT_THROW(scene.Begin(calls.Open()), nBQGraphic4::cD3DException);
    // A failed open must not count as a scene, or a later End would close one that Direct3D never
    // opened.
    EXPECT_EQ(scene.Count(), 0u);
}

TEST(FlushColor, StepsAndWraps) {
    // The colour carries on from call to call, so the checks are relative to the first one taken.
    const uint32_t first = TakeFlushColor();
    EXPECT_EQ(TakeFlushColor(), first + 0x08080808u);
    uint32_t last = 0;
    for (int i = 0; i < 40; ++i) last = TakeFlushColor();
    // One step above and 40 in the loop make 41. Any 32 steps already exceed 32 bits, so a wrap is
    // covered whatever the first colour was.
    EXPECT_EQ(last, first + 41u * 0x08080808u);  // unsigned arithmetic: wraps as the colour does
}

TEST(RunFrameStages, AnnouncesThreeStagesAroundTheScene) {
    cSceneNesting scene;
    SceneCalls calls;
    std::vector<std::string> log;
    sFrameSteps steps;
    steps.announce = [&](int32_t stage) {
        log.push_back("stage " + std::to_string(stage) + (scene.Count() ? " in" : " out"));
    };
    steps.present = [&] { return log.push_back("present"), D3DERR_DEVICELOST; };
    EXPECT_EQ(RunFrameStages(scene, calls.Open(), calls.Close(), steps), D3DERR_DEVICELOST);
    const std::vector<std::string> expected = {"stage 0 out", "stage 1 in", "stage 2 out", "present"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(calls.opens, 1);
    EXPECT_EQ(calls.closes, 1);
}

TEST(RunFrameStages, Direct3DFailureInStageOneClosesTheScene) {
    cSceneNesting scene;
    SceneCalls calls;
    bool presented = false;
    sFrameSteps steps;
    steps.announce = [&](int32_t stage) {
        if (stage == 1) {
            // The count is 2 when the exception leaves the listener. Both levels must be dropped
            // with a single close, or the next Begin would only nest and not reach Direct3D.
            scene.Begin(calls.Open());  // a listener's own nested scene
            throw nBQGraphic4::cD3DException(D3DERR_INVALIDCALL);
        }
    };
    steps.present = [&] { return presented = true, 0; };
    EXPECT_EQ(RunFrameStages(scene, calls.Open(), calls.Close(), steps), D3DERR_INVALIDCALL);
    EXPECT_EQ(scene.Count(), 0u);
    EXPECT_EQ(calls.closes, 1);
    EXPECT_FALSE(presented);
}

// Direct3D exceptions become the returned result, but a listener's own error must reach the
// caller.
TEST(RunFrameStages, OtherExceptionsPass) {
    cSceneNesting scene;
    SceneCalls calls;
    sFrameSteps steps;
    steps.announce = [](int32_t stage) {
        if (stage == 2) throw std::runtime_error("listener");
    };
    steps.present = [] { return 0; };
    EXPECT_THROW(RunFrameStages(scene, calls.Open(), calls.Close(), steps), std::runtime_error);
}

TEST(PresentFirstFrames, ClearsTheBackBufferToTheFirstFrameColour) {
    nKRGraphic4::testing::StandInDirect3D standIn(16, 8);
    ASSERT_NE(standIn.device, nullptr);
    EXPECT_EQ(PresentFirstFrames(standIn.device, 1), D3D_OK);
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(standIn.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    IDirect3DSurface9* copy = nullptr;  // the back buffer is not lockable: read it through a copy
    // GetRenderTargetData needs a system-memory surface of the same size and format as its source.
    ASSERT_EQ(standIn.device->CreateOffscreenPlainSurface(16, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    ASSERT_EQ(standIn.device->GetRenderTargetData(backBuffer, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, 0), D3D_OK);
    const auto* row = static_cast<const uint32_t*>(locked.pBits);
    EXPECT_EQ(row[0] & 0x00FFFFFFu, kFirstFrameColor & 0x00FFFFFFu);  // X8R8G8B8 leaves the top byte open
    EXPECT_EQ(row[15] & 0x00FFFFFFu, kFirstFrameColor & 0x00FFFFFFu);
    copy->UnlockRect();
    copy->Release();
    backBuffer->Release();
}

TEST(PresentFirstFrames, AFailedClearThrows) {
    try {
        PresentFirstFrames(GetNullDevice(), 1);
        FAIL() << "no exception";
    } catch (const nBQGraphic4::cD3DException& failure) {
        EXPECT_EQ(failure.GetResult(), D3DERR_INVALIDCALL);
    }
}

}  // namespace
