/*
 * Connects callers to a character's choreography queue, which is reached through the scene node's
 * extension list. PlayOnPlayerNode creates a node, fills it from the arguments and hands it to the
 * queue; the other functions read the queue back for debug text, chain bones and the look-at
 * controller. The Find functions return borrowed pointers: they give back the reference that the
 * query added, so the result is good as long as the node or entry keeps the object. No state is
 * held between calls.
 */
#include "animation/nodes/AnimPlayFunctions.h"

#include "animation/channels/IAnimNode.h"
#include "animation/ik/IIKTarget.h"
#include "animation/nodes/IAnimLookAtController.h"
#include "animation/nodes/IAnimPlayerNode.h"
#include "animation/nodes/IChoreoEntry.h"
#include "animation/nodes/IChoreoQueue.h"
#include "animation/packed/IAnimTarget.h"
#include "animation/resources/IAnimResource.h"
#include "animation/time/IAnimPlayback.h"
#include "framework/com/KRCOM.h"
#include "scenegraph/extensions/IBoneDataExtension.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "scenegraph/debug/SGTextOutput.h"

#include <algorithm>

namespace {

// Must equal cAnimPlayerNode::kCLSID, because the node is created by class id and not through the
// class itself.
constexpr uint32_t kAnimPlayPlayerNodeCLSID = 0xc9de69b6;
constexpr uint32_t kAnimPlayRootTranslationId = 0xe6e97a71;
constexpr uint32_t kAnimPlayCineCamId = 0x7af75043;
constexpr uint32_t kAnimPlayBoneTranslation = 0xfb5b3383;
// As a chain reference's name id, this stands for the resolved node itself, so no bone search is
// made.
constexpr uint32_t kAnimPlaySelfId = 0x6e80a11a;
constexpr uint32_t kAnimPlayBillboardColor = 0xFFFFFF00;
constexpr int32_t kAnimPlayReferenceKind = 1;
constexpr int32_t kAnimPlayTargetNodeKind = 2;
// Radians: -51 and 36 degrees, 70 and 40 degrees.
constexpr float kAnimPlayPitchMin = -0.89011788f;
constexpr float kAnimPlayPitchMax = 0.62831855f;
constexpr float kAnimPlayYawLimit = 1.2217305f;
constexpr float kAnimPlayRollLimit = 0.69813168f;

// The node's "bone_data" extension without a reference, or null.
cIExtension* AnimPlayBoneData(cIKRUnknown* node) {
    // The interface query hands over a counted reference. Adopt takes it without adding another,
    // so it is dropped on either way out below.
    cIObjectGraphNode* graphNode = nullptr;
    if (!node || !node->QueryInterface(cIObjectGraphNode::kIID, reinterpret_cast<void**>(&graphNode)) || !graphNode)
        return nullptr;
    cKRAutoRef<cIObjectGraphNode> held;
    held.Adopt(graphNode);
    cIExtension* boneData = nullptr;
    if (!graphNode->FindExtension(cIBoneDataExtension::kIID, reinterpret_cast<void**>(&boneData), nullptr) || !boneData)
        return nullptr;
    // Not kept: the node holds it on its list.
    boneData->Release();
    return boneData;
}

// The returned pointer carries no reference, so the caller must keep the node alive while using
// it.
cITransformNode* AnimPlayAsTransform(cIKRUnknown* node) {
    cITransformNode* transform = nullptr;
    if (!node || !node->QueryInterface(cITransformNode::kIID, reinterpret_cast<void**>(&transform)) || !transform)
        return nullptr;
    transform->Release();
    return transform;
}

// Looks at bone target 0 alone, where either of the two ids may carry the translation channel. The
// animation must not be null; PlayOnPlayerNode checks that before calling.
bool AnimPlayHasRootTranslation(cIAnimResource* animation) {
    cIAnimTarget* target = animation->FindBoneTarget(0);
    if (!target) return false;
    return target->FindChannelById(kAnimPlayRootTranslationId, kAnimPlayBoneTranslation) ||
           target->FindChannelById(kAnimPlayCineCamId, kAnimPlayBoneTranslation);
}

}  // namespace

