/*
 * Tests the decisions made before a Direct3D device is created or reset. These are the choice of a
 * full-screen mode from a list, the present parameters, the vertex processing flags and the
 * retries after a failure. Device abilities come from a fake caps object whose flags the tests set
 * directly, so no graphics hardware is needed. Most decisions are laid out as tables of named
 * cases.
 */
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/device/KRGraphic4PresentSettings.h"
#include "graphics/tests/FakeDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

cIPixelFormat* Format(uint32_t code) { return GetPixelFormatRegistry()->GetPixelFormat(code); }

// The third field is 1.0 in all modes built here, so modes differ only in size, refresh rate and
// format.
sDisplayMode Mode(uint32_t width, uint32_t height, uint32_t refresh, uint32_t format) {
    return {width, height, 1.0f, refresh, Format(format)};
}

// Each case removes the match that the step before would have found. In the second, 1024 x 768
// fails because 60 Hz is below 75, and 1152 x 864 wins over 1280 x 1024 although it is listed
// later. In the third, the 16-bit mode is taken because it has the wanted size, while the 32-bit
// one is smaller. A list with nothing from 800 x 600 up gives no mode.
TEST(ChooseFullScreenMode, FallsBackStepByStep) {
    const sDisplayMode wanted = Mode(1024, 768, 75, D3DFMT_X8R8G8B8);
    struct Case {
        const char* name;
        std::vector<sDisplayMode> listed;
        bool found;
        sDisplayMode expected;
    } cases[] = {
        {"the equal mode", {Mode(1280, 1024, 85, D3DFMT_X8R8G8B8), wanted}, true, wanted},
        {"same bits, refresh not below",
         {Mode(1024, 768, 60, D3DFMT_X8R8G8B8), Mode(1280, 1024, 85, D3DFMT_X8R8G8B8),
          Mode(1152, 864, 75, D3DFMT_X8R8G8B8)},
         true, Mode(1152, 864, 75, D3DFMT_X8R8G8B8)},
        {"any 16 to 32 bits at the size",
         {Mode(1024, 768, 60, D3DFMT_R5G6B5), Mode(800, 600, 60, D3DFMT_X8R8G8B8)}, true,
         Mode(1024, 768, 60, D3DFMT_R5G6B5)},
        {"800 x 600 at last", {Mode(800, 600, 60, D3DFMT_X8R8G8B8), Mode(640, 480, 60, D3DFMT_X8R8G8B8)}, true,
         Mode(800, 600, 60, D3DFMT_X8R8G8B8)},
        {"nothing large enough", {Mode(640, 480, 60, D3DFMT_X8R8G8B8)}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sDisplayMode out{};
        ASSERT_EQ(ChooseFullScreenMode(wanted, c.listed, &out), c.found);
        // Without a match only the false result is checked, as the expected mode of that case is
        // just a filler.
        if (c.found) {
            EXPECT_EQ(out, c.expected);
        }
    }
}

struct PresentCase {
    const char* name;
    uint32_t backBufferCount;
    uint32_t modeFlags;
    bool substituteFlip;
    bool disableVSync;
    D3DSWAPEFFECT swap;
    uint32_t expectedCount;
    uint32_t interval;
};

TEST(BuildPresentParameters, SwapEffectBackBuffersAndInterval) {
    // Five back buffers are cut to three, and two pass unchanged. Keeping the back buffer selects
    // the copy effect, which Direct3D allows only with a single back buffer, so five become one.
    // Vertical sync needs the mode flag, and the caps option overrides it.
    const PresentCase cases[] = {
        {"five asked, three given", 5, 0, false, false, D3DSWAPEFFECT_DISCARD, 3, D3DPRESENT_INTERVAL_IMMEDIATE},
        {"copy keeps one", 5, kModeKeepBackBuffer, false, false, D3DSWAPEFFECT_COPY, 1, D3DPRESENT_INTERVAL_IMMEDIATE},
        {"flip for discard", 2, 0, true, false, D3DSWAPEFFECT_FLIP, 2, D3DPRESENT_INTERVAL_IMMEDIATE},
        {"vsync", 1, kModeWaitForVSync, false, false, D3DSWAPEFFECT_DISCARD, 1, D3DPRESENT_INTERVAL_ONE},
        {"vsync switched off", 1, kModeWaitForVSync, false, true, D3DSWAPEFFECT_DISCARD, 1,
         D3DPRESENT_INTERVAL_IMMEDIATE},
    };
    for (const PresentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New caps for each case keep the options of one case from leaking into the next.
        cKRAutoRef<FakeDeviceCaps> caps(new FakeDeviceCaps);
        caps->optionFlags[kOptionSubstituteFlipForDiscard] = c.substituteFlip;
        caps->optionFlags[kOptionDisableVSyncSupport] = c.disableVSync;
        sDisplaySettings settings;
        settings.backBufferCount = c.backBufferCount;
        settings.modeFlags = c.modeFlags;
        sPresentInputs inputs;
        inputs.caps = caps.Get();
        inputs.backBufferFormat = D3DFMT_X8R8G8B8;
        inputs.depthStencilFormat = D3DFMT_D24S8;
        const D3DPRESENT_PARAMETERS p = BuildPresentParameters(settings, inputs);
        EXPECT_EQ(p.SwapEffect, c.swap);
        EXPECT_EQ(p.BackBufferCount, c.expectedCount);
        EXPECT_EQ(p.PresentationInterval, c.interval);
        // No display mode was put into the inputs, which selects windowed output. A width of 0
        // then lets Direct3D take the size from the window.
        EXPECT_EQ(p.Windowed, 1);
        EXPECT_EQ(p.BackBufferWidth, 0u);
        EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
        EXPECT_EQ(p.Flags, D3DPRESENTFLAG_DEVICECLIP);
    }
}

TEST(BuildPresentParameters, MultisamplingOnlyWithDiscardAndAsSupported) {
    cKRAutoRef<FakeDeviceCaps> caps(new FakeDeviceCaps);
    // Only type 4 is given quality levels, two of them, so the requested type 6 has to come down
    // to 4. Quality levels count from 0, which makes the requested 1 the highest valid one.
    caps->multiSampleQualities[4] = 2;
    sDisplaySettings settings;
    settings.multiSampleType = 6;
    settings.multiSampleQuality = 1;
    sPresentInputs inputs;
    inputs.caps = caps.Get();
    inputs.mode = Mode(1024, 768, 60, D3DFMT_X8R8G8B8);
    D3DPRESENT_PARAMETERS p = BuildPresentParameters(settings, inputs);
    EXPECT_EQ(p.MultiSampleType, 4u);
    EXPECT_EQ(p.MultiSampleQuality, 1u);
    EXPECT_EQ(p.Windowed, 0);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 60u);
    // Keeping the back buffer replaces the discard effect by copy. Direct3D accepts multisampling
    // only with discard, so the type has to drop to 0.
    settings.modeFlags = kModeKeepBackBuffer;
    p = BuildPresentParameters(settings, inputs);
    EXPECT_EQ(p.MultiSampleType, 0u);
}

