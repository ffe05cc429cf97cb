#pragma once
#include "animation/paths/AnimSegmentData.h"

// The segment data of the fixed-point and polyline strategies, created by class id.
class cAnimPointTag final : public cAnimSegmentData<cIAnimPointTag> {
public:
    static constexpr uint32_t kCLSID = 0x1c38b7a0;

    // A new tag (count 0), answered through its tag interface.
    static cIKRUnknown* Create() { return static_cast<cIAnimPointTag*>(new cAnimPointTag); }

private:
    cAnimPointTag() = default;
    ~cAnimPointTag() override = default;
};
