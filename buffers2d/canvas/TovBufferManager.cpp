/*
 * Chooses canvases for drawing targets, builds canvas buffers, and limits the memory held by
 * cached pixels. Init puts the service on the framework's tick list, each tick may run a purge,
 * and Shutdown takes it off again. Canvas requests pass through the registered factories and end
 * at the built-in span factory. Surfaces and caches sit in two lists that registration, purging
 * and statistics use under one lock; the tick counter supplies their idle times.
 */
#include "buffers2d/canvas/TovBufferManager.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRBlitRect.h"
#include "buffers2d/KRGraphic4App.h"
#include "buffers2d/TovBufferFormat.h"
#include "buffers2d/canvas/ITovCanvas.h"
#include "buffers2d/canvas/TovCanvasBuffer.h"
#include "buffers2d/canvas/TovShapeRenderer.h"
#include "buffers2d/canvas/TovSpanCanvasFactory.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/threads/KRAutoLock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kLogGroup = "Tov";

// Removes one pointer equal to value; the last one takes its place.
template <class T, class Value>
void RemoveOne(std::vector<T>& items, const Value& matches) {
    // Only the first match goes, so an object registered twice stays listed once. The order of the
    // list is not kept. Without a match the list stays as it is.
    const auto at = std::find_if(items.begin(), items.end(), matches);
    if (at == items.end()) return;
    *at = items.back();
    items.pop_back();
}

}  // namespace

cIKRUnknown* cTovBufferManager::Create() { return static_cast<cIKRSystemService*>(new cTovBufferManager); }

cTovBufferManager::cTovBufferManager() : cKRSystemService(kServiceID, kPriority) {}

cTovBufferManager::~cTovBufferManager() {
    // Gives back the references taken in RegisterCanvasFactory and Init.
    for (cITovCanvasFactory* factory : mFactories) factory->Release();
    if (mSpanFactory) mSpanFactory->Release();
}

bool cTovBufferManager::QueryInterface(uint32_t iid, void** out) {
    if (iid == cITovBufferManager::kIID) return KRAnswerInterface<cITovBufferManager>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cTovBufferManager::Init() {
    // The test lets a repeated Init keep the factory it has, since Shutdown does not release it.
    if (!mSpanFactory) {
        mSpanFactory = new cTovSpanCanvasFactory;
        mSpanFactory->AddRef();
    }
    if (cIKRFrameWork* framework = KRGetFrameWork()) framework->AddToTickList(this);
    return true;
}

bool cTovBufferManager::Shutdown() {
    if (cIKRFrameWork* framework = KRGetFrameWork()) framework->RemoveFromTickList(this);
    return true;
}

bool cTovBufferManager::OnTick(uint32_t) {
    // The interval is also the minimum idle age. A cache used after one periodic purge is
    // therefore less than an interval old at the next and survives it.
    if (mTick % kPurgeInterval == 0) Purge(kPurgeInterval);
    ++mTick;
    return true;
}

// --- canvases ----------------------------------------------------------------------

void cTovBufferManager::RegisterCanvasFactory(cITovCanvasFactory* factory) {
    if (!factory) return;
    factory->AddRef();
    mFactories.push_back(factory);
}

bool cTovBufferManager::CreateCanvas(cIKRUnknown* target, cITovCanvas** out) {
    // The span canvas takes any pixel buffer, the device's window surface too (whose pixels
    // only the device reaches): it is asked last, whenever the device canvas registers.
    for (cITovCanvasFactory* factory : mFactories)
        if (AskFactory(factory, target, out)) return true;
    return mSpanFactory && AskFactory(mSpanFactory, target, out);
}

bool cTovBufferManager::AskFactory(cITovCanvasFactory* factory, cIKRUnknown* target, cITovCanvas** out) {
    cITovCanvas* canvas = nullptr;
    // A factory that reports success but gives no canvas counts as a refusal, so the search goes
    // on. The caller's pointer is written only on success.
    if (!factory->CreateCanvas(target, &canvas) || !canvas) return false;
    *out = canvas;
    return true;
}

bool cTovBufferManager::CreateCanvasBuffer(cITovBuffer** out, int32_t width, int32_t height, uint32_t format) {
    nKRGraphic4::cIApp* graphics = KRGetGraphicsSystem();
    cKRAutoRef<cITovBuffer> buffer;
    if (!graphics || !graphics->CreateImage(buffer.Receive()) || !buffer) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "canvas buffer %d x %d: the graphics system gives no buffer\n", width, height);
        return false;
    }
    // Automatic codes have no depth of their own: the buffer resolves them.
    if (!buffer->Init(width, height, format, cTovBufferFormat::GetBitsPerPixel(format))) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "canvas buffer %d x %d of format %u cannot be made\n", width, height, format);
        return false;
    }
    // Both factories hand out objects with a count of 0; the query takes the first reference.
    cKRAutoRef<cITovBufferCanvas> canvas;
    cKRAutoRef<cITovShapeRenderer> renderer;
    KRQueryInterface(cTovCanvasBuffer::Create(), canvas.Receive());
    KRQueryInterface(cTovShapeRenderer::Create(), renderer.Receive());
    if (!canvas || !renderer) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "canvas buffer: no object can be had from its pool\n");
        return false;
    }
    renderer->SetTarget(buffer);
    // GetBuffer adds no reference, so the AddRef below gives the caller one of its own before the
    // local canvas reference ends.
    canvas->Attach(renderer, buffer);
    *out = canvas->GetBuffer();
    (*out)->AddRef();
    return true;
}

