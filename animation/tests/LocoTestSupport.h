#pragma once
// A character with a choreography queue and a locomotion request whose clip selector
// holds a synthetic set of locomotion clips, each an editable clip compiled into the
// packed form, and keyed paths for it to walk.
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/IAnimNode.h"
#include "animation/choreo/ChoreoEntries.h"
#include "animation/controllers/AnimLocoController.h"
#include "animation/controllers/IAnimLocoClipSelector.h"
#include "animation/controllers/IAnimResourceSampler.h"
#include "animation/nodes/IAnimTimeNode.h"
#include "animation/paths/IAnimKeyedPointList.h"
#include "animation/paths/IAnimPointStrategy.h"
#include "animation/resources/AnimResourceConst.h"
#include "animation/resources/IAnimResourceConst.h"
#include "animation/tests/ChoreoTestSupport.h"
#include "math/Vector3f.h"

#include <string>
#include <vector>

namespace locotest {

inline constexpr float kDeg = 0.017453292f;
inline constexpr uint32_t kSplineStrategy = 0xbc27c513;
inline constexpr uint32_t kPolylineStrategy = 0xfc1e349a;

// What a synthetic clip is: its locomotion properties (distances per cycle, speeds per
// millisecond, turns in radians).
struct sLocoClipShape {
    const char* label;
    int32_t type;
    float duration;
    float travel;
    float speed;
    float match;
    float phase;
    float turn;
};

// A clip as the compiler packs it: an editable clip with a constant spine rotation.
inline cKRAutoRef<cIAnimResource> LocoPackedClip(const sLocoClipShape& clip) {
    cKRAutoRef<cIAnimResource> editable = ChoreoBoneClip(
        clip.duration, 1, {ChoreoKeyedChannel("spine0", GetChannelTypeQ(), {{0, {0, 0, 0}}, {clip.duration, {0, 0, 0}}})});
    editable->SetLabel(clip.label);
    editable->SetLocoType(clip.type);
    editable->SetTravelDistance(clip.travel);
    editable->SetSpeed(clip.speed);
    editable->SetMatchSpeed(clip.match);
    editable->SetPhase(clip.phase);
    editable->SetTurnAngle(clip.turn);
    cKRAutoRef<cIAnimResourceConst> packed;
    cAnimResourceConst::Create()->QueryInterface(cIAnimResourceConst::kIID, packed.ReceiveVoid());
    EXPECT_TRUE(packed->Compile(editable, true, nullptr)) << clip.label;
    return cKRAutoRef<cIAnimResource>(packed.Get());
}

// The synthetic set: idle, start, stop, turn, step, step follow, two walk cycles, one
// gait-1 cycle and gait 0's extra clip.
inline const std::vector<sLocoClipShape>& LocoClipShapes() {
    static const std::vector<sLocoClipShape> shapes{
        {"idle", 1, 2000, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"start", 6, 800, 0.7f, 0.001f, 1.0f, 0.0f, 0.0f},
        {"start_left", 6, 800, 0.7f, 0.001f, 1.0f, 0.0f, 90 * kDeg},
        {"stop", 7, 700, 0.6f, 0.001f, 1.0f, 0.0f, 0.0f},
        {"stop_half", 7, 700, 0.6f, 0.001f, 1.0f, 0.5f, 0.0f},
        {"turn_left", 8, 900, 0.0f, 0.0f, 0.0f, 0.0f, 90 * kDeg},
        {"step", 9, 600, 0.5f, 0.0008f, 0.0f, 0.0f, 0.0f},
        {"step_long", 9, 700, 0.8f, 0.0011f, 0.0f, 0.0f, 0.0f},
        {"step_left", 9, 600, 0.5f, 0.0008f, 0.0f, 0.0f, 45 * kDeg},
        {"step_follow", 10, 300, 0.2f, 0.0005f, 0.0f, 0.0f, 0.0f},
        {"walk", 11, 1000, 1.4f, 0.0014f, 1.4f, 0.0f, 0.0f},
        {"walk_fast", 11, 800, 1.6f, 0.002f, 2.0f, 0.0f, 0.0f},
        {"strut", 12, 1000, 1.2f, 0.0012f, 1.2f, 0.0f, 0.0f},
        {"swing", 30, 1000, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    return shapes;
}

inline cKRAutoRef<cIAnimKeyedPointList> LocoPath(uint32_t strategyClass, const std::vector<Vector3f>& points) {
    cKRAutoRef<cIAnimKeyedPointList> path;
    EXPECT_TRUE(KRCreateInstance(0x1c1d06ad, path.Receive()));
    for (const Vector3f& p : points) path->AddPoint(p, 0, 0);
    cKRAutoRef<cIAnimPointStrategy> strategy;
    EXPECT_TRUE(KRCreateInstance(strategyClass, strategy.Receive()));
    path->SetStrategy(strategy);
    // A single point has nothing to build; the walks of longer paths need a valid curve.
    if (points.size() > 1) {
        EXPECT_TRUE(path->Validate());
    }
    return path;
}

// The started modules, a skeleton, a locomotion request on its queue whose target is a
// selector of the synthetic clips.
class LocoFixture : public ChoreoFixture {
protected:
    void SetUp() override {
        ChoreoFixture::SetUp();
        mSkeleton = std::make_unique<ChoreoSkeleton>();
        ASSERT_TRUE(KRCreateInstance(0xcb05b68b, mSelector.Receive()));
        for (const sLocoClipShape& clip : LocoClipShapes()) mSelector->AddClip(LocoPackedClip(clip), 1.0f);
        ASSERT_TRUE(KRCreateInstance(cChoreoLocoRequest::kCLSID, mRequest.Receive()));
        mRequest->SetTarget(mSelector);
        mSkeleton->queue->AddEntry(mRequest);
    }
    void TearDown() override {
        mRequest.Reset();
        mSelector.Reset();
        mSkeleton.reset();
        ChoreoFixture::TearDown();
    }

    cIAnimResource* ClipNamed(const char* label) {
        for (int32_t i = 0; i < mSelector->GetCount(); ++i)
            if (std::string(mSelector->GetClip(i)->GetLabel()) == label) return mSelector->GetClip(i);
        return nullptr;
    }

    // A time node on the path, starting at 0, with the speed and loop count, added to the
    // queue (which makes its controller and plans the walk).
    cKRAutoRef<cIAnimNode> StartWalk(cIAnimKeyedPointList* path, float speed, uint32_t loops = 1,
                                     void (*prepare)(cIAnimTimeNode*) = nullptr) {
        cKRAutoRef<cIAnimNode> node;
        EXPECT_TRUE(KRCreateInstance(0x9c1d008c, node.Receive()));
        cKRAutoRef<cIAnimTimeNode> timeNode;
        node->QueryInterface(cIAnimTimeNode::kIID, timeNode.ReceiveVoid());
        node->SetStartTime(0);
        node->SetLoopCount(loops);
        // The walk ends when the node reaches its end phase.
        node->SetEndMode(3);
        timeNode->SetPath(path);
        timeNode->SetSpeed(speed);
        if (prepare) prepare(timeNode);
        mSkeleton->queue->AddNode(node);
        return node;
    }

    cAnimLocoController* Controller(cIAnimNode* node) {
        cIAnimController* controller = mRequest->FindControllerByHost(node);
        return static_cast<cAnimLocoController*>(controller);
    }

    static cIAnimTimeNode* TimeNodeOf(cIAnimNode* node) {
        cKRAutoRef<cIAnimTimeNode> timeNode;
        node->QueryInterface(cIAnimTimeNode::kIID, timeNode.ReceiveVoid());
        return timeNode.Get();
    }

    std::unique_ptr<ChoreoSkeleton> mSkeleton;
    cKRAutoRef<cIAnimLocoClipSelector> mSelector;
    cKRAutoRef<cIChoreoLocoRequest> mRequest;
};

}  // namespace locotest
