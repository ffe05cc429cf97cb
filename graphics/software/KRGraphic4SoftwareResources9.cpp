/*
 * Implements the objects behind the software device: surfaces, textures, vertex declarations, the
 * swap chain and state blocks. A texture holds 32-bit texels for each level and, for most formats,
 * a second copy in its own format; a writing lock marks it dirty, and Refresh32 later converts the
 * second copy into the first. Surfaces own memory, view a texture level or borrow memory through
 * Attach. State blocks keep a copy of the device's record together with flags for the entries that
 * count, and hold references to exactly the flagged objects. Declarations and the swap chain wrap
 * inner Direct3D objects and release them.
 */
#include "graphics/software/KRGraphic4SoftwareResources9.h"

#include "graphics/software/KRGraphic4SoftwareDevice9.h"
#include "graphics/software/KRGraphic4SoftwareDirect3D9.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/D3DXSurface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace nKRGraphic4 {

namespace {

// At this limit and 4 bytes per pixel an image takes 16384 * 16384 * 4 = 2^30 bytes, which stays
// below the bound in Allocate, and its pitch of 65536 fits easily into 32 bits.
constexpr uint32_t kMaxEdge = 16384;
// The one identifier that the texture's QueryInterface accepts, compared byte by byte.
constexpr GUID kTextureInterface = {0x85c31227, 0x3de5, 0x4f00, {0x9b, 0x3a, 0xf1, 0x1a, 0xc3, 0x8c, 0x18, 0xb5}};

// Zeroed bytes, or null when the size is out of range or memory is exhausted.
std::unique_ptr<uint8_t[]> Allocate(uint64_t size) {
    if (size == 0 || size > (uint64_t(1) << 32)) return nullptr;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(size)]);
    if (bytes) std::memset(bytes.get(), 0, size_t(size));
    return bytes;
}

// Follows the COM rule that a returned interface carries a reference for the caller. An object
// without a device answers null and D3DERR_INVALIDCALL.
HRESULT AnswerDevice(cSoftwareDevice9* device, IDirect3DDevice9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = device;
    if (device) device->AddRef();
    return device ? D3D_OK : D3DERR_INVALIDCALL;
}

// The rectangle lies inside a width x height block and is not empty.
bool Inside(const RECT& r, uint32_t width, uint32_t height) {
    // The signs are tested before the casts: left >= 0 and left < right make right positive, so
    // the unsigned comparison cannot be fooled. Right and bottom are exclusive, so (0, 0, 16, 16)
    // fits a 16 x 16 block and a right edge of 17 does not.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && uint32_t(r.right) <= width &&
           uint32_t(r.bottom) <= height;
}

}  // namespace

// Bytes per texel in the texture's own format. Zero means that the format is unsupported, and
// callers use it as that test.
uint32_t SoftwareTextureBytes(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4: return 2;
    default: return 0;
    }
}

// Bytes per depth value, or zero for anything that is not a supported depth format. D3DFMT_UNKNOWN
// counts as a 4-byte format, so it passes the checks built on this.
uint32_t SoftwareDepthBytes(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_UNKNOWN:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8: return 4;
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D16: return 2;
    default: return 0;
    }
}

// The numbers 20 to 25 are the Direct3D formats from R8G8B8 to A1R5G5B5. A4R4G4B4 is 26, so it
// works for textures but not here.
bool IsSoftwareUsableFormat(D3DFORMAT format) { return format == D3DFMT_UNKNOWN || (format >= 20 && format <= 25); }

