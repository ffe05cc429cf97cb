/*
 * Moves images between surfaces, memory, encoded files and textures, and fills the smaller levels
 * and normal maps of textures. Surface copies, memory loads and file loads or saves check their
 * pointers, resolve the Direct3D surface and end in one D3DX call, whose success becomes the
 * answer. Texture copies run through CopyIntoChain, which copies matching levels or scales one top
 * level, and UpdateMipLevels then rebuilds whatever was not filled. For 2D mip levels and plain
 * normal maps the program's own routines are tried first, and D3DX is the fallback. Failures come
 * back as false, except a failed description query in PaletteFor, which throws.
 */
#include "graphics/resources/KRGraphic4SurfaceConverter.h"

#include "framework/com/KRServiceRef.h"
#include "graphics/resources/KRGraphic4ClipStretchRects.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/resources/KRGraphic4SurfaceCopy.h"
#include "graphics/resources/KRGraphic4ISurface.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "graphics/resources/KRGraphic4ImageFileCodec.h"
#include "graphics/resources/KRGraphic4MemoryTexture.h"
#include "graphics/resources/KRGraphic4MipLevels.h"
#include "graphics/resources/KRGraphic4NormalMap.h"
#include "graphics/device/KRGraphic4System.h"
#include "platform/d3d9/D3DXImageFile.h"
#include "platform/d3d9/D3DXSurface.h"
#include "platform/d3d9/D3DXTexture.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <vector>

