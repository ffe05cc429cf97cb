/*
 * Carries the life of a Direct3D vertex or index buffer from creation through locks to release,
 * and runs the ring that dynamic buffers are filled through. CreateBuffer makes the buffer and
 * enters it in the device's resource registry; ReleaseDeviceObject undoes both in reverse order. A
 * dynamic buffer is used in a fixed order: ReserveElements picks the place, Lock opens just that
 * place, Unlock closes it. The ring fields mean something only while a buffer is held.
 */
#include "graphics/resources/KRGraphic4Buffer.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/resources/KRGraphic4IResourceRegistry.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace nKRGraphic4 {

namespace {

constexpr const char* kLogGroup = "Graphics";

// Creation failures the layer answers with false instead of an exception.
bool IsOutOfMemory(HRESULT result) {
    return result == E_OUTOFMEMORY || result == D3DERR_OUTOFVIDEOMEMORY || result == D3DERR_DRIVERINTERNALERROR;
}

}  // namespace

// ---- cBufferBase ----

template <class tKind, class tInterface>
bool cBufferBase<tKind, tInterface>::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    switch (iid) {
        case tKind::kRawQuery:
        case kD3DResourceQuery:
            // The wrapped pointer itself: no reference added, null when none is held.
            *out = mBuffer;
            return true;
        case tKind::kOwnerLinkIID: return KRAnswerInterface<cIResourceOwnerLink>(&mOwnerLink, out);
        // All these ids lead to the one tInterface pointer. The owner link forwards its queries
        // here, so asking it for cIKRUnknown also yields the buffer and not the link.
        case cIKRUnknown::kIID:
        case cIDeviceObject::kIID:
        case cIResource::kIID:
        case cIBuffer::kIID:
        case tInterface::kIID: return KRAnswerInterface<tInterface>(this, out);
        default: return false;
    }
}

template <class tKind, class tInterface>
cBufferBase<tKind, tInterface>::~cBufferBase() {
    // A failure while leaving the registry must not escape a destructor.
    try {
        cBufferBase::ReleaseDeviceObject();
    } catch (const std::exception&) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "buffer: releasing its Direct3D buffer failed\n");
    }
    // Still set only if unregistering threw, because ReleaseDeviceObject clears the pointer after
    // that call. The Direct3D reference is thus dropped once on either path.
    if (mBuffer) std::exchange(mBuffer, nullptr)->Release();
}

template <class tKind, class tInterface>
void cBufferBase<tKind, tInterface>::ReleaseDeviceObject() {
    if (!mBuffer) return;
    // Unregistered first: the registry reads the buffer's size and pool.
    mDevice->GetResourceRegistry()->UnregisterWithMemory(this);
    std::exchange(mBuffer, nullptr)->Release();
    mUsageKind = 0;
    mLockCount = 0;
    mDevice = nullptr;
}

template <class tKind, class tInterface>
typename tKind::tDesc cBufferBase<tKind, tInterface>::Desc() {
    tDesc desc{};
    nBQGraphic4::ThrowIfFailed(mBuffer->GetDesc(&desc));
    return desc;
}

template <class tKind, class tInterface>
uint64_t cBufferBase<tKind, tInterface>::GetMemoryFootprint() {
    if (!mBuffer) return kBufferObjectFootprint;
    const tDesc desc = Desc();
    // A 1000-byte buffer in the managed pool counts 1064, one in the default pool only 64.
    return kBufferObjectFootprint + (desc.Pool != D3DPOOL_DEFAULT ? desc.Size : 0);
}

template <class tKind, class tInterface>
uint64_t cBufferBase<tKind, tInterface>::GetVideoMemorySize() {
    const tDesc desc = Desc();
    // Managed buffers count here and in GetMemoryFootprint, as Direct3D keeps a system memory copy
    // beside the one in video memory.
    return desc.Pool == D3DPOOL_SYSTEMMEM || desc.Pool == D3DPOOL_SCRATCH ? 0 : desc.Size;
}

