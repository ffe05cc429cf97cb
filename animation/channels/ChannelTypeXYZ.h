#pragma once
#include "animation/channels/ChannelKeysF.h"
#include "animation/channels/ChannelType.h"
#include "animation/channels/ChannelTypeF3.h"
#include "animation/channels/ChannelTypes.h"

#include <cstdint>

// A position: three floats with the position operations; persisted with
// cChannelTypeF3 as its base part, whose own interface it answers too.
// The one instance is GetChannelTypeXYZ's.
class cChannelTypeXYZ final : public cChannelType {
public:
    static constexpr uint32_t kCLSID = kChannelTypeXYZ;
    static constexpr uint32_t kOwnIID = 0xbb0aff2f;
    static constexpr sChannelTypeInfo kInfo{kCLSID, "cChannelTypeXYZ", kOwnIID, &cChannelTypeF3::kInfo, 3, 3};

    cChannelTypeXYZ() : cChannelType(kInfo, cChannelKeysXYZ::Get()) {}

private:
    ~cChannelTypeXYZ() override = default;
};
