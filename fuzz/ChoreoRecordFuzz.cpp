// Reads arbitrary bytes as the record of a resource holding one embedded object, as an
// anim manager or a choreography queue reach a node's record. An object that reads is then
// used as playback uses it: a queue is put on a small skeleton, maps its bones, takes a
// node and runs updates and root motion; a manager drives such a queue from its clock and
// detaches. Then it is written again.
#include "animation/channels/IAnimNode.h"
#include "animation/choreo/ChoreoQueue.h"
#include "animation/controllers/IAnimManager.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "animation/tests/ChannelHolderResource.h"
#include "animation/time/AnimClock.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/PersistFuzzSupport.h"
#include "math/KRMathCOMDirector.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/nodes/TransformNode.h"

#include <cstdint>
#include <vector>

namespace {

cIKRPersistInputSerializer* Reader() {
    return PersistFuzzReader([] {
        static cKRCOMDirector module(0x7e570a02);
        module.AddClass(animtest::kHolderType, animtest::HolderResource::Create);
        KRGetCOMDirector()->AddDirector(&module);
        KRGetCOMDirector()->AddDirector(GetKRMathCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRAnimCOMDirector());
    });
}

cKRAutoRef<cITransformNode> NewBone(const char* name, cITransformNode* parent) {
    cKRAutoRef<cITransformNode> node(static_cast<cITransformNode*>(cTransformNode::Create()));
    node->SetName(name);
    if (parent) parent->AddChild(node);
    return node;
}

// Puts the queue on a character with a root and a head, plays a node and updates.
void UseQueue(cIChoreoQueue* queue) {
    cKRAutoRef<cITransformNode> character = NewBone("character", nullptr);
    cKRAutoRef<cITransformNode> root = NewBone("root_trans", character);
    cKRAutoRef<cITransformNode> rotation = NewBone("root_rot", root);
    NewBone("head", rotation);
    cKRAutoRef<cIExtension> extension;
    if (!queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid()) || !character->AddExtension(extension))
        return;
    queue->RebuildBoneMap(false);
    queue->CaptureRoot();
    sAnimPlayArgs args;
    args.queue = queue;
    args.offsetTransform = queue->GetRootWorldReference();
    cKRAutoRef<cIAnimNode> node;
    PlayOnPlayerNode(node, args);
    queue->SetIKTargetMorph("_fat", 1.0f, true);
    for (int32_t time : {0, 33, 1000}) queue->Update(time, 0, true, true, 0);
    cKRRigidTransform motion;
    motion.translation = Vector3f{1.0f, 0.0f, 0.0f};
    queue->ApplyRootMotion(motion);
    queue->OffsetTime(-1000);
    queue->Clear(true);
    character->RemoveExtension(extension);
}

void UseManager(cIAnimManager* manager) {
    cKRAutoRef<cIAnimClock> clock;
    KRCreateInstance(cAnimClock::kCLSID, clock.Receive());
    manager->SetClock(clock);
    cKRAutoRef<cIChoreoQueue> queue;
    KRCreateInstance(cChoreoQueue::kCLSID, queue.Receive());
    if (queue) {
        manager->AddQueue(queue);
        UseQueue(queue);
    }
    manager->Update(true, true);
    manager->Detach();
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
    cKRAutoRef<cIChoreoQueue> queue;
    if (holder->object->QueryInterface(cIChoreoQueue::kIID, queue.ReceiveVoid())) UseQueue(queue);
    cKRAutoRef<cIAnimManager> manager;
    if (holder->object->QueryInterface(cIAnimManager::kIID, manager.ReceiveVoid())) UseManager(manager);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (cIKRPersistOutputSerializer* writer = PersistFuzzWriter()) writer->WriteGraph(holder.Get(), out->GetOStream(), nullptr);
    return 0;
}
