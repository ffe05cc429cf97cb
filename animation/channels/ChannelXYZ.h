#pragma once
#include "animation/channels/ChannelBase.h"

// A position channel: its value is three floats written into the record's position. Its
// own interface id answers the channel interface.
class cChannelXYZ final : public cChannelBase {
public:
    static constexpr uint32_t kCLSID = 0x6bb93007;
    static constexpr uint32_t kOwnIID = 0xcc70496e;

    cChannelXYZ();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    cChannelXYZ* AsXYZ() override { return this; }

    float constant[3] = {};
    cKRAutoRef<cIChannelData> valueData;

protected:
    bool Sample(int32_t time, sChannelConnection* record) override;

private:
    ~cChannelXYZ() override = default;
    bool SampleValue(float* value);
    void Scale(float* value);
    void ToSpace(float* value) const;
    void ApplyMotion(float* value) const;
};
