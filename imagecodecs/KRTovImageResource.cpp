/*
 * Builds a persistent resource that answers for its pixel buffer's interfaces as well as its own.
 * Create makes the object and then its buffer as an aggregate with the resource as outer;
 * SetBuffer can later replace that with an outside buffer. The flag mBufferCounted tells which of
 * the two is held, and so what has to be released.
 */
#include "imagecodecs/KRTovImageResource.h"

#include "buffers2d/TovBuffer.h"
#include "framework/com/KRCOM.h"

cKRTovImageResource* cKRTovImageResource::Create(const cTovBufferFormat& format) {
    auto* resource = new cKRTovImageResource(format);
    if (!resource->MakeBuffer()) {
        delete resource;
        return nullptr;
    }
    return resource;
}

bool cKRTovImageResource::MakeBuffer() {
    cIKRCOM* com = KRGetCOM();
    void* inner = nullptr;
    // The preferred class is tried first, and the standard buffer class only when that fails.
    if (!com || (!com->CreateInstance(kPreferredBufferCLSID, cIKRAggregate::kIID, &inner) &&
                 !com->CreateInstance(cTovBuffer::kCLSID, cIKRAggregate::kIID, &inner)))
        return false;
    mInner = static_cast<cIKRAggregate*>(inner);
    // Asked before the outer is set, so that the count taken is the buffer's own; the
    // aggregate's reference keeps the buffer alive.
    void* buffer = nullptr;
    if (!mInner->QueryInterface(cITovBuffer::kIID, &buffer)) {
        DropBuffer();
        return false;
    }
    mBuffer = static_cast<cITovBuffer*>(buffer);
    mBuffer->Release();
    mInner->SetOuter(static_cast<cIKRPersistResource*>(this));
    return true;
}

void cKRTovImageResource::DropBuffer() {
    // Only a buffer from SetBuffer has a count to return; the aggregated one lives through mInner.
    if (mBufferCounted && mBuffer) mBuffer->Release();
    mBuffer = nullptr;
    mBufferCounted = false;
    if (mInner) {
        cIKRAggregate* inner = mInner;
        // Cleared before the release, so a call back into the resource meanwhile finds no inner
        // object.
        mInner = nullptr;
        inner->Release();
    }
}

cKRTovImageResource::~cKRTovImageResource() { DropBuffer(); }

bool cKRTovImageResource::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRTovImageResource::kIID) {
        *out = static_cast<cIKRTovImageResource*>(this);
        AddRef();
        return true;
    }
    // The resource's own interfaces win; the buffer is asked only for what they do not cover.
    if (cKRPersistResource::QueryInterface(iid, out)) return true;
    return QueryBuffer(iid, out);
}

cITovBuffer* cKRTovImageResource::GetBuffer() {
    if (mBuffer) mBuffer->AddRef();
    return mBuffer;
}

bool cKRTovImageResource::QueryBuffer(uint32_t iid, void** out) {
    *out = nullptr;
    if (mInner) return mInner->QueryInterface(iid, out);
    return mBuffer && mBuffer->QueryInterface(iid, out);
}

bool cKRTovImageResource::SetBuffer(cITovBuffer* buffer) {
    // Counted before the old one is dropped, so that a buffer set earlier and passed again
    // survives.
    if (buffer) buffer->AddRef();
    DropBuffer();
    mBuffer = buffer;
    mBufferCounted = buffer != nullptr;
    return true;
}

void cKRTovImageResource::GetDescription(cKRString& out) const { out.AssignCString("cTovBuffer : "); }
