/*
 * Backs the Direct3D 9 resource interfaces with plain system memory and keeps a count of the video
 * memory they would occupy. A texture builds a grid of surfaces by face and level, a surface or
 * buffer owns its bytes or views a caller's, and locks hand out pointers straight into those
 * bytes. The resources share one device core through a shared_ptr, so budget, use count and
 * managed list outlive the device while a resource remains. DEFAULT resources return their charge
 * when destroyed; managed ones take it in MakeResident and return it in Evict. Factories answer
 * null on failure, while interface methods answer with HRESULT codes.
 */
#include "platform/d3d9/SoftwareResources9.h"

#include "platform/d3d9/ShaderAssembler.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---- video memory ----

bool sKRD3DDeviceCore::ChargeIfFree(uint64_t bytes) {
    // The first test keeps the unsigned subtraction in the second from wrapping. With a budget of
    // 100 and 70 used, 30 bytes fit exactly (70 > 70 is false), while 40 are refused (70 > 60).
    if (bytes > budget || used > budget - bytes) return false;
    used += bytes;
    return true;
}

bool sKRD3DDeviceCore::Charge(uint64_t bytes) {
    if (ChargeIfFree(bytes)) return true;
    // A failed charge still leaves the managed resources evicted, even when the request exceeds
    // the whole budget. They come back one by one through MakeResident.
    EvictManaged();
    return ChargeIfFree(bytes);
}

// Clamps at zero, because an unsigned underflow would make the budget look exhausted for good.
void sKRD3DDeviceCore::Uncharge(uint64_t bytes) { used = bytes > used ? 0 : used - bytes; }

void sKRD3DDeviceCore::EvictManaged() {
    // Evicting never changes the list; copying guards against that all the same.
    const std::vector<cKRD3DManaged*> all = managed;
    for (cKRD3DManaged* resource : all) resource->Evict();
}

namespace {

// The managed list holds raw pointers, so a resource must leave it before its memory goes;
// otherwise the next EvictManaged would call into a dead object.
void Unregister(sKRD3DDeviceCore& core, cKRD3DManaged* resource) {
    auto& list = core.managed;
    list.erase(std::remove(list.begin(), list.end(), resource), list.end());
}

// The core's device pointer carries no reference, so the caller gets one of its own here. Once the
// device has ended the pointer is null, and the caller sees a null result with D3DERR_INVALIDCALL.
HRESULT AnswerDevice(const tKRD3DCore& core, IDirect3DDevice9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = core->device;
    if (!*out) return D3DERR_INVALIDCALL;
    (*out)->AddRef();
    return D3D_OK;
}

// The tag's raw bytes serve as the map key, since a vector of bytes has the ordering std::map
// needs and a GUID struct has none of its own.
std::vector<uint8_t> TagKey(const GUID& tag) {
    const auto* p = reinterpret_cast<const uint8_t*>(&tag);
    return std::vector<uint8_t>(p, p + sizeof tag);
}

// Fresh zeroed storage, or null when memory is exhausted.
std::unique_ptr<uint8_t[]> AllocateBytes(uint64_t size) {
    // Sizes above 2 GiB are refused before the cast to size_t, which could cut them short on a
    // 32-bit build. A size of zero still allocates one byte, so null means failure and nothing
    // else.
    if (size > (uint64_t(1) << 31)) return nullptr;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(std::max<uint64_t>(size, 1))]);
    if (bytes) std::memset(bytes.get(), 0, size_t(size));
    return bytes;
}

// Bounding both edges also keeps the row pitch within the 32 bits that store it: 16384 texels of
// 16 bytes come to 262144 bytes.
constexpr uint32_t kMaxSurfaceEdge = 16384;

}  // namespace

// ---- resource base ----

template <class I>
HRESULT cKRD3DResource<I>::GetDevice(IDirect3DDevice9** out) {
    return AnswerDevice(mCore, out);
}

