#pragma once
// The device the fuzz targets draw with: a fake device over the stand-in Direct3D device
// (the platform's software rasterizer) with the stand-in adapter's own capabilities and a
// device state, made the graphics system's current device. Geometry nodes then build and
// fill their shared buffers and texture initializers upload their images as they do on a
// player's machine. Made once, after the framework, and kept for the process.
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/tests/FakeDevice.h"
#include "graphics/tests/QuietSystem.h"

#include <cstdlib>

struct sFuzzStandInDevice;
inline sFuzzStandInDevice& FuzzStandInDevice();

struct sFuzzStandInDevice {
    // The device's back buffer: small, so that a draw costs little.
    static constexpr uint32_t kWidth = 64, kHeight = 32;
    static constexpr uint32_t kHardwareStreamStride = 256;

    sFuzzStandInDevice() {
        using namespace nKRGraphic4;
        // Buffers, declarations and textures are made by class id.
        KRGetCOMDirector()->AddDirector(GetKRGraphic4DXCOMDirector());
        device = new testing::FakeDevice(standIn.device);
        device->AddRef();
        // Both vertex-processing paths, so geometry nodes prepare their state blocks as on a
        // card that processes vertices.
        device->caps->limits = testing::kBothProcessingLimits;
        device->caps->flags[kFlagHWFixedFunction] = true;
        device->caps->limits[kLimitHWStreamStride] = kHardwareStreamStride;
        standIn.device->GetDeviceCaps(&device->caps->currentCaps);
        device->caps->hasCurrentCaps = true;
        device->caps->hardwareCaps = device->caps->softwareCaps = &device->caps->currentCaps;
        // The texture formats the stand-in takes that content asks for.
        for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
                                 D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_A8, D3DFMT_L8})
            if (cIPixelFormat* known = GetPixelFormatRegistry()->GetPixelFormat(uint32_t(format)))
                device->caps->currentFormats.push_back(known);
        state = new cDeviceState(device, device->caps);
        state->AddRef();
        state->InitializeFromDevice(standIn.device);
        device->deviceState = state;
        auto* system = new OneDeviceSystem;
        system->device = device;
        KRGetFrameWork()->AddSystemService(system);
        // Device objects live in the graphics layer's own pools, which the leak checker does
        // not search: what the process still holds at its end (the display list's buffers)
        // lets go of its Direct3D objects before the check.
        std::atexit([] {
            sFuzzStandInDevice& self = FuzzStandInDevice();
            self.device->registry->ReleaseAll();
            self.state->ReleaseDeviceObjects();
        });
    }

    nKRGraphic4::testing::StandInDirect3D standIn{kWidth, kHeight};
    nKRGraphic4::testing::FakeDevice* device = nullptr;
    nKRGraphic4::cDeviceState* state = nullptr;
};

// The process's device, made current at the first call (the framework must exist).
inline sFuzzStandInDevice& FuzzStandInDevice() {
    static sFuzzStandInDevice* const sDevice = new sFuzzStandInDevice;  // lives for the process
    return *sDevice;
}
