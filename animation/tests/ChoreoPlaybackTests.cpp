/*
 * Plays one clip through the full animation chain and compares the resulting bone poses with
 * rotations computed by scipy. A key table feeds both sides: PlaybackClip turns it into channels,
 * and ReferencePoses passes it as text to a Python script and reads the rotations back. The test
 * compiles the clip into its packed form, then runs each form on its own skeleton, queue, manager
 * and clock. For each time the clock is reset first and the manager updated next, and only then
 * are the bones read.
 */
#include "animation/channels/IAnimNode.h"
#include "animation/choreo/AnimManager.h"
#include "animation/choreo/ChoreoEntries.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/resources/AnimResourceConst.h"
#include "animation/resources/IAnimResourceConst.h"
#include "animation/tests/ChoreoTestSupport.h"
#include "animation/time/AnimClock.h"
#include "animation/time/AnimStopwatch.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

// The clock of the test: moved by Reset alone.
class PlaybackStillStopwatch final : public cIAnimStopwatch {
public:
    void Resume() override {}
    void Stop() override {}
    void Clear() override {}
    bool IsRunning() const override { return false; }
    // Elapsed time stays 0, so real time spent in the test cannot shift the pose.
    uint64_t GetElapsed() const override { return 0; }
};

// Euler keys (degrees, X then Y then Z) of each bone at 0, 500 and 1000 ms.
struct PlaybackBoneKeys {
    // The name must be one that ChoreoSkeleton has, since the test looks the bone up by it.
    const char* bone;
    // The first index is the key, in step with kPlaybackTimes, and the second is the axis.
    float angles[3][3];
};

constexpr PlaybackBoneKeys kPlaybackKeys[] = {
    {"spine0", {{0, 0, 0}, {10, 20, 30}, {-20, 5, 45}}},
    {"neck", {{5, -5, 0}, {0, 15, -10}, {30, 0, 10}}},
    {"head", {{5, 0, 0}, {0, -30, 0}, {0, 0, 90}}},
};
// These are both the key times and the times compared, so the expected poses do not depend on how
// a channel interpolates between keys. The list is repeated as text in ReferencePoses and has to
// be changed there too.
constexpr float kPlaybackTimes[] = {0, 500, 1000};

cKRAutoRef<cIAnimResource> PlaybackClip() {
    std::vector<cKRAutoRef<cISharedChannel>> channels;
    for (const PlaybackBoneKeys& bone : kPlaybackKeys) {
        std::vector<ChoreoKey> keys;
        for (int i = 0; i < 3; ++i)
            keys.push_back({kPlaybackTimes[i], {bone.angles[i][0], bone.angles[i][1], bone.angles[i][2]}});
        channels.push_back(ChoreoKeyedChannel(bone.bone, GetChannelTypeQ(), keys));
    }
    // The y values 0, 1 and 2 follow time / 500, which is the formula the test checks.
    channels.push_back(ChoreoKeyedChannel("root_trans", GetChannelTypeXYZ(),
                                          {{0, {0, 0, 0}}, {500, {0, 1, 0}}, {1000, {0, 2, 0.5f}}}));
    return ChoreoBoneClip(1000, 1, channels);
}

// scipy's rotation of each bone at each time, by "bone time".
std::map<std::string, Quaternionf> ReferencePoses() {
    // The first argument lists the times to evaluate. One argument per bone follows, its name and
    // then time, x, y, z for each key, as in "neck 0 5 -5 0 500 0 15 -10 1000 30 0 10".
    std::vector<std::string> arguments{"0,500,1000"};
    for (const PlaybackBoneKeys& bone : kPlaybackKeys) {
        std::ostringstream spec;
        spec << bone.bone;
        for (int i = 0; i < 3; ++i)
            spec << ' ' << kPlaybackTimes[i] << ' ' << bone.angles[i][0] << ' ' << bone.angles[i][1] << ' '
                 << bone.angles[i][2];
        arguments.push_back(spec.str());
    }
    // Each output line reads "bone time x y z w" and is stored under a key such as "neck 500".
    // Reading ends at the first line that does not parse, so a failed script yields too few poses
    // and no error here.
    std::istringstream lines(RunSourceScript("animation/tests/anim_choreo.py", arguments));
    std::map<std::string, Quaternionf> poses;
    std::string bone, time;
    Quaternionf q;
    while (lines >> bone >> time >> q.x >> q.y >> q.z >> q.w) poses[bone + " " + time] = q;
    return poses;
}

