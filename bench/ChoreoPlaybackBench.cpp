// Full choreography updates: 20 characters of 60 bones, each playing one clip of 60
// rotation channels, one manager update per frame over 100 frames (entries, bone
// controllers, player nodes, channel sampling, outlet blending and the bone writes),
// against Eigen computing the same bone quaternions per frame from the same decoded keys
// (the Euler angles of the two frames around each time and the blend between them,
// computed beforehand, so the reference does no key search, no weighting and no writes
// into nodes).
#include "animation/channels/AnimFrameTime.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/IAnimNode.h"
#include "animation/channels/SharedChannelCubicKeys.h"
#include "animation/choreo/AnimManager.h"
#include "animation/choreo/ChoreoEntries.h"
#include "animation/choreo/ChoreoQueue.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/resources/AnimResource.h"
#include "animation/resources/AnimTarget.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "animation/time/AnimClock.h"
#include "animation/time/AnimStopwatch.h"
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "scenegraph/extensions/BoneDataExtension.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCharacters = 20;
constexpr int kBones = 60;
// One benchmark iteration plays this many frames, fewer than the clip holds, so the clip's end is
// first reached in the second iteration.
constexpr int kFrames = 100;
// A multiple of kFramesPerKey, so that the last key falls on the clip's end: keys at 0, 3, ... 120
// make 41 per component.
constexpr int kClipFrames = 120;
constexpr int kFramesPerKey = 3;
// Radians per degree.
constexpr float kDegrees = 0.017453292f;

// Reports no elapsed time whatever is called on it, so the run depends on the times passed to
// Reset and not on how fast the machine is.
class StillStopwatch final : public cIAnimStopwatch {
public:
    void Resume() override {}
    void Stop() override {}
    void Clear() override {}
    bool IsRunning() const override { return false; }
    uint64_t GetElapsed() const override { return 0; }
};

// The bone node and its channel both take their name from here, so the two stay equal.
std::string BoneName(int bone) { return "bone" + std::to_string(bone); }

// Builds a rotation channel with three curves of Euler angles in degrees, one per component, each
// a sine of amplitude 40 sampled at the key frames.
cKRAutoRef<cISharedChannelCubicKeys> BoneChannel(int character, int bone) {
    cKRAutoRef<cISharedChannelCubicKeys> channel;
    cSharedChannelCubicKeys::Create()->QueryInterface(cISharedChannelCubicKeys::kIID, channel.ReceiveVoid());
    channel->SetName(BoneName(bone).c_str());
    channel->SetChannelType(GetChannelTypeQ(), 0);
    for (uint32_t c = 0; c < 3; ++c)
        for (int f = 0; f <= kClipFrames; f += kFramesPerKey) {
            // The offsets shift the curves against each other. For character 1, bone 2, component
            // 1 at frame 60 the phase is 3 + 2 + 7 + 3 = 15.
            const float phase = 0.05f * float(f) + float(bone + 7 * c + 3 * character);
            // Both tangents are the sine's own slope per frame: 40 * 0.05 = 2, times the cosine of
            // the phase. Changing the amplitude or the 0.05 means changing the 2 as well.
            channel->AppendKey(float(AnimFrameMilliseconds(f)), 40.0f * std::sin(phase), 2.0f * std::cos(phase),
                               2.0f * std::cos(phase), c, true);
        }
    // These two calls follow the last AppendKey, so that they work on the complete set of keys.
    channel->MarkModified();
    channel->UpdateConstant();
    return channel;
}

// One frame's decoded keys of one bone: the angles at the frames around the time.
struct sDecoded {
    // Weight of anglesB, clamped to 0..1; at 0 the pose is anglesA alone.
    float u;
    // Degrees about x, y and z, in the order EigenEuler reads them.
    float anglesA[3], anglesB[3];
};

// The state both benchmarks share: the first drives the manager and the clock, the second reads
// only the decoded keys.
struct sWorld {
    cKRAutoRef<cIAnimManager> manager;
    cKRAutoRef<cAnimClock> clock;
    std::vector<cKRAutoRef<cITransformNode>> characters;
    std::vector<cKRAutoRef<cIAnimNode>> nodes;
    std::vector<sDecoded> decoded;  // [character][bone][frame]
};

