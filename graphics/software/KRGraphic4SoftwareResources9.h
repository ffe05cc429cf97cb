#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "framework/com/KRUnknownSelfEnding.h"
#include "graphics/software/KRGraphic4RasterizerKit.h"
#include "platform/d3d9/D3D9Device.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace nKRGraphic4 {

class cSoftwareDevice9;

// As Direct3D does, the software device hands every object it makes to its creator with
// one reference already counted.
constexpr uint32_t kSoftwareCreatorReference = 1;

// The common part of every resource of the software device: one count, priority, type
// and the device (not counted). At 0 the resource deletes itself, unless the device keeps
// it as one of its embedded surfaces.
template <class I>
class cSoftwareResource9 : public cKRUnknownSelfEndingOf<I> {
public:
    HRESULT QueryInterface(const GUID&, void** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    HRESULT SetPrivateData(const GUID&, const void*, uint32_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetPrivateData(const GUID&, void*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT FreePrivateData(const GUID&) override { return E_NOTIMPL; }
    uint32_t SetPriority(uint32_t priority) override {
        const uint32_t old = mPriority;
        mPriority = priority;
        return old;
    }
    uint32_t GetPriority() override { return mPriority; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return mType; }

    cSoftwareDevice9* Device() const { return mDevice; }

protected:
    cSoftwareResource9(cSoftwareDevice9* device, D3DRESOURCETYPE type)
        : cKRUnknownSelfEndingOf<I>(kSoftwareCreatorReference), mDevice(device), mType(type) {}
    ~cSoftwareResource9() override = default;
    // A kept (embedded) surface lives on at 0 and counts up again from 0.
    void EndOfLife() override {
        if (mKept)
            this->Unref();
        else
            delete this;
    }

    uint32_t mPriority = 0;
    cSoftwareDevice9* mDevice;
    D3DRESOURCETYPE mType;
    bool mKept = false;
};

// Binds an object to a slot: the new one gains a reference, the old one loses one.
template <class T>
void SoftwareRebind(T*& slot, T* object) {
    if (object) object->AddRef();
    if (slot) slot->Release();
    slot = object;
}

// Texture colour formats and their bytes per texel; 0 for others.
uint32_t SoftwareTextureBytes(D3DFORMAT format);
// Depth formats of the software device and their bytes per pixel; 0 for others.
uint32_t SoftwareDepthBytes(D3DFORMAT format);
// The formats the device can render into, copy and present (unknown, 20-25).
bool IsSoftwareUsableFormat(D3DFORMAT format);
// D3DFMT_UNKNOWN, A8R8G8B8 and X8R8G8B8: the 32-bit colour of the kit.
bool IsKitColourFormat(D3DFORMAT format);

class cSoftwareTexture9;

// A surface: own memory, a view of a texture level, or one of the device's embedded
// back buffer and automatic depth buffer.
class cSoftwareSurface9 final : public cSoftwareResource9<IDirect3DSurface9> {
public:
    // Own zeroed memory of width x height x bytes per pixel; null when it cannot be had.
    static cSoftwareSurface9* Create(cSoftwareDevice9* device, const D3DSURFACE_DESC& desc, uint32_t bytesPerPixel);
    // A view of a texture's level; the surface holds a reference to the texture.
    static cSoftwareSurface9* CreateLevel(cSoftwareTexture9* texture, uint32_t level);
    // An embedded surface over memory the device owns; it never deletes itself.
    static cSoftwareSurface9* CreateEmbedded(cSoftwareDevice9* device);

    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetContainer(const GUID& iid, void** out) override;
    HRESULT GetDesc(D3DSURFACE_DESC* out) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetDC(HDC* out) override;
    HRESULT ReleaseDC(HDC dc) override;

    uint8_t* Data() const { return mData; }
    uint32_t Pitch() const { return mPitch; }
    const D3DSURFACE_DESC& Desc() const { return mDesc; }
    uint32_t BytesPerPixel() const { return mBytes; }
    // Points an embedded surface at new memory.
    void Attach(uint8_t* data, uint32_t pitch, const D3DSURFACE_DESC& desc, uint32_t bytesPerPixel);
    void MarkContainerDirty();
    cSoftwareTexture9* Container() const { return mContainer; }
    // Ends an embedded surface (the device's own call).
    void Destroy() { delete this; }

private:
    explicit cSoftwareSurface9(cSoftwareDevice9* device) : cSoftwareResource9(device, D3DRTYPE_SURFACE) {}
    ~cSoftwareSurface9() override;

    D3DSURFACE_DESC mDesc{};
    uint8_t* mData = nullptr;
    uint32_t mPitch = 0;
    uint32_t mBytes = 4;
    std::unique_ptr<uint8_t[]> mOwned;
    cSoftwareTexture9* mContainer = nullptr;
    uint32_t mLevel = 0;
};

// A texture: each level as 32-bit A8R8G8B8 for the kit and, unless the format already is
// that, in its own format; writes mark it dirty until the next upload.
class cSoftwareTexture9 final : public cSoftwareResource9<IDirect3DTexture9> {
public:
    static constexpr uint32_t kMaxLevels = 11;
    // D3DERR_NOTAVAILABLE for a format that is no texture colour format, D3DERR_INVALIDCALL
    // for a size or level count out of range, E_OUTOFMEMORY with nothing made.
    static HRESULT Create(cSoftwareDevice9* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          D3DFORMAT format, D3DPOOL pool, cSoftwareTexture9** out);

    HRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t SetLOD(uint32_t) override { return 0; }
    uint32_t GetLOD() override { return 0; }
    uint32_t GetLevelCount() override { return mLevelCount; }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) override { return E_NOTIMPL; }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return D3DTEXF_NONE; }
    void GenerateMipSubLevels() override {}
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* out) override;
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** out) override;
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;
    HRESULT AddDirtyRect(const RECT*) override {
        mDirty = true;
        return D3D_OK;
    }

    uint32_t LevelWidth(uint32_t level) const { return std::max(mWidth >> level, 1u); }
    uint32_t LevelHeight(uint32_t level) const { return std::max(mHeight >> level, 1u); }
    D3DFORMAT Format() const { return mFormat; }
    uint32_t Usage() const { return mUsage; }
    D3DPOOL Pool() const { return mPool; }
    uint32_t Bytes() const { return mBytes; }
    bool HasOwnFormat() const { return mOwn[0] != nullptr; }
    uint8_t* Level32(uint32_t level) const { return mLevels32[level].get(); }
    uint8_t* LevelOwn(uint32_t level) const { return mOwn[level].get(); }
    // The level's memory that locks and surfaces see.
    uint8_t* LevelData(uint32_t level) const { return HasOwnFormat() ? LevelOwn(level) : Level32(level); }
    uint32_t LevelBytes(uint32_t level) const { return HasOwnFormat() ? mBytes : 4; }
    bool IsDirty() const { return mDirty; }
    void MarkDirty() { mDirty = true; }
    // Converts every own-format level into its 32-bit copy when dirty; false on failure.
    bool Refresh32();

