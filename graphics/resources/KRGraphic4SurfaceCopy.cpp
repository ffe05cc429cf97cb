/*
 * Moves pixels between two Direct3D 9 surfaces, choosing the route from their pools, usage and
 * kind flags. CopySurfaceRect clips first, then hands the clipped rectangles to a StretchRect, a
 * read-back, an upload or a locked row copy; some routes fall back on another when the first
 * refuses. StretchSurfaceRect scales and has no fallback, so it fails wherever CheckStretch does.
 * CheckStretch stands before each StretchRect issued here and picks its filter. Row copies move
 * bytes as they are, with no format conversion.
 */
#include "graphics/resources/KRGraphic4SurfaceCopy.h"

#include "framework/com/KRAutoRef.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/resources/KRGraphic4ClipStretchRects.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/resources/KRGraphic4Surface.h"

#include <algorithm>
#include <cstring>

namespace nKRGraphic4 {

namespace {

// Answers false for a null wrapper or one with no Direct3D surface behind it, so a caller past
// this check may hand D3DSurfaceOf(surface) straight to the device.
bool DescOf(cISurface* surface, D3DSURFACE_DESC* desc) {
    IDirect3DSurface9* d3d = D3DSurfaceOf(surface);
    return d3d && KRD3DSucceeded(d3d->GetDesc(desc));
}

// The device of a copy: the source's, else the destination's (memory surfaces have none).
cIDevice* DeviceOf(cISurface* source, cISurface* destination) {
    if (cIDevice* device = source->GetDevice()) return device;
    return destination->GetDevice();
}

IDirect3DDevice9* D3DDeviceOf(cIDevice* device) { return device ? device->GetD3DDevice() : nullptr; }

// The capability kind of a surface for the stretch question, from its kind flags.
int32_t StretchKind(uint32_t kindFlags) {
    // Depth/stencil is tested before render target, so a surface with both flags would count as
    // depth/stencil; CheckStretch turns such surfaces away before asking.
    const bool level = kindFlags & kSurfaceTextureLevel;
    if (kindFlags & kSurfaceDepthStencil) return level ? kKindDepthStencilTexture : kKindDepthStencilSurface;
    if (kindFlags & kSurfaceRenderTarget) return level ? kKindBlendedRenderTargetTexture : kKindBlendedRenderTargetSurface;
    return level ? kKindTexture : kKindSurface;
}

cKRRect ToKRRect(const sSurfaceRect& r) { return {r.left, r.top, r.right, r.bottom}; }
sSurfaceRect ToSurfaceRect(const cKRRect& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT ToRECT(const sSurfaceRect& r) { return {r.left, r.top, r.right, r.bottom}; }
sSurfaceRect WholeOf(cISurface* surface) {
    return {0, 0, int32_t(surface->GetWidth()), int32_t(surface->GetHeight())};
}

bool HasBoth(uint32_t flags, uint32_t bits) { return (flags & bits) == bits; }

// StretchRect of the rectangles; a rectangle covering its whole surface goes as null,
// the only form Direct3D takes for depth/stencil surfaces.
HRESULT DeviceStretch(IDirect3DDevice9* d3d, cISurface* source, const sSurfaceRect& from, cISurface* destination,
                      const sSurfaceRect& to, D3DTEXTUREFILTERTYPE filter) {
    // Right and bottom are exclusive, so {0, 0, 64, 32} covers a 64 by 32 surface and goes as
    // null, while {0, 0, 64, 31} goes as a rectangle.
    auto whole = [](cISurface* surface, const sSurfaceRect& r) {
        return r.left == 0 && r.top == 0 && uint32_t(r.right) == surface->GetWidth() &&
               uint32_t(r.bottom) == surface->GetHeight();
    };
    const RECT s = ToRECT(from), d = ToRECT(to);
    return d3d->StretchRect(D3DSurfaceOf(source), whole(source, from) ? nullptr : &s, D3DSurfaceOf(destination),
                            whole(destination, to) ? nullptr : &d, filter);
}

// A system-memory object of the surface's size and format: a plain surface, or level 0
// of a one-level texture (face 0 of a cube) when the surface belongs to one, so the
// device copies between objects of the same type. Null when it cannot be made.
cKRAutoRef<cTextureSurface> MakeSystemMemoryTwin(cIDevice* device, cISurface* of) {
    // The description gives the level's own size: for level 2 of a 256 by 256 texture the twin is
    // 64 by 64. Rectangles clipped to the original therefore keep their coordinates in the twin.
    IDirect3DDevice9* d3d = D3DDeviceOf(device);
    IDirect3DSurface9* original = D3DSurfaceOf(of);
    D3DSURFACE_DESC desc{};
    if (!d3d || !original || KRD3DFailed(original->GetDesc(&desc))) return {};
    D3DRESOURCETYPE containerType = D3DRTYPE_SURFACE;
    void* container = nullptr;
    if (KRD3DSucceeded(original->GetContainer(GUID{}, &container)) && container) {
        auto* texture = static_cast<IDirect3DBaseTexture9*>(container);
        containerType = texture->GetType();
        texture->Release();
    }
    IDirect3DSurface9* surface = nullptr;
    HRESULT result = D3DERR_INVALIDCALL;
    if (containerType == D3DRTYPE_TEXTURE) {
        IDirect3DTexture9* texture = nullptr;
        result = d3d->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &texture, nullptr);
        if (KRD3DSucceeded(result)) {
            result = texture->GetSurfaceLevel(0, &surface);
            texture->Release();  // the level keeps its texture
        }
    } else if (containerType == D3DRTYPE_CUBETEXTURE) {
        IDirect3DCubeTexture9* cube = nullptr;
        result = d3d->CreateCubeTexture(desc.Width, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &cube, nullptr);
        if (KRD3DSucceeded(result)) {
            result = cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 0, &surface);
            cube->Release();
        }
    } else {
        result = d3d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &surface,
                                                  nullptr);
    }
    if (KRD3DFailed(result) || !surface) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("Graphics", 2, "surface copy: no system-memory twin of %ux%u format %u (result 0x%08x)\n", desc.Width,
                 desc.Height, uint32_t(desc.Format), uint32_t(result));
        return {};
    }
    cKRAutoRef<cTextureSurface> twin = new cTextureSurface;
    twin->SetKind(containerType == D3DRTYPE_SURFACE ? uint32_t(kSurfaceLockable) : uint32_t(kLevelLockable));
    twin->Attach(device, surface);
    // Attach takes a reference of its own, so the one from the creation call is given back.
    surface->Release();
    return twin;
}

