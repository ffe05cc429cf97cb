#pragma once
// A device over the software Direct3D device for the surface and texture tests, with
// helpers that write and read pixels straight through the stand-in's own storage, so a
// copy is checked without the code under test.
#include "graphics/resources/KRGraphic4Surface.h"
#include "graphics/resources/KRGraphic4SurfaceCopy.h"
#include "graphics/tests/FakeDevice.h"
#include "platform/d3d9/SoftwareResources9.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nKRGraphic4::testing {

// A distinct 32-bit value for every pixel of a surface up to 256 x 256, offset by seed.
inline uint32_t Pattern(int32_t x, int32_t y, uint32_t seed = 0) {
    return 0xFF000000u | (seed & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t(x & 0xFF);
}

inline cKRD3DSurface* StandInSurface(cISurface* surface) {
    return static_cast<cKRD3DSurface*>(D3DSurfaceOf(surface));
}

// The 32-bit pixel at (x, y) of a 32-bit surface.
inline uint32_t PixelAt(cISurface* surface, int32_t x, int32_t y) {
    cKRD3DSurface* d3d = StandInSurface(surface);
    uint32_t value = 0;
    std::memcpy(&value, d3d->Bits() + uint64_t(y) * d3d->Pitch() + uint64_t(x) * 4, 4);
    return value;
}

// Fills a 32-bit surface with Pattern(x, y, seed).
inline void FillPattern(cISurface* surface, uint32_t seed = 0) {
    cKRD3DSurface* d3d = StandInSurface(surface);
    for (uint32_t y = 0; y < d3d->Desc().Height; ++y)
        for (uint32_t x = 0; x < d3d->Desc().Width; ++x) {
            const uint32_t value = Pattern(int32_t(x), int32_t(y), seed);
            std::memcpy(d3d->Bits() + uint64_t(y) * d3d->Pitch() + uint64_t(x) * 4, &value, 4);
        }
}

class SurfaceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(standIn.device, nullptr);
        device = new FakeDevice(standIn.device);
        heldDevice = device;
        device->caps->hasCurrentCaps = true;
        device->caps->currentCaps.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT |
                                                          D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
    }

    const sKRD3DCopyCounts& Copies() const { return standIn.device->GetCopyCounts(); }

    // A new off-screen surface, created or failing the test.
    cKRAutoRef<cOffscreenSurface> Offscreen(uint32_t width, uint32_t height, uint32_t poolKind,
                                            D3DFORMAT format = D3DFMT_A8R8G8B8) {
        cKRAutoRef<cOffscreenSurface> surface = NewObject<cOffscreenSurface>();
        EXPECT_TRUE(surface->Create(device, width, height, PixelFormatOfCode(format), poolKind));
        return surface;
    }

    template <class T>
    static cKRAutoRef<T> NewObject() {
        return cKRAutoRef<T>(new T);
    }

    StandInDirect3D standIn{64, 64};
    FakeDevice* device = nullptr;
    cKRAutoRef<cIDevice> heldDevice;
};

}  // namespace nKRGraphic4::testing