private:
    explicit cSoftwareTexture9(cSoftwareDevice9* device) : cSoftwareResource9(device, D3DRTYPE_TEXTURE) {}
    ~cSoftwareTexture9() override = default;
    // X8R8G8B8 render targets and write-only textures read alpha 255.
    bool OpaqueAfterUnlock() const;

    D3DPOOL mPool = D3DPOOL_MANAGED;
    uint32_t mUsage = 0, mWidth = 0, mHeight = 0, mLevelCount = 0, mBytes = 4;
    D3DFORMAT mFormat = D3DFMT_A8R8G8B8;
    bool mDirty = true;
    std::array<std::unique_ptr<uint8_t[]>, kMaxLevels> mLevels32;
    std::array<std::unique_ptr<uint8_t[]>, kMaxLevels> mOwn;
};

// Vertex and index buffers keep their data in a system-memory buffer of the inner device.
template <class I, class Desc>
class cSoftwareBuffer9 final : public cSoftwareResource9<I> {
public:
    cSoftwareBuffer9(cSoftwareDevice9* device, D3DRESOURCETYPE type, const Desc& desc, I* inner)
        : cSoftwareResource9<I>(device, type), mDesc(desc), mInner(inner) {}
    // The inner buffer's count moves with the buffer's.
    uint32_t AddRef() override {
        mInner->AddRef();
        return cSoftwareResource9<I>::AddRef();
    }
    uint32_t Release() override {
        I* inner = mInner;
        const uint32_t count = cSoftwareResource9<I>::Release();
        if (count != 0) inner->Release();
        return count;
    }
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        return mInner->Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return mInner->Unlock(); }
    HRESULT GetDesc(Desc* out) override {
        if (!out) return D3DERR_INVALIDCALL;
        *out = mDesc;
        return D3D_OK;
    }
    I* Inner() const { return mInner; }
    uint32_t Size() const { return mDesc.Size; }