// Stores a copy, so the caller's block may go away afterwards. A second call with the same tag
// replaces the first, and null data with size zero stores an empty entry that later lookups still
// find.
template <class I>
HRESULT cKRD3DResource<I>::SetPrivateData(const GUID& tag, const void* data, uint32_t size, uint32_t) {
    if (!data && size) return D3DERR_INVALIDCALL;
    const auto* p = static_cast<const uint8_t*>(data);
    mPrivateData[TagKey(tag)] = std::vector<uint8_t>(p, p + size);
    return D3D_OK;
}

template <class I>
HRESULT cKRD3DResource<I>::GetPrivateData(const GUID& tag, void* data, uint32_t* size) {
    if (!size) return D3DERR_INVALIDCALL;
    auto found = mPrivateData.find(TagKey(tag));
    if (found == mPrivateData.end()) return D3DERR_NOTFOUND;
    const uint32_t needed = uint32_t(found->second.size());
    // Null data is a size query and succeeds; a buffer that is too small fails but also learns the
    // size. With 20 bytes stored and *size at 16, the call sets *size to 20 and returns
    // D3DERR_MOREDATA without copying.
    if (!data || *size < needed) {
        *size = needed;
        return data ? D3DERR_MOREDATA : D3D_OK;
    }
    std::memcpy(data, found->second.data(), needed);
    *size = needed;
    return D3D_OK;
}

template <class I>
HRESULT cKRD3DResource<I>::FreePrivateData(const GUID& tag) {
    return mPrivateData.erase(TagKey(tag)) ? D3D_OK : D3DERR_NOTFOUND;
}

// The template bodies live in this source file, so other files can link only against the
// instantiations named here. A new resource interface needs its own line.
template class cKRD3DResource<IDirect3DSurface9>;
template class cKRD3DResource<IDirect3DTexture9>;
template class cKRD3DResource<IDirect3DCubeTexture9>;
template class cKRD3DResource<IDirect3DVertexBuffer9>;
template class cKRD3DResource<IDirect3DIndexBuffer9>;

// ---- surfaces ----

cKRD3DSurface* cKRD3DSurface::Create(tKRD3DCore core, const D3DSURFACE_DESC& desc, bool lockable,
                                     cKRD3DSurfaceContainer* container) {
    sKRD3DFormatInfo info;
    if (!KRD3DGetFormatInfo(desc.Format, &info)) return nullptr;
    if (desc.Width == 0 || desc.Height == 0 || desc.Width > kMaxSurfaceEdge || desc.Height > kMaxSurfaceEdge)
        return nullptr;
    auto* surface = new (std::nothrow) cKRD3DSurface(std::move(core), desc, info, lockable, container);
    if (!surface) return nullptr;
    // Deleting here leaves the shared accounts alone: the charge is still zero and the surface has
    // not been counted as a default resource.
    if (!surface->Allocate()) {
        delete surface;
        return nullptr;
    }
    return surface;
}

// Wraps rows that belong to the caller, so nothing is allocated or freed. Block-compressed formats
// are refused, which lets the size be simply pitch times height.
cKRD3DSurface* cKRD3DSurface::CreateView(tKRD3DCore core, const D3DSURFACE_DESC& desc, uint8_t* bits,
                                         uint32_t pitch, cKRD3DSurfaceContainer* container) {
    sKRD3DFormatInfo info;
    if (!bits || !KRD3DGetFormatInfo(desc.Format, &info) || info.blockBytes) return nullptr;
    if (desc.Width == 0 || desc.Height == 0 || desc.Width > kMaxSurfaceEdge || desc.Height > kMaxSurfaceEdge)
        return nullptr;
    if (pitch < KRD3DRowPitch(info, desc.Width)) return nullptr;
    // A view must stay unlockable, because LockRect builds its pointer from mPixels.bytes, which
    // is null when the rows come from mPixels.view.
    auto* surface = new (std::nothrow) cKRD3DSurface(std::move(core), desc, info, false, container);
    if (!surface) return nullptr;
    surface->mPixels.view = bits;
    surface->mPixels.size = uint64_t(pitch) * desc.Height;
    surface->mPixels.pitch = pitch;
    return surface;
}

