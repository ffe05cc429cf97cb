#include "animation/packed/AnimBlobCodes.h"

#include "animation/channels/ChannelTypes.h"

#include <iterator>

namespace {

constexpr uint32_t kAttributeIds[] = {
    0x9b5b3506, 0xfb5b3383, 0x69c7eb40, 0xe9c7f1a6, 0xe9c7f1ad, 0x6b312a30, 0x09f5fdb0, 0x09f5fdb6,
    0x09f5fdbc, 0x09f5fdc0, 0x8c798726, 0xe9d24d51, 0x69de427a, 0x29de3049, 0x49de5331, 0x29de5328,
    0x4d40c014, 0x4d40c00f, 0x49e37821};
constexpr uint32_t kUnlistedAttribute = 0xffffffff;
constexpr uint32_t kChannelTypeCount = 6;

// Filled once, on first use, from the singletons (thread-safe static initialisation).
cIChannelType* const* ChannelTypeTable() {
    static cIChannelType* const table[kChannelTypeCount] = {GetChannelTypeF1(), GetChannelTypeF3(),
                                                           GetChannelTypeF4(), GetChannelTypeQ(),
                                                           GetChannelTypeXYZ(), GetChannelTypeF2()};
    return table;
}

}  // namespace

uint32_t AnimAttributeOfCode(uint32_t code) {
    if (code < std::size(kAttributeIds)) return kAttributeIds[code];
    return code == kAnimUnlistedAttributeCode ? kUnlistedAttribute : 0;
}

uint32_t AnimAttributeCode(uint32_t attributeId) {
    for (uint32_t code = 0; code < std::size(kAttributeIds); ++code)
        if (kAttributeIds[code] == attributeId) return code;
    return kAnimUnlistedAttributeCode;
}

cIChannelType* AnimChannelTypeOfCode(uint32_t code) {
    return code < kChannelTypeCount ? ChannelTypeTable()[code] : nullptr;
}

uint32_t AnimChannelTypeCode(cIChannelType* type) {
    if (!type) return kAnimNoChannelTypeCode;
    for (uint32_t code = 0; code < kChannelTypeCount; ++code)
        if (ChannelTypeTable()[code] == type) return code;
    return kAnimOtherChannelTypeCode;
}