private:
    ~cSoftwareBuffer9() override { mInner->Release(); }

    Desc mDesc;
    I* mInner;
};
using cSoftwareVertexBuffer9 = cSoftwareBuffer9<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
using cSoftwareIndexBuffer9 = cSoftwareBuffer9<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// A vertex declaration: the inner one, what the kit's input program needs, and a second
// inner declaration without tangents and binormals for vertex processing.
class cSoftwareVertexDeclaration9 final : public cKRUnknownOf<IDirect3DVertexDeclaration9> {
public:
    // Null when the list has no end marker within the element limit.
    static cSoftwareVertexDeclaration9* Create(cSoftwareDevice9* device, IDirect3DDevice9* inner,
                                               IDirect3DVertexDeclaration9* innerDeclaration,
                                               const D3DVERTEXELEMENT9* elements);
    HRESULT QueryInterface(const GUID&, void** out) override;
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count) override;

    IDirect3DVertexDeclaration9* Inner() const { return mInner; }
    IDirect3DVertexDeclaration9* Stripped() const { return mStripped; }
    bool PreTransformed() const { return mPreTransformed; }
    bool HasDiffuse() const { return mDiffuse; }
    bool HasSpecular() const { return mSpecular; }
    uint32_t StreamCount() const { return mStreamCount; }
    // Sorted by stream and offset, end marker last.
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return mElements; }

    static constexpr uint32_t kMaxElements = 64;

private:
    cSoftwareVertexDeclaration9() : cKRUnknownOf<IDirect3DVertexDeclaration9>(kSoftwareCreatorReference) {}
    ~cSoftwareVertexDeclaration9() override;

    cSoftwareDevice9* mDevice = nullptr;
    IDirect3DVertexDeclaration9* mInner = nullptr;
    IDirect3DVertexDeclaration9* mStripped = nullptr;
    bool mPreTransformed = false, mDiffuse = false, mSpecular = false;
    uint32_t mStreamCount = 0;
    std::vector<D3DVERTEXELEMENT9> mElements;
};

// Swap chain 0 of the device around the inner device's swap chain.
class cSoftwareSwapChain9 final : public cKRUnknownOf<IDirect3DSwapChain9> {
public:
    cSoftwareSwapChain9(cSoftwareDevice9* device, IDirect3DSwapChain9* inner);
    HRESULT QueryInterface(const GUID&, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty, uint32_t flags) override;
    HRESULT GetFrontBufferData(IDirect3DSurface9* dest) override;
    HRESULT GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override;
    HRESULT GetRasterStatus(D3DRASTER_STATUS* out) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* out) override;
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* out) override;

private:
    ~cSoftwareSwapChain9() override;
    cSoftwareDevice9* mDevice;
    IDirect3DSwapChain9* mInner;
};

// What the device binds and keeps of the pipeline state, as state blocks copy it.
struct sSoftwareStreamBinding {
    cSoftwareVertexBuffer9* buffer = nullptr;
    uint32_t offset = 0;
    uint32_t stride = 0;
};
struct sSoftwareStateRecord {
    static constexpr uint32_t kMatrices = 3;  // world, view, projection
    static constexpr uint32_t kStages = 8;
    static constexpr uint32_t kStreams = 8;
    std::array<D3DMATRIX, kMatrices> matrices{};
    D3DVIEWPORT9 viewport{};
    std::array<uint32_t, kKitSlotCount> local{};
    std::array<IDirect3DBaseTexture9*, kStages> textures{};
    std::array<sSoftwareStreamBinding, kStreams> streams{};
    cSoftwareIndexBuffer9* indices = nullptr;
    cSoftwareVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
};
// Which entries of a record changed (or a block holds).
struct sSoftwareChangedFlags {
    std::array<bool, sSoftwareStateRecord::kMatrices> matrices{};
    bool viewport = false;
    std::array<bool, kKitSlotCount> local{};
    std::array<bool, sSoftwareStateRecord::kStages> textures{};
    std::array<bool, sSoftwareStateRecord::kStreams> streams{};
    bool indices = false, declaration = false, vertexShader = false;
    void SetAll(bool value);
};

// A state block: a copy of the device's record with its changed flags and the inner
// device's block for the states the inner device keeps.
class cSoftwareStateBlock9 final : public cKRUnknownOf<IDirect3DStateBlock9> {
public:
    cSoftwareStateBlock9(cSoftwareDevice9* device, IDirect3DStateBlock9* inner)
        : cKRUnknownOf<IDirect3DStateBlock9>(kSoftwareCreatorReference), mDevice(device), mInner(inner) {}
    HRESULT QueryInterface(const GUID&, void** out) override;
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    HRESULT Capture() override;
    HRESULT Apply() override;

    // The device's copy-in after recording: its record, changes and the inner block.
    void Take(const sSoftwareStateRecord& record, const sSoftwareChangedFlags& changed, IDirect3DStateBlock9* inner);
    const sSoftwareChangedFlags& Changed() const { return mChanged; }

private:
    ~cSoftwareStateBlock9() override;
    void ReleaseHeld();
    void HoldChanged();

    cSoftwareDevice9* mDevice;
    IDirect3DStateBlock9* mInner;
    sSoftwareStateRecord mRecord;
    sSoftwareChangedFlags mChanged;
};

}  // namespace nKRGraphic4
