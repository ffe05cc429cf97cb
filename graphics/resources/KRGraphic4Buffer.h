#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "graphics/resources/KRGraphic4BufferUsage.h"
#include "graphics/resources/KRGraphic4IBuffer.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

// The common body of the four buffer classes: the resource life cycle, creation,
// static locks and the dynamic ring. The classes themselves are in
// KRGraphic4VertexBuffer.h and KRGraphic4IndexBuffer.h.
namespace nKRGraphic4 {

class cIDevice;

// What differs between vertex and index buffers.
struct sVertexBufferKind {
    using tD3DBuffer = IDirect3DVertexBuffer9;
    using tDesc = D3DVERTEXBUFFER_DESC;
    static constexpr uint32_t kRawQuery = kD3DVertexBufferQuery;
    static constexpr uint32_t kOwnerLinkIID = cIResourceOwnerLink::kVertexBufferIID;
    // Vertex buffers are made without an FVF.
    static HRESULT Make(IDirect3DDevice9* device, uint32_t length, const sBufferUsage& usage, tD3DBuffer** out) {
        return device->CreateVertexBuffer(length, usage.usage, 0, usage.pool, out, nullptr);
    }
};

struct sIndexBufferKind {
    using tD3DBuffer = IDirect3DIndexBuffer9;
    using tDesc = D3DINDEXBUFFER_DESC;
    static constexpr uint32_t kRawQuery = kD3DIndexBufferQuery;
    static constexpr uint32_t kOwnerLinkIID = cIResourceOwnerLink::kIndexBufferIID;
    // Indices are always 16-bit.
    static HRESULT Make(IDirect3DDevice9* device, uint32_t length, const sBufferUsage& usage, tD3DBuffer** out) {
        return device->CreateIndexBuffer(length, usage.usage, D3DFMT_INDEX16, usage.pool, out, nullptr);
    }
};

// The figure GetMemoryFootprint counts for the wrapper itself, the same for every
// buffer class.
inline constexpr uint64_t kBufferObjectFootprint = 64;

// Fields and operations every buffer shares; tInterface is the class's own interface.
template <class tKind, class tInterface>
class cBufferBase : public cKRUnknownOf<tInterface> {
public:
    using tD3DBuffer = typename tKind::tD3DBuffer;
    using tDesc = typename tKind::tDesc;

    cBufferBase() : mOwnerLink(this) {}
    cBufferBase(const cBufferBase&) = delete;
    cBufferBase& operator=(const cBufferBase&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    void ReleaseDeviceObject() override;
    cIDevice* GetDevice() override { return mDevice; }
    cIDevice* GetDeviceDX() override { return mDevice; }
    bool IsValid() override { return mBuffer != nullptr; }
    uint64_t GetMemoryFootprint() override;
    bool SurvivesReset() override { return GetPool() != D3DPOOL_DEFAULT; }
    uint32_t SetPriority(uint32_t priority) override { return mBuffer->SetPriority(priority); }
    void PreLoad() override { mBuffer->PreLoad(); }
    D3DPOOL GetPool() override { return Desc().Pool; }
    uint64_t GetVideoMemorySize() override;
    uint32_t GetPriority() override { return mBuffer->GetPriority(); }
    void Unlock() override;
    uint32_t GetUsageKind() override { return mUsageKind; }
    int32_t GetLockCount() override { return mLockCount; }

    // The Direct3D buffer, no reference added; null when none is held.
    tD3DBuffer* GetD3DBuffer() const { return mBuffer; }

protected:
    using tUsageMapping = sBufferUsage (*)(uint32_t, cIDeviceCaps*);

    // The release of the last reference drops the Direct3D buffer (registry first).
    virtual ~cBufferBase();
    // The Create steps both kinds share; true when a buffer was made.
    bool CreateBuffer(cIDevice* device, uint32_t length, uint32_t usageKind, tUsageMapping mapping);
    // Locks the Direct3D buffer, counting the lock first; failures throw.
    void* LockBuffer(uint32_t offset, uint32_t size, uint32_t flags);
    tDesc Desc();

    uint32_t mUsageKind = 0;
    int32_t mLockCount = 0;
    cIDevice* mDevice = nullptr;  // not counted
    tD3DBuffer* mBuffer = nullptr;

private:
    // The owner link: the buffer's second interface.
    class cOwnerLink final : public cIResourceOwnerLink {
    public:
        explicit cOwnerLink(cBufferBase* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner->QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        cIResource* GetOwner() override { return mOwner; }
        cIResource* GetOwnerDX() override { return mOwner; }
        cIDevice* GetDevice() override { return mOwner->mDevice; }
        IDirect3DResource9* GetD3DResource() override { return mOwner->mBuffer; }

    private:
        cBufferBase* mOwner;
    };

    cOwnerLink mOwnerLink;
};

// Buffers created once and filled through locks.
template <class tKind, class tInterface>
class cStaticBuffer : public cBufferBase<tKind, tInterface> {
public:
    // Only while the device would still make the buffer with the same usage and pool.
    bool MatchesDevice() override;
    void* Lock(bool writable, uint32_t offset, uint32_t size) override;
    uint32_t GetSize() override { return this->Desc().Size; }
    bool Create(cIDevice* device, uint32_t length, uint32_t usageKind) override {
        return this->CreateBuffer(device, length, usageKind, &GetStaticBufferUsage);
    }
};

// The append-and-discard ring of the dynamic buffers.
template <class tKind, class tInterface>
class cDynamicBuffer : public cBufferBase<tKind, tInterface> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    void ReleaseDeviceObject() override;
    // Dynamic buffers are made again after every creation or reset.
    bool MatchesDevice() override { return false; }
    void* Lock(bool writable, uint32_t offset, uint32_t size) override;
    uint32_t GetSize() override { return mReservedSize; }
    uint32_t GetCapacity() override { return mCapacity; }
    uint32_t GetWriteOffset() override { return mWriteOffset; }
    bool Create(cIDevice* device, uint32_t length, uint32_t usageKind) override;

protected:
    // Takes count elements of size bytes from the ring at the first whole element past
    // the last reservation, or from 0 (discarding the buffer) when they do not fit before
    // the end; answers that element's index. A reservation larger than the whole buffer
    // fails, reserving and locking nothing.
    bool ReserveElements(uint32_t size, uint64_t count, uint32_t* first);
    // Gives the whole buffer fresh storage: the only lock that may wait.
    void Discard();

    uint32_t mWriteOffset = 0;
    uint32_t mReservedSize = 0;
    uint32_t mCapacity = 0;
    // The element size of the last reservation (0: none) and the index of the element
    // after it.
    uint32_t mElementSize = 0;
    uint32_t mEndElement = 0;
};

}  // namespace nKRGraphic4