bool IsKitColourFormat(D3DFORMAT format) {
    return format == D3DFMT_UNKNOWN || format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

template <class I>
HRESULT cSoftwareResource9<I>::GetDevice(IDirect3DDevice9** out) {
    return AnswerDevice(mDevice, out);
}

// GetDevice is a template member defined in this source file, so each interface that uses it has
// to be instantiated here; a new resource type needs its own line, or linking fails.
template class cSoftwareResource9<IDirect3DSurface9>;
template class cSoftwareResource9<IDirect3DTexture9>;
template class cSoftwareResource9<IDirect3DVertexBuffer9>;
template class cSoftwareResource9<IDirect3DIndexBuffer9>;

// ---- surfaces ----

cSoftwareSurface9* cSoftwareSurface9::Create(cSoftwareDevice9* device, const D3DSURFACE_DESC& desc,
                                             uint32_t bytesPerPixel) {
    if (desc.Width == 0 || desc.Height == 0 || desc.Width > kMaxEdge || desc.Height > kMaxEdge) return nullptr;
    // Computed in 64 bits so that the product with the height reaches Allocate without wrapping.
    const uint64_t pitch = uint64_t(desc.Width) * bytesPerPixel;
    auto memory = Allocate(pitch * desc.Height);
    if (!memory) return nullptr;
    // The pixel memory is still held by the local pointer here, so it is freed by itself if the
    // object cannot be made.
    auto* surface = new (std::nothrow) cSoftwareSurface9(device);
    if (!surface) return nullptr;
    surface->mOwned = std::move(memory);
    // mData is a plain pointer into mOwned and stays valid for as long as the surface keeps that
    // block.
    surface->mData = surface->mOwned.get();
    surface->mPitch = uint32_t(pitch);
    surface->mDesc = desc;
    surface->mBytes = bytesPerPixel;
    return surface;
}

// Makes a view of one texture level: no pixels are copied, and writes through the surface land in
// the texture. The caller must pass a level that exists, as GetSurfaceLevel checks.
cSoftwareSurface9* cSoftwareSurface9::CreateLevel(cSoftwareTexture9* texture, uint32_t level) {
    auto* surface = new (std::nothrow) cSoftwareSurface9(texture->Device());
    if (!surface) return nullptr;
    surface->mType = D3DRTYPE_TEXTURE;
    surface->mContainer = texture;
    surface->mLevel = level;
    surface->mBytes = texture->LevelBytes(level);
    surface->mData = texture->LevelData(level);
    surface->mDesc = {texture->Format(), D3DRTYPE_TEXTURE, texture->Usage(), texture->Pool(), D3DMULTISAMPLE_NONE, 0,
                      texture->LevelWidth(level), texture->LevelHeight(level)};
    surface->mPitch = surface->mDesc.Width * surface->mBytes;
    // The view points into the texture's memory, so it keeps the texture alive; the destructor
    // gives this reference back.
    texture->AddRef();
    return surface;
}

// Starts without memory, so LockRect refuses the surface until Attach has supplied some. The
// device may be null, as in Refresh32.
cSoftwareSurface9* cSoftwareSurface9::CreateEmbedded(cSoftwareDevice9* device) {
    auto* surface = new (std::nothrow) cSoftwareSurface9(device);
    if (surface) surface->mKept = true;
    return surface;
}

cSoftwareSurface9::~cSoftwareSurface9() {
    if (mContainer) mContainer->Release();
}

uint32_t cSoftwareSurface9::AddRef() { return cSoftwareResource9::AddRef(); }

uint32_t cSoftwareSurface9::Release() { return cSoftwareResource9::Release(); }

// Borrows the memory without taking ownership: the caller must keep it alive while the surface
// uses it, and pitch and description must match its layout, because LockRect relies on them.
void cSoftwareSurface9::Attach(uint8_t* data, uint32_t pitch, const D3DSURFACE_DESC& desc, uint32_t bytesPerPixel) {
    mData = data;
    mPitch = pitch;
    mDesc = desc;
    mBytes = bytesPerPixel;
}

HRESULT cSoftwareSurface9::GetContainer(const GUID&, void** out) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT cSoftwareSurface9::GetDesc(D3DSURFACE_DESC* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = mDesc;
    return D3D_OK;
}

HRESULT cSoftwareSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    if (!locked || !mData) return D3DERR_INVALIDCALL;
    // A rectangle outside the surface would hand out memory that is not its own.
    if (rect && !Inside(*rect, mDesc.Width, mDesc.Height)) return D3DERR_INVALIDCALL;
    // The embedded back buffer is brought up to date before its memory is handed out. The null
    // test comes first because embedded surfaces can exist without a device.
    if (mDevice && this == mDevice->EmbeddedBackBuffer()) mDevice->RefreshBackBuffer();
    // A lock that may write also marks the parent texture, so that Refresh32 sees changes made
    // through a level surface. Either flag alone suppresses the mark.
    if (!(flags & (D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE))) MarkContainerDirty();
    locked->Pitch = int32_t(mPitch);
    // With a pitch of 256 and 4 bytes per pixel, a rectangle at left 8, top 2 starts at 2 * 256 +
    // 8 * 4 = 544 bytes. The pitch remains that of the whole surface.
    locked->pBits = rect ? mData + uint64_t(rect->top) * mPitch + uint64_t(rect->left) * mBytes : mData;
    return D3D_OK;
}