namespace nKRGraphic4 {

namespace {

// Triangle filtering weighs every source pixel into the result when scaling. The mirror flag makes
// samples beyond an edge reflect back into the image, where D3DX would otherwise wrap around to
// the opposite side.
constexpr uint32_t kLoadFilter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR;

cKRRect WholeOf(cISurface* surface) { return {0, 0, int32_t(surface->GetWidth()), int32_t(surface->GetHeight())}; }

RECT ToRECT(const cKRRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// D3DX reads a colour key of 0 as no keying, so a null pointer and a pointer to 0 have the same
// effect.
uint32_t KeyOf(const uint32_t* colourKey) { return colourKey ? *colourKey : 0; }

// The system's alpha-ramp palette, kept once found (a missing system is asked again).
const PALETTEENTRY* AlphaRampPalette() {
    static const uint32_t* palette = nullptr;
    if (!palette) {
        cKRServiceRef<cISystemDX> system(kSystemServiceID, cISystemDX::kIID);
        // The service reference ends with this block while the palette pointer is kept, so the
        // table has to outlive the reference.
        if (system) palette = system->GetAlphaRampPalette();
    }
    return reinterpret_cast<const PALETTEENTRY*>(palette);
}

// The palette a Direct3D surface is given: the alpha ramp for P8, none otherwise. A
// failed description query throws.
const PALETTEENTRY* PaletteFor(IDirect3DSurface9* surface) {
    // P8 pixels are only indices, so D3DX needs the table to convert them. The answer is still
    // null for P8 while the system service cannot be found.
    D3DSURFACE_DESC desc{};
    nBQGraphic4::ThrowIfFailed(surface->GetDesc(&desc));
    return desc.Format == D3DFMT_P8 ? AlphaRampPalette() : nullptr;
}

// The file formats of SaveToFileRect's kinds, in kind order.
constexpr D3DXIMAGE_FILEFORMAT kFileFormats[] = {D3DXIFF_BMP, D3DXIFF_JPG, D3DXIFF_PNG};

// Null answers false, so callers can pass the result of GetLevelSurface straight in. For texture
// levels, kind 9 (8 | 1) passes, while a default-pool level of kind 8 does not.
bool IsLockable(cISurface* surface) { return surface && (surface->GetKindFlags() & kSurfaceLockable) != 0; }

// Copies a whole level row by row between two levels of one format.
bool CopyLevelRows(cISurface* source, cISurface* destination) {
    cILockableSurface* from = nullptr;
    cILockableSurface* to = nullptr;
    if (!KRQueryInterface(source, &from) || !KRQueryInterface(destination, &to)) return false;
    cKRAutoRef<cILockableSurface> heldFrom, heldTo;
    heldFrom.Adopt(from);
    heldTo.Adopt(to);
    // Declared after the held references, so both lock records are destroyed before the surfaces
    // they refer to are let go.
    cTextureLock read, write;
    // The source is locked first and read-only; if that fails, the destination is never locked.
    // The two pitches may differ, which is why the copy goes by rows and not as one block.
    if (!from->Lock(&read, true) || !to->Lock(&write, false)) return false;
    // The destination's rows, but never more than the source holds (levels of memory
    // textures are not checked against each other).
    CopyRows(write.bits, write.pitch, read.bits, read.pitch, uint64_t(std::min(write.rowBytes, read.rowBytes)),
             uint64_t(std::min(write.rowCount, read.rowCount)));
    return true;
}

// The levels of one destination chain (a 2D texture, or one face of a cube).
struct sChain {
    // Hides whether a level comes from a 2D texture or a cube face. The functions made below
    // capture a plain pointer without a reference, so a chain must not outlive its texture.
    std::function<cISurface*(uint32_t)> level;
    uint32_t count = 0;
    uint32_t width = 0, height = 0;
    cIPixelFormat* format = nullptr;
};

// The source levels that fit the chain copied level by level, else its top level scaled
// from the source's level 0. firstOnly copies level 0 alone. complete answers whether
// every level of the chain was filled (else the caller regenerates the rest).
bool CopyIntoChain(cSurfaceConverter& converter, cITexture* source, const sChain& chain, bool firstOnly,
                   bool* complete) {
    // Level counts are unsigned: without the zero check below, the subtraction that sets n would
    // wrap around.
    const uint32_t sourceCount = source->GetLevelCount();
    if (sourceCount == 0 || chain.count == 0) return false;
    // n becomes the first source level no larger than the chain's top in both directions, or the
    // last level if no earlier one fits. A 256x256 source with 9 levels and a 64x64 chain with 7
    // gives n = 2, since 256 and 128 are too large.
    uint32_t n = sourceCount - 1;
    for (uint32_t level = 0; level + 1 < sourceCount; ++level) {
        if (source->GetLevelWidth(level) <= chain.width && source->GetLevelHeight(level) <= chain.height) {
            n = level;
            break;
        }
    }
    // In that example 9 - 2 = 7 levels remain for 7 wanted, so all can be copied. A source with
    // only the levels 256, 128 and 64 also gives n = 2 but has one left, so only the top is copied
    // and the rest is regenerated.
    const bool enough = sourceCount - n >= chain.count;
    *complete = false;
    // A fitting level must match exactly to be copied. A 100x100 source for a 64x64 chain stops at
    // its 50x50 level, so the top is scaled from the 100x100 level instead, which keeps more
    // detail than enlarging. complete stays false here, even for a chain of one level.
    if (source->GetLevelWidth(n) != chain.width || source->GetLevelHeight(n) != chain.height)
        return converter.Copy(source->GetLevelSurface(0), chain.level(0));
    // Formats are compared by descriptor pointer. Only identical descriptors allow a plain row
    // copy; other pairs go through D3DX for conversion.
    const bool sameFormat = source->GetPixelFormat() == chain.format;
    // Either the whole chain is copied or only its top; a partly available run is not used,
    // because the caller rebuilds everything below the top anyway.
    const uint32_t levels = enough && !firstOnly ? chain.count : 1;
    for (uint32_t i = 0; i < levels; ++i) {
        cISurface* from = source->GetLevelSurface(n + i);
        cISurface* to = chain.level(i);
        // A failure part way leaves the levels already copied in the destination.
        if (!from || !to) return false;
        if (!(sameFormat ? CopyLevelRows(from, to) : converter.Copy(from, to))) return false;
    }
    *complete = levels == chain.count;
    return true;
}

sChain ChainOf(cITexture* texture) {
    return {[texture](uint32_t level) { return texture->GetLevelSurface(level); }, texture->GetLevelCount(),
            texture->GetLevelWidth(0), texture->GetLevelHeight(0), texture->GetPixelFormat()};
}

// The face number is captured by value, so the chain stays bound to this face while the caller's
// loop moves on.
sChain FaceChainOf(cICubeTexture* cube, uint32_t face) {
    return {[cube, face](uint32_t level) { return cube->GetLevelSurface(face, level); }, cube->GetLevelCount(),
            cube->GetLevelWidth(0), cube->GetLevelHeight(0), cube->GetPixelFormat()};
}

template <class T>
T* D3DObjectOf(cIKRUnknown* object, uint32_t query) {
    // The pointer travels as void*, so the cast is unchecked: T has to be the very type that the
    // query id stands for.
    void* raw = nullptr;
    if (!object || !object->QueryInterface(query, &raw)) return nullptr;
    return static_cast<T*>(raw);
}

// A memory texture in the source's format shaped like the destination, over bytes the
// caller keeps; false when the sizes overflow or memory runs out.
bool ShapeLike(cITexture* source, cITexture* destination, std::vector<uint8_t>* bytes, cMemoryTexture* shaped) {
    cIPixelFormat* format = source->GetPixelFormat();
    // Block-compressed formats store several pixel rows in one row of blocks. The lower limit of 1
    // keeps the division below valid.
    const uint32_t rowsPerBlock = uint32_t(std::max(format->GetBlockHeight(), 1));
    std::vector<uint64_t> offsets, pitches;
    uint64_t total = 0;
    for (uint32_t level = 0; level < destination->GetLevelCount(); ++level) {
        const uint64_t pitch = format->GetPitch(destination->GetLevelWidth(level));
        // Rounds up to whole block rows: with blocks 4 high, a height of 5 gives (5 + 3) / 4 = 2
        // rows and a height of 1 still gives 1. The sum is done in 64 bits so that it cannot wrap.
        const uint64_t rows = (uint64_t(destination->GetLevelHeight(level)) + rowsPerBlock - 1) / rowsPerBlock;
        // The pitch is narrowed to int32_t when the levels are attached, so larger values are
        // refused here.
        if (pitch == 0 || pitch > uint64_t(INT32_MAX)) return false;
        // The running total before this level is added is the level's start within the shared
        // buffer.
        offsets.push_back(total);
        pitches.push_back(pitch);
        total += pitch * rows;
    }
    try {
        bytes->assign(total, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Addresses are taken only now that the buffer has its final size. The texture points into it,
    // so the caller must neither resize nor free the bytes while the texture is in use.
    for (uint32_t level = 0; level < destination->GetLevelCount(); ++level) {
        uint8_t* data = bytes->data() + offsets[level];
        if (level == 0)
            shaped->Attach(data, format, destination->GetLevelWidth(0), destination->GetLevelHeight(0),
                           int32_t(pitches[0]));
        else
            shaped->AddLevel(data, destination->GetLevelWidth(level), destination->GetLevelHeight(level),
                             int32_t(pitches[level]));
    }
    return true;
}

}  // namespace

bool cSurfaceConverter::QueryInterface(uint32_t iid, void** out) {
    // For any other id, out is left untouched. No reference is added in this method.
    if (iid != cIKRUnknown::kIID && iid != kIID) return false;
    *out = static_cast<cISurfaceConverter*>(this);
    return true;
}

bool cSurfaceConverter::CopyRect(cISurface* source, const cKRRect& sourceRect, cISurface* destination,
                                 const cKRRect& destinationRect, const uint32_t* colourKey) {
    if (!source || !destination) return false;
    cKRRect to = destinationRect, from = sourceRect;
    // Both rectangles are clipped as a pair. Having nothing left to copy counts as success, and
    // this is decided before the Direct3D surfaces are asked for.
    if (!ClipStretchRects(to, WholeOf(destination), from, WholeOf(source))) return true;
    IDirect3DSurface9* target = D3DSurfaceOf(destination);
    IDirect3DSurface9* origin = D3DSurfaceOf(source);
    if (!target || !origin) return false;
    const RECT d = ToRECT(to), s = ToRECT(from);
    // D3DX scales when the two rectangles differ in size and converts when the formats differ.
    return KRD3DSucceeded(D3DXLoadSurfaceFromSurface(target, PaletteFor(target), &d, origin, PaletteFor(origin), &s,
                                                     kLoadFilter, KeyOf(colourKey)));
}

bool cSurfaceConverter::Copy(cISurface* source, cISurface* destination) {
    // Checked here as well as in CopyRect, because WholeOf reads both surfaces before that call
    // begins.
    if (!source || !destination) return false;
    return CopyRect(source, WholeOf(source), destination, WholeOf(destination), nullptr);
}

bool cSurfaceConverter::LoadFromMemoryRect(const void* pixels, cIPixelFormat* format, uint32_t width, uint32_t height,
                                           uint32_t pitch, cISurface* destination, const cKRRect& destinationRect,
                                           const uint32_t* colourKey) {
    if (!pixels || !format || !destination) return false;
    // Rectangles hold signed 32-bit edges, so a larger size would turn negative in the conversion.
    if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX)) return false;
    cKRRect to = destinationRect, from{0, 0, int32_t(width), int32_t(height)};
    if (!ClipStretchRects(to, WholeOf(destination), from, {0, 0, int32_t(width), int32_t(height)})) return true;
    IDirect3DSurface9* target = D3DSurfaceOf(destination);
    if (!target) return false;
    const RECT d = ToRECT(to), s = ToRECT(from);
    // pixels is the top left corner of the whole image, not of the clipped part; the source
    // rectangle selects the part, and pitch is the byte distance between rows.
    return KRD3DSucceeded(D3DXLoadSurfaceFromMemory(target, PaletteFor(target), &d, pixels,
                                                    D3DFORMAT(format->GetFormatCode()), pitch, nullptr, &s,
                                                    kLoadFilter, KeyOf(colourKey)));
}

bool cSurfaceConverter::LoadFromMemory(const void* pixels, cIPixelFormat* format, uint32_t width, uint32_t height,
                                       uint32_t pitch, cISurface* destination) {
    if (!destination) return false;
    return LoadFromMemoryRect(pixels, format, width, height, pitch, destination, WholeOf(destination), nullptr);
}

bool cSurfaceConverter::CopyCubeTexture(cITexture* const sources[6], cICubeTexture* destination) {
    // The destination and all six sources are checked before anything is written, so a missing or
    // unlockable face leaves the cube unchanged.
    if (!sources || !destination || !IsLockable(destination->GetLevelSurface(0, 0))) return false;
    for (uint32_t face = 0; face < kCubeFaceCount; ++face)
        if (!sources[face] || !IsLockable(sources[face]->GetLevelSurface(0))) return false;
    bool regenerate = false;
    for (uint32_t face = 0; face < kCubeFaceCount; ++face) {
        bool complete = false;
        // Once one face is incomplete the whole cube is filtered at the end, so later faces copy
        // only their top level. If face 2 is the first to fall short, faces 0 and 1 were copied in
        // full and 3 to 5 get level 0 alone.
        if (!CopyIntoChain(*this, sources[face], FaceChainOf(destination, face), regenerate, &complete)) return false;
        if (!complete) regenerate = true;
    }
    return regenerate ? UpdateMipLevels(destination) : true;
}

bool cSurfaceConverter::CopyTexture(cITexture* source, cITexture* destination) {
    if (!source || !destination || !IsLockable(source->GetLevelSurface(0)) ||
        !IsLockable(destination->GetLevelSurface(0)))
        return false;
    // If this succeeds the destination is finished; otherwise the levels are copied one by one and
    // rebuilt where the source has too few.
    if (GenerateMipLevels(source, destination, true)) return true;
    bool complete = false;
    if (!CopyIntoChain(*this, source, ChainOf(destination), false, &complete)) return false;
    return complete || UpdateMipLevels(destination);
}

bool cSurfaceConverter::LoadFromFileInMemory(const void* data, uint32_t size, cISurface* destination,
                                             const uint32_t* colourKey) {
    if (!data || !destination) return false;
    IDirect3DSurface9* target = D3DSurfaceOf(destination);
    if (!target) return false;
    // The codec is installed ahead of the D3DX call that has to decode the file. The null
    // rectangles after it select the whole image and the whole destination.
    InstallImageFileCodec();
    return KRD3DSucceeded(D3DXLoadSurfaceFromFileInMemory(target, PaletteFor(target), nullptr, data, size, nullptr,
                                                          kLoadFilter, KeyOf(colourKey), nullptr));
}

// The rectangle goes to D3DX without clipping, so the caller has to keep it within the surface.
// Kinds 0, 1 and 2 write BMP, JPG and PNG.
bool cSurfaceConverter::SaveToFileRect(const char* path, cISurface* surface, const cKRRect& rect, uint32_t kind) {
    // Only the three kinds have a file format; any other number names none.
    if (!path || !surface || kind >= std::size(kFileFormats)) return false;
    IDirect3DSurface9* source = D3DSurfaceOf(surface);
    if (!source) return false;
    InstallImageFileCodec();
    // The path stays UTF-8: a code-page step could turn it into another file's name.
    const RECT r = ToRECT(rect);
    return KRD3DSucceeded(D3DXSaveSurfaceToFileA(path, kFileFormats[kind], source, PaletteFor(source), &r));
}

bool cSurfaceConverter::SaveToFile(const char* path, cISurface* surface, uint32_t kind) {
    // WholeOf reads the surface before SaveToFileRect can check it.
    if (!surface) return false;
    return SaveToFileRect(path, surface, WholeOf(surface), kind);
}

bool cSurfaceConverter::UpdateMipLevels(cIBaseTexture* texture) {
    if (!texture) return false;
    cITexture* flat = nullptr;
    if (KRQueryInterface(texture, &flat)) {
        cKRAutoRef<cITexture> held;
        held.Adopt(flat);
        // The texture serves as both source and destination: its own top level feeds the smaller
        // ones.
        if (GenerateMipLevels(flat, flat, true)) return true;
    }
    auto* d3d = D3DObjectOf<IDirect3DBaseTexture9>(texture, kD3DBaseTextureQuery);
    if (!d3d) return false;
    // Cube textures and 2D textures refused above end here. Level 0 is the source and the levels
    // below it are overwritten, so level 0 must be filled first.
    return KRD3DSucceeded(D3DXFilterTexture(d3d, AlphaRampPalette(), 0, D3DX_FILTER_TRIANGLE));
}

bool cSurfaceConverter::MakeNormalMap(cITexture* source, cITexture* destination, float amplitude, uint8_t occlusion) {
    if (!source || !destination || !source->GetPixelFormat() || destination->GetLevelCount() == 0) return false;
    // Declared before the texture that points into it, so the bytes are destroyed after it.
    std::vector<uint8_t> bytes;
    cKRAutoRef<cMemoryTexture> shaped;
    // Source and destination must agree in size and level count. If they differ, the source is
    // first copied into a temporary memory texture of the destination's shape, in the source's own
    // format, and that copy takes its place.
    if (source->GetLevelWidth(0) != destination->GetLevelWidth(0) ||
        source->GetLevelHeight(0) != destination->GetLevelHeight(0) ||
        source->GetLevelCount() != destination->GetLevelCount()) {
        shaped = cKRAutoRef<cMemoryTexture>(new cMemoryTexture);
        if (!ShapeLike(source, destination, &bytes, shaped.Get()) || !CopyTexture(source, shaped.Get())) return false;
        source = shaped.Get();
    }
    // The program's own routine is used only without occlusion; a request for occlusion goes
    // straight to D3DX.
    if (!occlusion && ComputeNormalMap(source, destination, amplitude)) return true;
    auto* target = D3DObjectOf<IDirect3DTexture9>(destination, kD3DTextureQuery);
    auto* heights = D3DObjectOf<IDirect3DTexture9>(source, kD3DTextureQuery);
    if (!target || !heights) return false;
    // Heights are read from the luminance of the source and scaled by amplitude. occlusion acts as
    // a switch: 1 and 255 give the same result.
    return KRD3DSucceeded(D3DXComputeNormalMap(target, heights, nullptr,
                                               occlusion ? D3DX_NORMALMAP_COMPUTE_OCCLUSION : 0,
                                               D3DX_CHANNEL_LUMINANCE, amplitude));
}

cISurfaceConverter* GetSurfaceConverter() {
    // Built on the first call and shared by every caller; the pointer is handed out without a
    // reference being added.
    static cSurfaceConverter converter;
    return &converter;
}

}  // namespace nKRGraphic4
