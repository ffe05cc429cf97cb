/*
 * Joins the shared outlet base with the position interface, leaving the blending to the base and
 * adding only the step that moves a node.
 */
#pragma once
#include "animation/outlets/ChannelUberOutlet.h"

// The position outlet ("outlet_uber_XYZ"): writes the blended position as its node's
// local translation.
class cChannelUberOutletXYZ final : public cChannelUberOutlet, public cIChannelUberOutletXYZ {
public:
    static constexpr uint32_t kCLSID = 0x4bb92ff3;
    static constexpr char kClassName[] = "cChannelUberOutletXYZ";

    cChannelUberOutletXYZ() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    // Both reference calls forward to the outlet base, so they work on its count.
    uint32_t AddRef() override { return cChannelUberOutlet::AddRef(); }
    uint32_t Release() override { return cChannelUberOutlet::Release(); }
    bool IsSupportedInterface(uint32_t iid) override;
    cIExtension* Clone() override;
    const char* GetTypeName() override { return "outlet_uber_XYZ"; }

    void Apply(int32_t time) override;
    bool Evaluate(int32_t time, float* outPosition) override;

protected:
    void GetOwnClassInfo(cKRSerialClassInfo* out) override;

private:
    ~cChannelUberOutletXYZ() override = default;

    // Apply's own buffer, filled by Evaluate just before the node is moved.
    float mBlendedPosition[3] = {};
};
