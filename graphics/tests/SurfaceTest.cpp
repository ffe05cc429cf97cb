/*
 * Checks the surface classes over the software device: how they are made by class id, created,
 * registered and emptied around a device reset, how a lock is clipped, and which route a copy
 * takes. The copy tests read pixels and also the device's copy counters, because different routes
 * can give equal pixels. The counters run on through a test, so an expected count includes the
 * copies made earlier in it, and inserting a device copy shifts the later checks.
 */
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "graphics/resources/KRGraphic4IResourceRegistry.h"
#include "graphics/tests/SurfaceTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

TEST(SurfaceClasses, AreMadeEmptyByClassIdAndAnswerTheirInterfaces) {
    struct Case {
        uint32_t classId, iid, kind;
        bool lockable;
    } cases[] = {{cOffscreenSurface::kCLSID, cIOffscreenSurface::kIID, 1, true},
                 {cDepthStencilSurface::kCLSID, cIDepthStencilSurface::kIID, 2, false},
                 {cRenderTargetSurface::kCLSID, cIRenderTargetSurface::kIID, 4, false},
                 {cLockableRenderTargetSurface::kCLSID, cILockableRenderTargetSurface::kIID, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.classId);
        cKRAutoRef<cISurface> surface;
        ASSERT_TRUE(GetKRGraphic4DXCOMDirector()->GetClassObject(c.classId, c.iid, surface.ReceiveVoid()));
        EXPECT_FALSE(surface->IsValid());
        EXPECT_EQ(surface->GetKindFlags(), c.kind);
        EXPECT_EQ(surface->GetMemoryFootprint(), kSurfaceObjectFootprint);
        for (uint32_t iid : {cIKRUnknown::kIID, cIDeviceObject::kIID, cIResource::kIID, cISurface::kIID}) {
            cKRAutoRef<cIKRUnknown> answer;
            EXPECT_TRUE(surface->QueryInterface(iid, answer.ReceiveVoid())) << std::hex << iid;
        }
        cKRAutoRef<cIKRUnknown> lockable;
        // The answer must match the table in both directions: offering the lockable interface on a
        // depth or plain render target surface is as much a failure as lacking it on the others.
        EXPECT_EQ(surface->QueryInterface(cILockableSurface::kIID, lockable.ReceiveVoid()), c.lockable);
        cKRAutoRef<cIResourceOwnerLink> link;
        ASSERT_TRUE(surface->QueryInterface(cIResourceOwnerLink::kSurfaceIID, link.ReceiveVoid()));
        EXPECT_EQ(link->GetOwner(), static_cast<cIResource*>(surface.Get()));
        // Starts as a non-null value, so the check for null proves that the query wrote to it.
        void* raw = &raw;
        EXPECT_TRUE(surface->QueryInterface(kD3DSurfaceQuery, &raw));  // never created: null
        EXPECT_EQ(raw, nullptr);
    }
}

using SurfaceTest = SurfaceFixture;

TEST_F(SurfaceTest, StandAloneSurfacesFollowTheDeviceLifeCycle) {
    auto target = NewObject<cRenderTargetSurface>();
    // A missing device and one that is not usable are both refused, and neither failure spoils the
    // object: the same one is created below.
    EXPECT_FALSE(target->Create(nullptr, 16, 16, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 0));
    device->usable = false;
    EXPECT_FALSE(target->Create(device, 16, 16, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 0));
    device->usable = true;
    ASSERT_TRUE(target->Create(device, 16, 8, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 0));
    EXPECT_EQ(target->GetWidth(), 16u);
    EXPECT_EQ(target->GetHeight(), 8u);
    EXPECT_EQ(target->GetPool(), D3DPOOL_DEFAULT);
    EXPECT_EQ(target->GetVideoMemorySize(), 16u * 8 * 4);
    EXPECT_EQ(target->GetMemoryFootprint(), kSurfaceObjectFootprint);
    EXPECT_FALSE(target->SurvivesReset());
    EXPECT_FALSE(target->MatchesDevice());
    EXPECT_EQ(device->registry->EnumerateResources(), (tRegisteredObjects{static_cast<cIDeviceObject*>(target.Get())}));

    // A system-memory surface counts its data as memory of the program, not the card.
    auto plain = Offscreen(10, 10, kOffscreenSystemMemory);
    // 10 x 10 pixels of 4 bytes are the 400 added to the object's own size.
    EXPECT_EQ(plain->GetMemoryFootprint(), kSurfaceObjectFootprint + 400);
    EXPECT_EQ(plain->GetVideoMemorySize(), 0u);
    EXPECT_TRUE(plain->SurvivesReset());
    EXPECT_TRUE(plain->MatchesDevice());
    EXPECT_EQ(Offscreen(4, 4, kOffscreenScratch)->GetPool(), D3DPOOL_SCRATCH);
    EXPECT_EQ(Offscreen(4, 4, kOffscreenSystemMemoryOrScratch)->GetPool(), D3DPOOL_SYSTEMMEM);

    // The registry drops the render target; the wrapper stays, empty, and is made again.
    device->registry->ReleaseBeforeReset();
    EXPECT_FALSE(target->IsValid());
    EXPECT_EQ(target->GetWidth(), 0u);
    EXPECT_TRUE(plain->IsValid());
    ASSERT_TRUE(target->Create(device, 16, 8, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 0));
    EXPECT_TRUE(target->IsValid());
}