// A level surface unlocks through its texture, because the texture may have to restore the alpha
// bytes; other surfaces have nothing to do.
HRESULT cSoftwareSurface9::UnlockRect() { return mContainer ? mContainer->UnlockRect(mLevel) : D3D_OK; }

HRESULT cSoftwareSurface9::GetDC(HDC* out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT cSoftwareSurface9::ReleaseDC(HDC) { return E_NOTIMPL; }

void cSoftwareSurface9::MarkContainerDirty() {
    if (mContainer) mContainer->MarkDirty();
}

// ---- textures ----

HRESULT cSoftwareTexture9::Create(cSoftwareDevice9* device, uint32_t width, uint32_t height, uint32_t levels,
                                  uint32_t usage, D3DFORMAT format, D3DPOOL pool, cSoftwareTexture9** out) {
    *out = nullptr;
    const uint32_t bytes = SoftwareTextureBytes(format);
    if (bytes == 0) return D3DERR_NOTAVAILABLE;
    if (levels > kMaxLevels || width == 0 || height == 0 || width > kMaxEdge || height > kMaxEdge)
        return D3DERR_INVALIDCALL;
    // Zero asks for the full chain. The loop below stops at the 1 x 1 level, so a 4 x 2 texture
    // gets three levels: 4 x 2, 2 x 1 and 1 x 1. An explicit count that is too large is cut short
    // in the same way.
    if (levels == 0) levels = kMaxLevels;
    auto* texture = new (std::nothrow) cSoftwareTexture9(device);
    if (!texture) return E_OUTOFMEMORY;
    texture->mPool = pool;
    texture->mUsage = usage;
    texture->mWidth = width;
    texture->mHeight = height;
    texture->mFormat = format;
    texture->mBytes = bytes;
    // Decides whether a second copy in the texture's own format is needed. A8R8G8B8 already
    // matches the 32-bit texels, and X8R8G8B8 as a render target or write-only texture shares them
    // too, with its alpha repaired in UnlockRect. A 64 x 64 level of R5G6B5 takes 16384 bytes for
    // the 32-bit texels plus 8192 of its own.
    const bool own = format != D3DFMT_A8R8G8B8 &&
                     !(format == D3DFMT_X8R8G8B8 && (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_WRITEONLY)));
    uint32_t made = 0;
    for (; made < levels; ++made) {
        const uint64_t texels = uint64_t(texture->LevelWidth(made)) * texture->LevelHeight(made);
        texture->mLevels32[made] = Allocate(texels * 4);
        if (own) texture->mOwn[made] = Allocate(texels * bytes);
        if (!texture->mLevels32[made] || (own && !texture->mOwn[made])) {
            // Dropping the creator's reference disposes of the half-built texture along with the
            // levels already allocated; out stays null.
            texture->Release();
            return E_OUTOFMEMORY;
        }
        if (texture->LevelWidth(made) == 1 && texture->LevelHeight(made) == 1) {
            ++made;
            break;
        }
    }
    // The number of levels really built, which can be below the requested one; later level checks
    // compare against it.
    texture->mLevelCount = made;
    *out = texture;
    return D3D_OK;
}

