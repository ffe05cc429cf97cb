#include "buffers2d/canvas/TovBufferManager.h"
#include "buffers2d/canvas/TovSpanCanvas.h"
#include "buffers2d/canvas/tests/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A surface over a buffer of its own; it notes what the manager asks of it.
class TestSurface final : public cITovBufferSurface {
public:
    // The journal belongs to the test and is shared by its surfaces, so one list holds the order
    // of drops across all of them.
    TestSurface(cKRAutoRef<cITovBuffer> buffer, std::string name, std::vector<std::string>* journal)
        : mBuffer(std::move(buffer)), mName(std::move(name)), mJournal(journal) {}
    // Counting the reads lets a test notice a purge that drops nothing: the walk over the surfaces
    // still asks for the buffer.
    cITovBuffer* GetBuffer() override {
        ++bufferReads;
        return mBuffer;
    }
    uint32_t GetChangeStamp() override { return stamp; }
    // The name goes into the journal first, then the buffer is really shut down, so that its
    // memory no longer counts towards the budget.
    void DropPixels() override {
        mJournal->push_back(mName);
        mBuffer->Shutdown();
    }
    uint32_t stamp = 0;
    int bufferReads = 0;

private:
    cKRAutoRef<cITovBuffer> mBuffer;
    std::string mName;
    std::vector<std::string>* mJournal;
};

// A cache whose answers are plain fields the test sets at will. The buffer is not owned, and while
// it is null the cache adds no bytes to the statistics.
class TestCache final : public cITovBufferCache {
public:
    bool IsActive() override { return active; }
    uint32_t GetLastUseTick() override { return lastUse; }
    void Purge() override { ++purges; }
    cITovBuffer* GetBuffer() override { return buffer; }
    bool active = true;
    uint32_t lastUse = 0;
    int purges = 0;
    cITovBuffer* buffer = nullptr;
};

class BufferManagerTest : public ManagerFixture {
protected:
    // Ticks the manager as the framework's main loop does.
    void Tick(int times) {
        for (int i = 0; i < times; ++i) manager->OnTick(0);
    }
    std::vector<std::string> dropped;
};

// Budget 1,000,000: two idle 1 MiB surfaces are both dropped, the longer idle one first.
// With a budget the first drop meets, the second stays: the walk stops once the total fits.
TEST_F(BufferManagerTest, IdleSurfacesOverTheBudgetAreDroppedInScoreOrder) {
    struct Case {
        int32_t budget;
        std::vector<std::string> dropped;
    };
    // Each surface takes 512 * 512 * 4 = 1,048,576 bytes. After the first drop that much remains,
    // which is over 1,000,000 but under 1,100,000, so only the smaller budget costs the second
    // surface its pixels.
    for (const Case& c : {Case{1000000, {"older", "newer"}}, Case{1100000, {"older"}}}) {
        SCOPED_TRACE(c.budget);
        dropped.clear();
        manager->SetMemoryBudget(c.budget);
        TestSurface older(Make(512, 512, kTovFormatA8R8G8B8), "older", &dropped);
        manager->RegisterSurface(&older);
        // The tick between the two registrations is what makes the first surface one tick older.
        // Without it the scores would give no order to check.
        Tick(1);
        TestSurface newer(Make(512, 512, kTovFormatA8R8G8B8), "newer", &dropped);
        manager->RegisterSurface(&newer);
        Tick(1);
        // Both are idle now, the older one longer: it has the higher score.
        manager->Purge(1);
        EXPECT_EQ(dropped, c.dropped);
        manager->UnregisterSurface(&older);
        manager->UnregisterSurface(&newer);
    }
}

TEST_F(BufferManagerTest, SurfaceChangedEveryTickIsNeverDropped) {
    // The surface's 64 * 64 * 4 = 16,384 bytes are far over this budget, so only its constant
    // changes can keep it.
    manager->SetMemoryBudget(1000);
    TestSurface busy(Make(64, 64, kTovFormatA8R8G8B8), "busy", &dropped);
    manager->RegisterSurface(&busy);
    for (int i = 0; i < 30; ++i) {
        // A new stamp before each tick marks the surface as just used. Thirty ticks take in six
        // periodic purges, at ticks 0, 5, 10, 15, 20 and 25.
        ++busy.stamp;
        Tick(1);
    }
    EXPECT_TRUE(dropped.empty());
    manager->UnregisterSurface(&busy);
}