cKRD3DSurface::cKRD3DSurface(tKRD3DCore core, const D3DSURFACE_DESC& desc, const sKRD3DFormatInfo& info,
                             bool lockable, cKRD3DSurfaceContainer* container)
    : cKRD3DResource(std::move(core), D3DRTYPE_SURFACE, desc.Pool),
      mDesc(desc),
      mInfo(info),
      mLockable(lockable),
      mContainer(container) {}

cKRD3DSurface::~cKRD3DSurface() {
    // The charge is zero unless SetCharge was called, so texture levels and system memory surfaces
    // give back nothing here.
    mCore->Uncharge(mCharge);
    if (mCountedDefault) --mCore->defaultResources;
}

// The flag makes repeated calls count once, matching the single decrement in the destructor.
void cKRD3DSurface::CountAsDefaultResource() {
    if (!mCountedDefault) ++mCore->defaultResources;
    mCountedDefault = true;
}

bool cKRD3DSurface::Allocate() {
    // The product is formed in 64 bits, so a large surface reaches the limit in AllocateBytes
    // instead of wrapping to a small allocation. The members change only after the allocation
    // succeeds.
    const uint64_t pitch = KRD3DRowPitch(mInfo, mDesc.Width);
    const uint64_t size = pitch * KRD3DRowCount(mInfo, mDesc.Height);
    auto bytes = AllocateBytes(size);
    if (!bytes) return false;
    mPixels.bytes = std::move(bytes);
    mPixels.size = size;
    mPixels.pitch = uint32_t(pitch);
    return true;
}

uint32_t cKRD3DSurface::AddRef() {
    if (mContainer) return mContainer->GetTextureInterface()->AddRef();
    return cKRD3DResource::AddRef();
}

// For a texture level the reference belongs to the texture. Dropping the last one can delete the
// texture and this surface with it, so nothing may touch a member after the forwarded call.
uint32_t cKRD3DSurface::Release() {
    if (mContainer) return mContainer->GetTextureInterface()->Release();
    return cKRD3DResource::Release();
}

HRESULT cKRD3DSurface::GetContainer(const GUID& iid, void** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!mContainer) return E_NOINTERFACE;
    // The texture answers for itself; its interface is the only one handed out.
    IDirect3DBaseTexture9* texture = mContainer->GetTextureInterface();
    texture->AddRef();
    *out = texture;
    (void)iid;
    return D3D_OK;
}

HRESULT cKRD3DSurface::GetDesc(D3DSURFACE_DESC* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = mDesc;
    return D3D_OK;
}