template <class tKind, class tInterface>
void cBufferBase<tKind, tInterface>::Unlock() {
    if (!mBuffer) return;
    --mLockCount;
    nBQGraphic4::ThrowIfFailed(mBuffer->Unlock());
}

template <class tKind, class tInterface>
void* cBufferBase<tKind, tInterface>::LockBuffer(uint32_t offset, uint32_t size, uint32_t flags) {
    ++mLockCount;
    void* data = nullptr;
    // Offset 0 with size 0 locks the whole buffer. D3DLOCK_NOSYSLOCK keeps Direct3D from holding a
    // system-wide critical section during the lock.
    nBQGraphic4::ThrowIfFailed(mBuffer->Lock(offset, size, &data, flags | D3DLOCK_NOSYSLOCK));
    return data;
}

template <class tKind, class tInterface>
bool cBufferBase<tKind, tInterface>::CreateBuffer(cIDevice* device, uint32_t length, uint32_t usageKind,
                                                  tUsageMapping mapping) {
    if (!device || !device->IsUsable()) return false;
    IDirect3DDevice9* d3d = device->GetD3DDevice();
    const sBufferUsage usage = mapping(usageKind, device->GetCaps());
    if (usage.pool == D3DPOOL_DEFAULT) device->GetResourceRegistry()->RefreshAvailableMemory();
    tD3DBuffer* made = nullptr;
    // Made into a local first: when creation fails, by false or by exception, the buffer held
    // before stays in place and registered.
    const HRESULT result = tKind::Make(d3d, length, usage, &made);
    if (IsOutOfMemory(result)) return false;
    nBQGraphic4::ThrowIfFailed(result);
    // A buffer made again leaves the registry it was in first, which may be another
    // device's: no registry keeps an object it can no longer reach.
    if (mBuffer) {
        mDevice->GetResourceRegistry()->UnregisterWithMemory(this);
        std::exchange(mBuffer, nullptr)->Release();
    }
    mUsageKind = usageKind;
    mLockCount = 0;
    mDevice = device;
    mBuffer = made;
    // Comes last because the registry reads the size and pool, which need mBuffer to be set.
    device->GetResourceRegistry()->RegisterWithMemory(this);
    return true;
}

// ---- cStaticBuffer ----

template <class tKind, class tInterface>
bool cStaticBuffer<tKind, tInterface>::MatchesDevice() {
    // Works out the usage again from the stored kind and the device's present caps, then compares
    // it with what the existing buffer reports. A buffer must be held, as mDevice is null
    // otherwise.
    const sBufferUsage wanted = GetStaticBufferUsage(this->mUsageKind, this->mDevice->GetCaps());
    const auto desc = this->Desc();
    return wanted.usage == desc.Usage && wanted.pool == desc.Pool;
}

template <class tKind, class tInterface>
void* cStaticBuffer<tKind, tInterface>::Lock(bool writable, uint32_t offset, uint32_t size) {
    if (!this->mBuffer) return nullptr;
    return this->LockBuffer(offset, size, writable ? 0 : D3DLOCK_READONLY);
}

// ---- cDynamicBuffer ----

template <class tKind, class tInterface>
bool cDynamicBuffer<tKind, tInterface>::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == cIDynamicBuffer::kIID) return KRAnswerInterface<cIDynamicBuffer>(this, out);
    return cBufferBase<tKind, tInterface>::QueryInterface(iid, out);
}

template <class tKind, class tInterface>
void cDynamicBuffer<tKind, tInterface>::ReleaseDeviceObject() {
    if (!this->mBuffer) return;
    cBufferBase<tKind, tInterface>::ReleaseDeviceObject();
    mWriteOffset = 0;
    mReservedSize = 0;
    mCapacity = 0;
    // With 0 here no later size can match, so the old mEndElement is not used again.
    mElementSize = 0;
}