TEST_F(SurfaceTest, LockRectClipsToTheSurfaceAndAnEmptyRectangleLocksNothing) {
    auto surface = Offscreen(64, 32, kOffscreenSystemMemory);
    {
        // The lock ends with this object's scope: the lock count is 1 inside the block and 0 after
        // it.
        cTextureLock lock;
        // The arguments are a corner and a size: x runs from -10 to 10 and is cut to 0..10, y from
        // 5 to 105 and is cut to 5..32. That leaves 10 * 4 = 40 bytes a row and 32 - 5 = 27 rows.
        ASSERT_TRUE(surface->LockRect(&lock, -10, 5, 20, 100, false));
        EXPECT_EQ(lock.object, static_cast<cILockableSurface*>(surface.Get()));
        EXPECT_EQ((sSurfaceRect{lock.left, lock.top, lock.right, lock.bottom}.right), 10);
        EXPECT_EQ(lock.left, 0);
        EXPECT_EQ(lock.top, 5);
        EXPECT_EQ(lock.bottom, 32);
        EXPECT_EQ(lock.rowBytes, 40);
        EXPECT_EQ(lock.rowCount, 27);
        EXPECT_EQ(lock.bits, StandInSurface(surface.Get())->Bits() + 5 * lock.pitch);
        EXPECT_EQ(surface->GetLockCount(), 1);
    }
    EXPECT_EQ(surface->GetLockCount(), 0);

    // Wholly outside: the record is emptied, nothing locked.
    cTextureLock lock;
    // Each rectangle just touches an edge: 64 and 32 are the first column and row outside, and -5
    // + 5 ends at 0, which is exclusive.
    for (auto [x, y] : {std::pair{64, 0}, std::pair{0, 32}, std::pair{-5, 0}}) {
        // Refilled on each pass, so that the zeros below come from the refused lock and not from
        // an already empty record.
        lock.Fill(surface.Get(), {1, 1, 2, 2}, StandInSurface(surface.Get())->Bits(), 256, 4, 1);
        EXPECT_FALSE(surface->LockRect(&lock, x, y, 5, 5, true));
        EXPECT_EQ(lock.object, nullptr);
        EXPECT_EQ(lock.bits, nullptr);
        EXPECT_EQ(lock.pitch, 0);
        EXPECT_EQ(lock.rowCount, 0);
        EXPECT_EQ(surface->GetLockCount(), 0);
    }
}

