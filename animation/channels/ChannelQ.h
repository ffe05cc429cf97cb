#pragma once
#include "animation/channels/ChannelBase.h"

class cITransformNode;

// A rotation channel: its value is a quaternion (x, y, z, w) written into the record's
// rotation. Mode 2 builds it from three angles that the owner's head IK solve writes. Its
// own interface id answers the channel interface.
class cChannelQ final : public cChannelBase {
public:
    static constexpr uint32_t kCLSID = 0x0bb543a3;
    static constexpr uint32_t kOwnIID = 0xac704952;
    // Two cached key frames of three angles, their half-angle sines and cosines
    // interleaved, and their rotation; mode 2 uses the first.
    static constexpr uint32_t kCacheFloats = 26;
    // Bone roles from this one on are solved for their rotation, those below for a target.
    static constexpr int32_t kFirstRotationRole = 5;

    cChannelQ();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    cChannelQ* AsQ() override { return this; }

    float constant[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    cKRAutoRef<cIChannelData> valueData;
    float cache[kCacheFloats] = {};
    float sampled[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    cKRAutoRef<cITransformNode> bone;
    int32_t boneRole = 0;
    // Radians about X, Y and Z.
    float angles[3] = {};

protected:
    bool Sample(int32_t time, sChannelConnection* record) override;

private:
    ~cChannelQ() override;
    bool SampleValue(int32_t time, float* value);
    bool SolvedRotation(int32_t time, float* value);
    bool KeyedRotation(float* value);
    void ToSpace(float* value) const;
};