class ChoreoPlaybackTest : public ChoreoFixture {};

// The whole chain: a clock, a manager, a character's queue with its channels entry; a
// clip and its packed twin each move the skeleton to scipy's pose, and root motion moves
// the character's own node.
TEST_F(ChoreoPlaybackTest, AnEditableClipAndItsPackedTwinMoveTheSkeleton) {
    const auto poses = ReferencePoses();
    // Three bones at three times make 9 poses. It must be an ASSERT, as poses.at below throws for
    // a key that is not there.
    ASSERT_EQ(poses.size(), 9u) << "anim_choreo.py failed (python3-scipy missing?)";
    cKRAutoRef<cIAnimResource> editable = PlaybackClip();
    cKRAutoRef<cIAnimResourceConst> packed;
    cAnimResourceConst::Create()->QueryInterface(cIAnimResourceConst::kIID, packed.ReceiveVoid());
    ASSERT_TRUE(packed->Compile(editable, true, nullptr));
    // Everything is built anew for each clip, so the packed one cannot pass on poses left behind
    // by the editable one.
    for (cIAnimResource* clip : {editable.Get(), static_cast<cIAnimResource*>(packed.Get())}) {
        SCOPED_TRACE(clip == editable.Get() ? "editable" : "packed");
        ChoreoSkeleton skeleton;
        cKRAutoRef<cIAnimManager> manager = ChoreoCreate<cIAnimManager>(cAnimManager::kCLSID);
        cKRAutoRef<cAnimClock> clock(new cAnimClock(std::make_unique<PlaybackStillStopwatch>()));
        manager->SetClock(clock);
        manager->AddQueue(skeleton.queue);
        skeleton.queue->AddEntry(ChoreoCreate<cIChoreoEntry>(cChoreoEntryChannels::kCLSID));
        cKRRigidTransform moved;
        // An offset away from the origin, so that the check of the character's node below tells a
        // placed node from an untouched one.
        moved.translation = Vector3f{5.0f, -2.0f, 0.0f};
        skeleton.queue->SetRootReferences(moved, moved);
        sAnimPlayArgs args;
        args.queue = skeleton.queue;
        args.animation = clip;
        cKRAutoRef<cIAnimNode> node;
        ASSERT_TRUE(PlayOnPlayerNode(node, args));
        for (float time : kPlaybackTimes) {
            SCOPED_TRACE(time);
            // The time has to be set before Update, which reads it from the clock.
            clock->Reset(int32_t(time));
            manager->Update(true, false);
            for (const PlaybackBoneKeys& bone : kPlaybackKeys) {
                SCOPED_TRACE(bone.bone);
                cKRRigidTransform local;
                skeleton.bones[bone.bone]->GetLocalRigidTransform(&local);
                // The cast to int matters: a float would print as "500.000000" and not match the
                // script's "500".
                const Quaternionf& want = poses.at(std::string(bone.bone) + " " + std::to_string(int(time)));
                // q and -q are the same rotation, so the bone's quaternion is flipped when it
                // points away from the reference. The w and x terms decide this, which is enough
                // for these keys; head at 1000 ms, for example, has w near 0.707.
                const float sign = local.rotation.w * want.w + local.rotation.x * want.x < 0.0f ? -1.0f : 1.0f;
                EXPECT_NEAR(sign * local.rotation.x, want.x, 1e-4f);
                EXPECT_NEAR(sign * local.rotation.y, want.y, 1e-4f);
                EXPECT_NEAR(sign * local.rotation.z, want.z, 1e-4f);
                EXPECT_NEAR(sign * local.rotation.w, want.w, 1e-4f);
            }
            cKRRigidTransform root;
            skeleton.bones["root_trans"]->GetLocalRigidTransform(&root);
            // The clip's own movement shows up on the root bone: 0, 1 and 2 at the three times.
            EXPECT_NEAR(root.translation.y, time / 500.0f, 1e-4f);
            cKRRigidTransform character;
            skeleton.character->GetLocalRigidTransform(&character);
            // The character's node stays at the root reference of (5, -2) at all three times,
            // while the bone below it moves.
            EXPECT_NEAR(character.translation.x, 5.0f, 1e-6f);
            EXPECT_NEAR(character.translation.y, -2.0f, 1e-6f);
        }
        // Releases the manager's queues and its hold on the clock while the skeleton still exists.
        manager->Detach();
    }
}

}  // namespace