HRESULT cKRD3DSurface::CheckLockRect(const RECT& r) const {
    // The signed tests come first: once left and top are known to be non-negative and smaller than
    // right and bottom, the casts to unsigned cannot turn a negative edge into a large one. Empty
    // rectangles are refused.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || uint32_t(r.right) > mDesc.Width ||
        uint32_t(r.bottom) > mDesc.Height)
        return D3DERR_INVALIDCALL;
    if (mInfo.blockBytes) {
        // Compressed surfaces lock whole blocks; edges may stop at the surface's edge.
        auto aligned = [](int32_t edge, uint32_t limit) { return edge % 4 == 0 || uint32_t(edge) == limit; };
        // On a compressed surface 10 texels wide, a right edge of 8 passes as a multiple of 4 and
        // 10 passes as the surface's own edge, but 9 is refused.
        if (r.left % 4 || r.top % 4 || !aligned(r.right, mDesc.Width) || !aligned(r.bottom, mDesc.Height))
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT cKRD3DSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    // A surface takes one lock at a time, unlike a buffer, whose locks nest.
    if (!locked || !mLockable || mLocked) return D3DERR_INVALIDCALL;
    if (rect && KRD3DFailed(CheckLockRect(*rect))) return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_DISCARD) && (mDesc.Usage & D3DUSAGE_DYNAMIC)) {
        // Fresh rows, allocated before the old ones go, so the address always changes.
        auto fresh = AllocateBytes(mPixels.size);
        // Failing here leaves the old rows in place and the surface unlocked, so the caller can
        // carry on with the previous contents.
        if (!fresh) return E_OUTOFMEMORY;
        mPixels.bytes = std::move(fresh);
    }
    uint64_t offset = 0;
    if (rect) {
        // Compressed rows are rows of 4x4 blocks, so texel positions are divided by 4 first. With
        // 8-byte blocks and a pitch of 24, left 4 and top 8 give 2 * 24 + 1 * 8 = 56.
        if (mInfo.blockBytes)
            offset = uint64_t(rect->top / 4) * mPixels.pitch + uint64_t(rect->left / 4) * mInfo.blockBytes;
        else
            offset = uint64_t(rect->top) * mPixels.pitch + uint64_t(rect->left) * (mInfo.bitsPerPixel / 8);
    }
    locked->Pitch = int32_t(mPixels.pitch);
    locked->pBits = mPixels.bytes.get() + offset;
    mLocked = true;
    // The texture is marked dirty when the lock is taken, not when it ends, so a writing lock
    // counts even if the caller changes nothing.
    if (!(flags & (D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE))) MarkContainerDirty();
    return D3D_OK;
}

HRESULT cKRD3DSurface::UnlockRect() {
    if (!mLocked) return D3DERR_INVALIDCALL;
    mLocked = false;
    return D3D_OK;
}

// Device contexts are not offered for any surface; the handle is cleared so that a caller who
// ignores the result does not use a stale one.
HRESULT cKRD3DSurface::GetDC(HDC* out) {
    if (out) *out = nullptr;
    return D3DERR_INVALIDCALL;
}

HRESULT cKRD3DSurface::ReleaseDC(HDC) { return D3DERR_INVALIDCALL; }

void cKRD3DSurface::MarkContainerDirty() {
    if (mContainer) mContainer->MarkDirty();
}

// ---- textures ----

template <class I>
cKRD3DTextureBase<I>::cKRD3DTextureBase(tKRD3DCore core, D3DRESOURCETYPE type, D3DPOOL pool, uint32_t faces,
                                        uint32_t levels, uint32_t usage, D3DFORMAT format)
    : cKRD3DResource<I>(std::move(core), type, pool),
      mFaceCount(faces),
      mLevelCount(levels),
      mUsage(usage),
      mFormat(format) {
    if (pool == D3DPOOL_MANAGED) this->mCore->managed.push_back(this);
}

template <class I>
cKRD3DTextureBase<I>::~cKRD3DTextureBase() {
    if (this->mPool == D3DPOOL_MANAGED) {
        // Evict returns the resident charge and zeroes mCharge, so the Uncharge below subtracts
        // nothing a second time for a managed texture. For the other pools that later call returns
        // whatever was charged.
        Evict();
        Unregister(*this->mCore, this);
    }
    this->mCore->Uncharge(mCharge);
    if (mCountedDefault) --this->mCore->defaultResources;
    // Levels are deleted directly, because their Release would forward to this texture, which is
    // already being destroyed.
    for (cKRD3DSurface* level : mLevels) level->DestroyLevel();
}

