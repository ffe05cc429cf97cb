// Rotation sampling of cubic-key shared channels: Sample and SampleCached of 60 rotation
// channels, two samples per frame over 1,000 frames, against Eigen building the same two
// quaternions per sample from the same Euler angles and slerping them (the angles and
// blend parameters computed beforehand, so the reference does no key search at all).
#include "animation/channels/AnimFrameTime.h"
#include "animation/channels/ChannelData.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/IChannelValueOps.h"
#include "animation/channels/SharedChannelCubicKeys.h"
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kChannels = 60;
constexpr int kFrames = 1000;
constexpr int kSamplesPerFrame = 2;
// Keys fall on frames 0, 3, 6 and so on up to 999, which makes 334 keys for each of a channel's
// three components.
constexpr int kFramesPerKey = 3;
constexpr float kDegrees = 0.017453292f;

// One moment to sample. The channels use only the time; the blend parameter and the two sets of
// Euler angles, in degrees, belong to the Eigen reference.
struct sSample {
    float time, u;
    float anglesA[3], anglesB[3];
};

struct sScene {
    std::vector<cKRAutoRef<cISharedChannelCubicKeys>> channels;
    std::vector<std::vector<sSample>> samples;  // per channel
};

// Builds the channels and samples on the first call and keeps them for the rest of the run. The
// benchmarks call it before their timed loops, so the construction is not measured and all of them
// work on the same data.
const sScene& Scene() {
    static const sScene scene = [] {
        sScene made;
        for (int ch = 0; ch < kChannels; ++ch) {
            cKRAutoRef<cISharedChannelCubicKeys> channel(
                static_cast<cISharedChannelCubicKeys*>(cSharedChannelCubicKeys::Create()));
            channel->SetChannelType(GetChannelTypeQ(), 0);
            for (uint32_t c = 0; c < 3; ++c)
                for (int f = 0; f <= kFrames; f += kFramesPerKey) {
                    const float value = 40.0f * std::sin(0.05f * float(f) + float(ch + 7 * c));
                    // The peak slope of 2.0 is 40 * 0.05, the steepest change per frame that the
                    // value's sine reaches.
                    const float slope = 2.0f * std::cos(0.05f * float(f) + float(ch + 3 * c));
                    channel->AppendKey(float(AnimFrameMilliseconds(f)), value, slope, slope, c, true);
                }
            std::vector<sSample> samples;
            // One search hint per component, carried from sample to sample while the times rise.
            int32_t hints[3] = {};
            for (int s = 0; s < kFrames * kSamplesPerFrame; ++s) {
                sSample sample{};
                // Steps by half a frame and adds 5 ticks, so sample 0 lies at 5 and not on the
                // frame boundary itself.
                sample.time = float(s) * (kAnimTicksPerFrame / kSamplesPerFrame) + 5.0f;
                const int32_t frame = AnimFrameOfTime(sample.time);
                const float timeA = float(AnimFrameMilliseconds(frame)), timeB = float(AnimFrameMilliseconds(frame + 1));
                const float timeRef = std::trunc(sample.time);
                // The position of the truncated time between the two frames. If they lay at 33 and
                // 66, a time of 38 would give 5 / 33, about 0.15. The clamp keeps the slerp
                // parameter within 0 to 1 when truncation or rounding puts the time just outside
                // the pair.
                sample.u = std::fmin(1.0f, std::fmax(0.0f, (timeRef - timeA) / (timeB - timeA)));
                // Evaluates the component at both frames, so the reference later needs no access
                // to the keys.
                for (uint32_t c = 0; c < 3; ++c)
                    channel->EvaluatePair(timeA, timeB, timeRef, &hints[c], c, &sample.anglesA[c], &sample.anglesB[c]);
                samples.push_back(sample);
            }
            made.channels.push_back(channel);
            made.samples.push_back(std::move(samples));
        }
        return made;
    }();
    return scene;
}

void BM_RotationSample(benchmark::State& state) {
    const sScene& scene = Scene();
    cKRAutoRef<cIChannelData> out(static_cast<cIChannelData*>(cChannelData::Create()));
    // The output object gets its type once and is reused for all samples, which keeps its creation
    // out of the timing.
    out->SetType(GetChannelTypeQ());
    for (auto _ : state) {
        float sum = 0.0f;
        for (int ch = 0; ch < kChannels; ++ch) {
            // Each channel starts again at the earliest time, so hints left from the end of the
            // previous channel would not fit.
            int32_t hints[3] = {};
            for (const sSample& sample : scene.samples[ch]) {
                scene.channels[ch]->Sample(sample.time, hints, out);
                sum += out->GetConstData()[3];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // An item is one rotation sample: 60 * 1000 * 2 gives 120,000 per iteration. The other two
    // benchmarks count the same way, so their rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kChannels * kFrames * kSamplesPerFrame);
}

void BM_RotationSampleCached(benchmark::State& state) {
    const sScene& scene = Scene();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int ch = 0; ch < kChannels; ++ch) {
            int32_t hints[3] = {};
            // Declared inside the channel loop, so nothing cached for one channel is carried into
            // the next, while the samples of one channel share it.
            float cache[cIChannelValueOps::kRotationCacheFloats] = {0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1,
                                                                   0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1};
            for (const sSample& sample : scene.samples[ch]) {
                float q[4];
                scene.channels[ch]->SampleCached(sample.time, hints, cache, q);
                sum += q[3];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kChannels * kFrames * kSamplesPerFrame);
}

// Takes degrees in X, Y, Z order. In the product Z * Y * X the rightmost factor acts first, so the
// rotation about X is applied before Y and Z.
Eigen::Quaternionf EigenEuler(const float* degrees) {
    return Eigen::AngleAxisf(degrees[2] * kDegrees, Eigen::Vector3f::UnitZ()) *
           Eigen::AngleAxisf(degrees[1] * kDegrees, Eigen::Vector3f::UnitY()) *
           Eigen::AngleAxisf(degrees[0] * kDegrees, Eigen::Vector3f::UnitX());
}

// Builds both end quaternions anew for each sample, so the time covers two Euler conversions and
// one slerp.
void BM_EigenEulerSlerp(benchmark::State& state) {
    const sScene& scene = Scene();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int ch = 0; ch < kChannels; ++ch)
            for (const sSample& sample : scene.samples[ch])
                sum += EigenEuler(sample.anglesA).slerp(sample.u, EigenEuler(sample.anglesB)).w();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kChannels * kFrames * kSamplesPerFrame);
}

BENCHMARK(BM_RotationSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotationSampleCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenEulerSlerp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Both sampling paths are measured against the same reference. The strings repeat the
    // registered function names, so a rename has to be made here too.
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_RotationSample", "BM_EigenEulerSlerp"},
                                      {"BM_RotationSampleCached", "BM_EigenEulerSlerp"}});
}
