#pragma once
#include "animation/channels/ChannelKeysQ.h"
#include "animation/channels/ChannelType.h"
#include "animation/channels/ChannelTypeF4.h"
#include "animation/channels/ChannelTypes.h"

#include <cstdint>

// A rotation: a quaternion of four floats, keyed as three Euler angles;
// persisted with cChannelTypeF4 as its base part, whose own interface it answers too.
// The one instance is GetChannelTypeQ's.
class cChannelTypeQ final : public cChannelType {
public:
    static constexpr uint32_t kCLSID = kChannelTypeQ;
    static constexpr uint32_t kOwnIID = 0x1b115b28;
    static constexpr uint32_t kRotationComponents = 3;
    static constexpr sChannelTypeInfo kInfo{kCLSID, "cChannelTypeQ", kOwnIID, &cChannelTypeF4::kInfo,
                                            4, kRotationComponents};

    cChannelTypeQ() : cChannelType(kInfo, cChannelKeysQ::Get()) {}

private:
    ~cChannelTypeQ() override = default;
};