template <class I>
bool cKRD3DTextureBase<I>::Build(uint32_t width, uint32_t height) {
    // Levels of a DEFAULT texture lock only when it is dynamic; render targets and
    // depth textures never lock.
    const bool lockable = this->mPool != D3DPOOL_DEFAULT ||
                          ((mUsage & D3DUSAGE_DYNAMIC) && !(mUsage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)));
    // Surfaces are stored face by face, the order Level() relies on. In a cube texture with 4
    // levels, face 2 level 1 sits at 2 * 4 + 1 = 9.
    for (uint32_t face = 0; face < mFaceCount; ++face) {
        for (uint32_t level = 0; level < mLevelCount; ++level) {
            // Each edge halves per level but never drops below one texel: an 8x2 texture has
            // levels of 8x2, 4x1, 2x1 and 1x1.
            const D3DSURFACE_DESC desc{mFormat, D3DRTYPE_SURFACE, mUsage, this->mPool, D3DMULTISAMPLE_NONE, 0,
                                       std::max(width >> level, 1u), std::max(height >> level, 1u)};
            cKRD3DSurface* surface = cKRD3DSurface::Create(this->mCore, desc, lockable, this);
            // Surfaces made before a failure stay in mLevels and are freed by the destructor.
            // Level() assumes the full grid, so after a failure the texture may only be released.
            if (!surface) return false;
            mLevels.push_back(surface);
        }
    }
    return true;
}

template <class I>
bool cKRD3DTextureBase<I>::BuildViews(uint32_t width, uint32_t height, uint8_t* const* levels) {
    sKRD3DFormatInfo info;
    // The levels array must hold mLevelCount pointers. A null entry makes CreateView fail, and
    // with it the whole build.
    if (mFaceCount != 1 || !KRD3DGetFormatInfo(mFormat, &info) || info.blockBytes) return false;
    for (uint32_t level = 0; level < mLevelCount; ++level) {
        const D3DSURFACE_DESC desc{mFormat, D3DRTYPE_SURFACE, mUsage, this->mPool, D3DMULTISAMPLE_NONE, 0,
                                   std::max(width >> level, 1u), std::max(height >> level, 1u)};
        cKRD3DSurface* surface = cKRD3DSurface::CreateView(this->mCore, desc, levels[level],
                                                           uint32_t(KRD3DRowPitch(info, desc.Width)), this);
        if (!surface) return false;
        mLevels.push_back(surface);
    }
    return true;
}

template <class I>
uint64_t cKRD3DTextureBase<I>::BytesFromLevel(uint32_t first) const {
    // A raised LOD leaves out the larger levels. For one 4x4 face at 4 bytes per texel with packed
    // rows, the levels take 64, 16 and 4 bytes: 84 from level 0, but 20 from level 1.
    uint64_t total = 0;
    for (uint32_t face = 0; face < mFaceCount; ++face)
        for (uint32_t level = first; level < mLevelCount; ++level) total += Level(face, level)->ByteSize();
    return total;
}

template <class I>
bool cKRD3DTextureBase<I>::MakeResident() {
    // Only managed resources are charged on use; the other pools hold their memory always.
    if (this->mPool != D3DPOOL_MANAGED || mResident) return true;
    // A managed texture that does not fit stays in system memory; drawing reads it there.
    const uint64_t bytes = BytesFromLevel(mLod);
    // Charge would evict the other managed resources to make room, so becoming resident uses only
    // memory that is free already.
    if (!this->mCore->ChargeIfFree(bytes)) return false;
    // The amount is remembered because SetLOD changes mLod before it calls Evict; recomputing it
    // there would return a different number of bytes than was taken.
    mCharge = bytes;
    mResident = true;
    return true;
}

// Only the accounting changes. The pixel rows stay where they are, so surface pointers and locks
// remain valid, and a repeated call does nothing.
template <class I>
void cKRD3DTextureBase<I>::Evict() {
    if (!mResident) return;
    this->mCore->Uncharge(mCharge);
    mCharge = 0;
    mResident = false;
}

template <class I>
uint32_t cKRD3DTextureBase<I>::SetLOD(uint32_t lod) {
    // Only managed textures have a level of detail.
    if (this->mPool != D3DPOOL_MANAGED) return 0;
    const uint32_t old = mLod;
    // A value past the last level is clamped to it, so at least the smallest level stays in use.
    mLod = std::min(lod, mLevelCount - 1);
    // The charge depends on the LOD, so a resident texture is charged again. Lowering the LOD
    // needs more bytes, and if they do not fit the texture is left non-resident.
    if (mResident && mLod != old) {
        Evict();
        MakeResident();
    }
    return old;
}