HRESULT cSoftwareTexture9::QueryInterface(const GUID& iid, void** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (std::memcmp(&iid, &kTextureInterface, sizeof iid) != 0) return E_NOTIMPL;
    // The pointer handed out is a further reference to the same texture, which the caller has to
    // release.
    AddRef();
    *out = static_cast<IDirect3DTexture9*>(this);
    return D3D_OK;
}

HRESULT cSoftwareTexture9::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* out) {
    if (!out || level >= mLevelCount) return D3DERR_INVALIDCALL;
    *out = {mFormat, D3DRTYPE_TEXTURE, mUsage, mPool, D3DMULTISAMPLE_NONE, 0, LevelWidth(level), LevelHeight(level)};
    return D3D_OK;
}

HRESULT cSoftwareTexture9::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (level >= mLevelCount) return D3DERR_INVALIDCALL;
    *out = cSoftwareSurface9::CreateLevel(this, level);
    return *out ? D3D_OK : E_OUTOFMEMORY;
}

// Gives direct access to the level's memory; no staging copy is made and no lock state is
// recorded. The pitch covers a full row of the level even when only a rectangle is locked.
HRESULT cSoftwareTexture9::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    if (!locked || level >= mLevelCount) return D3DERR_INVALIDCALL;
    // A rectangle outside the level would hand out memory that is not its own.
    if (rect && !Inside(*rect, LevelWidth(level), LevelHeight(level))) return D3DERR_INVALIDCALL;
    const uint32_t bytes = LevelBytes(level);
    locked->Pitch = int32_t(LevelWidth(level) * bytes);
    uint8_t* start = LevelData(level);
    if (rect) start += uint64_t(rect->top) * uint32_t(locked->Pitch) + uint64_t(rect->left) * bytes;
    locked->pBits = start;
    // There is one mark for the whole texture, so a write to a single level makes Refresh32
    // convert them all.
    if (!(flags & (D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE))) mDirty = true;
    return D3D_OK;
}

// True for the X8R8G8B8 textures that Create left without a second copy. The condition must stay
// the same as the one there, since the shared texels are read as having alpha.
bool cSoftwareTexture9::OpaqueAfterUnlock() const {
    return mFormat == D3DFMT_X8R8G8B8 && (mUsage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_WRITEONLY));
}

HRESULT cSoftwareTexture9::UnlockRect(uint32_t level) {
    if (level >= mLevelCount) return D3DERR_INVALIDCALL;
    if (OpaqueAfterUnlock()) {
        uint8_t* texels = mLevels32[level].get();
        const uint64_t count = uint64_t(LevelWidth(level)) * LevelHeight(level);
        // Byte 3 of each texel is alpha in the little-endian A8R8G8B8 layout. The whole level is
        // treated, not just the locked rectangle: a 4 x 4 level sets bytes 3, 7 and so on up to
        // 63.
        for (uint64_t i = 0; i < count; ++i) texels[i * 4 + 3] = 0xFF;
    }
    return D3D_OK;
}

// Brings the 32-bit texels up to date with the texture's own format and returns true if nothing
// had to be done. It has to run after writes and before the 32-bit texels are read, because
// UnlockRect does not convert.
bool cSoftwareTexture9::Refresh32() {
    if (!HasOwnFormat() || !mDirty) return true;
    for (uint32_t level = 0; level < mLevelCount; ++level) {
        const uint32_t w = LevelWidth(level), h = LevelHeight(level);
        // D3DX converts between surfaces, so the two raw blocks are dressed up as temporary ones.
        // Both have the same size, hence no filter is needed.
        cSoftwareSurface9* from = cSoftwareSurface9::CreateEmbedded(nullptr);
        cSoftwareSurface9* to = cSoftwareSurface9::CreateEmbedded(nullptr);
        bool ok = from && to;
        if (ok) {
            from->Attach(mOwn[level].get(), w * mBytes,
                         {mFormat, D3DRTYPE_SURFACE, 0, D3DPOOL_SYSTEMMEM, D3DMULTISAMPLE_NONE, 0, w, h}, mBytes);
            to->Attach(mLevels32[level].get(), w * 4,
                       {D3DFMT_A8R8G8B8, D3DRTYPE_SURFACE, 0, D3DPOOL_SYSTEMMEM, D3DMULTISAMPLE_NONE, 0, w, h}, 4);
            ok = KRD3DSucceeded(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr,
                                                           D3DX_FILTER_NONE, 0));
        }
        // Both wrappers are removed on success and failure alike, even if just one could be made;
        // the texel memory stays with the texture.
        if (from) from->Destroy();
        if (to) to->Destroy();
        // The dirty mark is still set on this path, so the next call converts all levels again.
        if (!ok) return false;
    }
    mDirty = false;
    return true;
}

