#pragma once
#include "animation/channels/ChannelAttribute.h"
#include "animation/channels/ChannelBase.h"
#include "animation/channels/ChannelConnection.h"
#include "animation/channels/ChannelQ.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/ChannelXYZ.h"
#include "animation/channels/SharedChannelCubicKeys.h"
#include "animation/controllers/AnimControllerBase.h"
#include "animation/ik/IAnimHeadIKController.h"
#include "animation/nodes/AnimPlayerNode.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownOwned.h"

#include <algorithm>
#include <vector>

// A controller with nothing of its own: the base's channel and flush handling alone. It
// can answer one more interface through a separate object (a head IK or look-at stand-in).
class TestController final : public cAnimControllerBase {
public:
    void Update(int32_t) override {}
    void SetUp() override {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && extra && iid == extraIID) {
            extra->AddRef();
            *out = extra;
            return true;
        }
        return cAnimControllerBase::QueryInterface(iid, out);
    }

    cIKRUnknown* extra = nullptr;
    uint32_t extraIID = 0;
};

// The head IK solves a rotation channel asks for in mode 2: they answer a set result and
// are counted.
class FakeHeadIK final : public cKRUnknownOwned<cIAnimHeadIKController> {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    bool SolveTarget(int32_t) override {
        ++targetSolves;
        return solves;
    }
    bool SolveRotation(int32_t) override {
        ++rotationSolves;
        return solves;
    }
    void SetChain(cIIKChain*) override {}
    void SetTargetOutlet(cIChannelUberOutlet*) override {}
    void SetRotationOutlet(cIChannelUberOutlet*) override {}
    void SetPoleOutlet(cIChannelUberOutlet*) override {}
    void SetChannelSplit(int32_t) override {}
    void ResetSolveTimes() override {}
    cIIKChain* GetChain() override { return nullptr; }
    cIKRUnknown* GetFirstBinding() override { return nullptr; }
    cIKRUnknown* GetSecondBinding() override { return nullptr; }
    cIChannelUberOutlet* GetTargetOutlet() override { return nullptr; }
    cIChannelUberOutlet* GetRotationOutlet() override { return nullptr; }
    cIChannelUberOutlet* GetPoleOutlet() override { return nullptr; }
    int32_t GetChannelSplit() override { return 0; }
    int32_t GetLastTargetSolveTime() override { return 0; }
    int32_t GetLastRotationSolveTime() override { return 0; }
    cITransformNode* GetCharacterNode() override { return nullptr; }

    bool solves = true;
    int targetSolves = 0;
    int rotationSolves = 0;
};

inline cKRAutoRef<TestController> NewController() { return cKRAutoRef<TestController>(new TestController); }

// A player node standing in for the host: its weight, position and offsets set directly.
inline cKRAutoRef<cIAnimNode> NewHost(float weight, float position = 0.0f) {
    cKRAutoRef<cIAnimNode> host(static_cast<cIAnimNode*>(cAnimPlayerNode::Create()));
    host->SetWeight(weight);
    host->SetPosition(position);
    return host;
}

template <class tChannel>
cKRAutoRef<tChannel> NewChannel() {
    cIKRUnknown* made = tChannel::Create();
    return cKRAutoRef<tChannel>(static_cast<tChannel*>(static_cast<cIChannel*>(made)));
}

// A channel that answers a set weight, remainder and rotation, counting its evaluations.
class FixedChannel final : public cChannelBase {
public:
    FixedChannel(float weight, float remainder = 0.0f) : mWeight(weight), mRemainder(remainder) {}
    float EvaluateSplit(int32_t, sChannelConnection* record, float* remainder) override {
        ++evaluations;
        if (remainder) *remainder = mRemainder;
        std::copy_n(rotation, 4, record->rotation);
        std::copy_n(values, 4, record->position);
        std::copy_n(values, 4, record->attribute);
        return mWeight;
    }
    float Evaluate(int32_t time, sChannelConnection* record) override { return EvaluateSplit(time, record, nullptr); }

    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float values[4] = {};
    int evaluations = 0;

protected:
    bool Sample(int32_t, sChannelConnection*) override { return true; }

private:
    float mWeight;
    float mRemainder;
};

inline cKRAutoRef<FixedChannel> NewFixed(float weight, float remainder = 0.0f) {
    return cKRAutoRef<FixedChannel>(new FixedChannel(weight, remainder));
}

struct TestKey {
    float time, value;
};

// A shared channel of the type with flat keys per component (one list per component).
inline cKRAutoRef<cISharedChannel> KeyedSource(cIChannelType* type, const std::vector<std::vector<TestKey>>& keys) {
    cKRAutoRef<cSharedChannelCubicKeys> channel(
        static_cast<cSharedChannelCubicKeys*>(static_cast<cISharedChannelCubicKeys*>(cSharedChannelCubicKeys::Create())));
    channel->SetChannelType(type, 0);
    for (uint32_t c = 0; c < keys.size(); ++c)
        for (const TestKey& k : keys[c]) channel->AppendKey(k.time, k.value, 0.0f, 0.0f, c, false);
    return cKRAutoRef<cISharedChannel>(static_cast<cISharedChannel*>(channel.Get()));
}
