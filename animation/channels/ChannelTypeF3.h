/*
 * Describes the three-float channel type as constant data for cChannelType, which supplies the
 * behaviour.
 */
#pragma once
#include "animation/channels/ChannelKeysF.h"
#include "animation/channels/ChannelType.h"
#include "animation/channels/ChannelTypes.h"

#include <cstdint>

// Three plain floats; the one instance is GetChannelTypeF3's.
class cChannelTypeF3 final : public cChannelType {
public:
    static constexpr uint32_t kCLSID = kChannelTypeF3;
    static constexpr uint32_t kOwnIID = 0xfb071a39;
    // cChannelTypeXYZ names this info as its base, so a change to the class id or name here also
    // changes the second header it writes.
    static constexpr sChannelTypeInfo kInfo{kCLSID, "cChannelTypeF3", kOwnIID, nullptr, 3, 3};

    cChannelTypeF3() : cChannelType(kInfo, cChannelKeysF::Get()) {}

private:
    ~cChannelTypeF3() override = default;
};