template <class I>
HRESULT cKRD3DTextureBase<I>::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) {
    // The filter is only recorded for GetAutoGenFilterType to return; GenerateMipSubLevels does no
    // work in this class.
    if (filter == D3DTEXF_NONE || filter > D3DTEXF_ANISOTROPIC) return D3DERR_INVALIDCALL;
    mAutoGenFilter = filter;
    return D3D_OK;
}

template <class I>
HRESULT cKRD3DTextureBase<I>::LevelDesc(uint32_t level, D3DSURFACE_DESC* out) {
    // Face 0 answers for a cube texture too, since Build gives a level the same description on
    // every face. Level() returns null for a level out of range.
    cKRD3DSurface* surface = Level(0, level);
    if (!surface || !out) return D3DERR_INVALIDCALL;
    return surface->GetDesc(out);
}

template class cKRD3DTextureBase<IDirect3DTexture9>;
template class cKRD3DTextureBase<IDirect3DCubeTexture9>;

namespace {

// The reference taken here lands on the owning texture, so holding a level keeps the whole texture
// alive. A null surface, from a bad face or level, also clears the caller's pointer.
HRESULT AnswerSurface(cKRD3DSurface* surface, IDirect3DSurface9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = surface;
    if (!surface) return D3DERR_INVALIDCALL;
    surface->AddRef();
    return D3D_OK;
}

HRESULT LockLevel(cKRD3DSurface* surface, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    return surface ? surface->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT UnlockLevel(cKRD3DSurface* surface) { return surface ? surface->UnlockRect() : D3DERR_INVALIDCALL; }

}  // namespace

HRESULT cKRD3DTexture::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** out) {
    return AnswerSurface(Level(0, level), out);
}

HRESULT cKRD3DTexture::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    return LockLevel(Level(0, level), locked, rect, flags);
}

HRESULT cKRD3DTexture::UnlockRect(uint32_t level) { return UnlockLevel(Level(0, level)); }

HRESULT cKRD3DTexture::AddDirtyRect(const RECT*) {
    // The rectangle is ignored: there is one dirty flag for the whole texture, which the cube
    // version shares among its six faces.
    MarkDirty();
    return D3D_OK;
}

HRESULT cKRD3DCubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level, IDirect3DSurface9** out) {
    return AnswerSurface(Level(face, level), out);
}

HRESULT cKRD3DCubeTexture::LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                                    uint32_t flags) {
    return LockLevel(Level(face, level), locked, rect, flags);
}

HRESULT cKRD3DCubeTexture::UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) {
    return UnlockLevel(Level(face, level));
}

HRESULT cKRD3DCubeTexture::AddDirtyRect(D3DCUBEMAP_FACES face, const RECT*) {
    if (face > D3DCUBEMAP_FACE_NEGATIVE_Z) return D3DERR_INVALIDCALL;
    MarkDirty();
    return D3D_OK;
}

// The cast checks the real type at run time, so a cube texture or another implementation's object
// gives null, as does a null pointer.
cKRD3DTextureBase<IDirect3DTexture9>* KRD3DAsTexture(IDirect3DBaseTexture9* texture) {
    return dynamic_cast<cKRD3DTextureBase<IDirect3DTexture9>*>(texture);
}

cKRD3DTextureBase<IDirect3DCubeTexture9>* KRD3DAsCubeTexture(IDirect3DBaseTexture9* texture) {
    return dynamic_cast<cKRD3DTextureBase<IDirect3DCubeTexture9>*>(texture);
}

// ---- buffers ----

template <class I, class Desc>
cKRD3DBuffer<I, Desc>* cKRD3DBuffer<I, Desc>::Create(tKRD3DCore core, const Desc& desc) {
    // The bytes come first because the constructor of a managed buffer registers it with the core;
    // running out of memory here leaves no trace in the list.
    auto bytes = AllocateBytes(desc.Size);
    if (!bytes) return nullptr;
    auto* buffer = new (std::nothrow) cKRD3DBuffer(std::move(core), desc);
    if (!buffer) return nullptr;
    buffer->mBytes = std::move(bytes);
    return buffer;
}