bool cTovBufferManager::ConvertRect(void* dest, int32_t destPitch, uint32_t destFormat, const void* source,
                                    int32_t sourcePitch, uint32_t sourceFormat, uint32_t width, uint32_t height,
                                    const uint32_t* colorKey) {
    if (width == 0 || height == 0) return true;
    return KRBlitRect(dest, destPitch, destFormat, source, sourcePitch, sourceFormat, width, height, colorKey);
}

// --- registries --------------------------------------------------------------------

void cTovBufferManager::RegisterSurface(cITovBufferSurface* surface) {
    if (!surface) return;
    cKRAutoLock hold(mLock);
    // The record starts with the present stamp and tick, so a new surface counts as just changed
    // and must stay idle for the full age before it can be dropped.
    mSurfaces.push_back({surface, surface->GetChangeStamp(), mTick, 0.0f});
}

void cTovBufferManager::UnregisterSurface(cITovBufferSurface* surface) {
    cKRAutoLock hold(mLock);
    RemoveOne(mSurfaces, [surface](const SurfaceRecord& r) { return r.surface == surface; });
}

void cTovBufferManager::RegisterCache(cITovBufferCache* cache) {
    if (!cache) return;
    cKRAutoLock hold(mLock);
    mCaches.push_back(cache);
}

void cTovBufferManager::UnregisterCache(cITovBufferCache* cache) {
    cKRAutoLock hold(mLock);
    RemoveOne(mCaches, [cache](const cITovBufferCache* c) { return c == cache; });
}

uint64_t cTovBufferManager::PixelBytes(cITovBuffer* buffer) {
    if (!buffer || !buffer->IsInitialized()) return 0;
    // Widening before the multiplication matters: 4 bytes x 32768 x 32768 is 2^32, which would
    // wrap to 0 in 32 bits. Negative sizes count as 0 instead of becoming huge unsigned values.
    return uint64_t(buffer->GetBytesPerPixel()) * uint32_t(std::max(buffer->GetWidth(), 0)) *
           uint32_t(std::max(buffer->GetHeight(), 0));
}