// Copies from a render target: the device's read-back or StretchRect where they apply,
// else through a lock of the source or a system-memory twin of it.
bool CopyFromRenderTarget(cISurface* destination, const D3DSURFACE_DESC& dd, const sSurfaceRect& at,
                          cISurface* source, const D3DSURFACE_DESC& sd, const sSurfaceRect& from) {
    cIDevice* device = DeviceOf(source, destination);
    IDirect3DDevice9* d3d = D3DDeviceOf(device);
    // GetRenderTargetData takes no rectangles and wants equal sizes, so this route needs the whole
    // source and the destination point (0, 0). From a 640 by 480 target, a copy of {0, 0, 320,
    // 480} to system memory goes on to the lock or the twin instead.
    const bool whole = from.left == 0 && from.top == 0 && uint32_t(from.right) == sd.Width &&
                       uint32_t(from.bottom) == sd.Height && at.left == 0 && at.top == 0;
    if (d3d && dd.Pool == D3DPOOL_SYSTEMMEM && dd.Width == sd.Width && dd.Height == sd.Height && whole) {
        device->Flush(0);
        if (KRD3DSucceeded(d3d->GetRenderTargetData(D3DSurfaceOf(source), D3DSurfaceOf(destination)))) return true;
    } else if (d3d && dd.Pool == D3DPOOL_DEFAULT) {
        D3DTEXTUREFILTERTYPE filter = D3DTEXF_NONE;
        // The two rectangles have equal sizes, so no linear filter is asked for. A refusal or a
        // failed call is not final: the routes below are tried next.
        if (CheckStretch(source, from, destination, at, false, &filter) &&
            KRD3DSucceeded(DeviceStretch(d3d, source, from, destination, at, filter)))
            return true;
    }
    // A multisampled surface cannot be locked, and both remaining routes end by locking the
    // destination.
    if (dd.MultiSampleType != D3DMULTISAMPLE_NONE) return false;
    // A lock spares the extra surface of the twin route. When CopySurfaceRows answers false it has
    // written nothing, so the twin can start afresh.
    if ((source->GetKindFlags() & kSurfaceLockable) && CopySurfaceRows(source, from, destination, at)) return true;
    cKRAutoRef<cTextureSurface> twin = MakeSystemMemoryTwin(device, source);
    if (!twin) return false;
    // d3d is not null from here on, since MakeSystemMemoryTwin makes no twin without a device. The
    // whole target is read back even for a small rectangle, and the wanted rows are then taken
    // from the twin.
    device->Flush(0);
    if (KRD3DFailed(d3d->GetRenderTargetData(D3DSurfaceOf(source), twin->GetD3DSurface()))) return false;
    return CopySurfaceRows(twin.Get(), from, destination, at);
}

