/*
 * Describes the two-float channel type as constant data for cChannelType, which supplies the
 * behaviour.
 */
#pragma once
#include "animation/channels/ChannelKeysF.h"
#include "animation/channels/ChannelType.h"
#include "animation/channels/ChannelTypes.h"

#include <cstdint>

// Two plain floats; the one instance is GetChannelTypeF2's.
class cChannelTypeF2 final : public cChannelType {
public:
    static constexpr uint32_t kCLSID = kChannelTypeF2;
    static constexpr uint32_t kOwnIID = 0x6d41b6f4;
    // The operations are those of cChannelTypeF1, so the float count of 2 is what keeps
    // SameChannelType from matching the two.
    static constexpr sChannelTypeInfo kInfo{kCLSID, "cChannelTypeF2", kOwnIID, nullptr, 2, 2};

    cChannelTypeF2() : cChannelType(kInfo, cChannelKeysF::Get()) {}

private:
    ~cChannelTypeF2() override = default;
};
