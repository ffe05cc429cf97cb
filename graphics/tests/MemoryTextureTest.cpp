/*
 * Checks that a texture laid over caller memory answers like an ordinary one, through its own
 * methods and through the raw Direct3D interface. Attach has to supply level 0 before AddLevel,
 * which takes the format from there. Both interfaces report the same levels, and an index past the
 * last one gives zero, null or D3DERR_INVALIDCALL.
 */
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/resources/KRGraphic4MemoryTexture.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/tests/SurfaceTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

TEST(MemoryTexture, WithoutLevelsItIsNotValidAndItsRawQueriesFail) {
    cKRAutoRef<cMemoryTexture> texture = new cMemoryTexture;
    EXPECT_FALSE(texture->IsValid());
    EXPECT_EQ(texture->GetLevelCount(), 0u);
    EXPECT_EQ(texture->GetPixelFormat(), nullptr);
    EXPECT_EQ(texture->GetLevelSurface(0), nullptr);
    for (uint32_t raw : {kD3DBaseTextureQuery, kD3DTextureQuery, kD3DResourceQuery}) {
        // Starts as its own address, so the null checked below must come from the failing query.
        void* out = &out;
        EXPECT_FALSE(texture->QueryInterface(raw, &out));
        EXPECT_EQ(out, nullptr);
    }
    // A level without a level 0 has no format to take: nothing is appended.
    uint8_t pixels[16] = {};
    texture->AddLevel(pixels, 2, 2, 8);
    EXPECT_EQ(texture->GetLevelCount(), 0u);
    EXPECT_FALSE(texture->Create(nullptr, 4, 4, PixelFormatOfCode(D3DFMT_A8R8G8B8), 1, 1.0f, 0));
}

TEST(MemoryTexture, CallerMemoryActsAsATextureWithItsLevels) {
    std::vector<uint32_t> top(8 * 4), next(4 * 2);
    // Each texel carries its own index, so a read from the wrong place shows as a wrong value:
    // texel (7, 3) holds 31.
    for (size_t i = 0; i < top.size(); ++i) top[i] = 0xFF000000u | uint32_t(i);
    // Index 5 in a level 4 texels wide is texel (1, 1), the corner of the raw lock below.
    next[5] = 0x12345678;
    cKRAutoRef<cMemoryTexture> texture = new cMemoryTexture;
    // Pitches are in bytes: 8 texels of 4 bytes make 32 here, and 4 make 16 for level 1.
    texture->Attach(reinterpret_cast<uint8_t*>(top.data()), PixelFormatOfCode(D3DFMT_A8R8G8B8), 8, 4, 32);
    texture->AddLevel(reinterpret_cast<uint8_t*>(next.data()), 4, 2, 16);
    ASSERT_TRUE(texture->IsValid());
    EXPECT_EQ(texture->GetLevelCount(), 2u);
    EXPECT_EQ(texture->GetLevelWidth(1), 4u);
    EXPECT_EQ(texture->GetLevelHeight(1), 2u);
    EXPECT_EQ(texture->GetLevelWidth(2), 0u);
    EXPECT_EQ(texture->GetPool(), D3DPOOL_SCRATCH);
    EXPECT_EQ(texture->GetPixelFormat()->GetFormatCode(), uint32_t(D3DFMT_A8R8G8B8));
    EXPECT_EQ(texture->GetLevelSurface(1)->GetKindFlags(), uint32_t(kLevelLockable));
    EXPECT_EQ(texture->GetLevelSurface(2), nullptr);

    // The raw query answers the level list, which reads like a Direct3D texture.
    void* raw = nullptr;
    ASSERT_TRUE(texture->QueryInterface(kD3DTextureQuery, &raw));
    auto* levels = static_cast<IDirect3DTexture9*>(raw);
    EXPECT_EQ(levels, texture->GetLevels());
    EXPECT_EQ(levels->GetLevelCount(), 2u);
    EXPECT_EQ(levels->GetType(), D3DRTYPE_TEXTURE);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(levels->GetLevelDesc(1, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(levels->GetLevelDesc(2, &desc), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked{};
    const RECT rect{1, 1, 2, 2};
    ASSERT_EQ(levels->LockRect(1, &locked, &rect, 0), D3D_OK);
    EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits), 0x12345678u);
    EXPECT_EQ(levels->UnlockRect(1), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    // GetSurfaceLevel adds a reference for the caller, which the Release below gives back.
    ASSERT_EQ(levels->GetSurfaceLevel(0, &surface), D3D_OK);
    void* container = nullptr;
    EXPECT_NE(surface->GetContainer(GUID{}, &container), D3D_OK);  // the list answers no interface
    surface->Release();

    // Its levels copy like any scratch surface.
    StandInDirect3D standIn;
    cKRAutoRef<cIDevice> device = new FakeDevice(standIn.device);
    cKRAutoRef<cOffscreenSurface> copy = new cOffscreenSurface;
    ASSERT_TRUE(copy->Create(device, 8, 4, PixelFormatOfCode(D3DFMT_A8R8G8B8), kOffscreenSystemMemory));
    ASSERT_TRUE(copy->CopyAll(texture->GetLevelSurface(0)));
    // The far corner is right only if the copy reached the last texel of the last row.
    EXPECT_EQ(PixelAt(copy.Get(), 7, 3), top[3 * 8 + 7]);

    texture->ReleaseDeviceObject();
    EXPECT_FALSE(texture->IsValid());
}

}  // namespace
