// Reads arbitrary bytes as the stream of a look request. A request read whole is given to
// a character's look-at controller (a skeleton with a head, a queue and a look-at entry),
// which turns the head toward a target and back across a span of times, with whatever
// speeds, hold time and look state the stream holds; then the request is written back.
#include "animation/choreo/ChoreoEntries.h"
#include "animation/choreo/ChoreoQueue.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/nodes/AnimResourcePlayerNode.h"
#include "animation/nodes/IAnimLookAtController.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/FuzzOptions.h"
#include "scenegraph/extensions/BoneDataExtension.h"
#include "scenegraph/nodes/TransformNode.h"

#include <cstdint>

namespace {

constexpr size_t kMaxLen = 1024;
constexpr int32_t kTimes[] = {kAnimTimeMin, -100, 0, 16, 33, 250, 1000, 1001, 5000, 100000, kAnimTimeMax};
// The bones of a character, parent first; the last is the head's end (its name's id is
// the one the look-at controller measures from).
constexpr const char* kBones[] = {"root_trans", "root_rot", "spine0", "spine1", "spine2", "neck", "head",
                                  "bone0\x32\xb5\xce\xb3\x8a"};

void LinkAnimation() {
    static const bool linked = [] {
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetKRAnimCOMDirector());
        return true;
    }();
    (void)linked;
}

cKRAutoRef<cITransformNode> LookRequestFuzzNode(const char* name, cITransformNode* parent, float height) {
    cKRAutoRef<cITransformNode> node(static_cast<cITransformNode*>(cTransformNode::Create()));
    node->SetName(name);
    node->SetTranslation(Vector3f{0.0f, height, 0.0f});
    if (parent) parent->AddChild(node);
    return node;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LinkAnimation();
    cKRAutoRef<cKRMemoryStream> in(new cKRMemoryStream);
    in->GetOStream()->WriteBytes(data, uint32_t(size));
    cKRAutoRef<cIAnimNode> node(static_cast<cIAnimNode*>(cAnimResourcePlayerNode::Create()));
    if (!node->Read(in->GetIStream())) return 0;

    cKRAutoRef<cITransformNode> character = LookRequestFuzzNode("character", nullptr, 0.0f);
    cITransformNode* parent = character;
    std::vector<cKRAutoRef<cITransformNode>> bones;
    for (const char* name : kBones) {
        bones.push_back(LookRequestFuzzNode(name, parent, 0.2f));
        cKRAutoRef<cIExtension> boneData;
        cBoneDataExtension::Create()->QueryInterface(cIExtension::kIID, boneData.ReceiveVoid());
        bones.back()->AddExtension(boneData);
        parent = bones.back();
    }
    cKRAutoRef<cIChoreoQueue> queue;
    cChoreoQueue::Create()->QueryInterface(cIChoreoQueue::kIID, queue.ReceiveVoid());
    cKRAutoRef<cIExtension> queueExtension;
    queue->QueryInterface(cIExtension::kIID, queueExtension.ReceiveVoid());
    character->AddExtension(queueExtension);
    queue->RebuildBoneMap(false);
    queue->CaptureRoot();
    cKRAutoRef<cIChoreoEntry> entry;
    cChoreoEntryLookAt::Create()->QueryInterface(cIChoreoEntry::kIID, entry.ReceiveVoid());
    queue->AddEntry(entry);

    cKRAutoRef<cITransformNode> target = LookRequestFuzzNode("target", nullptr, 1.2f);
    cKRAutoRef<cIAnimPlayerNode> player;
    node->QueryInterface(cIAnimPlayerNode::kIID, player.ReceiveVoid());
    player->AddTargetNode(target, nullptr);
    queue->AddNode(node);
    float x = 0.5f;
    for (int32_t time : kTimes) {
        target->SetTranslation(Vector3f{x, 1.2f, 1.0f});
        x = -x;
        queue->Update(time, 0, true, false, 0);
        queue->Update(time, 1, true, false, 0);
        node->RemainingTime(false);
        node->PredictEndTime(false);
        node->TimeForAmount(100.0f);
    }
    queue->OffsetTime(-1000);
    queue->Update(0, 0, true, true, 0);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    node->Write(out->GetOStream());
    entry->RemoveAllControllers();
    queue->Clear(true);
    character->RemoveExtension(queueExtension);
    return 0;
}