cIChoreoQueue* FindChoreoQueue(cIObjectGraphNode* node) {
    cIChoreoQueue* queue = nullptr;
    if (!node || !node->FindExtension(cIChoreoQueue::kIID, reinterpret_cast<void**>(&queue), nullptr) || !queue)
        return nullptr;
    // Not kept: the node holds the queue on its list.
    queue->Release();
    return queue;
}

// Writes to out just before returning true, so a failed creation leaves the caller's previous node
// in place.
bool PlayOnPlayerNode(cKRAutoRef<cIAnimNode>& out, const sAnimPlayArgs& args) {
    cKRAutoRef<cIAnimNode> node;
    if (!KRCreateInstance(kAnimPlayPlayerNodeCLSID, node.Receive()) || !node) return false;
    const float duration = args.animation ? args.animation->GetDuration() : 0.0f;
    // Phase counts in the direction of play, so a negative rate measures it from the clip's end.
    // With a 2000 ms clip and phase 0.25, rate 1 starts at 500 ms and rate -1 at 1500 ms.
    // cAnimPlayerNode::SetPhaseReached uses the same convention.
    const float position = (args.rate < 0.0f ? 1.0f - args.phase : args.phase) * duration;
    float weight = args.weight;
    // With an envelope and a known current time, the envelope's value replaces the given weight,
    // so the node is right before its first update. At current time 1200 and start time 1000 the
    // envelope is asked for its value at 200. kAnimTimeMin means no current time was given, and
    // the weight argument stands.
    if (args.playback && args.currentTime != kAnimTimeMin)
        weight = args.playback->GetValueAt(float(AnimTimeDifference(args.currentTime, args.startTime)));
    cKRAutoRef<cIAnimPlayerNode> player;
    node->QueryInterface(cIAnimPlayerNode::kIID, player.ReceiveVoid());
    if (player && args.targetNode) player->AddTargetNode(args.targetNode, args.targetTransform);
    node->SetAnimation(args.animation);
    node->SetStartTime(args.startTime);
    node->SetPhase(args.phase);
    node->SetEndPhase(args.endPhase);
    node->SetEndMode(args.endMode);
    node->SetPriority(args.priority);
    node->SetWeight(weight);
    node->SetPlayback(args.playback);
    node->SetMirrored(args.mirrored);
    node->SetLoopCount(args.loopCount);
    node->SetRate(args.rate);
    node->SetSampleOffset(args.sampleOffset);
    node->SetEventTarget(args.eventTarget);
    if (player) player->SetOwnerNode(args.ownerNode);
    node->SetAuxFlag(args.auxFlag);
    node->SetPosition(position);
    // The offset is applied just to clips that move the root; for others the node keeps its own
    // offset transform and object.
    if (args.offsetTransform && args.animation && AnimPlayHasRootTranslation(args.animation))
        node->SetOffsetTransform(*args.offsetTransform, args.offsetObject);
    // Added after all the setters, so the queue receives a node that is already set up.
    if (args.queue) args.queue->AddNode(node);
    out = node;
    return true;
}

std::vector<cSGTextOutputLine> AnimBillboardLines(cICompositionTreeNode* node) {
    std::vector<cSGTextOutputLine> lines;
    // Also covers a null node: the lookup then returns null and the function leaves before the
    // name is read.
    cIChoreoQueue* queue = FindChoreoQueue(node);
    if (!queue) return lines;
    cSGTextOutputLine own;
    own.color = kAnimPlayBillboardColor;
    own.text = node->GetName() ? node->GetName() : "";
    lines.push_back(own);
    for (uint32_t i = 0; i < queue->GetNodeCount(); ++i) {
        cIAnimNode* playing = queue->GetNode(i);
        if (!playing || !playing->HasStarted() || playing->IsFinished()) continue;
        cKRAutoRef<cIAnimPlayerNode> player;
        // The interface is asked for as a filter; player itself is not used further and releases
        // its reference at the end of the pass.
        if (!playing->QueryInterface(cIAnimPlayerNode::kIID, player.ReceiveVoid()) || !player) continue;
        cIAnimResource* animation = playing->GetAnimation();
        const char* label = animation ? animation->GetLabel() : nullptr;
        if (!label || !*label) continue;
        cSGTextOutputLine line;
        line.color = kAnimPlayBillboardColor;
        line.text = label;
        lines.push_back(line);
    }
    return lines;
}

