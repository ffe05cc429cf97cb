#pragma once
#include "animation/channels/ChannelBase.h"

// An attribute channel: one to four floats of a node attribute, written into the record's
// attribute floats. Its own interface id answers the channel interface.
class cChannelAttribute final : public cChannelBase {
public:
    static constexpr uint32_t kCLSID = 0x8ce2e07b;
    static constexpr uint32_t kOwnIID = 0x6ce2e072;
    static constexpr int32_t kMaxComponents = 4;

    cChannelAttribute() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    cChannelAttribute* AsAttribute() override { return this; }

    // 1 to 4: a fresh value data of that many floats. Other counts change nothing.
    bool SetComponentCount(int32_t count);
    int32_t GetComponentCount() const { return mCount; }
    cIChannelData* GetValueData() const { return mValueData.Get(); }

    float constant[4] = {};

protected:
    bool Sample(int32_t time, sChannelConnection* record) override;

private:
    ~cChannelAttribute() override = default;

    int32_t mCount = 0;
    cKRAutoRef<cIChannelData> mValueData;
};
