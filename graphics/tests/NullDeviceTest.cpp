/*
 * Checks that the null device is one shared object which answers getters with fixed values,
 * accepts calls that have no result and fails the sampled drawing and resource calls with
 * D3DERR_INVALIDCALL.
 */
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/device/KRGraphic4NullDevice.h"

#include <gtest/gtest.h>

namespace {

using namespace nKRGraphic4;

TEST(NullDevice, RefusesEveryCallButTheHarmlessOnes) {
    IDirect3DDevice9* device = GetNullDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device, GetNullDevice());
    // Starts non-null, holding its own address, so the null check below proves that a refused
    // query clears the pointer.
    void* object = &object;
    EXPECT_EQ(device->QueryInterface(GUID{}, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // The count reads 1 after both AddRef and Release, so this release does not end the shared
    // device.
    EXPECT_EQ(device->AddRef(), 1u);
    EXPECT_EQ(device->Release(), 1u);
    EXPECT_EQ(device->GetAvailableTextureMem(), 0u);
    EXPECT_EQ(device->GetNumberOfSwapChains(), 0u);
    EXPECT_EQ(device->ShowCursor(1), 0);
    EXPECT_EQ(device->GetSoftwareVertexProcessing(), 1);
    EXPECT_EQ(device->GetNPatchMode(), 0.0f);
    device->SetCursorPosition(1, 2, 0);
    device->SetGammaRamp(0, 0, nullptr);
    device->GetGammaRamp(0, nullptr);
    // A sample across the interface; every other call is the same one-liner.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Reset(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EvictManagedResources(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateQuery(static_cast<D3DQUERYTYPE>(8), nullptr), D3DERR_INVALIDCALL);
}

}  // namespace