// ---- vertex declarations ----

cSoftwareVertexDeclaration9* cSoftwareVertexDeclaration9::Create(cSoftwareDevice9* device, IDirect3DDevice9* inner,
                                                                 IDirect3DVertexDeclaration9* innerDeclaration,
                                                                 const D3DVERTEXELEMENT9* elements) {
    std::vector<D3DVERTEXELEMENT9> kept;
    bool hadTangents = false;
    uint32_t k = 0;
    // Stream 0xFF is Direct3D's end marker. Tangents and binormals are left out of the kept list,
    // but their presence is remembered for the stripped declaration below.
    for (; k < kMaxElements && elements[k].Stream != 0xFF; ++k) {
        const D3DVERTEXELEMENT9& e = elements[k];
        if (e.Usage == D3DDECLUSAGE_TANGENT || e.Usage == D3DDECLUSAGE_BINORMAL) {
            hadTangents = true;
            continue;
        }
        kept.push_back(e);
    }
    // No end marker was found within the limit, so the list is rejected. The caller still owns
    // innerDeclaration whenever null is returned.
    if (k == kMaxElements) return nullptr;
    auto* declaration = new (std::nothrow) cSoftwareVertexDeclaration9();
    if (!declaration) return nullptr;
    // Orders the elements by stream and then by offset, so those of one stream lie together in
    // ascending position. Elements that tie keep their given order.
    std::stable_sort(kept.begin(), kept.end(), [](const D3DVERTEXELEMENT9& a, const D3DVERTEXELEMENT9& b) {
        return a.Stream != b.Stream ? a.Stream < b.Stream : a.Offset < b.Offset;
    });
    // Colour index 0 is diffuse and index 1 specular. The stream count is the highest stream plus
    // one, not the number of streams in use: elements in streams 0 and 2 give 3.
    for (const D3DVERTEXELEMENT9& e : kept) {
        declaration->mPreTransformed |= e.Usage == D3DDECLUSAGE_POSITIONT;
        declaration->mDiffuse |= e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 0;
        declaration->mSpecular |= e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 1;
        declaration->mStreamCount = std::max<uint32_t>(declaration->mStreamCount, e.Stream + 1u);
    }
    // The marker was not copied in the loop, and CreateVertexDeclaration needs it to find the end
    // of the list.
    kept.push_back(D3DDECL_END);
    declaration->mElements = std::move(kept);
    declaration->mDevice = device;
    // Takes over the caller's reference, which the destructor releases.
    declaration->mInner = innerDeclaration;
    // A second inner declaration is made only if something was removed. Its failure is not fatal:
    // mStripped stays null and the declaration is still returned.
    if (hadTangents && KRD3DFailed(inner->CreateVertexDeclaration(declaration->mElements.data(),
                                                                  &declaration->mStripped)))
        declaration->mStripped = nullptr;
    return declaration;
}

cSoftwareVertexDeclaration9::~cSoftwareVertexDeclaration9() {
    if (mInner) mInner->Release();
    if (mStripped) mStripped->Release();
}

