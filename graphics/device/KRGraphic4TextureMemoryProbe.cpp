/*
 * Measures usable texture memory by filling the device until it refuses.
 * MeasureUsableTextureMemory reads the display mode and the back buffer's format, then runs
 * ProbeTextures and ProbeRenderTargets one after the other. Both keep their allocations in a cHeld
 * that is emptied on return, so the second probe does not compete with the first for memory. The
 * two byte counts, or kUnlimited where a probe has nothing to say, are then combined into one
 * figure that does not exceed the reported one.
 */
#include "graphics/device/KRGraphic4TextureMemoryProbe.h"

#include "graphics/base/KRGraphic4Error.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"

#include <algorithm>
#include <vector>

namespace nKRGraphic4 {

namespace {

// At 32 bits per pixel a 256 x 256 render target counts 262144 bytes, and a texture with its nine
// mip levels counts 349524.
constexpr uint32_t kProbeSize = 256;
// The colour formats a texture probe may use, in order of preference.
constexpr D3DFORMAT kTextureProbeFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5};
// A probe result of 0: the device gave at least the limit, so the probe says nothing.
constexpr uint64_t kUnlimited = 0;

// A negative bit count becomes 0, because casting it to uint64_t would give a huge size.
uint64_t BitsPerPixel(D3DFORMAT format) {
    const int32_t bits = GetPixelFormatRegistry()->GetPixelFormat(format)->GetBitsPerPixel();
    return bits > 0 ? uint64_t(bits) : 0;
}

// The width is widened first, so the whole product is computed in 64 bits, and the division by 8
// comes last to keep formats below 8 bits per pixel from rounding to 0.
uint64_t SurfaceBytes(const D3DSURFACE_DESC& desc) {
    return uint64_t(desc.Width) * desc.Height * BitsPerPixel(desc.Format) / 8;
}

// Holds Direct3D objects until the probe ends.
template <class T>
class cHeld {
public:
    cHeld() = default;
    // Copying is deleted because two holders would release the same references twice.
    cHeld(const cHeld&) = delete;
    cHeld& operator=(const cHeld&) = delete;
    ~cHeld() {
        for (T* object : mObjects) object->Release();
    }
    // Takes over the caller's reference without an AddRef; the destructor gives it back.
    void Add(T* object) { mObjects.push_back(object); }

private:
    std::vector<T*> mObjects;
};

// Owns one reference, received through &pointer as an out parameter. A pointer still null at the
// end, after a failed call, is skipped.
template <class T>
struct cD3DRef {
    T* pointer = nullptr;
    cD3DRef() = default;
    cD3DRef(const cD3DRef&) = delete;
    cD3DRef& operator=(const cD3DRef&) = delete;
    ~cD3DRef() {
        if (pointer) pointer->Release();
    }
};

D3DFORMAT FindTextureProbeFormat(IDirect3D9* d3d, uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat) {
    for (D3DFORMAT format : kTextureProbeFormats)
        if (KRD3DSucceeded(d3d->CheckDeviceFormat(adapter, type, displayFormat, 0, D3DRTYPE_TEXTURE, format)))
            return format;
    return D3DFMT_UNKNOWN;
}

// Bytes of the probe textures the device could create before refusing, or kUnlimited.
uint64_t ProbeTextures(IDirect3DDevice9* device, D3DFORMAT format, uint64_t limit) {
    if (format == D3DFMT_UNKNOWN) return kUnlimited;
    cD3DRef<IDirect3DTexture9> source;
    // Zero levels asks for the full mip chain, matching the textures below. UpdateTexture needs a
    // system memory source, and a failure here says nothing about video memory.
    if (KRD3DFailed(device->CreateTexture(kProbeSize, kProbeSize, 0, 0, format, D3DPOOL_SYSTEMMEM, &source.pointer,
                                          nullptr)))
        return kUnlimited;
    cHeld<IDirect3DTexture9> held;
    uint64_t total = 0;
    for (;;) {
        IDirect3DTexture9* texture = nullptr;
        // The first refused texture ends the count. If that is the very first one, the total is 0,
        // which reads as kUnlimited.
        if (KRD3DFailed(
                device->CreateTexture(kProbeSize, kProbeSize, 0, 0, format, D3DPOOL_DEFAULT, &texture, nullptr)))
            return total;
        held.Add(texture);
        // Copying real content into the texture makes the device use the memory instead of merely
        // promising it.
        if (KRD3DFailed(device->UpdateTexture(source.pointer, texture))) return kUnlimited;
        for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            if (KRD3DSucceeded(texture->GetLevelDesc(level, &desc))) total += SurfaceBytes(desc);
        }
        // Stopping at the limit also bounds the loop on a device that keeps accepting textures.
        if (total >= limit) return kUnlimited;
    }
}