TEST(ChooseBehaviorFlags, VertexProcessingTable) {
    // Hardware processing needs both fixed function and shader support; fixed function alone gives
    // mixed, and neither gives software. The mode flag can ask for mixed even with full support. A
    // pure device adds its flag to hardware processing, and switching off the driver's memory
    // manager adds another.
    struct Case {
        bool fixedFunction, shaders, pure, driverManager;
        uint32_t modeFlags;
        uint32_t expected;
    } cases[] = {
        {false, false, false, true, 0, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {true, false, false, true, 0, D3DCREATE_MIXED_VERTEXPROCESSING},
        {true, true, false, true, kModePreferMixedVertexProcessing, D3DCREATE_MIXED_VERTEXPROCESSING},
        {true, true, true, true, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE},
        {true, true, false, false, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_DISABLE_DRIVER_MANAGEMENT},
    };
    for (const Case& c : cases) {
        cKRAutoRef<FakeDeviceCaps> caps(new FakeDeviceCaps);
        caps->flags[kFlagHWFixedFunction] = c.fixedFunction;
        caps->flags[kFlagHWVertexShaders] = c.shaders;
        caps->flags[kFlagPureDevice] = c.pure;
        caps->optionFlags[kOptionEnableDriverMemoryManager] = c.driverManager;
        EXPECT_EQ(ChooseBehaviorFlags(caps.Get(), c.modeFlags), c.expected);
    }
}

TEST(RetryWithFallbacks, DropsMultisamplingThenBackBuffersThenGivesUp) {
    D3DPRESENT_PARAMETERS p{};
    p.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(4);
    p.BackBufferCount = 3;
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    const HRESULT stops[] = {D3DERR_DEVICELOST, D3DERR_DRIVERINTERNALERROR};
    // The callback always fails with a code that is not among the stops, so each fallback gets
    // used. It records the parameters as tried: first 4 samples with 3 buffers, then no
    // multisampling, then 1 buffer. After the third failure the last error is returned.
    const HRESULT result = RetryWithFallbacks(&p, stops, [&](D3DPRESENT_PARAMETERS* tried) {
        seen.emplace_back(tried->MultiSampleType, tried->BackBufferCount);
        return D3DERR_INVALIDCALL;
    });
    EXPECT_EQ(result, D3DERR_INVALIDCALL);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{4, 3}, {0, 3}, {0, 1}};
    EXPECT_EQ(seen, expected);
}

TEST(RetryWithFallbacks, StopResultsEndAtOnce) {
    for (HRESULT stop : {D3DERR_DEVICELOST, D3DERR_DRIVERINTERNALERROR}) {
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferCount = 3;
        int calls = 0;
        const HRESULT stops[] = {D3DERR_DEVICELOST, D3DERR_DRIVERINTERNALERROR};
        // The comma expression counts the call and then returns the stop code.
        EXPECT_EQ(RetryWithFallbacks(&p, stops, [&](D3DPRESENT_PARAMETERS*) { return ++calls, stop; }), stop);
        EXPECT_EQ(calls, 1);
        // A fallback would have lowered the count to 1, so the unchanged 3 shows that the
        // parameters were left alone.
        EXPECT_EQ(p.BackBufferCount, 3u);
    }
}

}  // namespace