HRESULT cSoftwareVertexDeclaration9::QueryInterface(const GUID&, void** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT cSoftwareVertexDeclaration9::GetDevice(IDirect3DDevice9** out) { return AnswerDevice(mDevice, out); }

HRESULT cSoftwareVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count) {
    // Answered by the inner declaration, because mElements is sorted and lacks tangents and
    // binormals.
    return mInner->GetDeclaration(elements, count);
}

// ---- swap chain ----

cSoftwareSwapChain9::cSoftwareSwapChain9(cSoftwareDevice9* device, IDirect3DSwapChain9* inner)
    : cKRUnknownOf<IDirect3DSwapChain9>(kSoftwareCreatorReference), mDevice(device), mInner(inner) {
    // The chain forwards most calls to the device, so it keeps the device alive until its
    // destructor runs.
    mDevice->AddRef();
}

cSoftwareSwapChain9::~cSoftwareSwapChain9() { mDevice->Release(); }

HRESULT cSoftwareSwapChain9::QueryInterface(const GUID&, void** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

// The inner swap chain's count moves with ours; its last reference goes in the last Release.
uint32_t cSoftwareSwapChain9::AddRef() {
    mInner->AddRef();
    return cKRUnknownOf<IDirect3DSwapChain9>::AddRef();
}

uint32_t cSoftwareSwapChain9::Release() {
    // Released before the base class call, which may destroy this object and mInner with it.
    mInner->Release();
    return cKRUnknownOf<IDirect3DSwapChain9>::Release();
}

HRESULT cSoftwareSwapChain9::Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty,
                                     uint32_t) {
    // The chain has no presentation of its own: the device does the work, and the flags argument
    // is not passed on.
    return mDevice->Present(source, dest, window, dirty);
}

HRESULT cSoftwareSwapChain9::GetFrontBufferData(IDirect3DSurface9* dest) {
    return mDevice->GetFrontBufferData(0, dest);
}

HRESULT cSoftwareSwapChain9::GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) {
    return mDevice->GetBackBuffer(0, index, type, out);
}

HRESULT cSoftwareSwapChain9::GetRasterStatus(D3DRASTER_STATUS* out) { return mDevice->GetRasterStatus(0, out); }

HRESULT cSoftwareSwapChain9::GetDisplayMode(D3DDISPLAYMODE* out) {
    // The question goes to the Direct3D object for adapter 0, not to the inner swap chain.
    return mDevice->Direct3D()->GetAdapterDisplayMode(0, out);
}

HRESULT cSoftwareSwapChain9::GetDevice(IDirect3DDevice9** out) { return AnswerDevice(mDevice, out); }

HRESULT cSoftwareSwapChain9::GetPresentParameters(D3DPRESENT_PARAMETERS* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = mDevice->PresentParameters();
    return D3D_OK;
}

// ---- state blocks ----

void sSoftwareChangedFlags::SetAll(bool value) {
    matrices.fill(value);
    viewport = value;
    local.fill(value);
    textures.fill(value);
    streams.fill(value);
    indices = declaration = vertexShader = value;
}

cSoftwareStateBlock9::~cSoftwareStateBlock9() {
    ReleaseHeld();
    if (mInner) mInner->Release();
}

