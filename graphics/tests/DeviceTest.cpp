// The graphics device over a scripted Direct3D: creation in its settings, resets and
// their fallbacks, loss and recovery, frames and the drawing calls.
#include "DeviceTestSupport.h"

#include "graphics/device/KRGraphic4DeviceFrame.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/resources/KRGraphic4ISurface.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/resources/KRGraphic4ResourceRegistry.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "graphics/resources/KRGraphic4Surface.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace devicetest;

cIPixelFormat* Format(D3DFORMAT format) { return GetPixelFormatRegistry()->GetPixelFormat(format); }

// Leaves the mode unset, which is what keeps these settings in a window; a test that wants full
// screen fills mode in.
sDisplaySettings Windowed(uint32_t backBuffers = 1, uint32_t modeFlags = 0) {
    sDisplaySettings settings;
    settings.backBufferCount = backBuffers;
    settings.modeFlags = modeFlags;
    return settings;
}

using DeviceTest = DeviceFixture;

TEST_F(DeviceTest, FirstCreationInTheWindowClearsAndPresentsAndAnnouncesAUsableDevice) {
    ASSERT_TRUE(device->ApplySettings(Windowed()));
    EXPECT_TRUE(device->IsUsable());
    EXPECT_FALSE(device->IsFullScreen());
    ASSERT_EQ(Script().createParameters.size(), 1u);
    const D3DPRESENT_PARAMETERS& asked = Script().createParameters[0];
    EXPECT_TRUE(asked.Windowed);
    EXPECT_EQ(asked.BackBufferWidth, 0u);  // the window's size
    EXPECT_EQ(asked.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(asked.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(asked.hDeviceWindow, reinterpret_cast<HWND>(window->GetWindowHandle()));

    // Back buffer + 1 clears to the first-frame colour, each presented.
    EXPECT_EQ(Script().clearColors, (std::vector<uint32_t>{kFirstFrameColor, kFirstFrameColor}));
    EXPECT_EQ(Script().presents, 2);
    EXPECT_EQ(events->Codes(), (std::vector<int32_t>{kDeviceBeforeCreate, kDeviceCreated, kDeviceCreatedLate}));

    ASSERT_NE(device->GetRenderTarget(0), nullptr);
    // Creation asked for a width of 0, so these sizes come from the window's client area, 64 by 48
    // in the fixture.
    EXPECT_EQ(device->GetRenderTarget(0)->GetWidth(), uint32_t(kWidth));
    EXPECT_EQ(device->GetRenderTarget(0)->GetHeight(), uint32_t(kHeight));
    ASSERT_NE(device->GetDepthStencilSurface(), nullptr);
    EXPECT_EQ(device->GetRenderTargetSize().width, uint32_t(kWidth));
    void* raw = nullptr;
    EXPECT_TRUE(device->QueryInterface(kD3DDeviceQuery, &raw));
    EXPECT_EQ(raw, device->GetD3DDevice());

    // A windowed reset neither clears nor presents.
    Script().clearColors.clear();
    Script().presents = 0;
    events->seen.clear();
    // The device exists by now, so this call takes the reset path, yet listeners get the same
    // three codes as for a creation.
    EXPECT_TRUE(Concrete()->CreateOrReset());
    // Only clears to the first-frame colour are counted, so a clear to another colour would not
    // fail this.
    EXPECT_EQ(std::count(Script().clearColors.begin(), Script().clearColors.end(), kFirstFrameColor), 0);
    EXPECT_EQ(Script().presents, 0);
    EXPECT_EQ(events->Codes(), (std::vector<int32_t>{kDeviceBeforeCreate, kDeviceCreated, kDeviceCreatedLate}));

    events->seen.clear();
    device->ReleaseDeviceResources();
    EXPECT_FALSE(device->HasDevice());
    EXPECT_EQ(events->Codes(), (std::vector<int32_t>{kDeviceBeforeRelease}));
}

TEST_F(DeviceTest, BackBufferCountAndSwapEffectFollowTheSettings) {
    // The device gets at most three back buffers, the Direct3D 9 limit, so 5 becomes 3 while 2
    // stays 2. With kModeKeepBackBuffer the swap effect is D3DSWAPEFFECT_COPY, which Direct3D
    // allows with exactly one back buffer, so 5 becomes 1.
    struct Case {
        uint32_t word7;
        uint32_t modeFlags;
        uint32_t backBuffers;
        D3DSWAPEFFECT swap;
    } cases[] = {
        {5, 0, 3, D3DSWAPEFFECT_DISCARD},
        {2, 0, 2, D3DSWAPEFFECT_DISCARD},
        {5, kModeKeepBackBuffer, 1, D3DSWAPEFFECT_COPY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word7);
        Script().createParameters.clear();
        ASSERT_TRUE(device->ApplySettings(Windowed(c.word7, c.modeFlags)));
        ASSERT_FALSE(Script().createParameters.empty());
        EXPECT_EQ(Script().createParameters.back().BackBufferCount, c.backBuffers);
        EXPECT_EQ(Script().createParameters.back().SwapEffect, c.swap);
        EXPECT_EQ(device->GetBackBufferCount(), c.backBuffers);
        device->ReleaseDeviceResources();
    }
}

TEST_F(DeviceTest, AFullScreenModeTheAdapterLacksFallsBackToAListedOne) {
    // The fixture's adapter lists 1024 x 768 in this format at 60, 75 and 100 Hz. Asked for 85,
    // the device takes 100, the one rate that is not below it. For 1600 x 1200 it settles on 800 x
    // 600, although the larger 1280 x 1024 is listed too.
    struct Case {
        uint32_t width, height, refresh;
        uint32_t expectWidth, expectHeight, expectRefresh;
    } cases[] = {
        {1024, 768, 85, 1024, 768, 100},  // same size and bits, no lower refresh
        {1600, 1200, 60, 800, 600, 60},   // nothing that large: 800 x 600
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        sDisplaySettings settings;
        settings.mode = {c.width, c.height, 1.0f, c.refresh, Format(D3DFMT_X8R8G8B8)};
        Script().createParameters.clear();
        ASSERT_TRUE(device->ApplySettings(settings));
        ASSERT_FALSE(Script().createParameters.empty());
        const D3DPRESENT_PARAMETERS& asked = Script().createParameters.back();
        EXPECT_FALSE(asked.Windowed);
        EXPECT_EQ(asked.BackBufferWidth, c.expectWidth);
        EXPECT_EQ(asked.BackBufferHeight, c.expectHeight);
        EXPECT_EQ(asked.FullScreen_RefreshRateInHz, c.expectRefresh);
        EXPECT_TRUE(device->IsFullScreen());
        device->ReleaseDeviceResources();
    }
}

TEST_F(DeviceTest, AResetRefusedUnderMultisamplingDropsItThenBackBuffersThenIsLost) {
    Script().multiSampleUpTo = 4;
    device->GetCaps()->GetOptions()->SetBool("enumerateMultisampleLevels", true);
    sDisplaySettings settings = Windowed(2);
    settings.multiSampleType = 4;
    // The stand-in refuses multisampled swap chains itself: creation drops it.
    ASSERT_TRUE(device->ApplySettings(settings));
    ASSERT_GE(Script().createParameters.size(), 2u);
    EXPECT_EQ(Script().createParameters[0].MultiSampleType, 4u);
    EXPECT_EQ(Script().createParameters.back().MultiSampleType, 0u);

    Script().resetParameters.clear();
    // One refusal for each of the three attempts: 4 samples with 2 back buffers, no samples with
    // 2, then a single back buffer. The first reset asks for 4 samples again although creation had
    // settled on none, so the fallback does not change the stored wish.
    Script().resetResults = {D3DERR_INVALIDCALL, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL};
    events->seen.clear();
    EXPECT_FALSE(Concrete()->CreateOrReset());
    ASSERT_EQ(Script().resetParameters.size(), 3u);
    EXPECT_EQ(Script().resetParameters[0].MultiSampleType, 4u);
    EXPECT_EQ(Script().resetParameters[0].BackBufferCount, 2u);
    EXPECT_EQ(Script().resetParameters[1].MultiSampleType, 0u);
    EXPECT_EQ(Script().resetParameters[1].BackBufferCount, 2u);
    EXPECT_EQ(Script().resetParameters[2].BackBufferCount, 1u);
    // Running out of fallbacks marks the device lost but keeps the object: IsUsable is false while
    // HasDevice stays true, and no created code is sent.
    EXPECT_TRUE(setup->IsMarkedLost());
    EXPECT_FALSE(device->IsUsable());
    EXPECT_TRUE(device->HasDevice());
    EXPECT_EQ(events->Codes(), (std::vector<int32_t>{kDeviceBeforeCreate, kDeviceLost}));
}

TEST_F(DeviceTest, FailedCreationsAnnounceNothingButTheAttempt) {
    // Both failures announce the attempt, but only D3DERR_DEVICELOST adds kDeviceLost. Neither may
    // send kDeviceCreated, since there is no device for listeners to use.
    struct Case {
        HRESULT result;
        std::vector<int32_t> codes;
    } cases[] = {
        {D3DERR_DEVICELOST, {kDeviceBeforeCreate, kDeviceLost}},
        {D3DERR_NOTAVAILABLE, {kDeviceBeforeCreate}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        events->seen.clear();
        // Every attempt, including the one without extra back buffers, fails.
        Script().createResults = {c.result, c.result, c.result};
        EXPECT_FALSE(Concrete()->CreateOrReset());
        EXPECT_FALSE(device->IsUsable());
        EXPECT_EQ(events->Codes(), c.codes);
        device->ReleaseDeviceResources();
        Script().createResults.clear();
    }
}

TEST_F(DeviceTest, ModeFlagsWaitForAUsableDevice) {
    // Without a usable device the call returns true yet leaves the stored flags at 0, so its
    // result does not tell a caller whether the flags took.
    EXPECT_TRUE(device->SetModeFlags(kModeWaitForVSync));
    sDisplaySettings stored;
    device->GetDisplaySettings(&stored);
    EXPECT_EQ(stored.modeFlags, 0u);

    ASSERT_TRUE(device->ApplySettings(Windowed()));
    EXPECT_TRUE(device->SetModeFlags(kModeWaitForVSync));
    device->GetDisplaySettings(&stored);
    EXPECT_EQ(stored.modeFlags, kModeWaitForVSync);
    // On a usable device the flag takes effect at once: the newest creation parameters carry the
    // new interval without a further ApplySettings.
    EXPECT_EQ(Script().createParameters.back().PresentationInterval, D3DPRESENT_INTERVAL_ONE);
}

TEST_F(DeviceTest, TheTextureMemoryProbeMeasuresWhatASmallBudgetReallyGives) {
    constexpr uint64_t kBudget = 8u << 20;
    constexpr int64_t kOverstated = 2 << 20;
    Script().videoMemoryBudget = kBudget;
    Script().reportedMemoryError = kOverstated;
    // The fixture switches the probe off; it has to be back on before ApplySettings, because it
    // runs while the device is made.
    device->GetCaps()->GetOptions()->SetBool("disableTexMemEstimateAdjustment", false);
    ASSERT_TRUE(device->ApplySettings(Windowed()));
    auto* registry = static_cast<cResourceRegistry*>(device->GetResourceRegistry());
    // The probe allocates in 256 x 256 steps: the reserve is the overstatement to within one.
    constexpr uint64_t kStep = 256 * 256 * 4 * 4 / 3 + 1;
    // kStep comes to 349526 bytes, since 1048576 / 3 rounds down to 349525 and one is added. With
    // an overstatement of 2097152 the reserve may lie anywhere from 1747626 to 2446678.
    EXPECT_GE(registry->GetReserve() + kStep, uint64_t(kOverstated));
    EXPECT_LE(registry->GetReserve(), uint64_t(kOverstated) + kStep);

    device->ReleaseDeviceResources();
    device->GetCaps()->GetOptions()->SetBool("disableTexMemEstimateAdjustment", true);
    ASSERT_TRUE(device->ApplySettings(Windowed()));
    // A device made without the probe leaves no reserve, not even the one measured for the device
    // before it.
    EXPECT_EQ(registry->GetReserve(), 0u);
}

// ---- frames ------------------------------------------------------------------------------

TEST_F(DeviceTest, APaintDrawsAFrameInThreeStagesAroundOneScene) {
    ASSERT_TRUE(device->ApplySettings(Windowed()));
    // Creation presents first frames of its own, so the count starts afresh.
    Script().presents = 0;
    events->seen.clear();
    std::vector<bool> inScene;
    // The listener calls this from within its HandleMessage, so IsInScene is sampled while the
    // frame is at that stage, not after it is done.
    events->onStage = [&](int32_t) { inScene.push_back(device->IsInScene()); };
    Canvas(kCanvasPaint);
    EXPECT_EQ(events->Stages(), (std::vector<int32_t>{kBeforeScene, kInScene, kAfterScene}));
    EXPECT_EQ(inScene, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Script().presents, 1);
    // Other kinds draw nothing.
    for (int32_t kind : {kCanvasActivated, kCanvasTimer, kCanvasDisplayChanged}) Canvas(kind);
    EXPECT_EQ(Script().presents, 1);
}

TEST_F(DeviceTest, ATimerTickNeverDrawsButResetsADeviceThatAsksForIt) {
    ASSERT_TRUE(device->ApplySettings(Windowed()));
    Script().presents = 0;
    Script().resetParameters.clear();
    events->seen.clear();
    // D3DERR_DEVICENOTRESET is how Direct3D says that a lost device is ready for a Reset. It is
    // scripted once, and the tick must answer with exactly one reset.
    Script().cooperativeResults = {D3DERR_DEVICENOTRESET};
    Canvas(kCanvasTimer);
    EXPECT_EQ(Script().presents, 0);
    // This count was not cleared above, so it also shows that creation opened no scene.
    EXPECT_EQ(Script().beginScenes, 0);
    EXPECT_EQ(Script().resetParameters.size(), 1u);
    EXPECT_TRUE(device->IsUsable());
    EXPECT_EQ(events->Codes(), (std::vector<int32_t>{kDeviceBeforeCreate, kDeviceCreated, kDeviceCreatedLate}));
}

TEST_F(DeviceTest, ALostDeviceIsRecreatedByALaterFrame) {
    ASSERT_TRUE(device->ApplySettings(Windowed()));
    setup->StoreSettingsAndMarkLost(Windowed());
    EXPECT_TRUE(setup->IsMarkedLost());
    // While marked lost, the device hides its Direct3D pointer although HasDevice remains true, so
    // HasDevice alone does not mean that drawing is possible.
    EXPECT_EQ(device->GetD3DDevice(), nullptr);
    EXPECT_TRUE(device->HasDevice());
    events->seen.clear();
    // A timer tick is enough for recovery, with no paint needed, and it announces the same codes
    // as a first creation.
    Canvas(kCanvasTimer);
    EXPECT_TRUE(device->IsUsable());
    EXPECT_FALSE(setup->IsMarkedLost());
    EXPECT_EQ(events->Codes(), (std::vector<int32_t>{kDeviceBeforeCreate, kDeviceCreated, kDeviceCreatedLate}));
    // A present that finds the device lost marks it so.
    Script().presentResults = {D3DERR_DEVICELOST};
    // The loss shows only when Present returns it at the end of the frame; the paint throws
    // nothing and leaves recovery to a later event.
    Canvas(kCanvasPaint);
    EXPECT_TRUE(setup->IsMarkedLost());
}

TEST_F(DeviceTest, ADirect3DFailureInsideTheSceneClosesIt) {
    ASSERT_TRUE(device->ApplySettings(Windowed()));
    // The exception starts in a listener, so it travels up through the event dispatch with the
    // scene still open.
    events->onStage = [](int32_t stage) {
        if (stage == kInScene) throw nBQGraphic4::cD3DException(D3DERR_INVALIDCALL);
    };
    const int endScenes = Script().endScenes;
    Canvas(kCanvasPaint);
    EXPECT_FALSE(device->IsInScene());
    // Exactly one more EndScene pairs the BeginScene of the broken frame. The exception is
    // absorbed on the way, and the kAfterScene stage is skipped.
    EXPECT_EQ(Script().endScenes, endScenes + 1);
    EXPECT_FALSE(Script().lastDevice->IsInScene());
    EXPECT_EQ(events->Stages(), (std::vector<int32_t>{kBeforeScene, kInScene}));
    // Other failures are not the frame's to absorb.
    events->onStage = [](int32_t stage) {
        if (stage == kBeforeScene) throw cError(cError::kInternalDriverError);
    };
    // This one is thrown before the scene opens and passes through to the caller of HandleMessage.
    EXPECT_THROW(Canvas(kCanvasPaint), cError);
}

TEST_F(DeviceTest, NestedScenesReachDirect3DOnce) {
    ASSERT_TRUE(device->ApplySettings(Windowed()));
    const int begins = Script().beginScenes, ends = Script().endScenes;
    // The return value is the depth after the call, here 1, 2, 1 and 0; only the step from 0 to 1
    // and the step back to 0 reach Direct3D.
    EXPECT_EQ(device->BeginScene(), 1);
    EXPECT_EQ(device->BeginScene(), 2);
    EXPECT_EQ(device->EndScene(), 1);
    EXPECT_TRUE(device->IsInScene());
    EXPECT_EQ(Script().endScenes, ends);
    EXPECT_EQ(device->EndScene(), 0);
    EXPECT_EQ(Script().beginScenes, begins + 1);
    EXPECT_EQ(Script().endScenes, ends + 1);
    // A reset inside a scene reopens it.
    device->BeginScene();
    EXPECT_TRUE(Concrete()->CreateOrReset());
    // Asked of the Direct3D device itself, because the wrapper's own depth would not show whether
    // the scene there is open again.
    EXPECT_TRUE(Script().lastDevice->IsInScene());
    device->EndScene();
}

TEST_F(DeviceTest, ClearKeepsOnlyTheFlagsTheBoundSurfacesHave) {
    sDisplaySettings settings = Windowed();
    settings.depthStencilFormat = Format(D3DFMT_D24S8);
    ASSERT_TRUE(device->ApplySettings(settings));
    // Creation clears too, so its entries must go first.
    Script().clearFlags.clear();
    device->Clear(kClearTarget | kClearDepth | kClearStencil, 0xFF000000, 1.0f, 0);
    EXPECT_EQ(Script().clearFlags,
              (std::vector<uint32_t>{D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL}));

    // Without a depth/stencil surface bound, depth and stencil alone clear nothing.
    cISurface* targets[kTargetCount] = {device->GetRenderTarget(0)};
    // The first target stays bound and only the depth/stencil surface goes. With neither flag left
    // to honour, the Clear below makes no Direct3D call at all.
    static_cast<cDeviceState*>(device->GetDeviceState())->SetRenderTargets(targets, nullptr);
    Script().clearFlags.clear();
    device->Clear(kClearDepth | kClearStencil, 0, 1.0f, 0);
    EXPECT_TRUE(Script().clearFlags.empty());
}

TEST_F(DeviceTest, ClearTargetsClearsDepthAndStencilWithTheFirstTargetOnly) {
    sDisplaySettings settings = Windowed();
    settings.depthStencilFormat = Format(D3DFMT_D24S8);
    ASSERT_TRUE(device->ApplySettings(settings));
    cKRAutoRef<cIRenderTargetSurface> extra[2];
    cRenderTargetsState set;
    set.targets[0] = device->GetRenderTarget(0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(KRCreateInstance(cRenderTargetSurface::kCLSID, extra[i].Receive()));
        ASSERT_TRUE(extra[i]->Create(device, 16, 16, Format(D3DFMT_X8R8G8B8), 0, 0));
        set.targets[i + 1] = extra[i];
    }
    set.depthStencil = device->GetDepthStencilSurface();
    Script().clearFlags.clear();
    // The three targets are cleared one at a time in slot order. They share a single depth/stencil
    // surface, so depth and stencil go with slot 0 and the other two get D3DCLEAR_TARGET alone.
    // The 8 x 8 rectangle fits inside the 16 x 16 extras.
    device->ClearTargets(set, {0, 0, 8, 8}, kClearTarget | kClearDepth | kClearStencil, 0, 1.0f, 0);
    EXPECT_EQ(Script().clearFlags, (std::vector<uint32_t>{D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                                          D3DCLEAR_TARGET, D3DCLEAR_TARGET}));
}

TEST_F(DeviceTest, FlushesThroughTheTargetClearWithAColourAStepHigherEachTime) {
    ASSERT_TRUE(device->ApplySettings(Windowed()));
    Script().clearColors.clear();
    EXPECT_EQ(Concrete()->Flush(), D3D_OK);
    EXPECT_EQ(Concrete()->Flush(), D3D_OK);
    ASSERT_EQ(Script().clearColors.size(), 2u);
    // The difference is unsigned and so holds across a wrap: 0xF8F8F8F8 steps to 0x01010100, still
    // 0x08080808 further on.
    EXPECT_EQ(Script().clearColors[1] - Script().clearColors[0], 0x08080808u);

    // With the event query the device waits on it instead.
    device->ReleaseDeviceResources();
    // Set while no device exists, so that the next creation finds the option.
    device->GetCaps()->GetOptions()->SetBool("queriesOK", true);
    ASSERT_TRUE(device->ApplySettings(Windowed()));
    Script().clearColors.clear();
    EXPECT_EQ(Concrete()->Flush(), D3D_OK);
    EXPECT_TRUE(Script().clearColors.empty());
}

TEST_F(DeviceTest, ARefusedVertexProcessingCallIsAnAnswerNotAnError) {
    ASSERT_TRUE(device->ApplySettings(Windowed()));
    // Both pointers are null for three vertices, a call that gets turned down; the refusal must
    // come back without an exception.
    EXPECT_NO_THROW(device->ProcessVertices(0, 0, 3, nullptr, nullptr));
    // The device state's bracket was closed: drawing state still flushes cleanly.
    EXPECT_NO_THROW(device->Clear(kClearTarget, 0, 1.0f, 0));
}

TEST_F(DeviceTest, TheDeviceAnswersItsInterfacesAndDescribesItsEvents) {
    // A fresh holder in each round releases the reference from one query before the next id is
    // tried.
    for (uint32_t iid : {cIDevice::kIID, cIDevice::kAlternateIID, cIDeviceSetup::kIID, cIKRConnectable::kIID}) {
        cKRAutoRef<cIKRUnknown> answer;
        EXPECT_TRUE(device->QueryInterface(iid, answer.ReceiveVoid())) << std::hex << iid;
    }
    sKREventType description;
    ASSERT_NE(device->FindAttributeInfo(&description, kDeviceEventID), nullptr);
    EXPECT_STREQ(description.name, "DeviceEvent");
    EXPECT_EQ(description.parameterType, kDeviceEventParameterType);
    ASSERT_NE(device->FindAttributeInfo(&description, kDeviceRenderSceneEventID), nullptr);
    EXPECT_STREQ(description.name, "DeviceRenderSceneEvent");
    EXPECT_EQ(setup->GetAdapterOrdinal(), 0u);
    EXPECT_NE(device->GetDisplayDeviceInfo(), nullptr);
    device->WriteInfo(nullptr);  // into a stream of its own
}

}  // namespace
