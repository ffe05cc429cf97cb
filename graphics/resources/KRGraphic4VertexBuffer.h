#pragma once
#include "graphics/resources/KRGraphic4Buffer.h"
#include "graphics/base/KRGraphic4PooledObject.h"

#include <cstdint>

namespace nKRGraphic4 {

// A static vertex buffer: made once (mesh geometry, temporary buffers) and filled
// through locks. Made empty by class id, bound to a device by Create, dropped by the
// device's resource registry around resets and made again by its owner. Count starts
// at 0; deleted at 0.
class cVertexBuffer final : public cStaticBuffer<sVertexBufferKind, cIVertexBuffer>,
                            public cPooledObject<cVertexBuffer> {
public:
    static constexpr uint32_t kCLSID = 0x3bffec52;
    static cIKRUnknown* Create() { return static_cast<cIVertexBuffer*>(new cVertexBuffer); }
    using cStaticBuffer::Create;

private:
    ~cVertexBuffer() override = default;
};

// A dynamic vertex buffer: the append-and-discard ring of geometry that changes every
// frame (2D drawing, display lists).
class cDynamicVertexBuffer final : public cDynamicBuffer<sVertexBufferKind, cIDynamicVertexBuffer>,
                                   public cPooledObject<cDynamicVertexBuffer> {
public:
    static constexpr uint32_t kCLSID = 0xbbfffce5;
    static cIKRUnknown* Create() { return static_cast<cIDynamicVertexBuffer*>(new cDynamicVertexBuffer); }
    using cDynamicBuffer::Create;

    // Reserves count vertices of stride bytes, starting on a whole vertex; answers the
    // first one's index, or kReserveFailed.
    uint32_t Reserve(uint32_t stride, uint32_t count) override;

private:
    ~cDynamicVertexBuffer() override = default;
};

}  // namespace nKRGraphic4
