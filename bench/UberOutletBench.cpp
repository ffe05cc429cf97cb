// One frame of 60 rotation outlets, each blending three constant rotation channels of three
// hosts (weights 0.2, 0.3 and 0.5 in one band), against an Eigen loop doing the same slerp
// chain on the same rotations; a second frame negates every rotation first, so no blend step
// repeats the last frame's inputs.
#include "animation/channels/ChannelQ.h"
#include "animation/controllers/AnimControllerBase.h"
#include "animation/nodes/AnimPlayerNode.h"
#include "animation/outlets/ChannelUberOutletQ.h"
#include "bench/BenchRatio.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr size_t kOutlets = 60;
constexpr size_t kChannels = 3;
constexpr float kWeights[kChannels] = {0.2f, 0.3f, 0.5f};

class BenchController final : public cAnimControllerBase {
public:
    void Update(int32_t) override {}
    void SetUp() override {}
};

struct sRig {
    std::vector<cKRAutoRef<cIAnimNode>> hosts;
    std::vector<cKRAutoRef<BenchController>> controllers;
    std::vector<cKRAutoRef<cChannelUberOutletQ>> outlets;
    std::vector<Eigen::Quaternionf> rotations;

    sRig() {
        std::mt19937 rng(29);
        std::normal_distribution<float> normal;
        for (size_t c = 0; c < kChannels; ++c) {
            hosts.emplace_back(static_cast<cIAnimNode*>(cAnimPlayerNode::Create()));
            hosts.back()->SetWeight(kWeights[c]);
            controllers.emplace_back(new BenchController);
            controllers.back()->SetHost(hosts.back());
        }
        for (size_t o = 0; o < kOutlets; ++o) {
            outlets.emplace_back(
                static_cast<cChannelUberOutletQ*>(static_cast<cIChannelUberOutlet*>(cChannelUberOutletQ::Create())));
            // Added last first: a channel goes before those of its band, so the list runs 0, 1, 2.
            for (size_t c = kChannels; c-- > 0;) {
                Eigen::Quaternionf q(normal(rng), normal(rng), normal(rng), normal(rng));
                q.normalize();
                cKRAutoRef<cChannelQ> channel(static_cast<cChannelQ*>(static_cast<cIChannel*>(cChannelQ::Create())));
                channel->mode = cChannelBase::kModeConstant;
                std::copy_n(q.coeffs().data(), 4, channel->constant);
                controllers[c]->AddChannel(channel.Get());
                outlets.back()->AddChannel(channel.Get(), 8, channel->mode);
            }
            for (size_t c = 0; c < kChannels; ++c) {
                const float* constant = outlets.back()->GetChannel(uint32_t(c))->AsQ()->constant;
                rotations.emplace_back(constant[3], constant[0], constant[1], constant[2]);
            }
        }
    }
    ~sRig() {
        for (auto& controller : controllers) controller->Flush(true);
    }
};

sRig& Rig() {
    static sRig rig;
    return rig;
}

void BM_UberOutletFrame(benchmark::State& state) {
    sRig& rig = Rig();
    for (auto _ : state) {
        float sum = 0.0f;
        for (auto& outlet : rig.outlets) {
            float out[4];
            outlet->Evaluate(0, out);
            sum += out[3];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kOutlets));
}

// The same frame with every rotation negated from one frame to the next (the same rotations,
// other signs): no blend step sees last frame's inputs again.
void BM_UberOutletFrameMoving(benchmark::State& state) {
    sRig& rig = Rig();
    for (auto _ : state) {
        float sum = 0.0f;
        for (auto& outlet : rig.outlets) {
            for (uint32_t c = 0; c < kChannels; ++c)
                for (float& v : outlet->GetChannel(c)->AsQ()->constant) v = -v;
            float out[4];
            outlet->Evaluate(0, out);
            sum += out[3];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kOutlets));
}

void BM_EigenSlerpFrame(benchmark::State& state) {
    sRig& rig = Rig();
    for (auto _ : state) {
        float sum = 0.0f;
        for (size_t o = 0; o < kOutlets; ++o) {
            const Eigen::Quaternionf* q = &rig.rotations[o * kChannels];
            Eigen::Quaternionf out = q[0];
            float total = kWeights[0];
            for (size_t c = 1; c < kChannels; ++c) {
                benchmark::DoNotOptimize(total);
                total += kWeights[c];
                out = out.slerp(kWeights[c] / total, q[c]);
            }
            sum += out.w();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kOutlets));
}

BENCHMARK(BM_UberOutletFrame);
BENCHMARK(BM_UberOutletFrameMoving);
BENCHMARK(BM_EigenSlerpFrame);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_UberOutletFrame", "BM_EigenSlerpFrame"}, {"BM_UberOutletFrameMoving", "BM_EigenSlerpFrame"}});
}
