/*
 * Gives access to a value's floats only when its type promises enough of them.
 */
#include "animation/channels/ChannelValueAccess.h"

#include "animation/channels/IChannelData.h"
#include "animation/channels/IChannelType.h"

uint32_t ChannelValueFloatCount(cIChannelData* value) {
    cIChannelType* type = value ? value->GetType() : nullptr;
    return type ? type->GetFloatCount() : 0;
}

const float* ChannelValueFloats(cIChannelData* value, uint32_t count) {
    // A count of 0 would let a null value past the size test, so null is tested separately.
    if (!value || ChannelValueFloatCount(value) < count) return nullptr;
    return value->GetConstData();
}
