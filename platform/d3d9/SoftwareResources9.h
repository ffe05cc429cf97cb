#pragma once
#include "platform/d3d9/D3D9FormatInfo.h"
#include "platform/d3d9/D3DCounted.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// The software device's resources: surfaces, textures, cube textures, vertex and index
// buffers, queries, declarations and shader programs. They share one record of video
// memory with their device, which may end before they do.

class cKRD3DManaged;

// Video memory of one device: a fixed budget that D3DPOOL_DEFAULT resources take from
// when created and managed resources while resident. A DEFAULT creation that does not
// fit first evicts the managed resources; if it still does not fit it fails.
struct sKRD3DDeviceCore {
    IDirect3DDevice9* device = nullptr;  // null once the device has ended; no reference
    uint64_t budget = 0;
    uint64_t used = 0;
    // Application-created D3DPOOL_DEFAULT resources alive; Reset refuses while any are.
    uint32_t defaultResources = 0;
    std::vector<cKRD3DManaged*> managed;

    // Takes bytes from the budget, evicting managed resources when needed.
    bool Charge(uint64_t bytes);
    void Uncharge(uint64_t bytes);
    // Takes bytes only when they fit without evicting anything.
    bool ChargeIfFree(uint64_t bytes);
    void EvictManaged();
};
using tKRD3DCore = std::shared_ptr<sKRD3DDeviceCore>;

// A managed resource: kept in system memory, with a resident copy in video memory that
// the device may drop at any time.
class cKRD3DManaged {
public:
    virtual void Evict() = 0;

protected:
    ~cKRD3DManaged() = default;
};

// Reference counting, device, private data and priority for every resource interface.
template <class I>
class cKRD3DResource : public cKRD3DCounted<uint32_t, I> {
public:
    cKRD3DResource(tKRD3DCore core, D3DRESOURCETYPE type, D3DPOOL pool) : mCore(std::move(core)), mType(type), mPool(pool) {}
    cKRD3DResource(const cKRD3DResource&) = delete;
    cKRD3DResource& operator=(const cKRD3DResource&) = delete;

    HRESULT QueryInterface(const GUID&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    HRESULT SetPrivateData(const GUID& tag, const void* data, uint32_t size, uint32_t flags) override;
    HRESULT GetPrivateData(const GUID& tag, void* data, uint32_t* size) override;
    HRESULT FreePrivateData(const GUID& tag) override;
    // Priorities count for managed resources only.
    uint32_t SetPriority(uint32_t priority) override {
        if (mPool != D3DPOOL_MANAGED) return 0;
        const uint32_t old = mPriority;
        mPriority = priority;
        return old;
    }
    uint32_t GetPriority() override { return mPool == D3DPOOL_MANAGED ? mPriority : 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return mType; }

    D3DPOOL GetPoolValue() const { return mPool; }
    const tKRD3DCore& GetCore() const { return mCore; }

protected:
    virtual ~cKRD3DResource() = default;

    tKRD3DCore mCore;
    D3DRESOURCETYPE mType;
    D3DPOOL mPool;
    uint32_t mPriority = 0;
    std::map<std::vector<uint8_t>, std::vector<uint8_t>> mPrivateData;
};

// Pixel rows owned by a surface.
struct sKRD3DPixels {
    std::unique_ptr<uint8_t[]> bytes;
    uint8_t* view = nullptr;  // rows owned by someone else (a view surface)
    uint64_t size = 0;
    uint32_t pitch = 0;
};

class cKRD3DSurface;

// What a surface reports to the texture it belongs to.
class cKRD3DSurfaceContainer {
public:
    virtual IDirect3DBaseTexture9* GetTextureInterface() = 0;
    virtual void MarkDirty() = 0;

protected:
    ~cKRD3DSurfaceContainer() = default;
};

// A surface: an off-screen plain surface, a render target, a depth/stencil surface, a
// back buffer or one level of a texture. A texture's levels count their references on
// the texture, as Direct3D does.
class cKRD3DSurface final : public cKRD3DResource<IDirect3DSurface9> {
public:
    // Allocates zeroed rows; null when the size is out of range or memory is exhausted.
    static cKRD3DSurface* Create(tKRD3DCore core, const D3DSURFACE_DESC& desc, bool lockable,
                                 cKRD3DSurfaceContainer* container);
    // A surface over rows its caller owns and keeps alive longer than the surface (pitch
    // at least a row, pitch x height bytes); not lockable. Null for an unusable format,
    // size or pitch. Lets another owner of pixel memory draw through the rasterizer.
    static cKRD3DSurface* CreateView(tKRD3DCore core, const D3DSURFACE_DESC& desc, uint8_t* bits, uint32_t pitch,
                                     cKRD3DSurfaceContainer* container);

    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetContainer(const GUID& iid, void** out) override;
    HRESULT GetDesc(D3DSURFACE_DESC* out) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetDC(HDC* out) override;
    HRESULT ReleaseDC(HDC dc) override;

