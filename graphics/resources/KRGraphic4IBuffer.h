#pragma once
#include "graphics/device/KRGraphic4DeviceObject.h"

#include <cstdint>

namespace nKRGraphic4 {

class cIDevice;

// Usage kinds of a buffer: the vertex processing it is used with.
enum eBufferUsageKind : uint32_t {
    kBufferUsageNone = 0,
    kBufferUsageHardware = 0x1,
    kBufferUsageSoftware = 0x2,
    kBufferUsageBoth = 0x3,
};

// A vertex or index buffer on a device. Every lock carries D3DLOCK_NOSYSLOCK; a failed
// Direct3D call throws nBQGraphic4::cD3DException (the lock count already changed).
class cIBuffer : public cIResource {
public:
    static constexpr uint32_t kIID = 0xfb7a964e;

    // Static buffers: size bytes from offset (0: to the end), read-only unless writable.
    // Dynamic buffers: within the current reservation (size 0: all of it), never
    // waiting for the graphics processor. Null, and nothing locked, without a buffer or
    // (dynamic) without a reservation.
    virtual void* Lock(bool writable, uint32_t offset, uint32_t size) = 0;
    virtual void Unlock() = 0;
    // The kind asked for at creation, whatever the device made of it; 0 after release.
    virtual uint32_t GetUsageKind() = 0;
    // Static buffers: the buffer's size; dynamic buffers: the reservation's.
    virtual uint32_t GetSize() = 0;
    virtual int32_t GetLockCount() = 0;

protected:
    ~cIBuffer() override = default;
};

// Static buffers are created once and filled through locks.
class cIVertexBuffer : public cIBuffer {
public:
    static constexpr uint32_t kIID = 0xfbffec42;

    // A buffer of length bytes used with the vertex processing of the usage kind. False
    // when the device is not usable or has no memory for it; the buffer then keeps what
    // it held.
    virtual bool Create(cIDevice* device, uint32_t length, uint32_t usageKind) = 0;

protected:
    ~cIVertexBuffer() override = default;
};

// 16-bit indices.
class cIIndexBuffer : public cIBuffer {
public:
    static constexpr uint32_t kIID = 0xdbfff0de;

    virtual bool Create(cIDevice* device, uint32_t length, uint32_t usageKind) = 0;

protected:
    ~cIIndexBuffer() override = default;
};

// A ring for geometry that changes every frame: each draw reserves the next free
// stretch, writes it without waiting, and the whole buffer is discarded and reused from
// the start when a reservation does not fit. Calling order for one draw: Reserve, Lock
// (0, 0), write, Unlock, draw from the first element Reserve answered.
class cIDynamicBuffer : public cIBuffer {
public:
    static constexpr uint32_t kIID = 0x7c0503f9;
    // What Reserve answers when nothing could be reserved (larger than the buffer, or
    // no buffer): nothing is then locked either.
    static constexpr uint32_t kReserveFailed = 0xFFFFFFFF;

    // Vertex buffers: (stride, vertex count), answering the first vertex's index.
    // Index buffers: two factors of the byte count (2 and the index count), answering
    // the first index's index.
    virtual uint32_t Reserve(uint32_t first, uint32_t second) = 0;
    // Bytes of the buffer.
    virtual uint32_t GetCapacity() = 0;
    // Byte offset of the current reservation.
    virtual uint32_t GetWriteOffset() = 0;

protected:
    ~cIDynamicBuffer() override = default;
};

class cIDynamicVertexBuffer : public cIDynamicBuffer {
public:
    static constexpr uint32_t kIID = 0xfbfffcd7;

    // The length becomes the capacity.
    virtual bool Create(cIDevice* device, uint32_t length, uint32_t usageKind) = 0;

protected:
    ~cIDynamicVertexBuffer() override = default;
};

class cIDynamicIndexBuffer : public cIDynamicBuffer {
public:
    static constexpr uint32_t kIID = 0x3c0437f9;

    virtual bool Create(cIDevice* device, uint32_t length, uint32_t usageKind) = 0;

protected:
    ~cIDynamicIndexBuffer() override = default;
};

}  // namespace nKRGraphic4
