/*
 * Describes the single-float channel type as constant data and hands it, with the shared float
 * operations, to cChannelType, which does the work.
 */
#pragma once
#include "animation/channels/ChannelKeysF.h"
#include "animation/channels/ChannelType.h"
#include "animation/channels/ChannelTypes.h"

#include <cstdint>

// One plain float; the one instance is GetChannelTypeF1's.
class cChannelTypeF1 final : public cChannelType {
public:
    static constexpr uint32_t kCLSID = kChannelTypeF1;
    static constexpr uint32_t kOwnIID = 0xfc16343d;
    // The null base makes the persisted block one class header; GetByteSize gives 1 x 4 = 4.
    static constexpr sChannelTypeInfo kInfo{kCLSID, "cChannelTypeF1", kOwnIID, nullptr, 1, 1};

    cChannelTypeF1() : cChannelType(kInfo, cChannelKeysF::Get()) {}

private:
    ~cChannelTypeF1() override = default;
};
