/*
 * Turns the dynamic ring's reservation into a first vertex index, or kReserveFailed on failure.
 */
#include "graphics/resources/KRGraphic4VertexBuffer.h"

namespace nKRGraphic4 {

uint32_t cDynamicVertexBuffer::Reserve(uint32_t stride, uint32_t count) {
    uint32_t first = 0;
    return ReserveElements(stride, count, &first) ? first : kReserveFailed;
}

}  // namespace nKRGraphic4
