// Reads arbitrary bytes as the record of a resource holding one animation object. A hair
// function channel that reads swings its bone: a hair dynamics controller is started with
// it on a small character (the head bone and a bone named like the channel), writes into
// a rotation and then a position channel while the head moves, jumps, pauses, steps back
// in time and is shifted, and every written value must be finite. The channel is then
// written again.
#include "animation/channels/ChannelBase.h"
#include "animation/channels/ChannelQ.h"
#include "animation/channels/ChannelXYZ.h"
#include "animation/channels/IHairParameters.h"
#include "animation/channels/ISharedChannel.h"
#include "animation/choreo/ChoreoQueue.h"
#include "animation/controllers/AnimHairDynamicsController.h"
#include "animation/controllers/IAnimPredictiveMap.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "animation/tests/ChannelHolderResource.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/PersistFuzzSupport.h"
#include "math/IKRGradientNoise.h"
#include "math/KRMathCOMDirector.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/extensions/BoneDataExtension.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A name whose id is the head bone's (0xd08f50db).
constexpr char kHairFuzzHeadName[] = "hair_head_1_i\xf7\x92\xa1";
constexpr uint32_t kHairFuzzSteps = 30;

cIKRPersistInputSerializer* Reader() {
    return PersistFuzzReader(
        [] {
            static cKRCOMDirector module(0x7e570a02);
            module.AddClass(animtest::kHolderType, animtest::HolderResource::Create);
            KRGetCOMDirector()->AddDirector(&module);
            KRGetCOMDirector()->AddDirector(GetKRMathCOMDirector());
            KRGetCOMDirector()->AddDirector(GetKRAnimCOMDirector());
        },
        [] {
            // The animation service gives the wind its noise.
            cIKRCOM* com = KRGetFrameWork()->GetCOM();
            GetKRSceneGraphCOMDirector()->OnStart(com);
            GetKRAnimCOMDirector()->OnStart(com);
            KRGetFrameWork()->StartServices(1);
        });
}

cKRAutoRef<cITransformNode> NewBone(const char* name, cITransformNode* parent) {
    cKRAutoRef<cITransformNode> node(static_cast<cITransformNode*>(cTransformNode::Create()));
    node->SetName(name);
    if (parent) parent->AddChild(node);
    cKRAutoRef<cIExtension> data;
    cBoneDataExtension::Create()->QueryInterface(cIExtension::kIID, data.ReceiveVoid());
    node->AddExtension(data);
    return node;
}

void CheckFinite(const float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) std::abort();
}

// The head's pose at step k: turns, a jump at step 10.
void PlaceHead(cITransformNode* head, uint32_t k) {
    const float angle = k == 10 ? 3.0f : 0.9f * std::sin(0.4f * float(k));
    const float x = k == 10 ? 50.0f : 0.05f * float(k % 4);
    head->SetLocalTransform(Vector3f{x, 0.0f, 1.6f}, Quaternionf{0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2)});
}

void Swing(cISharedChannel* channel, uint32_t targetClass) {
    cKRAutoRef<cITransformNode> character = NewBone("character", nullptr);
    cKRAutoRef<cITransformNode> head = NewBone(kHairFuzzHeadName, character);
    cKRAutoRef<cITransformNode> hair = NewBone(channel->GetName(), head);
    cKRAutoRef<cIChoreoQueue> queue(static_cast<cIChoreoQueue*>(cChoreoQueue::Create()));
    cKRAutoRef<cIExtension> extension;
    queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid());
    character->AddExtension(extension);
    queue->RebuildBoneMap(false);
    cKRServiceRef<cIAnimPredictiveMap> service(cIAnimPredictiveMap::kServiceID);
    if (service && service->GetNoiseGenerator()) service->GetNoiseGenerator()->Init(1, 1);
    cKRAutoRef<cISimpleController> controller;
    cKRAutoRef<cIChannel> target;
    if (KRCreateInstance(cAnimHairDynamicsController::kCLSID, controller.Receive()) &&
        KRCreateInstance(targetClass, target.Receive())) {
        controller->Attach(queue, channel);
        target->GetBase()->SetExternalSource(controller);
        const int32_t times[kHairFuzzSteps] = {0,    33,   66,   100,  100,   133,  40,  166, 200, 233,
                                               266,  300,  333,  100000, 100033, 100066, 100099, 100132,
                                               100165, 100198, 100231, 100264, 100297, 100330, 100363,
                                               100396, 100429, 100462, 100495, 100528};
        for (uint32_t k = 0; k < kHairFuzzSteps; ++k) {
            PlaceHead(head, k);
            if (k == 20) controller->AdvanceTime(-50);
            controller->SetTime(times[k]);
            if (cChannelQ* q = target->AsQ()) CheckFinite(q->constant, 4);
            if (cChannelXYZ* p = target->AsXYZ()) CheckFinite(p->constant, 3);
        }
        target->GetBase()->SetExternalSource(nullptr);
        controller->Detach();
    }
    queue->Clear(true);
    character->RemoveExtension(extension);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cIKRPersistInputSerializer* reader = Reader();
    if (!reader) return 0;
    cKRAutoRef<animtest::HolderResource> holder(new animtest::HolderResource);
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    holder->SetKey({animtest::kHolderType, 0x7f000001, 1, 0});
    if (!reader->ReadGraph(holder.Get(), record->GetIStream(), nullptr) || !holder->object) return 0;
    cKRAutoRef<cISharedChannel> channel;
    cKRAutoRef<cIHairParameters> hair;
    if (holder->object->QueryInterface(cISharedChannel::kIID, channel.ReceiveVoid()) && channel &&
        holder->object->QueryInterface(cIHairParameters::kIID, hair.ReceiveVoid()) && hair) {
        if (hair->GetMode() < 0 || hair->GetMode() >= cIHairParameters::kModeCount) std::abort();
        Swing(channel, cChannelQ::kCLSID);
        Swing(channel, cChannelXYZ::kCLSID);
    }
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (PersistFuzzWriter()) PersistFuzzWriter()->WriteGraph(holder.Get(), out->GetOStream(), nullptr);
    return 0;
}
