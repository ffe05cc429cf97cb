/*
 * Loads pixels from memory or from another surface into a Direct3D 9 surface. Both entry points
 * lock what they need, turn the optional RECTs into unsigned rectangles and hand two image
 * descriptions to KRD3DXLoadImage. That function tries the cheapest route first: a raw copy, then
 * a row by row conversion, then a whole read, scale and write. The locks are scoped objects, so
 * the pixel pointers stay valid until the load returns.
 */
#include "platform/d3d9/D3DXSurface.h"

#include "platform/d3d9/D3DXRowConvert.h"
#include "platform/d3d9/D3DXScale.h"

#include <new>
#include <vector>

namespace {

// A caller's RECT as an unsigned rectangle; false when it is inverted or negative.
bool ToRect(const RECT* rect, uint32_t width, uint32_t height, sKRD3DXRect* out) {
    // The width and height serve just this case; a given rectangle is not compared with them here,
    // the pixel routines check it against the image.
    if (!rect) {
        *out = {0, 0, width, height};
        return true;
    }
    // Tested before the casts, since a left of -1 would turn into 4294967295. Empty rectangles are
    // refused too.
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top) return false;
    *out = {uint32_t(rect->left), uint32_t(rect->top), uint32_t(rect->right), uint32_t(rect->bottom)};
    return true;
}

// A whole surface locked for the length of one load.
class cSurfaceLock {
public:
    // A constructor has no result to return, so callers must test Locked() before using Image().
    // The palette starts null because a surface description carries none; the loaders fill it in
    // afterwards.
    cSurfaceLock(IDirect3DSurface9* surface, uint32_t flags) : mSurface(surface) {
        if (!surface || KRD3DFailed(surface->GetDesc(&mDesc))) return;
        D3DLOCKED_RECT locked{};
        if (KRD3DFailed(surface->LockRect(&locked, nullptr, flags)) || locked.Pitch <= 0) return;
        mLocked = true;
        mImage = {mDesc.Format, static_cast<uint8_t*>(locked.pBits), uint32_t(locked.Pitch), mDesc.Width, mDesc.Height,
                  nullptr};
    }
    ~cSurfaceLock() {
        if (mLocked) mSurface->UnlockRect();
    }
    // A copy would unlock the same surface a second time.
    cSurfaceLock(const cSurfaceLock&) = delete;
    cSurfaceLock& operator=(const cSurfaceLock&) = delete;

    bool Locked() const { return mLocked; }
    sKRD3DXImage& Image() { return mImage; }

private:
    IDirect3DSurface9* mSurface;
    D3DSURFACE_DESC mDesc{};
    sKRD3DXImage mImage;
    bool mLocked = false;
};

}  // namespace

HRESULT KRD3DXLoadImage(const sKRD3DXImage& destination, const sKRD3DXRect& destinationRect,
                        const sKRD3DXImage& source, const sKRD3DXRect& sourceRect, uint32_t colourKey) {
    if (!KRD3DXCanWrite(destination.format) || !KRD3DXCanRead(source.format)) return D3DERR_INVALIDCALL;
    // A raw copy suits only unkeyed loads, as a key has to change the matching texels. When
    // KRD3DXCopyRect refuses, for instance DXT rectangles that cut blocks, the load goes on to the
    // converting routes.
    if (source.format == destination.format && colourKey == 0 && sourceRect.Width() == destinationRect.Width() &&
        sourceRect.Height() == destinationRect.Height() &&
        KRD3DXCopyRect(destination, destinationRect, source, sourceRect))
        return D3D_OK;
    try {
        // Same size: converted row by row, no copy of the whole rectangle.
        if (sourceRect.Width() == destinationRect.Width() && sourceRect.Height() == destinationRect.Height() &&
            KRD3DXConvertRows(destination, destinationRect, source, sourceRect, colourKey))
            return D3D_OK;
        // Reached when the sizes differ or KRD3DXConvertRows refused, as it does for DXT formats.
        // With equal sizes the scaling step below just copies the texels.
        std::vector<uint32_t> texels(uint64_t(sourceRect.Width()) * sourceRect.Height());
        if (!KRD3DXReadRect(source, sourceRect, texels.data())) return D3DERR_INVALIDCALL;
        // The key is applied before scaling, while texels still hold their exact source colours;
        // blended ones would no longer equal it.
        if (colourKey != 0) KRD3DXApplyColourKey(colourKey, texels.data(), texels.size());
        const std::vector<uint32_t> scaled = KRD3DXScaleTriangle(texels.data(), sourceRect.Width(), sourceRect.Height(),
                                                                 destinationRect.Width(), destinationRect.Height());
        return KRD3DXWriteRect(destination, destinationRect, scaled.data()) ? D3D_OK : D3DERR_INVALIDCALL;
    } catch (const std::bad_alloc&) {
        // The buffers grow with the rectangles, so a failed allocation becomes a result code
        // instead of an exception leaving the D3DX-style call.
        return E_OUTOFMEMORY;
    }
}

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destination, const PALETTEENTRY* destinationPalette,
                                  const RECT* destinationRect, const void* sourceMemory, D3DFORMAT sourceFormat,
                                  uint32_t sourcePitch, const PALETTEENTRY* sourcePalette, const RECT* sourceRect,
                                  uint32_t /*filter*/, uint32_t colourKey) {
    // The source memory has no size of its own: its rectangle must be given.
    if (!sourceMemory || !sourceRect) return D3DERR_INVALIDCALL;
    cSurfaceLock target(destination, 0);
    if (!target.Locked()) return D3DERR_INVALIDCALL;
    target.Image().palette = destinationPalette;
    sKRD3DXRect to, from;
    // The zero sizes are not used, because a null source rectangle was refused above.
    if (!ToRect(destinationRect, target.Image().width, target.Image().height, &to) ||
        !ToRect(sourceRect, 0, 0, &from))
        return D3DERR_INVALIDCALL;
    // The rectangle's right and bottom stand in for the unknown image size, so a rectangle from
    // (8, 8) to (24, 16) describes a 24 x 16 image starting at sourceMemory. The caller must
    // supply memory reaching that far. The const_cast is needed because one image type serves both
    // reading and writing; this one is passed as the source.
    const sKRD3DXImage image{sourceFormat, static_cast<uint8_t*>(const_cast<void*>(sourceMemory)), sourcePitch,
                             from.right, from.bottom, sourcePalette};
    return KRD3DXLoadImage(target.Image(), to, image, from, colourKey);
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* destination, const PALETTEENTRY* destinationPalette,
                                   const RECT* destinationRect, IDirect3DSurface9* source,
                                   const PALETTEENTRY* sourcePalette, const RECT* sourceRect, uint32_t /*filter*/,
                                   uint32_t colourKey) {
    // One surface would otherwise have to be locked twice at once, for writing and for reading.
    if (destination == source) return D3DERR_INVALIDCALL;
    // If the second lock fails, the destructor of the first still releases the destination on
    // return.
    cSurfaceLock target(destination, 0), origin(source, D3DLOCK_READONLY);
    if (!target.Locked() || !origin.Locked()) return D3DERR_INVALIDCALL;
    target.Image().palette = destinationPalette;
    origin.Image().palette = sourcePalette;
    sKRD3DXRect to, from;
    if (!ToRect(destinationRect, target.Image().width, target.Image().height, &to) ||
        !ToRect(sourceRect, origin.Image().width, origin.Image().height, &from))
        return D3DERR_INVALIDCALL;
    return KRD3DXLoadImage(target.Image(), to, origin.Image(), from, colourKey);
}
