/*
 * Checks caller memory wrapped as a surface, the mapping between pixel formats and buffer codes,
 * and a pixel buffer that draws into such a surface. Most checks compare returned addresses, sizes
 * and lock counts with values worked out from the pitch. The surface can be locked through
 * cTextureLock, which clips rectangles, or through its IDirect3DSurface9 core, which refuses
 * corners outside. Both ways lead to the same caller memory, so the vectors must stay in place
 * while a surface uses them.
 */
#include "graphics/resources/KRGraphic4BufferFormat.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/device/KRGraphic4NullDevice.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/resources/KRGraphic4TexturePixelBuffer.h"

#include "framework/com/KRAutoRef.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace nKRGraphic4;

// Repeated calls with one code must give the same pointer, since the buffer format test compares
// descriptors by address.
cIPixelFormat* Format(uint32_t code) { return GetPixelFormatRegistry()->GetPixelFormat(code); }

class MemorySurfaceTest : public ::testing::Test {
protected:
    // A row is 64 pixels of 4 bytes, hence the pitch of 256. The vector must have its full size
    // before the surface takes its address, and must not be resized afterwards.
    void SetUp() override {
        pixels.assign(256 * 32, 0);
        surface = new cMemorySurface(pixels.data(), Format(D3DFMT_A8R8G8B8), 64, 32, 256);
        ref = surface;
    }
    std::vector<uint8_t> pixels;
    cMemorySurface* surface = nullptr;
    // Declared after pixels and so destroyed before it: the reference is dropped while the memory
    // still exists.
    cKRAutoRef<cILockableSurface> ref;
};

TEST_F(MemorySurfaceTest, RectangleLocksAreClippedToTheSurface) {
    {
        cTextureLock lock;
        // The numbers are left, top, width and height. Columns run from -10 to -10 + 20 = 10 and
        // are cut to 0..10; rows run from 5 to 105 and are cut to 5..32.
        ASSERT_TRUE(surface->LockRect(&lock, -10, 5, 20, 100, false));
        EXPECT_EQ(lock.object, surface);
        EXPECT_EQ(lock.left, 0);
        EXPECT_EQ(lock.right, 10);
        EXPECT_EQ(lock.top, 5);
        EXPECT_EQ(lock.bottom, 32);
        EXPECT_EQ(lock.bits, pixels.data() + 5 * 256);
        EXPECT_EQ(lock.pitch, 256);
        // Ten visible pixels of 4 bytes make 40, and rows 5 to 31 make 27. The pitch stays that of
        // the whole surface, as it is the step between rows.
        EXPECT_EQ(lock.rowBytes, 40);
        EXPECT_EQ(lock.rowCount, 27);
        EXPECT_EQ(surface->GetLockCount(), 1);
    }
    // The lock record gives its lock back when it goes out of scope, without a call to Unlock.
    EXPECT_EQ(surface->GetLockCount(), 0);

    cTextureLock whole;
    ASSERT_TRUE(surface->Lock(&whole, true));
    EXPECT_EQ(whole.bits, pixels.data());
    EXPECT_EQ(whole.rowBytes, 256);
    // Unlocking by hand also clears the record, so it names no surface when it goes out of scope
    // later.
    ASSERT_TRUE(surface->Unlock(&whole));
    EXPECT_EQ(whole.object, nullptr);
    EXPECT_EQ(whole.bits, nullptr);
    EXPECT_EQ(surface->GetLockCount(), 0);

    // Entirely outside: the record is emptied and nothing is locked.
    cTextureLock outside;
    // Right edges are exclusive: column 64 is one past the last, so nothing is left after
    // clipping.
    EXPECT_FALSE(surface->LockRect(&outside, 64, 0, 4, 4, false));
    EXPECT_EQ(outside.object, nullptr);
    EXPECT_EQ(outside.rowCount, 0);
    EXPECT_EQ(surface->GetLockCount(), 0);
    // Rows -40 to -10 end above the surface.
    EXPECT_FALSE(surface->LockRect(&outside, 0, -40, 4, 30, false));
}