// Bytes of the probe render targets the device could create before refusing, or kUnlimited.
uint64_t ProbeRenderTargets(IDirect3DDevice9* device, D3DFORMAT format, uint64_t limit) {
    cD3DRef<IDirect3DSurface9> source;
    if (KRD3DFailed(device->CreateOffscreenPlainSurface(kProbeSize, kProbeSize, format, D3DPOOL_SYSTEMMEM,
                                                        &source.pointer, nullptr)))
        return kUnlimited;
    cHeld<IDirect3DSurface9> held;
    uint64_t total = 0;
    for (;;) {
        IDirect3DSurface9* target = nullptr;
        // The target is created lockable (the 1 after the quality), or the LockRect below could
        // not succeed.
        if (KRD3DFailed(device->CreateRenderTarget(kProbeSize, kProbeSize, format, D3DMULTISAMPLE_NONE, 0, 1, &target,
                                                   nullptr)))
            return total;
        held.Add(target);
        if (KRD3DFailed(device->UpdateSurface(source.pointer, nullptr, target, nullptr))) return kUnlimited;
        // Touching the pixels makes a driver really place the surface.
        D3DLOCKED_RECT locked;
        if (KRD3DSucceeded(target->LockRect(&locked, nullptr, 0))) target->UnlockRect();
        D3DSURFACE_DESC desc;
        if (KRD3DSucceeded(target->GetDesc(&desc))) total += SurfaceBytes(desc);
        if (total >= limit) return kUnlimited;
    }
}

}  // namespace

uint64_t MeasureUsableTextureMemory(uint32_t adapter, IDirect3DDevice9* device, D3DDEVTYPE type, uint64_t reported) {
    using nBQGraphic4::ThrowIfFailed;
    cD3DRef<IDirect3D9> d3d;
    ThrowIfFailed(device->GetDirect3D(&d3d.pointer));
    D3DDISPLAYMODE mode;
    ThrowIfFailed(device->GetDisplayMode(0, &mode));
    cD3DRef<IDirect3DSurface9> backBuffer;
    ThrowIfFailed(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer.pointer));
    D3DSURFACE_DESC backBufferDesc;
    ThrowIfFailed(backBuffer.pointer->GetDesc(&backBufferDesc));

    // Ten percent above the report: for 100,000,000 bytes the probes give up at 110,000,000.
    const uint64_t limit = reported + reported / 10;
    const D3DFORMAT textureFormat = FindTextureProbeFormat(d3d.pointer, adapter, type, mode.Format);
    uint64_t textures = ProbeTextures(device, textureFormat, limit);
    uint64_t targets = ProbeRenderTargets(device, backBufferDesc.Format, limit);
    // An uninformative probe becomes the largest number, so std::min picks the other one.
    if (textures == kUnlimited) textures = UINT64_MAX;
    if (targets == kUnlimited) targets = UINT64_MAX;
    const uint64_t usable = std::min(textures, targets);
    // With 100 MB reported, counts of 80 MB and unlimited give 80 MB, while 105 MB and unlimited
    // give 100 MB.
    return usable == 0 || usable > reported ? reported : usable;
}

}  // namespace nKRGraphic4
