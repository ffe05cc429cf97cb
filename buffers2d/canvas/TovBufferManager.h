#pragma once
#include "buffers2d/canvas/ITovBufferManager.h"
#include "framework/com/KRSystemService.h"
#include "framework/threads/BQCriticalSection.h"

#include <cstdint>
#include <vector>

// The 2D library's framework service (see cITovBufferManager). Its start makes the span
// canvas factory, which is asked after every registered factory, and joins the tick list; every
// fifth tick (0, 5, 10, ...) purges what stayed idle for five ticks.
class cTovBufferManager final : public cKRSystemService, public cITovBufferManager {
public:
    static constexpr uint32_t kCLSID = 0xab2ea3aa;
    static constexpr int32_t kPriority = 1500000;
    static constexpr int32_t kDefaultBudget = 1000000;  // bytes
    static constexpr uint32_t kPurgeInterval = 5;        // ticks between purges, and their age

    // The class factory: a new manager with a count of 0.
    static cIKRUnknown* Create();

    cTovBufferManager();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tick) override;

    void RegisterCanvasFactory(cITovCanvasFactory* factory) override;
    bool CreateCanvas(cIKRUnknown* target, cITovCanvas** out) override;
    bool CreateCanvasBuffer(cITovBuffer** out, int32_t width, int32_t height, uint32_t format) override;
    bool ConvertRect(void* dest, int32_t destPitch, uint32_t destFormat, const void* source, int32_t sourcePitch,
                     uint32_t sourceFormat, uint32_t width, uint32_t height, const uint32_t* colorKey) override;
    void SetMemoryBudget(int32_t bytes) override { mBudget = bytes; }
    int32_t GetMemoryBudget() override { return mBudget; }
    void RegisterSurface(cITovBufferSurface* surface) override;
    void UnregisterSurface(cITovBufferSurface* surface) override;
    void RegisterCache(cITovBufferCache* cache) override;
    void UnregisterCache(cITovBufferCache* cache) override;
    void Purge(uint32_t age) override;
    void PurgeAll() override;
    uint32_t GetTick() override { return mTick; }
    void GetCacheStats(uint32_t* count, uint64_t* bytes) override;
    void GetSurfaceStats(uint32_t* total, uint32_t* live, uint64_t* bytes) override;
    void SetDeviceOption(bool on) override { mDeviceOption = on; }
    bool GetDeviceOption() override { return mDeviceOption; }

private:
    struct SurfaceRecord {
        cITovBufferSurface* surface;
        uint32_t changeStamp;
        uint32_t changeTick;  // the tick at which the stamp was last seen to move
        float score;
    };

    ~cTovBufferManager() override;

    // The bytes of a buffer's pixels (bytes per pixel x width x height), 0 without pixels.
    static uint64_t PixelBytes(cITovBuffer* buffer);

    static bool AskFactory(cITovCanvasFactory* factory, cIKRUnknown* target, cITovCanvas** out);

    std::vector<cITovCanvasFactory*> mFactories;
    cITovCanvasFactory* mSpanFactory = nullptr;  // the built-in one, asked last
    cBQCriticalSection mLock;  // guards the caches and surfaces
    std::vector<cITovBufferCache*> mCaches;
    uint32_t mTick = 0;
    std::vector<SurfaceRecord> mSurfaces;
    std::vector<SurfaceRecord*> mCandidates;
    int32_t mBudget = kDefaultBudget;
    bool mDeviceOption = true;
};