TEST_F(BufferManagerTest, PurgesRunOnEveryFifthTick) {
    TestSurface surface(Make(4, 4, kTovFormatA8R8G8B8), "s", &dropped);
    manager->RegisterSurface(&surface);
    std::vector<uint32_t> purgeTicks;
    for (int i = 0; i < 12; ++i) {
        const int before = surface.bufferReads;
        // The tick number is read before OnTick moves it on, so the list holds the number under
        // which the purge ran.
        const uint32_t tick = manager->GetTick();
        Tick(1);
        if (surface.bufferReads != before) purgeTicks.push_back(tick);
    }
    EXPECT_EQ(purgeTicks, (std::vector<uint32_t>{0, 5, 10}));
    manager->UnregisterSurface(&surface);
}

TEST_F(BufferManagerTest, CachesIdleForTheAgeArePurged) {
    TestCache idle, recent, inactive;
    inactive.active = false;
    Tick(6);
    // Registered only after the six ticks, so that no periodic purge has touched the counters
    // before the explicit one.
    for (TestCache* cache : {&idle, &recent, &inactive}) manager->RegisterCache(cache);
    // At tick 6 this cache was last used at tick 4, an age of 2, while the idle one still has 0,
    // an age of 6. Only the latter reaches the 5 asked for.
    recent.lastUse = manager->GetTick() - 2;
    manager->Purge(5);
    EXPECT_EQ(idle.purges, 1);
    EXPECT_EQ(recent.purges, 0);
    EXPECT_EQ(inactive.purges, 0);
    cKRAutoRef<cITovBuffer> pixels = Make(10, 10, kTovFormatR5G6B5);
    idle.buffer = pixels;
    uint32_t count = 0;
    uint64_t bytes = 0;
    manager->GetCacheStats(&count, &bytes);
    EXPECT_EQ(count, 2u);
    // 10 * 10 pixels of 2 bytes, all from the idle cache. The recent one is counted without a
    // buffer, and the inactive one is not counted.
    EXPECT_EQ(bytes, 200u);
    // Unlike Purge, this reaches the inactive cache too.
    manager->PurgeAll();
    EXPECT_EQ(inactive.purges, 1);
    for (TestCache* cache : {&idle, &recent, &inactive}) manager->UnregisterCache(cache);
}

TEST_F(BufferManagerTest, SurfaceRecordsCountEachRegistration) {
    TestSurface surface(Make(10, 10, kTovFormatA8R8G8B8), "s", &dropped);
    manager->RegisterSurface(&surface);
    manager->RegisterSurface(&surface);
    uint32_t total = 0, live = 0;
    uint64_t bytes = 0;
    manager->GetSurfaceStats(&total, &live, &bytes);
    EXPECT_EQ(total, 2u);
    EXPECT_EQ(live, 2u);
    // The same 10 * 10 * 4 = 400 bytes counted twice, once for each record.
    EXPECT_EQ(bytes, 800u);
    // One call takes away one record, so a surface registered twice needs two calls.
    manager->UnregisterSurface(&surface);
    manager->GetSurfaceStats(&total, &live, &bytes);
    EXPECT_EQ(total, 1u);
    manager->UnregisterSurface(&surface);
}

TEST_F(BufferManagerTest, ConvertRectOfAnEmptyRectangleCopiesNothing) {
    uint32_t dest[4] = {1, 2, 3, 4};
    const uint32_t source[4] = {9, 9, 9, 9};
    // Once with no width and once with no height. Both succeed, and the destination keeps its
    // values.
    EXPECT_TRUE(manager->ConvertRect(dest, 8, kTovFormatA8R8G8B8, source, 8, kTovFormatA8R8G8B8, 0, 2, nullptr));
    EXPECT_TRUE(manager->ConvertRect(dest, 8, kTovFormatA8R8G8B8, source, 8, kTovFormatA8R8G8B8, 2, 0, nullptr));
    EXPECT_EQ(dest[0], 1u);
    EXPECT_EQ(dest[3], 4u);
    // The control case: the same arguments with a real 2 x 2 size do copy, with rows of 8 bytes
    // for two 4-byte pixels.
    EXPECT_TRUE(manager->ConvertRect(dest, 8, kTovFormatA8R8G8B8, source, 8, kTovFormatA8R8G8B8, 2, 2, nullptr));
    EXPECT_EQ(dest[3], 9u);
}