// Builds the world on the first call and returns the same one afterwards. It is never deleted, so
// no teardown runs at exit. The framework has to be set and its COM part initialised before the
// director is fetched and the first instance is created by class id.
sWorld& World() {
    static sWorld* world = [] {
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetKRAnimCOMDirector());
        cKRSceneGraphNameRegistry::Get()->Init();
        auto* made = new sWorld;
        KRCreateInstance(cAnimManager::kCLSID, made->manager.Receive());
        made->clock = new cAnimClock(std::make_unique<StillStopwatch>());
        made->manager->SetClock(made->clock);
        for (int ch = 0; ch < kCharacters; ++ch) {
            cKRAutoRef<cITransformNode> character(static_cast<cITransformNode*>(cTransformNode::Create()));
            character->SetName("character");
            // A raw pointer to the bone added last; it relies on the tree to keep that bone alive
            // once the local reference is gone.
            cITransformNode* parent = character;
            cKRAutoRef<cIAnimResource> clip;
            cAnimResource::Create()->QueryInterface(cIAnimResource::kIID, clip.ReceiveVoid());
            clip->SetDuration(float(AnimFrameMilliseconds(kClipFrames)));
            cKRAutoRef<cIAnimTarget> target;
            cAnimTarget::Create()->QueryInterface(cIAnimTarget::kIID, target.ReceiveVoid());
            target->SetKind(1);
            for (int b = 0; b < kBones; ++b) {
                cKRAutoRef<cITransformNode> bone(static_cast<cITransformNode*>(cTransformNode::Create()));
                bone->SetName(BoneName(b).c_str());
                cKRAutoRef<cIExtension> data;
                cBoneDataExtension::Create()->QueryInterface(cIExtension::kIID, data.ReceiveVoid());
                bone->AddExtension(data);
                // Chains of six bones below the character.
                (b % 6 == 0 ? static_cast<cITransformNode*>(character) : parent)->AddChild(bone);
                // The next bone hangs below this one unless its number is a multiple of six: bone
                // 5 ends the first chain and bone 6 starts the second of ten.
                parent = bone;
                cKRAutoRef<cISharedChannelCubicKeys> channel = BoneChannel(ch, b);
                target->AddChannel(cKRAutoRef<cISharedChannel>(channel.Get()));
                // One search position per component, zero at the start of each bone and passed on
                // from frame to frame as the times rise.
                int32_t hints[3] = {};
                for (int f = 0; f < kFrames; ++f) {
                    const float time = float(AnimFrameMilliseconds(f));
                    const int32_t frame = AnimFrameOfTime(time);
                    const float timeA = float(AnimFrameMilliseconds(frame)), timeB = float(AnimFrameMilliseconds(frame + 1));
                    sDecoded d{};
                    // The position between the two frame times. With frames at 100 and 140 and a
                    // time of 110 it is 10 / 40 = 0.25.
                    d.u = std::fmin(1.0f, std::fmax(0.0f, (std::trunc(time) - timeA) / (timeB - timeA)));
                    for (uint32_t c = 0; c < 3; ++c)
                        channel->EvaluatePair(timeA, timeB, std::trunc(time), &hints[c], c, &d.anglesA[c], &d.anglesB[c]);
                    // The order of the three loops fixes the layout that BM_EigenBoneQuaternions
                    // indexes, so neither may change alone.
                    made->decoded.push_back(d);
                }
            }
            clip->AddTarget(target);
            cKRAutoRef<cIChoreoQueue> queue;
            KRCreateInstance(cChoreoQueue::kCLSID, queue.Receive());
            cKRAutoRef<cIExtension> extension;
            queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid());
            character->AddExtension(extension);
            // Called once the bones hang below the character and the queue is attached to it, so
            // the whole skeleton is there to be mapped.
            queue->RebuildBoneMap(false);
            made->manager->AddQueue(queue);
            cKRAutoRef<cIChoreoEntry> entry;
            KRCreateInstance(cChoreoEntryChannels::kCLSID, entry.Receive());
            queue->AddEntry(entry);
            sAnimPlayArgs args;
            args.queue = queue;
            args.animation = clip;
            // The largest 32-bit count, because the benchmark's time runs on far beyond the clip's
            // 120 frames.
            args.loopCount = 0xFFFFFFFF;
            cKRAutoRef<cIAnimNode> node;
            PlayOnPlayerNode(node, args);
            made->nodes.push_back(node);
            made->characters.push_back(character);
        }
        return made;
    }();
    return *world;
}

void BM_ChoreoFullUpdates(benchmark::State& state) {
    sWorld& world = World();
    // Lives outside the loop, so time goes on rising from one iteration to the next within a run.
    int32_t time = 0;
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            world.clock->Reset(time);
            world.manager->Update(true, false);
            // Adding differences of frame times makes the steps of one iteration sum to exactly
            // the time of frame 100 less that of frame 0, with no rounding built up on the way.
            time += AnimFrameMilliseconds(f + 1) - AnimFrameMilliseconds(f);
        }
        // Reading one bone's transform back makes the result of the updates observable.
        cKRRigidTransform local;
        world.characters[0]->GetFirstChild()->GetLocalRigidTransform(&local);
        benchmark::DoNotOptimize(local.rotation.w);
    }
    // 120,000 bone updates per iteration, the same count as in the Eigen benchmark, so times per
    // item compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters * kBones * kFrames);
}

// The rightmost factor acts first: the rotation is about x, then y, then z, all about fixed axes.
Eigen::Quaternionf EigenEuler(const float* degrees) {
    return Eigen::AngleAxisf(degrees[2] * kDegrees, Eigen::Vector3f::UnitZ()) *
           Eigen::AngleAxisf(degrees[1] * kDegrees, Eigen::Vector3f::UnitY()) *
           Eigen::AngleAxisf(degrees[0] * kDegrees, Eigen::Vector3f::UnitX());
}

void BM_EigenBoneQuaternions(benchmark::State& state) {
    sWorld& world = World();
    std::vector<Eigen::Quaternionf> poses(size_t(kCharacters) * kBones);
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f)
            for (size_t bone = 0; bone < poses.size(); ++bone) {
                // Here bone counts through all characters. Character 2, bone 5 is 2 * 60 + 5 =
                // 125, and its frame 7 is entry 12,507.
                const sDecoded& d = world.decoded[bone * kFrames + size_t(f)];
                poses[bone] = EigenEuler(d.anglesA).slerp(d.u, EigenEuler(d.anglesB));
            }
        benchmark::DoNotOptimize(poses.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters * kBones * kFrames);
}

BENCHMARK(BM_ChoreoFullUpdates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenBoneQuaternions)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Ours comes first, then the reference. The strings must equal the function names registered
    // above, so a renamed benchmark has to be renamed here too.
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_ChoreoFullUpdates", "BM_EigenBoneQuaternions"}});
}
