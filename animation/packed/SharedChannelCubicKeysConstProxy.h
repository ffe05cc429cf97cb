/*
 * Ties the shared packed-channel reader to blob format 3: the constructor passes the format
 * number, class name and class id to the base, and the class adds no state or behaviour of its
 * own.
 */
#pragma once
#include "animation/packed/SharedChannelCubicKeysConstProxyOld.h"

#include <cstdint>

// The channel of a format-3 blob: float keys with their tangents stored.
class cSharedChannelCubicKeysConstProxy final : public cSharedChannelCubicKeysConstProxyOld {
public:
    static constexpr uint32_t kCLSID = 0x5d35d711;
    static constexpr char kClassName[] = "cSharedChannelCubicKeysConstProxy";
    static constexpr uint32_t kFormat = 3;

    // The array parameter is really a pointer, so the compiler does not check that three entries
    // are there.
    cSharedChannelCubicKeysConstProxy(cAnimBlobViews* views, uint32_t record, uint32_t names[3],
                                      uint32_t firstComponent)
        : cSharedChannelCubicKeysConstProxyOld(views, record, kFormat, names, firstComponent, kClassName, kCLSID) {}
};