    // Direct access for the device and the rasterizer.
    const D3DSURFACE_DESC& Desc() const { return mDesc; }
    const sKRD3DFormatInfo& Info() const { return mInfo; }
    uint8_t* Bits() { return mPixels.view ? mPixels.view : mPixels.bytes.get(); }
    uint32_t Pitch() const { return mPixels.pitch; }
    uint64_t ByteSize() const { return mPixels.size; }
    bool IsLocked() const { return mLocked; }
    bool IsTextureLevel() const { return mContainer != nullptr; }
    void MarkContainerDirty();
    // The bytes this surface takes from video memory when in D3DPOOL_DEFAULT.
    void SetCharge(uint64_t bytes) { mCharge = bytes; }
    // Counts as an application-made D3DPOOL_DEFAULT resource until it ends.
    void CountAsDefaultResource();

    // Only a texture deletes its levels.
    void DestroyLevel() { delete this; }

private:
    cKRD3DSurface(tKRD3DCore core, const D3DSURFACE_DESC& desc, const sKRD3DFormatInfo& info, bool lockable,
                  cKRD3DSurfaceContainer* container);
    ~cKRD3DSurface() override;
    bool Allocate();
    HRESULT CheckLockRect(const RECT& rect) const;

    D3DSURFACE_DESC mDesc;
    sKRD3DFormatInfo mInfo;
    sKRD3DPixels mPixels;
    bool mLockable;
    bool mLocked = false;
    bool mCountedDefault = false;
    uint64_t mCharge = 0;
    cKRD3DSurfaceContainer* mContainer;
};

// Textures and cube textures: faces x levels of surfaces.
template <class I>
class cKRD3DTextureBase : public cKRD3DResource<I>, public cKRD3DSurfaceContainer, public cKRD3DManaged {
public:
    uint32_t SetLOD(uint32_t lod) override;
    uint32_t GetLOD() override { return this->mPool == D3DPOOL_MANAGED ? mLod : 0; }
    uint32_t GetLevelCount() override { return mLevelCount; }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) override;
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return mAutoGenFilter; }
    void GenerateMipSubLevels() override {}
    void PreLoad() override { MakeResident(); }

    IDirect3DBaseTexture9* GetTextureInterface() override { return this; }
    void MarkDirty() override { mDirty = true; }
    void Evict() override;

    // Managed textures become resident when drawn with; false when they do not fit. The
    // other pools always hold their memory.
    bool MakeResident();
    bool IsResident() const { return mResident; }
    bool IsDirty() const { return mDirty; }
    void ClearDirty() { mDirty = false; }
    uint32_t FaceCount() const { return mFaceCount; }
    cKRD3DSurface* Level(uint32_t face, uint32_t level) const {
        return face < mFaceCount && level < mLevelCount ? mLevels[face * mLevelCount + level] : nullptr;
    }
    // Bytes of the levels from first on, over every face.
    uint64_t BytesFromLevel(uint32_t first) const;
    uint32_t Usage() const { return mUsage; }
    D3DFORMAT Format() const { return mFormat; }

    // Makes every level; false (and nothing made) when memory is exhausted.
    bool Build(uint32_t width, uint32_t height);
    // Makes every level of a one-face texture as a view of rows the caller owns (level
    // k: max(width >> k, 1) x max(height >> k, 1) texels, packed rows); false when a
    // level cannot be made.
    bool BuildViews(uint32_t width, uint32_t height, uint8_t* const* levels);

protected:
    cKRD3DTextureBase(tKRD3DCore core, D3DRESOURCETYPE type, D3DPOOL pool, uint32_t faces, uint32_t levels,
                      uint32_t usage, D3DFORMAT format);
    ~cKRD3DTextureBase() override;
    HRESULT LevelDesc(uint32_t level, D3DSURFACE_DESC* out);

    uint32_t mFaceCount;
    uint32_t mLevelCount;
    uint32_t mUsage;
    D3DFORMAT mFormat;
    uint32_t mLod = 0;
    bool mResident = false;
    bool mDirty = true;
    bool mCountedDefault = false;
    uint64_t mCharge = 0;
    D3DTEXTUREFILTERTYPE mAutoGenFilter = D3DTEXF_LINEAR;
    std::vector<cKRD3DSurface*> mLevels;

    friend class cKRSoftwareDirect3DDevice9;
};

class cKRD3DTexture final : public cKRD3DTextureBase<IDirect3DTexture9> {
public:
    cKRD3DTexture(tKRD3DCore core, D3DPOOL pool, uint32_t levels, uint32_t usage, D3DFORMAT format)
        : cKRD3DTextureBase(std::move(core), D3DRTYPE_TEXTURE, pool, 1, levels, usage, format) {}
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* out) override { return LevelDesc(level, out); }
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** out) override;
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;
    HRESULT AddDirtyRect(const RECT* rect) override;
};

class cKRD3DCubeTexture final : public cKRD3DTextureBase<IDirect3DCubeTexture9> {
public:
    cKRD3DCubeTexture(tKRD3DCore core, D3DPOOL pool, uint32_t levels, uint32_t usage, D3DFORMAT format)
        : cKRD3DTextureBase(std::move(core), D3DRTYPE_CUBETEXTURE, pool, 6, levels, usage, format) {}
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* out) override { return LevelDesc(level, out); }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level, IDirect3DSurface9** out) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                     uint32_t flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) override;
};

