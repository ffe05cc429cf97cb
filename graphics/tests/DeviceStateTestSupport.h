#pragma once
// A device state bound to a recording device in front of the stand-in Direct3D device,
// with the capability values a software-processing device reports.
#include "framework/log/tests/MessageCapture.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/state/KRGraphic4StateBlock.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "graphics/resources/KRGraphic4Surface.h"
#include "graphics/tests/FakeDevice.h"
#include "graphics/tests/RecordingDevice.h"
#include "platform/Environment.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace nKRGraphic4::testing {

class DeviceStateFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 32;

    void SetUp() override {
        ASSERT_NE(standIn.device, nullptr);
        device = new FakeDevice(&recorder);
        // The plain pointer lets tests reach the fake's own members; this reference is what keeps
        // the object alive.
        heldDevice = device;
        device->caps->limits = kBothProcessingLimits;
        state = new cDeviceState(device, device->caps);
        state->InitializeFromDevice(&recorder);
        recorder.calls.clear();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, when the state may not
        // have been made yet.
        if (!state) return;
        state->ResetToDefaults(kStateAll);
        state->Flush(kStateAll);
        state->ReleaseDeviceObjects();
        state = nullptr;
    }

    uint32_t Count() { return state->GetStateChangeCount(); }
    const cDeviceStateImage& Current() { return state->GetCurrentImage(); }
    const cDeviceStateImage& Defaults() { return state->GetDefaultImage(); }

    // A render-target surface of the stand-in, created or failing the test.
    cKRAutoRef<cRenderTargetSurface> RenderTarget(uint32_t width, uint32_t height) {
        cKRAutoRef<cRenderTargetSurface> surface(new cRenderTargetSurface);
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be
        // used here.
        EXPECT_TRUE(surface->Create(device, width, height, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 0));
        return surface;
    }

    StandInDirect3D standIn{kWidth, kHeight};
    RecordingDevice recorder{standIn.device};
    FakeDevice* device = nullptr;
    cKRAutoRef<cIDevice> heldDevice;
    cKRAutoRef<cDeviceState> state;
};

using ::MessageCapture;

}  // namespace nKRGraphic4::testing
