/*
 * Tests the life of a cTextureLock record through a fake surface of 4 x 4 texels. The surface
 * fills the record with a pointer into its own pixel array, and the record in turn calls back
 * AddRef, Release and Unlock, which the surface counts or logs. Together the tests show that a
 * filled record holds one reference, and that End or the end of the scope gives it back with one
 * Unlock.
 */
#include "graphics/device/KRGraphic4DeviceObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace nKRGraphic4;

// A lockable surface that counts references and records the records it is unlocked with.
class FakeSurface final : public cILockableSurface {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++refs; }
    // Only counts and deletes nothing at 0, so the surface can live on the test's stack and be
    // read after the record lets go.
    uint32_t Release() override { return --refs; }
    void ReleaseDeviceObject() override {}
    cIDevice* GetDevice() override { return nullptr; }
    cIDevice* GetDeviceDX() override { return nullptr; }
    bool IsValid() override { return true; }
    uint64_t GetMemoryFootprint() override { return 0; }
    bool SurvivesReset() override { return true; }
    bool MatchesDevice() override { return true; }
    uint32_t SetPriority(uint32_t) override { return 0; }
    void PreLoad() override {}
    D3DPOOL GetPool() override { return D3DPOOL_SYSTEMMEM; }
    uint64_t GetVideoMemorySize() override { return 0; }
    uint32_t GetPriority() override { return 0; }
    bool CopyRect(const sSurfacePoint&, cISurface*, const sSurfaceRect&) override { return false; }
    bool CopyAll(cISurface*) override { return false; }
    bool StretchRect(const sSurfaceRect&, cISurface*, const sSurfaceRect&) override { return false; }
    bool StretchAll(cISurface*) override { return false; }
    uint32_t GetKindFlags() override { return kSurfaceLockable; }
    uint32_t GetWidth() override { return 4; }
    uint32_t GetHeight() override { return 4; }
    cIPixelFormat* GetPixelFormat() override { return nullptr; }
    uint32_t GetMultiSampleType() override { return 0; }
    uint32_t GetMultiSampleQuality() override { return 0; }
    bool LockRect(cTextureLock* lock, int32_t x, int32_t y, int32_t w, int32_t h, bool) override {
        // A row is 16 bytes and a texel 4, so the corner (1, 2) lies at 2 * 16 + 1 * 4 = 36. The
        // rectangle must lie within the 4 x 4 texels, as nothing here clips it.
        lock->Fill(this, {x, y, x + w, y + h}, pixels + y * 16 + x * 4, 16, w * 4, h);
        return true;
    }
    bool Lock(cTextureLock* lock, bool readOnly) override { return LockRect(lock, 0, 0, 4, 4, readOnly); }
    bool Unlock(cTextureLock* lock) override {
        unlocked.push_back(lock);
        return true;
    }
    int32_t GetLockCount() override { return 0; }

    // Starts at 1 for the test's own hold, so a held surface shows 2.
    uint32_t refs = 1;
    uint8_t pixels[64] = {};
    std::vector<cTextureLock*> unlocked;
};

TEST(TextureLock, FillingHoldsTheSurfaceAndEndingUnlocksAndEmptiesTheRecord) {
    FakeSurface surface;
    {
        cTextureLock lock;
        ASSERT_TRUE(surface.LockRect(&lock, 1, 2, 2, 1, false));
        EXPECT_EQ(surface.refs, 2u);
        EXPECT_EQ(lock.bits, surface.pixels + 36);
        // The record keeps edges, not sizes: 1 + 2 = 3 across and 2 + 1 = 3 down.
        EXPECT_EQ(lock.right, 3);
        EXPECT_EQ(lock.bottom, 3);
        EXPECT_EQ(lock.rowBytes, 8);
        lock.End();
        EXPECT_EQ(surface.refs, 1u);
        ASSERT_EQ(surface.unlocked.size(), 1u);
        EXPECT_EQ(surface.unlocked[0], &lock);
        EXPECT_EQ(lock.object, nullptr);
        EXPECT_EQ(lock.bits, nullptr);
        EXPECT_EQ(lock.pitch, 0);
        EXPECT_EQ(lock.rowCount, 0);
        lock.End();  // an empty record unlocks nothing
        EXPECT_EQ(surface.unlocked.size(), 1u);
    }
    // The destructor met a record already ended, so it added no second unlock.
    EXPECT_EQ(surface.unlocked.size(), 1u);
}

TEST(TextureLock, RefillingSwapsTheReferenceAndScopeEndUnlocksOnce) {
    FakeSurface first, second;
    {
        cTextureLock lock;
        first.Lock(&lock, true);
        // Filling the record again drops its hold on the first surface without calling that
        // surface's Unlock.
        second.Lock(&lock, true);
        EXPECT_EQ(first.refs, 1u);
        EXPECT_EQ(second.refs, 2u);
    }
    EXPECT_EQ(second.refs, 1u);
    EXPECT_TRUE(first.unlocked.empty());
    EXPECT_EQ(second.unlocked.size(), 1u);
}

}  // namespace
