#pragma once
#include "graphics/resources/KRGraphic4Buffer.h"
#include "graphics/base/KRGraphic4PooledObject.h"

#include <cstdint>

namespace nKRGraphic4 {

// A static buffer of 16-bit indices. Count starts at 0; deleted at 0.
class cIndexBuffer final : public cStaticBuffer<sIndexBufferKind, cIIndexBuffer>,
                           public cPooledObject<cIndexBuffer> {
public:
    static constexpr uint32_t kCLSID = 0x9bfff0ea;
    static cIKRUnknown* Create() { return static_cast<cIIndexBuffer*>(new cIndexBuffer); }
    using cStaticBuffer::Create;

private:
    ~cIndexBuffer() override = default;
};

// A dynamic buffer of 16-bit indices: the append-and-discard ring.
class cDynamicIndexBuffer final : public cDynamicBuffer<sIndexBufferKind, cIDynamicIndexBuffer>,
                                  public cPooledObject<cDynamicIndexBuffer> {
public:
    static constexpr uint32_t kCLSID = 0x9c043807;
    static cIKRUnknown* Create() { return static_cast<cIDynamicIndexBuffer*>(new cDynamicIndexBuffer); }
    using cDynamicBuffer::Create;

    // Reserves size x count bytes (callers pass 2, the bytes of an index, and the index
    // count); answers the first index's index, or kReserveFailed.
    uint32_t Reserve(uint32_t size, uint32_t count) override;

private:
    ~cDynamicIndexBuffer() override = default;
};

}  // namespace nKRGraphic4
