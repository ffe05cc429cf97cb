/*
 * Translates both ways between the small codes of a packed channel word and the attribute ids and
 * channel type singletons they stand for. A code is a table position, so decoding is a
 * bounds-checked index and encoding a linear search that ends in a reserved code.
 */
#include "animation/packed/AnimBlobCodes.h"

#include "animation/channels/ChannelTypes.h"

#include <iterator>

namespace {

// The order is part of the stored format: moving an entry changes what the codes 0 to 18 in
// existing blobs mean.
constexpr uint32_t kCodesAttributeIds[] = {
    0x9b5b3506, 0xfb5b3383, 0x69c7eb40, 0xe9c7f1a6, 0xe9c7f1ad, 0x6b312a30, 0x09f5fdb0, 0x09f5fdb6,
    0x09f5fdbc, 0x09f5fdc0, 0x8c798726, 0xe9d24d51, 0x69de427a, 0x29de3049, 0x49de5331, 0x29de5328,
    0x4d40c014, 0x4d40c00f, 0x49e37821};
constexpr uint32_t kCodesUnlistedAttribute = 0xffffffff;
constexpr uint32_t kCodesChannelTypeCount = 6;

// Filled once, on first use, from the singletons (thread-safe static initialisation).
cIChannelType* const* CodesChannelTypeTable() {
    static cIChannelType* const table[kCodesChannelTypeCount] = {GetChannelTypeF1(), GetChannelTypeF3(),
                                                           GetChannelTypeF4(), GetChannelTypeQ(),
                                                           GetChannelTypeXYZ(), GetChannelTypeF2()};
    return table;
}

}  // namespace

uint32_t AnimAttributeOfCode(uint32_t code) {
    if (code < std::size(kCodesAttributeIds)) return kCodesAttributeIds[code];
    return code == kAnimUnlistedAttributeCode ? kCodesUnlistedAttribute : 0;
}

uint32_t AnimAttributeCode(uint32_t attributeId) {
    for (uint32_t code = 0; code < std::size(kCodesAttributeIds); ++code)
        if (kCodesAttributeIds[code] == attributeId) return code;
    // All unlisted ids share this code, so decoding it gives 0xffffffff and not the id that went
    // in.
    return kAnimUnlistedAttributeCode;
}

cIChannelType* AnimChannelTypeOfCode(uint32_t code) {
    return code < kCodesChannelTypeCount ? CodesChannelTypeTable()[code] : nullptr;
}

uint32_t AnimChannelTypeCode(cIChannelType* type) {
    if (!type) return kAnimNoChannelTypeCode;
    // Types are matched by address, which works because the table holds the singletons themselves.
    for (uint32_t code = 0; code < kCodesChannelTypeCount; ++code)
        if (CodesChannelTypeTable()[code] == type) return code;
    return kAnimOtherChannelTypeCode;
}