// Runs in two stages: idle caches go whatever the budget, then surfaces are measured and dropped
// only while their total exceeds it. The callbacks run while the lists are being walked under the
// lock, so they must not register or unregister anything.
void cTovBufferManager::Purge(uint32_t age) {
    cKRAutoLock hold(mLock);
    for (cITovBufferCache* cache : mCaches)
        if (cache->IsActive() && mTick - cache->GetLastUseTick() >= age) cache->Purge();

    uint64_t total = 0;
    // The candidates point into mSurfaces and hold only while that list is unchanged, so they are
    // cleared again before the lock is released.
    mCandidates.clear();
    for (SurfaceRecord& record : mSurfaces) {
        cITovBuffer* buffer = record.surface->GetBuffer();
        if (!buffer || !buffer->IsInitialized()) continue;
        const uint64_t size = PixelBytes(buffer);
        // Surfaces in recent use count towards the total too, though they cannot be dropped, so
        // the total may stay over the budget after every candidate has gone.
        total += size;
        const uint32_t stamp = record.surface->GetChangeStamp();
        // Changes are noticed only here, so the idle time runs from the purge that saw the new
        // stamp, not from the change itself. Such a surface is passed over this time.
        if (stamp != record.changeStamp) {
            record.changeStamp = stamp;
            record.changeTick = mTick;
        } else if (mTick - record.changeTick >= age) {
            // Size weighs more than idle time: 1,000,000 bytes idle for 25 ticks score 5,000,000
            // and go before 1,500,000 bytes idle for 9 ticks, which score 4,500,000.
            record.score = float(std::sqrt(double(mTick - record.changeTick)) * double(size));
            mCandidates.push_back(&record);
        }
    }
    // A negative budget counts as 0; converted directly it would become a huge limit and nothing
    // would be dropped.
    const uint64_t budget = uint64_t(std::max(mBudget, 0));
    if (total > budget) {
        std::sort(mCandidates.begin(), mCandidates.end(),
                  [](const SurfaceRecord* a, const SurfaceRecord* b) { return a->score > b->score; });
        for (SurfaceRecord* record : mCandidates) {
            // The size counts as it was before the drop: after it the buffer holds none.
            const uint64_t size = PixelBytes(record->surface->GetBuffer());
            record->surface->DropPixels();
            // The minimum stops the unsigned total from wrapping below 0. With 10 MB held and a
            // budget of 8 MB, dropping a 3 MB surface leaves 7 MB and ends the loop.
            total -= std::min(total, size);
            if (total <= budget) break;
        }
    }
    mCandidates.clear();
}

// Takes no account of activity, age or budget. The records stay registered, so later purges still
// watch the same objects.
void cTovBufferManager::PurgeAll() {
    cKRAutoLock hold(mLock);
    for (cITovBufferCache* cache : mCaches) cache->Purge();
    for (SurfaceRecord& record : mSurfaces) record.surface->DropPixels();
}

void cTovBufferManager::GetCacheStats(uint32_t* count, uint64_t* bytes) {
    cKRAutoLock hold(mLock);
    *count = 0;
    *bytes = 0;
    for (cITovBufferCache* cache : mCaches) {
        if (!cache->IsActive()) continue;
        // An active cache without a buffer is counted but adds no bytes.
        ++*count;
        *bytes += PixelBytes(cache->GetBuffer());
    }
}

void cTovBufferManager::GetSurfaceStats(uint32_t* total, uint32_t* live, uint64_t* bytes) {
    cKRAutoLock hold(mLock);
    *total = uint32_t(mSurfaces.size());
    *live = 0;
    *bytes = 0;
    for (SurfaceRecord& record : mSurfaces) {
        cITovBuffer* buffer = record.surface->GetBuffer();
        if (!buffer || !buffer->IsInitialized()) continue;
        // A surface registered twice is counted twice here, as are its bytes, which matches how
        // Purge adds up its total.
        ++*live;
        *bytes += PixelBytes(buffer);
    }
}