TEST_F(SurfaceTest, CopyRectMovesThePointByALeftOverhangAndCutsARightOne) {
    auto source = Offscreen(64, 64, kOffscreenSystemMemory);
    auto destination = Offscreen(64, 64, kOffscreenSystemMemory);
    FillPattern(source.Get());
    // Starts three columns left of the source: columns 0-3 land at x = 5 + 3.
    ASSERT_TRUE(destination->CopyRect({5, 5}, source.Get(), {-3, 0, 4, 2}));
    // Pattern sets the top byte to 0xFF, so 0 here means a pixel that the copy did not write.
    EXPECT_EQ(PixelAt(destination.Get(), 7, 5), 0u);
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(PixelAt(destination.Get(), 8 + x, 5), Pattern(x, 0));
        EXPECT_EQ(PixelAt(destination.Get(), 8 + x, 6), Pattern(x, 1));
    }
    EXPECT_EQ(PixelAt(destination.Get(), 12, 5), 0u);
    // Hangs over the right edge: cut there, the point stays.
    ASSERT_TRUE(destination->CopyRect({0, 20}, source.Get(), {60, 3, 70, 4}));
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(destination.Get(), x, 20), Pattern(60 + x, 3));
    EXPECT_EQ(PixelAt(destination.Get(), 4, 20), 0u);
    // Past the destination's right and bottom edges, and from a point left of it: only
    // what fits is written.
    ASSERT_TRUE(destination->CopyRect({62, 63}, source.Get(), {0, 0, 64, 64}));
    // From x = 62 two columns fit and from y = 63 one row, so source column 1 ends in the corner.
    EXPECT_EQ(PixelAt(destination.Get(), 63, 63), Pattern(1, 0));
    ASSERT_TRUE(destination->CopyRect({-2, 40}, source.Get(), {0, 10, 4, 11}));
    // Source columns 0 and 1 fall off the left side; 2 and 3 land at x = 0 and 1.
    EXPECT_EQ(PixelAt(destination.Get(), 0, 40), Pattern(2, 10));
    EXPECT_EQ(PixelAt(destination.Get(), 2, 40), 0u);
    // Nothing left to copy is a success.
    EXPECT_TRUE(destination->CopyRect({0, 0}, source.Get(), {64, 0, 80, 10}));
    // Between system-memory surfaces the rows are copied without the device, so its three copy
    // counters stay at 0 for the whole test.
    EXPECT_EQ(Copies().updateSurface + Copies().renderTargetData + Copies().stretchRect, 0u);
}

TEST_F(SurfaceTest, ARenderTargetIsReadBackWholeByTheDeviceAndElsewhereThroughATwin) {
    auto target = NewObject<cRenderTargetSurface>();
    ASSERT_TRUE(target->Create(device, 64, 64, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 0));
    // System memory into video memory goes up by UpdateSurface.
    auto upload = Offscreen(64, 64, kOffscreenSystemMemory);
    FillPattern(upload.Get(), 7);
    ASSERT_TRUE(target->CopyAll(upload.Get()));
    EXPECT_EQ(Copies().updateSurface, 1u);
    EXPECT_EQ(PixelAt(target.Get(), 63, 62), Pattern(63, 62, 7));

    auto readBack = Offscreen(64, 64, kOffscreenSystemMemory);
    const int flushes = device->flushCount;
    ASSERT_TRUE(readBack->CopyAll(target.Get()));
    EXPECT_EQ(Copies().renderTargetData, 1u);
    EXPECT_GT(device->flushCount, flushes);
    EXPECT_EQ(PixelAt(readBack.Get(), 10, 20), Pattern(10, 20, 7));

    // At (1, 0) the device cannot read back: a twin is, then rows are copied from it.
    auto shifted = Offscreen(64, 64, kOffscreenSystemMemory);
    const int flushesBeforeTwin = device->flushCount;
    const size_t registered = device->registry->GetRegisteredCount();
    ASSERT_TRUE(shifted->CopyRect({1, 0}, target.Get(), {0, 0, 64, 64}));
    // The second read-back since the test began: the first filled readBack, this one the twin.
    EXPECT_EQ(Copies().renderTargetData, 2u);
    // The twin never joins the registry, so its end does not touch it either.
    EXPECT_EQ(device->flushCount, flushesBeforeTwin + 1);
    EXPECT_EQ(device->registry->GetRegisteredCount(), registered);
    EXPECT_EQ(PixelAt(shifted.Get(), 0, 0), 0u);
    EXPECT_EQ(PixelAt(shifted.Get(), 1, 0), Pattern(0, 0, 7));
    // Shifted by one column: x = 63 shows source column 62, and source column 63 is cut off.
    EXPECT_EQ(PixelAt(shifted.Get(), 63, 63), Pattern(62, 63, 7));
}

