/*
 * Sets up choreography tests in three layers. The fixture links four module directors, registers a
 * resource manager as a system service and starts the modules. On top of that, a skeleton builds a
 * bone chain with a queue attached to its top node. The free functions make the nodes, keyed
 * channels and single-target clips that tests pass to the queue. The queue is made by class id, so
 * a test builds its skeleton after the fixture's SetUp and lets it go out of scope before
 * TearDown.
 */
#pragma once
// A started animation module, a skeleton named as characters have it and clips for it,
// for the choreography tests.
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/ISharedChannelCubicKeys.h"
#include "animation/channels/SharedChannelCubicKeys.h"
#include "animation/choreo/ChoreoQueue.h"
#include "animation/controllers/IAnimManager.h"
#include "animation/nodes/IChoreoEntry.h"
#include "animation/resources/AnimResource.h"
#include "animation/resources/AnimTarget.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "math/KRMathCOMDirector.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "scenegraph/extensions/BoneDataExtension.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

template <class tInterface>
cKRAutoRef<tInterface> ChoreoCreate(uint32_t classId) {
    cKRAutoRef<tInterface> object;
    KRCreateInstance(classId, object.Receive());
    return object;
}

// A framework with the math, persistence, scene-graph and animation modules started.
class ChoreoFixture : public FrameWorkFixture {
protected:
    // Order matters here: the object system is initialised and the directors linked first, then
    // the resource manager is registered, and services start only once the scene-graph and
    // animation modules have started.
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors(
            {GetKRMathCOMDirector(), GetKRPersistCOMDirector(), GetKRSceneGraphCOMDirector(), GetKRAnimCOMDirector()});
        mResources = new cKRPersistResourceManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(mResources));
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(GetKRAnimCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(mFrameWork->StartServices(1));
    }
    // Runs backwards: services stop while the fixture still holds the resource manager, then that
    // reference is dropped, and the base class tears down the framework last.
    void TearDown() override {
        mFrameWork->StopServices(1);
        mResources.Reset();
        FrameWorkFixture::TearDown();
    }

    cKRAutoRef<cKRPersistResourceManager> mResources;
};

// A null parent leaves the node as the top of its own tree.
inline cKRAutoRef<cITransformNode> ChoreoNewNode(const char* name, cITransformNode* parent = nullptr) {
    cKRAutoRef<cITransformNode> node(static_cast<cITransformNode*>(cTransformNode::Create()));
    node->SetName(name);
    if (parent) parent->AddChild(node);
    return node;
}

// The character's node with root_trans > root_rot > spine0 > spine1 > spine2 > neck >
// head, each bone with bone data, and a queue on the character's node.
struct ChoreoSkeleton {
    cKRAutoRef<cITransformNode> character;
    // Keyed by bone name, so a test reaches a joint directly, as in bones["neck"], without walking
    // the chain.
    std::map<std::string, cKRAutoRef<cITransformNode>> bones;
    cKRAutoRef<cIChoreoQueue> queue;

    ChoreoSkeleton() {
        character = ChoreoNewNode("character");
        // Moves down to each new bone, which makes the list a single chain rather than seven
        // siblings.
        cITransformNode* parent = character;
        for (const char* name : {"root_trans", "root_rot", "spine0", "spine1", "spine2", "neck", "head"}) {
            cKRAutoRef<cITransformNode> bone = ChoreoNewNode(name, parent);
            cKRAutoRef<cIExtension> data;
            cBoneDataExtension::Create()->QueryInterface(cIExtension::kIID, data.ReceiveVoid());
            bone->AddExtension(data);
            bones[name] = bone;
            parent = bone;
        }
        queue = ChoreoCreate<cIChoreoQueue>(cChoreoQueue::kCLSID);
        cKRAutoRef<cIExtension> extension;
        // The node accepts extensions, so the queue is asked for that interface of itself;
        // character and this struct then refer to the same object.
        queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid());
        character->AddExtension(extension);
        // These two calls come last because the bones must already hang below character and the
        // queue must already be attached to it.
        queue->RebuildBoneMap(false);
        queue->CaptureRoot();
    }
    // Empties the queue while it is still attached, then detaches it through the same interface
    // the constructor added.
    ~ChoreoSkeleton() {
        queue->Clear(true);
        cKRAutoRef<cIExtension> extension;
        queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid());
        character->RemoveExtension(extension);
    }
};

// One key per time of one component of a cubic-key channel (flat tangents).
struct ChoreoKey {
    float time;
    // The value at index c goes to component c.
    float values[3];
};

inline cKRAutoRef<cISharedChannel> ChoreoKeyedChannel(const char* name, cIChannelType* type,
                                                const std::vector<ChoreoKey>& keys, bool absolute = true) {
    cKRAutoRef<cISharedChannelCubicKeys> channel;
    cSharedChannelCubicKeys::Create()->QueryInterface(cISharedChannelCubicKeys::kIID, channel.ReceiveVoid());
    channel->SetName(name);
    channel->SetChannelType(type, 0);
    // Components keep separate key lists, so each time is appended three times: two keys give six
    // AppendKey calls.
    for (uint32_t c = 0; c < 3; ++c)
        for (const ChoreoKey& key : keys) channel->AppendKey(key.time, key.values[c], 0.0f, 0.0f, c, true);
    channel->SetValueFlag(absolute);
    channel->MarkModified();
    // Must follow the last key. Tangents are all zero here, so keys of equal value can make the
    // channel count as constant.
    channel->UpdateConstant();
    return cKRAutoRef<cISharedChannel>(channel.Get());
}

// A clip of the given duration with one bone target of the kind holding the channels.
inline cKRAutoRef<cIAnimResource> ChoreoBoneClip(float duration, int32_t kind,
                                           const std::vector<cKRAutoRef<cISharedChannel>>& channels) {
    cKRAutoRef<cIAnimResource> clip;
    cAnimResource::Create()->QueryInterface(cIAnimResource::kIID, clip.ReceiveVoid());
    clip->SetLabel("clip");
    clip->SetDuration(duration);
    cKRAutoRef<cIAnimTarget> target;
    cAnimTarget::Create()->QueryInterface(cIAnimTarget::kIID, target.ReceiveVoid());
    target->SetName("bones");
    target->SetKind(kind);
    for (const auto& channel : channels) target->AddChannel(channel);
    clip->AddTarget(target);
    return clip;
}