void UpdateAnimBillboard(cICompositionTreeNode* node, const char* name) {
    // A node without a queue returns before the clear, so an existing display under that name
    // stays as it was.
    if (!node || !FindChoreoQueue(node)) return;
    ClearTextOutput(node, name);
    for (const cSGTextOutputLine& line : AnimBillboardLines(node))
        AddTextOutputLine(node, name, &line.color, line.text.CStr());
}

// True does not promise a node: when the reference leads to none, the result is true with *outNode
// null, so callers must check both. False means a null argument other than referenceNode, a player
// without target nodes, or a bone that was not found.
bool ResolveChainNode(cITransformNode* referenceNode, cIAnimNode* playerNode, cIIKTarget* reference,
                      uint32_t* outId, cITransformNode** outNode, cIExtension** outBoneData) {
    if (!playerNode || !reference || !outId || !outNode || !outBoneData) return false;
    *outNode = nullptr;
    *outBoneData = nullptr;
    cITransformNode* node = nullptr;
    const int32_t kind = reference->GetIndex();
    if (kind == kAnimPlayTargetNodeKind) {
        cKRAutoRef<cIAnimPlayerNode> player;
        if (!playerNode->QueryInterface(cIAnimPlayerNode::kIID, player.ReceiveVoid()) || !player ||
            player->GetTargetNodeCount() == 0)
            return false;
        node = AnimPlayAsTransform(player->GetTargetNode(0));
    } else if (kind == kAnimPlayReferenceKind) {
        node = referenceNode;
    }
    // Reached with null for a kind other than 1 or 2, a null reference node, or a target that is
    // not a transform node. *outId is left untouched here.
    if (!node) return true;
    const uint32_t id = playerNode->IsMirrored() ? reference->GetMirroredNameId() : reference->GetNameId();
    // Both ids select the node itself, but an id of 0 is not reported: *outId keeps the value the
    // caller put there.
    if (id == 0 || id == kAnimPlaySelfId) {
        if (id != 0) *outId = id;
        *outNode = node;
        *outBoneData = AnimPlayBoneData(node);
        return true;
    }
    *outId = id;
    // A queue on the node decides alone: when it does not know the bone, the name search below is
    // not tried.
    if (cIChoreoQueue* queue = FindChoreoQueue(node)) {
        *outNode = queue->FindBone(id, outBoneData);
        return *outNode != nullptr;
    }
    cIChoreoQueue* playerQueue = playerNode->GetQueue();
    // The search mask comes from the player node's queue, since the node searched has none.
    // Without that queue, -1 sets every bit.
    const int32_t mask = playerQueue ? playerQueue->GetRootSearchMask() : -1;
    *outNode = FindNodeByNameHash(id, node, mask);
    if (*outNode) *outBoneData = AnimPlayBoneData(*outNode);
    return *outNode != nullptr;
}

// Angles come in the order pitch, yaw, roll, in radians. For example (0.9, -1.5, 0.1) becomes
// about (0.628, -1.222, 0.1) and returns true. out must be a separate array, because the
// comparison reads the input after the store; it is filled even when nothing changes.
bool ClampLookAngles(const float* angles, float* out) {
    if (!angles || !out) return false;
    const float low[3] = {kAnimPlayPitchMin, -kAnimPlayYawLimit, -kAnimPlayRollLimit};
    const float high[3] = {kAnimPlayPitchMax, kAnimPlayYawLimit, kAnimPlayRollLimit};
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        out[i] = std::clamp(angles[i], low[i], high[i]);
        changed |= out[i] != angles[i];
    }
    return changed;
}

// Goes from queue to look-at entry to controller. The entry reference taken here ends with the
// function, so the result relies on the queue keeping the entry.
cIAnimLookAtController* FindLookAtController(cIChoreoQueue* queue) {
    if (!queue) return nullptr;
    cKRAutoRef<cIChoreoEntry> entry;
    if (!queue->FindEntryByInterface(cIChoreoEntryLookAt::kIID, entry.ReceiveVoid(), 0) || !entry) return nullptr;
    cIAnimLookAtController* controller = nullptr;
    if (!entry->FindControllerByInterface(cIAnimLookAtController::kIID, reinterpret_cast<void**>(&controller), 0) ||
        !controller)
        return nullptr;
    // Not kept: the entry holds it.
    controller->Release();
    return controller;
}