// A StretchRect between two surfaces in video memory; a depth/stencil source cannot be
// copied inside a scene, so the scene is ended around it.
bool CopyInVideoMemory(cISurface* destination, const sSurfaceRect& at, cISurface* source, const sSurfaceRect& from) {
    cIDevice* device = DeviceOf(source, destination);
    IDirect3DDevice9* d3d = D3DDeviceOf(device);
    D3DTEXTUREFILTERTYPE filter = D3DTEXF_NONE;
    if (!d3d || !CheckStretch(source, from, destination, at, false, &filter)) return false;
    const bool leaveScene = (source->GetKindFlags() & kSurfaceDepthStencil) && device->IsInScene();
    if (leaveScene) nBQGraphic4::ThrowIfFailed(device->EndScene());
    // The result is kept until the scene has begun again, so a failed stretch still leaves the
    // caller inside the scene it was in.
    const HRESULT result = DeviceStretch(d3d, source, from, destination, at, filter);
    if (leaveScene) nBQGraphic4::ThrowIfFailed(device->BeginScene());
    return KRD3DSucceeded(result);
}

// Into video memory from a managed or scratch surface: through a lock of the
// destination, else through a system-memory twin of it and the device's upload.
bool CopyIntoVideoMemory(cISurface* destination, const sSurfaceRect& at, cISurface* source, const sSurfaceRect& from) {
    // The direct lock comes first since it needs no second surface. A level of a non-dynamic
    // video-memory texture is refused in CopySurfaceRows and takes the twin instead.
    if ((destination->GetKindFlags() & kSurfaceLockable) && CopySurfaceRows(source, from, destination, at)) return true;
    cIDevice* device = DeviceOf(destination, source);
    cKRAutoRef<cTextureSurface> twin = MakeSystemMemoryTwin(device, destination);
    // Only the destination rectangle of the twin is filled, so the upload must use that same
    // rectangle. A 32 by 32 copy to (16, 8) fills {16, 8, 48, 40} in the twin and uploads it to
    // (16, 8).
    if (!twin || !CopySurfaceRows(source, from, twin.Get(), at)) return false;
    const RECT r = ToRECT(at);
    const POINT point{at.left, at.top};
    return KRD3DSucceeded(
        D3DDeviceOf(device)->UpdateSurface(twin->GetD3DSurface(), &r, D3DSurfaceOf(destination), &point));
}

}  // namespace

// The pointer is borrowed: the wrapper keeps the reference, so callers must not release it.
IDirect3DSurface9* D3DSurfaceOf(cISurface* surface) {
    void* out = nullptr;
    if (!surface || !surface->QueryInterface(kD3DSurfaceQuery, &out)) return nullptr;
    return static_cast<IDirect3DSurface9*>(out);
}

// The pitch, not rowBytes, leads to the next row: with 40 bytes a row and a pitch of 64, rows
// start at 0, 64 and 128 and the 24 bytes between them are left alone. The memory of the two sides
// must not overlap, as memcpy requires.
void CopyRows(uint8_t* destination, int64_t destinationPitch, const uint8_t* source, int64_t sourcePitch,
              uint64_t rowBytes, uint64_t rows) {
    for (uint64_t row = 0; row < rows; ++row) {
        std::memcpy(destination, source, rowBytes);
        destination += destinationPitch;
        source += sourcePitch;
    }
}

