#include "graphics/resources/KRGraphic4IndexBuffer.h"

namespace nKRGraphic4 {

namespace {
constexpr uint32_t kIndexBytes = 2;
}

uint32_t cDynamicIndexBuffer::Reserve(uint32_t size, uint32_t count) {
    uint32_t offset = 0;
    // Reserved by the byte, without alignment: every reservation is whole 16-bit
    // indices, so offsets stay even.
    return ReserveElements(1, uint64_t(size) * count, &offset) ? offset / kIndexBytes : kReserveFailed;
}

}  // namespace nKRGraphic4