HRESULT cSoftwareStateBlock9::QueryInterface(const GUID&, void** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT cSoftwareStateBlock9::GetDevice(IDirect3DDevice9** out) { return AnswerDevice(mDevice, out); }

// Drops a reference for each flagged, non-null object and then clears the record, so a second call
// releases nothing. It must run while mChanged still holds the flags under which the references
// were taken.
void cSoftwareStateBlock9::ReleaseHeld() {
    for (size_t i = 0; i < mRecord.textures.size(); ++i)
        if (mChanged.textures[i] && mRecord.textures[i]) mRecord.textures[i]->Release();
    for (size_t i = 0; i < mRecord.streams.size(); ++i)
        if (mChanged.streams[i] && mRecord.streams[i].buffer) mRecord.streams[i].buffer->Release();
    if (mChanged.indices && mRecord.indices) mRecord.indices->Release();
    if (mChanged.declaration && mRecord.declaration) mRecord.declaration->Release();
    if (mChanged.vertexShader && mRecord.vertexShader) mRecord.vertexShader->Release();
    mRecord = {};
}

// The counterpart of ReleaseHeld and bound to the same conditions; a new kind of object in the
// record has to be added to both, or counts drift apart.
void cSoftwareStateBlock9::HoldChanged() {
    for (size_t i = 0; i < mRecord.textures.size(); ++i)
        if (mChanged.textures[i] && mRecord.textures[i]) mRecord.textures[i]->AddRef();
    for (size_t i = 0; i < mRecord.streams.size(); ++i)
        if (mChanged.streams[i] && mRecord.streams[i].buffer) mRecord.streams[i].buffer->AddRef();
    if (mChanged.indices && mRecord.indices) mRecord.indices->AddRef();
    if (mChanged.declaration && mRecord.declaration) mRecord.declaration->AddRef();
    if (mChanged.vertexShader && mRecord.vertexShader) mRecord.vertexShader->AddRef();
}

HRESULT cSoftwareStateBlock9::Capture() {
    // The inner block goes first, so that its failure leaves the record and the references as they
    // were.
    if (mInner) {
        const HRESULT result = mInner->Capture();
        if (KRD3DFailed(result)) return result;
    }
    // The old references go under the old flags, before SetAll changes them. Afterwards every
    // entry is flagged, so a later Apply writes the complete record.
    ReleaseHeld();
    mChanged.SetAll(true);
    mRecord = mDevice->Record();
    HoldChanged();
    return D3D_OK;
}

// Fills the block from a finished recording. The record is copied and its flagged objects gain
// references, while the reference to inner is taken over from the caller.
void cSoftwareStateBlock9::Take(const sSoftwareStateRecord& record, const sSoftwareChangedFlags& changed,
                                IDirect3DStateBlock9* inner) {
    ReleaseHeld();
    mRecord = record;
    mChanged = changed;
    HoldChanged();
    if (mInner) mInner->Release();
    mInner = inner;
}

HRESULT cSoftwareStateBlock9::Apply() {
    if (mInner) {
        const HRESULT result = mInner->Apply();
        if (KRD3DFailed(result)) return result;
    }
    // The block's objects are held across the calls below, which may drop the device's.
    const sSoftwareStateRecord r = mRecord;
    // Each flagged entry is replayed through the device's own setters, and unflagged ones are left
    // alone. Null is passed on too, so a texture stage recorded as empty is set to null.
    for (uint32_t slot = 0; slot < kKitSlotCount; ++slot)
        if (mChanged.local[slot]) mDevice->ApplyLocal(slot, r.local[slot]);
    if (mChanged.declaration) mDevice->SetVertexDeclaration(r.declaration);
    if (mChanged.vertexShader) mDevice->SetVertexShader(r.vertexShader);
    if (mChanged.indices) mDevice->SetIndices(r.indices);
    for (uint32_t s = 0; s < sSoftwareStateRecord::kStreams; ++s)
        if (mChanged.streams[s]) mDevice->SetStreamSource(s, r.streams[s].buffer, r.streams[s].offset, r.streams[s].stride);
    for (uint32_t t = 0; t < sSoftwareStateRecord::kStages; ++t)
        if (mChanged.textures[t]) mDevice->SetTexture(t, r.textures[t]);
    // The order gives the meaning of the matrix indices in the record: 0 is world, 1 view and 2
    // projection. The table must have an entry for each of the kMatrices slots.
    constexpr D3DTRANSFORMSTATETYPE kTransforms[3] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
    for (uint32_t m = 0; m < sSoftwareStateRecord::kMatrices; ++m)
        if (mChanged.matrices[m]) mDevice->SetTransform(kTransforms[m], &r.matrices[m]);
    if (mChanged.viewport) mDevice->SetViewport(&r.viewport);
    return D3D_OK;
}

}  // namespace nKRGraphic4