TEST_F(BufferManagerTest, RegisteredFactoriesComeBeforeTheSpanCanvasWhenEverTheyRegister) {
    cKRAutoRef<cITovBuffer> target = Make(4, 4, kTovFormatR5G6B5);
    cKRAutoRef<cITovCanvas> canvas;
    ASSERT_TRUE(manager->CreateCanvas(target, canvas.Receive()));
    EXPECT_NE(dynamic_cast<cTovSpanCanvas*>(canvas.Get()), nullptr);
    cKRAutoRef<cITovCanvas> none;
    // The manager's own identity serves as an object that is no buffer, so no span canvas can be
    // made for it.
    EXPECT_FALSE(manager->CreateCanvas(manager->GetIdentity(), none.Receive()));

    // Registered after the start (as the device canvas is): asked first; what it declines
    // still gets a span canvas, what it takes is its own.
    std::vector<cIKRUnknown*> asked;
    cKRAutoRef<cITovCanvas> own(new cTovSpanCanvas);
    manager->RegisterCanvasFactory(new TestCanvasFactory([&](cIKRUnknown* object) -> cITovCanvas* {
        asked.push_back(object);
        if (object != target.Get()) return nullptr;
        // The caller receives a reference of its own, while the one in own keeps the canvas alive
        // for the comparison below.
        own->AddRef();
        return own.Get();
    }));
    ASSERT_TRUE(manager->CreateCanvas(target, canvas.Receive()));
    EXPECT_EQ(canvas.Get(), own.Get());
    EXPECT_FALSE(manager->CreateCanvas(manager->GetIdentity(), none.Receive()));
    // The factory saw both requests made after its registration, also the one it declined and
    // nobody else could meet.
    EXPECT_EQ(asked, (std::vector<cIKRUnknown*>{target.Get(), manager->GetIdentity()}));
}

TEST_F(BufferManagerTest, CanvasBuffersTakeTheScreenFormatForAutomaticCodes) {
    struct Case {
        cTovBufferFormat screen;
        cTovBufferFormat made;
    };
    // The request is for the automatic 16-bit code each time, yet a 32-bit screen yields a 32-bit
    // buffer. When the screen's own format is the automatic code, it resolves to R5G6B5.
    for (const Case& c : {Case{{kTovFormatA8R8G8B8, 32}, {kTovFormatA8R8G8B8, 32}},
                          Case{{kTovFormatA4R4G4B4, 16}, {kTovFormatA4R4G4B4, 16}},
                          Case{{kTovFormatAuto16, 16}, {kTovFormatR5G6B5, 16}}}) {
        SCOPED_TRACE(c.screen.format);
        graphics->screenFormat = c.screen;
        cKRAutoRef<cITovBuffer> buffer;
        ASSERT_TRUE(manager->CreateCanvasBuffer(buffer.Receive(), 8, 4, kTovFormatAuto16));
        cTovBufferFormat format;
        EXPECT_EQ(*buffer->GetFormat(&format), c.made);
    }
    cKRAutoRef<cITovBuffer> buffer;
    EXPECT_FALSE(manager->CreateCanvasBuffer(buffer.Receive(), 0, 4, kTovFormatR5G6B5));
}

TEST_F(BufferManagerTest, CanvasBufferNeedsTheGraphicsSystem) {
    ASSERT_TRUE(mFrameWork->RemoveSystemService(graphics));
    // Service lookups are cached, so without this the manager could still find the graphics object
    // just removed.
    KRResetCachedServices();
    cKRAutoRef<cITovBuffer> buffer;
    EXPECT_FALSE(manager->CreateCanvasBuffer(buffer.Receive(), 8, 8, kTovFormatR5G6B5));
    EXPECT_FALSE(buffer);
}

}  // namespace
