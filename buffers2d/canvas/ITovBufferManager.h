#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cITovBuffer;
class cITovCanvas;

// Makes canvases for the targets it accepts. The buffer manager asks its factories in
// registration order; the graphics layer registers one for device surfaces.
class cITovCanvasFactory : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6b2ea76c;

    // A new canvas (one reference) for the target in out; false when the target is not
    // one this factory draws on.
    virtual bool CreateCanvas(cIKRUnknown* target, cITovCanvas** out) = 0;
};

// An object that caches pixels it can make again (device textures, say) and lets the
// buffer manager drop them when they were not used for a while. Registered without a
// reference: the owner unregisters it before it goes.
class cITovBufferCache {
public:
    virtual bool IsActive() = 0;
    // The manager's tick (GetTick) of the last use.
    virtual uint32_t GetLastUseTick() = 0;
    // Drops the cached data.
    virtual void Purge() = 0;
    // The buffer whose pixels are cached, or null.
    virtual cITovBuffer* GetBuffer() = 0;

protected:
    ~cITovBufferCache() = default;
};

// An object whose pixel storage the buffer manager may drop when it stays unchanged while
// the registered surfaces hold more than the memory budget. Registered without a reference.
class cITovBufferSurface {
public:
    // Its pixels; the manager counts bytes per pixel x width x height while initialised.
    virtual cITovBuffer* GetBuffer() = 0;
    // Changes whenever the pixels are used or changed.
    virtual uint32_t GetChangeStamp() = 0;
    // Releases the pixel storage; the owner makes it again when needed.
    virtual void DropPixels() = 0;

protected:
    ~cITovBufferSurface() = default;
};

// The 2D library's framework service: picks the canvas a shape renderer draws through,
// makes canvas buffers, and bounds the memory of cached pixels by dropping the largest and
// longest idle ones on every fifth tick. Found by service id through the framework.
class cITovBufferManager : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4b2ea3b3;
    static constexpr uint32_t kServiceID = 0xeb2ea3cb;

    // Adds a factory (with a reference) behind those registered before.
    virtual void RegisterCanvasFactory(cITovCanvasFactory* factory) = 0;
    // The canvas of the first factory that accepts the target; false when none does.
    virtual bool CreateCanvas(cIKRUnknown* target, cITovCanvas** out) = 0;
    // A canvas buffer (one reference) over a new buffer of the graphics system of that
    // size and format code; false when the buffer cannot be made.
    virtual bool CreateCanvasBuffer(cITovBuffer** out, int32_t width, int32_t height, uint32_t format) = 0;
    // The rectangle copy of the library (KRBlitRect); an empty rectangle copies nothing
    // and succeeds.
    virtual bool ConvertRect(void* dest, int32_t destPitch, uint32_t destFormat, const void* source,
                             int32_t sourcePitch, uint32_t sourceFormat, uint32_t width, uint32_t height,
                             const uint32_t* colorKey) = 0;
    // Bytes of registered surfaces kept before idle ones are dropped.
    virtual void SetMemoryBudget(int32_t bytes) = 0;
    virtual int32_t GetMemoryBudget() = 0;
    // The same object registered twice has two records; unregistering removes one.
    virtual void RegisterSurface(cITovBufferSurface* surface) = 0;
    virtual void UnregisterSurface(cITovBufferSurface* surface) = 0;
    virtual void RegisterCache(cITovBufferCache* cache) = 0;
    virtual void UnregisterCache(cITovBufferCache* cache) = 0;
    // Purges caches idle for age ticks, then, over the budget, drops surfaces unchanged
    // for age ticks, highest score (size x square root of the idle ticks) first.
    virtual void Purge(uint32_t age) = 0;
    // Purges every cache and drops every surface.
    virtual void PurgeAll() = 0;
    // Ticks counted so far.
    virtual uint32_t GetTick() = 0;
    // Active caches and the bytes of their buffers.
    virtual void GetCacheStats(uint32_t* count, uint64_t* bytes) = 0;
    // Surface records, those whose buffer holds pixels, and the bytes of those.
    virtual void GetSurfaceStats(uint32_t* total, uint32_t* live, uint64_t* bytes) = 0;
    // An option the graphics layer reads when it sets up its device blending.
    virtual void SetDeviceOption(bool on) = 0;
    virtual bool GetDeviceOption() = 0;
};