bool CopySurfaceRows(cISurface* source, const sSurfaceRect& sourceRect, cISurface* destination,
                     const sSurfaceRect& destinationRect) {
    D3DSURFACE_DESC sd{}, dd{};
    if (!DescOf(source, &sd) || !DescOf(destination, &dd)) return false;
    // Levels of textures in video memory cannot be locked unless dynamic.
    auto unlockable = [](cISurface* surface, const D3DSURFACE_DESC& desc) {
        return (surface->GetKindFlags() & kSurfaceTextureLevel) && desc.Pool == D3DPOOL_DEFAULT &&
               !(desc.Usage & D3DUSAGE_DYNAMIC);
    };
    if (unlockable(source, sd) || unlockable(destination, dd)) return false;
    cKRAutoRef<cILockableSurface> from, to;
    if (!source->QueryInterface(cILockableSurface::kIID, from.ReceiveVoid()) ||
        !destination->QueryInterface(cILockableSurface::kIID, to.ReceiveVoid()))
        return false;
    cTextureLock sourceLock, destinationLock;
    // A cD3DException from a lock becomes false, which lets CopyFromRenderTarget and
    // CopyIntoVideoMemory go on to their twin; other exceptions pass through.
    try {
        if (!from->LockRect(&sourceLock, sourceRect.left, sourceRect.top, sourceRect.right - sourceRect.left,
                            sourceRect.bottom - sourceRect.top, true))
            return false;
        if (!to->LockRect(&destinationLock, destinationRect.left, destinationRect.top,
                          destinationRect.right - destinationRect.left, destinationRect.bottom - destinationRect.top,
                          false))
            return false;
    } catch (const nBQGraphic4::cD3DException&) {
        return false;
    }
    cIPixelFormat* format = source->GetPixelFormat();
    const uint64_t width = uint64_t(sourceLock.right - sourceLock.left);
    const uint64_t height = uint64_t(sourceLock.bottom - sourceLock.top);
    // Rows are counted in blocks: a height of 8 with a block height of 4 gives 2, and a height of
    // 2 gives 0, raised to 1 so that a small level is still copied. A block height below 1 counts
    // as 1, which avoids a division by zero.
    uint64_t rows = std::max<uint64_t>(height / uint64_t(std::max(format->GetBlockHeight(), 1)), 1);
    uint64_t rowBytes = uint64_t(std::max(format->GetBitsPerPixel(), 0)) * width / 8;
    // Never past either locked rectangle, whatever the two formats.
    rows = std::min({rows, uint64_t(std::max(sourceLock.rowCount, 0)), uint64_t(std::max(destinationLock.rowCount, 0))});
    rowBytes = std::min({rowBytes, uint64_t(std::max(sourceLock.rowBytes, 0)),
                         uint64_t(std::max(destinationLock.rowBytes, 0))});
    CopyRows(destinationLock.bits, destinationLock.pitch, sourceLock.bits, sourceLock.pitch, rowBytes, rows);
    return true;
}

bool CheckStretch(cISurface* source, const sSurfaceRect& sourceRect, cISurface* destination,
                  const sSurfaceRect& destinationRect, bool linearWanted, D3DTEXTUREFILTERTYPE* filter) {
    *filter = D3DTEXF_NONE;
    D3DSURFACE_DESC sd{}, dd{};
    if (!DescOf(source, &sd) || !DescOf(destination, &dd)) return false;
    // The Direct3D surfaces are compared, not the wrappers, because two wrappers may stand for the
    // same surface.
    if (D3DSurfaceOf(source) == D3DSurfaceOf(destination)) return false;
    if (sd.Pool != D3DPOOL_DEFAULT || dd.Pool != D3DPOOL_DEFAULT) return false;
    const uint32_t sourceFlags = source->GetKindFlags(), destinationFlags = destination->GetKindFlags();
    const uint32_t both = kSurfaceDepthStencil | kSurfaceRenderTarget;
    if (HasBoth(sourceFlags, both) || HasBoth(destinationFlags, both)) return false;
    cIDevice* device = DeviceOf(source, destination);
    if (!device) return false;
    cIDeviceCaps* caps = device->GetCaps();
    if (!caps->CanStretchRect(StretchKind(sourceFlags), sd.Width, sd.Height, ToKRRect(sourceRect),
                              source->GetPixelFormat(), StretchKind(destinationFlags), dd.Width, dd.Height,
                              ToKRRect(destinationRect), destination->GetPixelFormat()))
        return false;
    // Without current caps the stretch is still allowed, with no filter named. A linear request on
    // a device lacking either linear bit also ends with D3DTEXF_NONE, not with point filtering.
    if (const D3DCAPS9* current = caps->GetCurrentCaps()) {
        const uint32_t filters = current->StretchRectFilterCaps;
        const uint32_t linear = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
        const uint32_t point = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT;
        if (linearWanted && HasBoth(filters, linear)) *filter = D3DTEXF_LINEAR;
        if (!linearWanted && HasBoth(filters, point)) *filter = D3DTEXF_POINT;
    }
    return true;
}