TEST_F(MemorySurfaceTest, CoreLocksCountAndRefuseOutsideCorners) {
    IDirect3DSurface9* core = nullptr;
    ASSERT_TRUE(surface->QueryInterface(kD3DSurfaceQuery, reinterpret_cast<void**>(&core)));
    ASSERT_EQ(core, surface->GetCore());
    D3DLOCKED_RECT locked{};
    const RECT corner{3, 2, 0, 0};  // right and bottom are not read
    // The address comes from the corner alone: 2 rows of 256 bytes plus 3 pixels of 4 bytes.
    ASSERT_EQ(core->LockRect(&locked, &corner, 0), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits), pixels.data() + 2 * 256 + 12);
    // Locks nest, and a null rectangle stands for the whole surface. Two locks need two UnlockRect
    // calls; the third finds nothing locked and fails.
    ASSERT_EQ(core->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(core->UnlockRect(), D3D_OK);
    EXPECT_EQ(core->UnlockRect(), D3D_OK);
    EXPECT_EQ(core->UnlockRect(), D3DERR_INVALIDCALL);
    // The three corners lie at x = 64, y = 32 and x = -1. None is moved to the edge, as the
    // clipping lock would do.
    const RECT outside[] = {{64, 0, 65, 1}, {0, 32, 1, 33}, {-1, 0, 1, 1}};
    for (const RECT& r : outside) EXPECT_EQ(core->LockRect(&locked, &r, 0), D3DERR_INVALIDCALL);

    D3DSURFACE_DESC desc{};
    ASSERT_EQ(core->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_SCRATCH);
    EXPECT_EQ(desc.Width, 64u);
    // Starts non-null, so the null checked below must have been written by the failing call.
    void* container = reinterpret_cast<void*>(1);
    EXPECT_EQ(core->GetContainer(GUID{}, &container), D3DERR_INVALIDCALL);
    EXPECT_EQ(container, nullptr);
    IDirect3DDevice9* owner = nullptr;
    // A surface made without a device still answers this call, with the shared null device.
    EXPECT_EQ(core->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, GetNullDevice());
    EXPECT_EQ(core->GetType(), D3DRTYPE_SURFACE);
    EXPECT_EQ(surface->GetKindFlags(), uint32_t(kSurfaceLockable));
    EXPECT_EQ(surface->GetPool(), D3DPOOL_SCRATCH);

    // Empty surfaces answer no Direct3D face.
    cMemorySurface* empty = new cMemorySurface;
    cKRAutoRef<cILockableSurface> emptyRef(empty);
    EXPECT_FALSE(empty->IsValid());
    EXPECT_FALSE(empty->QueryInterface(kD3DResourceQuery, reinterpret_cast<void**>(&core)));
    // The object itself lives on, held by ref, but no longer counts as valid.
    surface->ReleaseDeviceObject();
    EXPECT_FALSE(surface->IsValid());
}

TEST(MemorySurface, CompressedLocksStepByBlocks) {
    std::vector<uint8_t> blocks(16 * 16 * 8 / 16 * 4);
    cMemorySurface* surface = new cMemorySurface(blocks.data(), Format(D3DFMT_DXT1), 16, 16, 32);
    cKRAutoRef<cILockableSurface> ref(surface);
    D3DLOCKED_RECT locked{};
    // DXT1 keeps 4 x 4 pixels in 8 bytes, so pixel (8, 4) is block (2, 1): one block row of 32
    // bytes plus two blocks of 8.
    const RECT rect{8, 4, 16, 8};
    ASSERT_EQ(surface->GetCore()->LockRect(&locked, &rect, 0), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits), blocks.data() + 32 + 2 * 8);
    surface->GetCore()->UnlockRect();

    cTextureLock lock;
    ASSERT_TRUE(surface->Lock(&lock, false));
    EXPECT_EQ(lock.rowCount, 4);  // rows of blocks
    EXPECT_EQ(lock.rowBytes, 32);
}