template <class I, class Desc>
cKRD3DBuffer<I, Desc>* cKRD3DBuffer<I, Desc>::CreateView(tKRD3DCore core, const Desc& desc, const uint8_t* bytes) {
    // A view's bytes belong to the caller, and the managed pool is refused, so a view never enters
    // the managed list.
    if (!bytes || desc.Pool == D3DPOOL_MANAGED) return nullptr;
    auto* buffer = new (std::nothrow) cKRD3DBuffer(std::move(core), desc);
    if (buffer) buffer->mView = bytes;
    return buffer;
}

template <class I, class Desc>
cKRD3DBuffer<I, Desc>::cKRD3DBuffer(tKRD3DCore core, const Desc& desc)
    : cKRD3DResource<I>(std::move(core), desc.Type, desc.Pool), mDesc(desc) {
    if (desc.Pool == D3DPOOL_MANAGED) this->mCore->managed.push_back(this);
}

template <class I, class Desc>
cKRD3DBuffer<I, Desc>::~cKRD3DBuffer() {
    if (this->mPool == D3DPOOL_MANAGED) {
        Evict();
        Unregister(*this->mCore, this);
    }
    // The constructor takes no charge, so whoever creates a DEFAULT buffer must have charged
    // exactly mDesc.Size for this to balance.
    if (this->mPool == D3DPOOL_DEFAULT) this->mCore->Uncharge(mDesc.Size);
    if (mCountedDefault) --this->mCore->defaultResources;
}

template <class I, class Desc>
HRESULT cKRD3DBuffer<I, Desc>::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    // A size of zero skips the length check and locks from offset onwards. The sum is widened to
    // 64 bits because offset 16 plus size 0xFFFFFFFF would wrap to 15 and pass.
    if (mView || offset > mDesc.Size || (size && uint64_t(offset) + size > mDesc.Size)) return D3DERR_INVALIDCALL;
    // A nested discard does not swap, since the outer lock's pointer must keep referring to the
    // current block. After a swap the caller sees the contents from two discards back, or zeros
    // the first time.
    if ((flags & D3DLOCK_DISCARD) && (mDesc.Usage & D3DUSAGE_DYNAMIC) && mLockCount == 0) {
        // Draws finish before they return, so two blocks in turn keep the data of the
        // last draw intact without allocating on every discard of a ring.
        if (!mSpare) mSpare = AllocateBytes(mDesc.Size);
        if (!mSpare) return E_OUTOFMEMORY;
        std::swap(mBytes, mSpare);
    }
    ++mLockCount;
    *data = mBytes.get() + offset;
    return D3D_OK;
}

template <class I, class Desc>
HRESULT cKRD3DBuffer<I, Desc>::Unlock() {
    // Each Unlock undoes one Lock, and an unmatched call fails instead of wrapping the count.
    if (mLockCount == 0) return D3DERR_INVALIDCALL;
    --mLockCount;
    return D3D_OK;
}

template <class I, class Desc>
bool cKRD3DBuffer<I, Desc>::MakeResident() {
    // Only managed resources are charged on use; the other pools hold their memory always.
    if (this->mPool != D3DPOOL_MANAGED || mResident) return true;
    if (!this->mCore->ChargeIfFree(mDesc.Size)) return false;
    mResident = true;
    return true;
}

template <class I, class Desc>
void cKRD3DBuffer<I, Desc>::Evict() {
    if (!mResident) return;
    this->mCore->Uncharge(mDesc.Size);
    mResident = false;
}

template class cKRD3DBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
template class cKRD3DBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// ---- queries, declarations, shaders ----

namespace {

HRESULT NoInterface(void** out) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
}

}  // namespace