bool StretchSurfaceRect(cISurface* destination, const sSurfaceRect& destinationRect, cISurface* source,
                        const sSurfaceRect& sourceRect) {
    if (!destination || !source) return false;
    cKRRect to = ToKRRect(destinationRect), from = ToKRRect(sourceRect);
    const cKRRect clip = ToKRRect(WholeOf(destination)), bounds = ToKRRect(WholeOf(source));
    // False means that clipping left nothing to copy, which counts as success.
    if (!ClipStretchRects(to, clip, from, bounds)) return true;
    // Judged after clipping, from the sizes that will really be copied.
    const bool stretches = to.Width() != from.Width() || to.Height() != from.Height();
    D3DTEXTUREFILTERTYPE filter = D3DTEXF_NONE;
    if (!CheckStretch(source, ToSurfaceRect(from), destination, ToSurfaceRect(to), stretches, &filter)) return false;
    IDirect3DDevice9* d3d = D3DDeviceOf(DeviceOf(source, destination));
    return d3d && KRD3DSucceeded(DeviceStretch(d3d, source, ToSurfaceRect(from), destination, ToSurfaceRect(to), filter));
}

bool CopySurfaceRect(cISurface* destination, const sSurfacePoint& point, cISurface* source,
                     const sSurfaceRect& sourceRect) {
    if (!destination || !source) return false;
    // In 64 bits: extreme rectangles and points cannot overflow.
    int64_t left = sourceRect.left, top = sourceRect.top, right = sourceRect.right, bottom = sourceRect.bottom;
    int64_t x = point.x, y = point.y;
    // A left or top edge outside the source moves the point by the same amount.
    if (left < 0) x -= left, left = 0;
    // So left -2 with x 1 becomes left 0 with x 3, and source column 0 still lands in column 3.
    if (top < 0) y -= top, top = 0;
    right = std::min<int64_t>(right, source->GetWidth());
    bottom = std::min<int64_t>(bottom, source->GetHeight());
    if (right <= left || bottom <= top) return true;
    // A point outside the destination moves the source edge the other way, so nothing
    // is written outside the destination.
    if (x < 0) left -= x, x = 0;
    // With x -5 and source columns 0 to 63, left becomes 5 and x becomes 0. On a destination 50
    // wide the width is then min(59, 50) = 50, so source columns 5 to 54 are copied.
    if (y < 0) top -= y, y = 0;
    const int64_t width = std::min<int64_t>(right - left, int64_t(destination->GetWidth()) - x);
    const int64_t height = std::min<int64_t>(bottom - top, int64_t(destination->GetHeight()) - y);
    // Catches a point beyond the right or bottom edge, and one so far to the left or above that
    // the source edge has passed its opposite. What remains lies within both surfaces, so
    // narrowing to 32 bits loses nothing.
    if (width <= 0 || height <= 0) return true;
    const sSurfaceRect from{int32_t(left), int32_t(top), int32_t(left + width), int32_t(top + height)};
    const sSurfaceRect at{int32_t(x), int32_t(y), int32_t(x + width), int32_t(y + height)};

    D3DSURFACE_DESC sd{}, dd{};
    if (!DescOf(source, &sd) || !DescOf(destination, &dd)) return false;
    // Tested before the pools, because a render target can be read back by the device, a route
    // that other video-memory surfaces lack.
    if (sd.Usage & D3DUSAGE_RENDERTARGET) return CopyFromRenderTarget(destination, dd, at, source, sd, from);
    if (sd.Pool == D3DPOOL_DEFAULT) {
        if (dd.Pool == D3DPOOL_DEFAULT) return CopyInVideoMemory(destination, at, source, from);
        // Direct3D 9 has no device copy from such a source to another pool, so a lock is the only
        // way; a level of a non-dynamic texture fails here.
        return CopySurfaceRows(source, from, destination, at);
    }
    if (dd.Pool == D3DPOOL_DEFAULT) {
        // UpdateSurface takes only a system-memory source and a default-pool destination, which is
        // why managed and scratch sources go through CopyIntoVideoMemory. Its failure is final
        // here.
        if (sd.Pool == D3DPOOL_SYSTEMMEM) {
            IDirect3DDevice9* d3d = D3DDeviceOf(DeviceOf(destination, source));
            const RECT r = ToRECT(from);
            const POINT p{at.left, at.top};
            return d3d && KRD3DSucceeded(d3d->UpdateSurface(D3DSurfaceOf(source), &r, D3DSurfaceOf(destination), &p));
        }
        return CopyIntoVideoMemory(destination, at, source, from);
    }
    return CopySurfaceRows(source, from, destination, at);
}

}  // namespace nKRGraphic4
