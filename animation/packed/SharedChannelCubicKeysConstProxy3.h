/*
 * Selects blob format 5 for the shared packed-channel reader; the constants below are all that
 * sets it apart from its siblings for formats 3 and 4.
 */
#pragma once
#include "animation/packed/SharedChannelCubicKeysConstProxyOld.h"

#include <cstdint>

// The channel of a format-5 blob: fixed-point keys with tangent codes.
class cSharedChannelCubicKeysConstProxy3 final : public cSharedChannelCubicKeysConstProxyOld {
public:
    // Must stay distinct from the siblings' ids, which differ only in the last digit.
    static constexpr uint32_t kCLSID = 0x5d35d713;
    static constexpr char kClassName[] = "cSharedChannelCubicKeysConstProxy3";
    static constexpr uint32_t kFormat = 5;

    cSharedChannelCubicKeysConstProxy3(cAnimBlobViews* views, uint32_t record, uint32_t names[3],
                                       uint32_t firstComponent)
        : cSharedChannelCubicKeysConstProxyOld(views, record, kFormat, names, firstComponent, kClassName, kCLSID) {}
};
