/*
 * Produces one to four floats for a node attribute, sampled from keys at the host's position or
 * copied from a stored constant. SetComponentCount has to succeed before sampling can. The base
 * class works out the weight and then calls Sample, which writes the record only on success.
 */
#include "animation/channels/ChannelAttribute.h"

#include "animation/channels/ChannelConnection.h"
#include "animation/channels/ChannelData.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/ISharedChannel.h"

#include <algorithm>

namespace {

cIChannelType* FloatTypeOf(int32_t count) {
    switch (count) {
        case 1: return GetChannelTypeF1();
        case 2: return GetChannelTypeF2();
        case 3: return GetChannelTypeF3();
        case 4: return GetChannelTypeF4();
        default: return nullptr;
    }
}

}  // namespace

cIKRUnknown* cChannelAttribute::Create() { return static_cast<cIChannel*>(new cChannelAttribute); }

bool cChannelAttribute::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == kOwnIID) {
        *out = static_cast<cIChannel*>(this);
        AddRef();
        return true;
    }
    return cChannelBase::QueryInterface(iid, out);
}

bool cChannelAttribute::SetComponentCount(int32_t count) {
    cIChannelType* type = FloatTypeOf(count);
    if (!type) return false;
    // Count and value data change together, so Sample can read mCount components from the data.
    mCount = count;
    mValueData = static_cast<cIChannelData*>(new cChannelData);
    mValueData->SetType(type);
    return true;
}

bool cChannelAttribute::Sample(int32_t, sChannelConnection* record) {
    if (!GetOwner() || mCount == 0) return false;
    float value[kMaxComponents] = {};
    if (mode == kModeKeys) {
        if (!SampleAtHost(keySource, keyHints, mValueData)) return false;
        for (int32_t i = 0; i < mCount; ++i) value[i] = mValueData->GetComponent(uint32_t(i));
    } else if (UsesConstant()) {
        std::copy_n(constant, mCount, value);
    } else {
        return false;
    }
    // The local array has four floats, so axes 0 to 2 stay in bounds with fewer components. With
    // two components and axis 1, 3 and 5 become 3 and -5.
    if (mirror && ValidAxis(mirrorAxis)) value[mirrorAxis] = -value[mirrorAxis];
    std::copy_n(value, mCount, record->attribute);
    return true;
}
