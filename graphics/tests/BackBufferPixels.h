#pragma once
#include "platform/d3d9/D3D9Device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

// The back buffer's 32-bit pixels row by row, read through a system-memory copy; empty (and
// the test failed) when the device does not hand them out.
inline std::vector<uint32_t> ReadBackBufferPixels(IDirect3DDevice9* device) {
    std::vector<uint32_t> pixels;
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    if (back && back->GetDesc(&desc) == D3D_OK &&
        device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                            nullptr) == D3D_OK &&
        device->GetRenderTargetData(back, copy) == D3D_OK) {
        D3DLOCKED_RECT locked{};
        if (copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            pixels.resize(size_t(desc.Width) * desc.Height);
            for (uint32_t y = 0; y < desc.Height; ++y)
                std::memcpy(&pixels[size_t(y) * desc.Width], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                            desc.Width * 4);
            copy->UnlockRect();
        }
    }
    EXPECT_FALSE(pixels.empty()) << "the back buffer could not be read";
    if (copy) copy->Release();
    if (back) back->Release();
    return pixels;
}