HRESULT cKRD3DEventQuery::QueryInterface(const GUID&, void** out) { return NoInterface(out); }

HRESULT cKRD3DEventQuery::GetDevice(IDirect3DDevice9** out) { return AnswerDevice(mCore, out); }

HRESULT cKRD3DEventQuery::Issue(uint32_t flags) {
    // Events only mark an end.
    return flags & D3DISSUE_BEGIN ? D3DERR_INVALIDCALL : D3D_OK;
}

// The answer is always "done". Null data or a size of zero is a plain poll and succeeds, while a
// buffer of 1 to 3 bytes cannot hold the result and is refused.
HRESULT cKRD3DEventQuery::GetData(void* data, uint32_t size, uint32_t) {
    if (data && size >= sizeof(int32_t)) {
        const int32_t done = 1;
        std::memcpy(data, &done, sizeof done);
    } else if (data && size) {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

cKRD3DVertexDeclaration* cKRD3DVertexDeclaration::Create(tKRD3DCore core, const D3DVERTEXELEMENT9* elements) {
    if (!elements) return nullptr;
    std::vector<D3DVERTEXELEMENT9> list;
    for (uint32_t i = 0; i < kMaxElements; ++i) {
        list.push_back(elements[i]);
        // The end marker is kept in the copy, so two elements plus the marker give a list of
        // three. Reading stops at the marker, and a list without one within kMaxElements entries
        // is refused.
        if (elements[i].Stream == 0xFF) return new cKRD3DVertexDeclaration(std::move(core), std::move(list));
    }
    return nullptr;
}

HRESULT cKRD3DVertexDeclaration::QueryInterface(const GUID&, void** out) { return NoInterface(out); }

HRESULT cKRD3DVertexDeclaration::GetDevice(IDirect3DDevice9** out) { return AnswerDevice(mCore, out); }

HRESULT cKRD3DVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count) {
    if (!count) return D3DERR_INVALIDCALL;
    // The incoming *count is not consulted, so the caller's array must already have room for the
    // whole list, marker included. Passing null elements first yields that number.
    if (elements) std::copy(mElements.begin(), mElements.end(), elements);
    *count = uint32_t(mElements.size());
    return D3D_OK;
}

template <class I>
cKRD3DShader<I>* cKRD3DShader<I>::Create(tKRD3DCore core, const uint32_t* function, uint32_t kind) {
    // The upper half of the version token names the kind of shader: 0xFFFE0300 shifted right by 16
    // gives 0xFFFE, a vertex shader.
    if (!function || (function[0] >> 16) != kind) return nullptr;
    size_t count = 0;
    std::string error;
    // The length is not passed in, so it is measured from the tokens themselves, up to kMaxTokens.
    // The program is then copied, and the caller's array is not needed afterwards.
    if (!KRMeasureShader(function, kMaxTokens, &count, &error)) return nullptr;
    return new cKRD3DShader(std::move(core), std::vector<uint32_t>(function, function + count));
}

template <class I>
HRESULT cKRD3DShader<I>::QueryInterface(const GUID&, void** out) {
    return NoInterface(out);
}

template <class I>
HRESULT cKRD3DShader<I>::GetDevice(IDirect3DDevice9** out) {
    return AnswerDevice(mCore, out);
}

template <class I>
HRESULT cKRD3DShader<I>::GetFunction(void* data, uint32_t* size) {
    if (!size) return D3DERR_INVALIDCALL;
    const uint32_t bytes = uint32_t(mTokens.size() * sizeof(uint32_t));
    if (data) {
        // Sizes are in bytes, so 10 tokens need 40. A buffer that is too small fails with *size
        // unchanged, unlike GetPrivateData; the needed size comes from a call with null data.
        if (*size < bytes) return D3DERR_INVALIDCALL;
        std::memcpy(data, mTokens.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

template class cKRD3DShader<IDirect3DVertexShader9>;
template class cKRD3DShader<IDirect3DPixelShader9>;