TEST(BufferFormat, MapsBetweenBufferCodesAndDescriptors) {
    struct Case {
        uint32_t d3d;
        uint32_t code;
    } const cases[] = {
        {D3DFMT_X8R8G8B8, 8}, {D3DFMT_A8R8G8B8, 9}, {D3DFMT_R8G8B8, 0}, {D3DFMT_R5G6B5, 5}, {D3DFMT_X1R5G5B5, 4},
        {D3DFMT_A1R5G5B5, 6}, {D3DFMT_A4R4G4B4, 7}, {D3DFMT_A8, 2},      {D3DFMT_DXT1, 0},  {D3DFMT_D16, 0},
    };
    // Formats without a buffer code yield 0, and the way back is checked only for the others.
    for (const Case& c : cases) {
        EXPECT_EQ(GetBufferFormatForPixelFormat(Format(c.d3d)), c.code) << c.d3d;
        if (c.code) {
            EXPECT_EQ(GetPixelFormatForBufferFormat(c.code), Format(c.d3d)) << c.code;
        }
    }
    // Code 3 works in one direction only: D3DFMT_X4R4G4B4 maps to it, but it maps back to no
    // descriptor.
    EXPECT_EQ(GetPixelFormatForBufferFormat(3), nullptr);
    EXPECT_EQ(GetPixelFormatForBufferFormat(10), nullptr);
    EXPECT_EQ(GetBufferFormatForPixelFormat(Format(D3DFMT_X4R4G4B4)), 3u);
}

TEST(TexturePixelBuffer, DrawsIntoTheLockedSurfaceForItsWholeLife) {
    std::vector<uint8_t> pixels(8 * 4, 0);
    cMemorySurface* surface = new cMemorySurface(pixels.data(), Format(D3DFMT_R5G6B5), 4, 4, 8);
    cKRAutoRef<cILockableSurface> surfaceRef(surface);
    {
        // The constructor locks the surface and the destructor unlocks it, so the inner block sets
        // how long the lock is held.
        cTexturePixelBuffer* buffer = new cTexturePixelBuffer(surface);
        cKRAutoRef<cITovBuffer> ref(buffer);
        EXPECT_EQ(surface->GetLockCount(), 1);
        EXPECT_TRUE(buffer->IsLocked());
        // Lock and Unlock on the buffer succeed but do not end the surface lock, so the buffer
        // still reports itself locked.
        EXPECT_TRUE(buffer->Lock(kTovLockWrite));
        EXPECT_TRUE(buffer->Unlock(kTovLockWrite));
        EXPECT_TRUE(buffer->IsLocked());
        // The pixels belong to the surface: Init is refused, and the storage size is 0 although
        // GetData returns an address.
        EXPECT_FALSE(buffer->Init(4, 4, 5, 16));
        EXPECT_EQ(buffer->GetWidth(), 4);
        EXPECT_EQ(buffer->GetStorageSize(), 0u);
        cTovBufferFormat format;
        buffer->GetFormat(&format);
        EXPECT_EQ(format.format, 5u);
        EXPECT_EQ(format.bitsPerPixel, 16u);
        EXPECT_EQ(buffer->GetData(), pixels.data());

        const uint32_t red = buffer->PackRGB(255, 0, 0);
        // Full red fills the top five bits of 5-6-5: 31 << 11 is 0xF800.
        EXPECT_EQ(red, 0xF800u);
        uint8_t r = 0, g = 1, b = 1;
        EXPECT_TRUE(buffer->UnpackRGB(red, &r, &g, &b));
        EXPECT_EQ(g, 0);
        // Right and bottom are exclusive, so the fill covers columns 1 and 2 of row 1 only.
        const cKRRect area{1, 1, 3, 2};
        EXPECT_TRUE(buffer->FillRect(red, &area, nullptr));
        buffer->SetPixel(0, 3, 0x07E0);
        EXPECT_EQ(buffer->GetPixel(2, 1), 0xF800u);
        void* unknown = nullptr;
        EXPECT_FALSE(buffer->QueryInterface(cITovBufferColorKey::kIID, &unknown));
    }
    EXPECT_EQ(surface->GetLockCount(), 0);
    // Reads the vector itself, low byte first, after the buffer is gone: the drawing must have
    // gone straight to caller memory.
    auto at = [&](int x, int y) { return uint32_t(pixels[y * 8 + x * 2]) | uint32_t(pixels[y * 8 + x * 2 + 1]) << 8; };
    EXPECT_EQ(at(1, 1), 0xF800u);
    EXPECT_EQ(at(2, 1), 0xF800u);
    EXPECT_EQ(at(3, 1), 0u);
    EXPECT_EQ(at(1, 2), 0u);
    EXPECT_EQ(at(0, 3), 0x07E0u);
}

}  // namespace
