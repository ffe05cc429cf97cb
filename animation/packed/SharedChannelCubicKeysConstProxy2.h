/*
 * Selects blob format 4 for the shared packed-channel reader by handing its constants to the base
 * constructor; it holds no data and overrides nothing.
 */
#pragma once
#include "animation/packed/SharedChannelCubicKeysConstProxyOld.h"

#include <cstdint>

// The channel of a format-4 blob: fixed-point keys with plain 16-bit tangents.
class cSharedChannelCubicKeysConstProxy2 final : public cSharedChannelCubicKeysConstProxyOld {
public:
    static constexpr uint32_t kCLSID = 0x5d35d712;
    static constexpr char kClassName[] = "cSharedChannelCubicKeysConstProxy2";
    // Passed to the base as the record's format, so it must agree with the blob the views hold.
    static constexpr uint32_t kFormat = 4;

    cSharedChannelCubicKeysConstProxy2(cAnimBlobViews* views, uint32_t record, uint32_t names[3],
                                       uint32_t firstComponent)
        : cSharedChannelCubicKeysConstProxyOld(views, record, kFormat, names, firstComponent, kClassName, kCLSID) {}
};