TEST_F(SurfaceTest, ScratchIntoAnUnlockableTargetGoesThroughASystemMemoryTwin) {
    auto target = NewObject<cRenderTargetSurface>();
    ASSERT_TRUE(target->Create(device, 32, 32, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 0));
    auto scratch = Offscreen(8, 8, kOffscreenScratch);
    FillPattern(scratch.Get(), 3);
    ASSERT_TRUE(target->CopyRect({4, 6}, scratch.Get(), {0, 0, 8, 8}));
    EXPECT_EQ(Copies().updateSurface, 1u);
    EXPECT_EQ(PixelAt(target.Get(), 4, 6), Pattern(0, 0, 3));
    EXPECT_EQ(PixelAt(target.Get(), 11, 13), Pattern(7, 7, 3));
    EXPECT_EQ(PixelAt(target.Get(), 12, 13), 0u);

    // A lockable destination in video memory takes the rows directly.
    auto lockable = NewObject<cLockableRenderTargetSurface>();
    ASSERT_TRUE(lockable->Create(device, 32, 32, PixelFormatOfCode(D3DFMT_A8R8G8B8)));
    ASSERT_TRUE(lockable->CopyRect({0, 0}, scratch.Get(), {0, 0, 8, 8}));
    // Still 1 from the copy into the first target, so this one did not go through UpdateSurface.
    EXPECT_EQ(Copies().updateSurface, 1u);
    EXPECT_EQ(PixelAt(lockable.Get(), 7, 7), Pattern(7, 7, 3));
}

TEST_F(SurfaceTest, StretchAsksForPointFilteringUnscaledAndLinearWhenItStretches) {
    auto source = NewObject<cRenderTargetSurface>();
    auto destination = NewObject<cRenderTargetSurface>();
    ASSERT_TRUE(source->Create(device, 32, 32, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 0));
    ASSERT_TRUE(destination->Create(device, 64, 64, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 0));
    // Both rectangles have the same size, so there is nothing to filter; StretchAll below goes
    // from 32 to 64.
    ASSERT_TRUE(destination->StretchRect({0, 0, 32, 32}, source.Get(), {0, 0, 32, 32}));
    EXPECT_EQ(Copies().lastStretchFilter, D3DTEXF_POINT);
    ASSERT_TRUE(destination->StretchAll(source.Get()));
    EXPECT_EQ(Copies().lastStretchFilter, D3DTEXF_LINEAR);
    // Without the filter capabilities the device chooses.
    device->caps->currentCaps.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFLINEAR;
    // Only the linear minify bit is set, and that alone is not enough for a linear filter.
    ASSERT_TRUE(destination->StretchAll(source.Get()));
    EXPECT_EQ(Copies().lastStretchFilter, D3DTEXF_NONE);
    // A pair the device cannot stretch, and a surface onto itself, are refused.
    device->caps->canStretch = false;
    EXPECT_FALSE(destination->StretchAll(source.Get()));
    device->caps->canStretch = true;
    // The two rectangles do not overlap; sharing the surface is enough for the refusal.
    EXPECT_FALSE(destination->StretchRect({0, 0, 8, 8}, destination.Get(), {8, 8, 16, 16}));
    EXPECT_EQ(Copies().stretchRect, 3u);
}

TEST_F(SurfaceTest, ADepthCopyInsideASceneEndsAndRestartsIt) {
    auto source = NewObject<cDepthStencilSurface>();
    auto destination = NewObject<cDepthStencilSurface>();
    ASSERT_TRUE(source->Create(device, 64, 64, PixelFormatOfCode(D3DFMT_D16), 0, 0));
    ASSERT_TRUE(destination->Create(device, 64, 64, PixelFormatOfCode(D3DFMT_D16), 0, 0));
    // Depth copies go without a filter on the stand-in.
    device->caps->currentCaps.StretchRectFilterCaps = 0;
    ASSERT_GE(device->BeginScene(), 0);
    // The stand-in refuses depth copies inside a scene, as drivers do.
    ASSERT_TRUE(destination->CopyAll(source.Get()));
    // One end and one extra begin come from the copy; the first begin is the test's own.
    EXPECT_EQ(device->endSceneCount, 1);
    EXPECT_EQ(device->beginSceneCount, 2);
    EXPECT_TRUE(standIn.device->IsInScene());
    // The test's own end is the second one, so the count must still be 2 after the next copy.
    ASSERT_GE(device->EndScene(), 0);
    // Outside a scene nothing is ended.
    ASSERT_TRUE(destination->CopyAll(source.Get()));
    EXPECT_EQ(device->endSceneCount, 2);
    EXPECT_EQ(Copies().stretchRect, 2u);
}

}  // namespace