// The software object behind a base-texture pointer, or null for a foreign object.
cKRD3DTextureBase<IDirect3DTexture9>* KRD3DAsTexture(IDirect3DBaseTexture9* texture);
cKRD3DTextureBase<IDirect3DCubeTexture9>* KRD3DAsCubeTexture(IDirect3DBaseTexture9* texture);

// Vertex and index buffers: bytes with nested locks. A D3DLOCK_DISCARD lock of a
// dynamic buffer gives other storage (two blocks in turn), so the data the last draw
// read stays intact.
template <class I, class Desc>
class cKRD3DBuffer final : public cKRD3DResource<I>, public cKRD3DManaged {
public:
    static cKRD3DBuffer* Create(tKRD3DCore core, const Desc& desc);
    // A buffer over desc.Size bytes its caller owns and keeps alive longer than the
    // buffer; it cannot be locked.
    static cKRD3DBuffer* CreateView(tKRD3DCore core, const Desc& desc, const uint8_t* bytes);

    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(Desc* out) override {
        if (!out) return D3DERR_INVALIDCALL;
        *out = mDesc;
        return D3D_OK;
    }
    void PreLoad() override { MakeResident(); }
    void Evict() override;
    bool MakeResident();

    const uint8_t* Bytes() const { return mView ? mView : mBytes.get(); }
    const Desc& Description() const { return mDesc; }
    uint32_t LockCount() const { return mLockCount; }

private:
    cKRD3DBuffer(tKRD3DCore core, const Desc& desc);
    ~cKRD3DBuffer() override;

    Desc mDesc;
    std::unique_ptr<uint8_t[]> mBytes;
    std::unique_ptr<uint8_t[]> mSpare;  // a dynamic buffer's other block, made by its first discard
    const uint8_t* mView = nullptr;     // bytes owned by someone else
    uint32_t mLockCount = 0;
    bool mResident = false;
    bool mCountedDefault = false;

    friend class cKRSoftwareDirect3DDevice9;
};
using cKRD3DVertexBuffer = cKRD3DBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
using cKRD3DIndexBuffer = cKRD3DBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// An event query: the software device finishes every command before it returns, so an
// issued event is signalled at once.
class cKRD3DEventQuery final : public cKRD3DCounted<uint32_t, IDirect3DQuery9> {
public:
    explicit cKRD3DEventQuery(tKRD3DCore core) : mCore(std::move(core)) {}
    HRESULT QueryInterface(const GUID&, void** out) override;
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    D3DQUERYTYPE GetType() override { return D3DQUERYTYPE_EVENT; }
    uint32_t GetDataSize() override { return sizeof(int32_t); }
    HRESULT Issue(uint32_t flags) override;
    HRESULT GetData(void* data, uint32_t size, uint32_t flags) override;

private:
    ~cKRD3DEventQuery() = default;
    tKRD3DCore mCore;
};

// A vertex declaration: its elements up to and with the end marker.
class cKRD3DVertexDeclaration final : public cKRD3DCounted<uint32_t, IDirect3DVertexDeclaration9> {
public:
    // Null when the list has no end marker within the element limit.
    static cKRD3DVertexDeclaration* Create(tKRD3DCore core, const D3DVERTEXELEMENT9* elements);
    HRESULT QueryInterface(const GUID&, void** out) override;
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count) override;
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return mElements; }

    static constexpr uint32_t kMaxElements = 64;

private:
    cKRD3DVertexDeclaration(tKRD3DCore core, std::vector<D3DVERTEXELEMENT9> elements)
        : mCore(std::move(core)), mElements(std::move(elements)) {}
    ~cKRD3DVertexDeclaration() = default;
    tKRD3DCore mCore;
    std::vector<D3DVERTEXELEMENT9> mElements;
};

// A shader program's tokens, from the version token to the end token.
template <class I>
class cKRD3DShader final : public cKRD3DCounted<uint32_t, I> {
public:
    // Null when the version token is not of the kind (0xFFFE vertex, 0xFFFF pixel) or
    // no end token comes within the token limit.
    static cKRD3DShader* Create(tKRD3DCore core, const uint32_t* function, uint32_t kind);
    HRESULT QueryInterface(const GUID&, void** out) override;
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    HRESULT GetFunction(void* data, uint32_t* size) override;
    const std::vector<uint32_t>& Tokens() const { return mTokens; }

    static constexpr uint32_t kMaxTokens = 1u << 16;

private:
    cKRD3DShader(tKRD3DCore core, std::vector<uint32_t> tokens) : mCore(std::move(core)), mTokens(std::move(tokens)) {}
    ~cKRD3DShader() = default;
    tKRD3DCore mCore;
    std::vector<uint32_t> mTokens;
};
using cKRD3DVertexShader = cKRD3DShader<IDirect3DVertexShader9>;
using cKRD3DPixelShader = cKRD3DShader<IDirect3DPixelShader9>;
