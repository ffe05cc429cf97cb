/*
 * Copies pixels into a Direct3D 9 surface, from another surface or from memory, while D3DX scales
 * them and converts their format. The whole-surface forms call the rectangle forms without a
 * colour key; those clip the rectangles, fetch the Direct3D surfaces and pass everything to D3DX.
 * A missing argument, a missing Direct3D surface or a D3DX failure gives false, but a request that
 * clipping leaves empty counts as success.
 */
#include "graphics/KRGraphic4SurfaceConverter.h"

#include "framework/com/KRServiceRef.h"
#include "graphics/KRGraphic4ClipStretchRects.h"
#include "graphics/KRGraphic4DeviceObject.h"
#include "graphics/KRGraphic4Error.h"
#include "graphics/KRGraphic4PixelFormat.h"
#include "graphics/KRGraphic4SurfaceCopy.h"
#include "graphics/KRGraphic4System.h"
#include "platform/d3d9/D3DXSurface.h"

#include <cstdint>

namespace nKRGraphic4 {

namespace {

// The triangle filter lets every source pixel contribute, also when shrinking; mirroring reflects
// samples at the edges instead of wrapping them to the opposite side.
constexpr uint32_t kLoadFilter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR;

cKRRect WholeOf(cISurface* surface) { return {0, 0, int32_t(surface->GetWidth()), int32_t(surface->GetHeight())}; }

RECT ToRECT(const cKRRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// D3DX takes 0 as no colour keying, so a null key and a key of 0 act alike. The key includes
// alpha: opaque black is 0xff000000.
uint32_t KeyOf(const uint32_t* colourKey) { return colourKey ? *colourKey : 0; }

// The system's alpha-ramp palette, kept once found (a missing system is asked again).
const PALETTEENTRY* AlphaRampPalette() {
    static const uint32_t* palette = nullptr;
    if (!palette) {
        cKRServiceRef<cISystemDX> system(kSystemServiceID, cISystemDX::kIID);
        if (system) palette = system->GetAlphaRampPalette();
    }
    // The pointer outlives the service reference above, so the palette must stay in place once it
    // has been found.
    return reinterpret_cast<const PALETTEENTRY*>(palette);
}

// The palette a Direct3D surface is given: the alpha ramp for P8, none otherwise. A
// failed description query throws.
const PALETTEENTRY* PaletteFor(IDirect3DSurface9* surface) {
    D3DSURFACE_DESC desc{};
    nBQGraphic4::ThrowIfFailed(surface->GetDesc(&desc));
    return desc.Format == D3DFMT_P8 ? AlphaRampPalette() : nullptr;
}

}  // namespace

bool cSurfaceConverter::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != kIID) return false;
    *out = static_cast<cISurfaceConverter*>(this);
    return true;
}

bool cSurfaceConverter::CopyRect(cISurface* source, const cKRRect& sourceRect, cISurface* destination,
                                 const cKRRect& destinationRect, const uint32_t* colourKey) {
    if (!source || !destination) return false;
    cKRRect to = destinationRect, from = sourceRect;
    if (!ClipStretchRects(to, WholeOf(destination), from, WholeOf(source))) return true;
    IDirect3DSurface9* target = D3DSurfaceOf(destination);
    IDirect3DSurface9* origin = D3DSurfaceOf(source);
    if (!target || !origin) return false;
    const RECT d = ToRECT(to), s = ToRECT(from);
    // PaletteFor can throw, so a copy may end in an exception as well as in false.
    return KRD3DSucceeded(D3DXLoadSurfaceFromSurface(target, PaletteFor(target), &d, origin, PaletteFor(origin), &s,
                                                     kLoadFilter, KeyOf(colourKey)));
}

bool cSurfaceConverter::Copy(cISurface* source, cISurface* destination) {
    // Tested here as well as in CopyRect, because WholeOf reads both surfaces before that call is
    // made.
    if (!source || !destination) return false;
    return CopyRect(source, WholeOf(source), destination, WholeOf(destination), nullptr);
}

bool cSurfaceConverter::LoadFromMemoryRect(const void* pixels, cIPixelFormat* format, uint32_t width, uint32_t height,
                                           uint32_t pitch, cISurface* destination, const cKRRect& destinationRect,
                                           const uint32_t* colourKey) {
    if (!pixels || !format || !destination) return false;
    // A larger size would turn negative in the signed rectangle: 0x80000000 would become
    // -2147483648.
    if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX)) return false;
    cKRRect to = destinationRect, from{0, 0, int32_t(width), int32_t(height)};
    if (!ClipStretchRects(to, WholeOf(destination), from, {0, 0, int32_t(width), int32_t(height)})) return true;
    IDirect3DSurface9* target = D3DSurfaceOf(destination);
    if (!target) return false;
    const RECT d = ToRECT(to), s = ToRECT(from);
    // Clipping does not move pixels: it stays the start of the whole image, and the source
    // rectangle tells D3DX which part to read.
    return KRD3DSucceeded(D3DXLoadSurfaceFromMemory(target, PaletteFor(target), &d, pixels,
                                                    D3DFORMAT(format->GetFormatCode()), pitch, nullptr, &s,
                                                    kLoadFilter, KeyOf(colourKey)));
}

bool cSurfaceConverter::LoadFromMemory(const void* pixels, cIPixelFormat* format, uint32_t width, uint32_t height,
                                       uint32_t pitch, cISurface* destination) {
    if (!destination) return false;
    return LoadFromMemoryRect(pixels, format, width, height, pitch, destination, WholeOf(destination), nullptr);
}

cISurfaceConverter* GetSurfaceConverter() {
    static cSurfaceConverter converter;
    return &converter;
}

}  // namespace nKRGraphic4
