/*
 * Describes the four-float channel type as constant data for cChannelType, which supplies the
 * behaviour.
 */
#pragma once
#include "animation/channels/ChannelKeysF.h"
#include "animation/channels/ChannelType.h"
#include "animation/channels/ChannelTypes.h"

#include <cstdint>

// Four plain floats; the one instance is GetChannelTypeF4's.
class cChannelTypeF4 final : public cChannelType {
public:
    static constexpr uint32_t kCLSID = kChannelTypeF4;
    static constexpr uint32_t kOwnIID = 0xfb115a99;
    // cChannelTypeQ names this info as its base: it writes this class id in its second header and
    // answers this own interface id.
    static constexpr sChannelTypeInfo kInfo{kCLSID, "cChannelTypeF4", kOwnIID, nullptr, 4, 4};

    cChannelTypeF4() : cChannelType(kInfo, cChannelKeysF::Get()) {}

private:
    ~cChannelTypeF4() override = default;
};