template <class tKind, class tInterface>
bool cDynamicBuffer<tKind, tInterface>::Create(cIDevice* device, uint32_t length, uint32_t usageKind) {
    if (!this->CreateBuffer(device, length, usageKind, &GetDynamicBufferUsage)) return false;
    mCapacity = length;
    mElementSize = 0;  // the end of the ring may have moved
    return true;
}

template <class tKind, class tInterface>
void* cDynamicBuffer<tKind, tInterface>::Lock(bool, uint32_t offset, uint32_t size) {
    if (!this->mBuffer || mReservedSize == 0) return nullptr;
    // The offset counts from the start of the reservation. D3DLOCK_NOOVERWRITE promises that data
    // already handed to the device stays unchanged, which holds because reservations do not
    // overlap between discards.
    return this->LockBuffer(mWriteOffset + offset, size ? size : mReservedSize, D3DLOCK_NOOVERWRITE);
}

template <class tKind, class tInterface>
void cDynamicBuffer<tKind, tInterface>::Discard() {
    // Locked only for the flag: Direct3D may supply fresh storage while the device goes on reading
    // the old, so writing can restart at 0.
    this->LockBuffer(0, 0, D3DLOCK_DISCARD);
    this->Unlock();
}

template <class tKind, class tInterface>
bool cDynamicBuffer<tKind, tInterface>::ReserveElements(uint32_t size, uint64_t count, uint32_t* first) {
    // Past the last reservation; it stays within the capacity, so this fits 32 bits.
    const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(mWriteOffset) + mReservedSize, mCapacity));
    const uint64_t bytes = uint64_t(size) * count;
    if (!this->mBuffer || size == 0 || bytes > mCapacity) {
        if (this->mBuffer)
            cBQDebugMessage(8, __FILE__, __LINE__)
                .Log(kLogGroup, 2, "dynamic buffer: %llu elements of %u bytes cannot be reserved in %u bytes\n",
                     static_cast<unsigned long long>(count), size, mCapacity);
        // The position moves past the last reservation, so the next one continues there, and the
        // zero size makes Lock answer null until then.
        mWriteOffset = end;
        mReservedSize = 0;
        return false;
    }
    // The element after the last reservation: known without dividing while the element
    // size stays the same, as it does for a ring that one kind of vertex fills.
    uint32_t element = mEndElement;
    if (size != mElementSize) {
        // Rounded up so that index times size is the exact byte offset: with end 100 and size 24,
        // element 5 starts at byte 120.
        element = end / size;
        if (end % size) ++element;
    }
    uint64_t at = uint64_t(element) * size;
    // An exact fit is allowed. With capacity 1000, 48 bytes at 984 would end at 1032, so the ring
    // starts over at element 0. The fields are set after Discard, so they keep their values if it
    // throws.
    if (at + bytes > mCapacity) {
        at = 0;
        element = 0;
        Discard();
    }
    mWriteOffset = uint32_t(at);
    mReservedSize = uint32_t(bytes);
    mElementSize = size;
    mEndElement = element + uint32_t(count);
    *first = element;
    return true;
}

}  // namespace nKRGraphic4

#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"

namespace nKRGraphic4 {

// The template bodies are visible only in this source file, so each pairing of kind and interface
// used elsewhere has to be instantiated here.
template class cBufferBase<sVertexBufferKind, cIVertexBuffer>;
template class cBufferBase<sVertexBufferKind, cIDynamicVertexBuffer>;
template class cBufferBase<sIndexBufferKind, cIIndexBuffer>;
template class cBufferBase<sIndexBufferKind, cIDynamicIndexBuffer>;
template class cStaticBuffer<sVertexBufferKind, cIVertexBuffer>;
template class cStaticBuffer<sIndexBufferKind, cIIndexBuffer>;
template class cDynamicBuffer<sVertexBufferKind, cIDynamicVertexBuffer>;
template class cDynamicBuffer<sIndexBufferKind, cIDynamicIndexBuffer>;

}  // namespace nKRGraphic4
