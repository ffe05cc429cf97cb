/*
 * Decides, for each of the four choreography entries, which controllers a node gets when it is
 * bound. BindNode examines the node's kind, animation, path or interfaces and asks the shared base
 * to create controllers by class id, usually with the node as host so that unbinding can find them
 * again. The look-at entry differs: its requests share one controller without a host, and it
 * clears out unused controllers itself. The locomotion entry also keeps a target and a list of
 * items for others to query.
 */
#include "animation/choreo/ChoreoEntries.h"

#include "animation/channels/IAnimNode.h"
#include "animation/channels/IChannelUberOutlet.h"
#include "animation/ik/IAnimController.h"
#include "animation/ik/IAnimHeadIKController.h"
#include "animation/nodes/IAnimLookAtController.h"
#include "animation/nodes/IAnimPlayerNode.h"
#include "animation/nodes/IAnimTimeNode.h"
#include "animation/nodes/IChoreoQueue.h"
#include "animation/packed/IAnimTarget.h"
#include "animation/resources/IAnimResource.h"

namespace {

constexpr int32_t kChoreoEntryPlayerKind = 1;
constexpr int32_t kChoreoEntryTimeKind = 2;
constexpr int32_t kChoreoEntryBlendTargetKind = 10;
constexpr uint32_t kChoreoEntryBoneControllerCLSID = 0x3c154630;
constexpr uint32_t kChoreoEntryAttributeBlendCLSID = 0xcd332895;
constexpr uint32_t kChoreoEntryAttributeCLSID = 0x49f5f8ab;
constexpr uint32_t kChoreoEntryEventControllerCLSID = 0xc8ebff4d;
constexpr uint32_t kChoreoEntryLocoControllerCLSID = 0xbc15313f;
constexpr uint32_t kChoreoEntryLookAtCLSID = 0x6a6fd053;
constexpr uint32_t kChoreoEntryHeadIKCLSID = 0x3d558ff8;
constexpr uint32_t kChoreoEntryLookRequestIID = 0x0a6f2e8d;

// Only the yes or no matters: the reference gained by the query is released on return.
bool ChoreoEntryAnswers(cIKRUnknown* object, uint32_t iid) {
    cKRAutoRef<cIKRUnknown> answer;
    return object && object->QueryInterface(iid, answer.ReceiveVoid()) && answer;
}

// The player node's animation; null for any other node.
cIAnimResource* ChoreoEntryPlayerAnimation(cIAnimNode* node) {
    // The kind number and the interface must both match. The node itself is not tested, so it must
    // not be null; Bind sees to that before it calls BindNode.
    if (node->GetKind() != kChoreoEntryPlayerKind || !ChoreoEntryAnswers(node, cIAnimPlayerNode::kIID)) return nullptr;
    return node->GetAnimation();
}

// Takes the outlet off the queue named by its tag.
void ChoreoEntryDropOutlet(cIChannelUberOutlet* outlet) {
    if (!outlet) return;
    if (cIChoreoQueue* queue = outlet->GetTag()) {
        // RemoveOutlet takes a position, so the outlet is looked up first; one already gone from
        // the queue is left alone.
        const int32_t index = queue->FindOutlet(outlet);
        if (index >= 0) queue->RemoveOutlet(uint32_t(index));
    }
}

}  // namespace

// A time node answers its path through its own interface; other nodes have none.
bool ChoreoNodeHasPath(cIAnimNode* node) {
    cKRAutoRef<cIAnimTimeNode> timeNode;
    return node && node->QueryInterface(cIAnimTimeNode::kIID, timeNode.ReceiveVoid()) && timeNode &&
           timeNode->GetPath() != nullptr;
}

cIKRUnknown* cChoreoEntryChannels::Create() { return static_cast<cIChoreoEntry*>(new cChoreoEntryChannels); }

bool cChoreoEntryChannels::BindNode(cIAnimNode* node) {
    cIAnimResource* animation = ChoreoEntryPlayerAnimation(node);
    if (!animation) return false;
    const uint32_t boneTargets = animation->CountBoneTargets();
    const uint32_t blendTargets = animation->CountTargetsOfKind(kChoreoEntryBlendTargetKind);
    // Becomes true when at least one controller was created; a failed creation does not stop the
    // others from being tried.
    bool added = false;
    if (boneTargets >= 1) added |= CreateController(kChoreoEntryBoneControllerCLSID, node);
    if (blendTargets > 0) added |= CreateController(kChoreoEntryAttributeBlendCLSID, node);
    // Whatever is neither a bone nor a blend target counts here: 10 targets with 4 bone and 2
    // blend targets leave 4. The 64-bit signed type lets the difference fall below zero instead of
    // wrapping to a large number.
    if (int64_t(animation->GetTargetCount()) - boneTargets - blendTargets > 0)
        added |= CreateController(kChoreoEntryAttributeCLSID, node);
    return added;
}

cIKRUnknown* cChoreoEntryEvents::Create() { return static_cast<cIChoreoEntry*>(new cChoreoEntryEvents); }

bool cChoreoEntryEvents::BindNode(cIAnimNode* node) {
    const int32_t kind = node->GetKind();
    if (kind != kChoreoEntryPlayerKind && kind != kChoreoEntryTimeKind) return false;
    // A node answering the time interface is judged by its path alone, even if it has an
    // animation; other nodes need an animation.
    const bool ready =
        ChoreoEntryAnswers(node, cIAnimTimeNode::kIID) ? ChoreoNodeHasPath(node) : node->GetAnimation() != nullptr;
    return ready && CreateController(kChoreoEntryEventControllerCLSID, node);
}

cIKRUnknown* cChoreoEntryLookAt::Create() { return static_cast<cIChoreoEntry*>(new cChoreoEntryLookAt); }

bool cChoreoEntryLookAt::BindLookRequest(cIAnimNode* node) {
    cKRAutoRef<cIAnimLookAtController> lookAt;
    if (!FindControllerByInterface(cIAnimLookAtController::kIID, lookAt.ReceiveVoid(), 0) || !lookAt) {
        // Created without a host, because UnbindNode removes controllers by host and would
        // otherwise take the shared one away with a single node.
        if (!CreateController(kChoreoEntryLookAtCLSID, nullptr)) return false;
        // CreateController answers only success, so the new controller is looked up again through
        // its interface.
        FindControllerByInterface(cIAnimLookAtController::kIID, lookAt.ReceiveVoid(), 0);
        if (!lookAt) return false;
    }
    lookAt->AddRequest(node);
    Refresh();
    return true;
}

bool cChoreoEntryLookAt::BindNode(cIAnimNode* node) {
    // Tested before the kind, so a node that answers the look request interface never gets head IK
    // controllers here.
    if (ChoreoEntryAnswers(node, kChoreoEntryLookRequestIID)) return BindLookRequest(node);
    if (node->GetKind() != kChoreoEntryPlayerKind) return false;
    cIAnimResource* animation = node->GetAnimation();
    if (!animation) return false;
    bool created = false;
    // Each matching target creates its own controller, all hosted by the same node: two bone
    // targets with chains give two controllers, and unbinding the node removes both.
    for (uint32_t i = 0; i < animation->GetTargetCount(); ++i) {
        cIAnimTarget* target = animation->GetTarget(i);
        if (target && target->IsBoneTarget() && target->GetIKChainCount() > 0)
            created |= CreateController(kChoreoEntryHeadIKCLSID, node);
    }
    if (created) Refresh();
    return created;
}

void cChoreoEntryLookAt::UnbindLookRequest(cIAnimNode* node) {
    cKRAutoRef<cIAnimLookAtController> lookAt;
    if (!FindControllerByInterface(cIAnimLookAtController::kIID, lookAt.ReceiveVoid(), 0) || !lookAt) return;
    const int32_t index = lookAt->FindRequest(node);
    if (index >= 0) lookAt->RemoveRequest(uint32_t(index));
    // The shared controller stays as long as other requests remain, and goes with the last one.
    if (lookAt->GetRequestCount() != 0) return;
    cKRAutoRef<cIAnimController> controller;
    // FindController compares cIAnimController pointers, so that interface is needed to find the
    // position to remove.
    if (!lookAt->QueryInterface(cIAnimController::kIID, controller.ReceiveVoid()) || !controller) return;
    const int32_t at = FindController(controller);
    if (at >= 0) RemoveController(uint32_t(at));
}

bool cChoreoEntryLookAt::Bind(cIAnimNode* node, bool enable) {
    if (!node) return false;
    if (enable) return BindNode(node);
    // Controllers hosted by the node go first, then its look request, then whatever is left
    // unused. The answer is true even if nothing had been bound.
    UnbindNode(node);
    if (ChoreoEntryAnswers(node, kChoreoEntryLookRequestIID)) UnbindLookRequest(node);
    Cleanup();
    return true;
}

void cChoreoEntryLookAt::Cleanup() {
    // Walks from the end, so removing an entry does not shift those still to be visited.
    for (int32_t i = GetControllerCount(); i-- > 0;) {
        cIAnimController* controller = GetController(uint32_t(i));
        if (!controller || controller->GetUseCount() != 0) continue;
        cKRAutoRef<cIAnimHeadIKController> headIK;
        if (controller->QueryInterface(cIAnimHeadIKController::kIID, headIK.ReceiveVoid()) && headIK) {
            // Each outlet leaves its queue before the controller's pointer to it is cleared, since
            // the getter is how it is reached here.
            ChoreoEntryDropOutlet(headIK->GetTargetOutlet());
            headIK->SetTargetOutlet(nullptr);
            ChoreoEntryDropOutlet(headIK->GetPoleOutlet());
            headIK->SetPoleOutlet(nullptr);
            ChoreoEntryDropOutlet(headIK->GetRotationOutlet());
            headIK->SetRotationOutlet(nullptr);
        }
        RemoveController(uint32_t(i));
    }
}

void cChoreoEntryLookAt::Update(int32_t time) {
    // Runs before the base update, so unused controllers are removed instead of being updated once
    // more.
    Cleanup();
    cChoreoEntryT<cIChoreoEntryLookAt>::Update(time);
}

void cChoreoEntryLookAt::Refresh() {
    for (int32_t i = 0; i < GetControllerCount(); ++i) {
        cIAnimController* controller = GetController(uint32_t(i));
        if (!controller || controller->GetHost()) continue;
        cKRAutoRef<cIAnimHeadIKController> headIK;
        if (controller->QueryInterface(cIAnimHeadIKController::kIID, headIK.ReceiveVoid()) && headIK)
            headIK->ResetSolveTimes();
    }
}

cIKRUnknown* cChoreoLocoRequest::Create() { return static_cast<cIChoreoEntry*>(new cChoreoLocoRequest); }

cChoreoLocoRequest::~cChoreoLocoRequest() {
    // Releases the target before the items; left to the compiler, the members would go in reverse
    // order of declaration, items first.
    mTarget.Reset();
    mItems.clear();
}

bool cChoreoLocoRequest::BindNode(cIAnimNode* node) {
    // Needs both the kind and a path; the controller is hosted by the node, so the base's
    // UnbindNode removes it.
    if (node->GetKind() != kChoreoEntryTimeKind || !ChoreoNodeHasPath(node)) return false;
    return CreateController(kChoreoEntryLocoControllerCLSID, node);
}

// Null is refused, which lets FindItemByKey query each entry without a test. The same item may be
// added more than once.
void cChoreoLocoRequest::AddItem(cIKRUnknown* item) {
    if (item) mItems.emplace_back(item);
}

// Later items move down by one, so indices kept from before are no longer valid. An index past the
// end does nothing.
void cChoreoLocoRequest::RemoveItem(uint32_t index) {
    if (index < mItems.size()) mItems.erase(mItems.begin() + index);
}

// The pointer is borrowed: the list keeps the reference.
cIKRUnknown* cChoreoLocoRequest::GetItem(uint32_t index) {
    return index < mItems.size() ? mItems[index].Get() : nullptr;
}

// The first item with the key wins, and items without the key interface are skipped.
cIKRUnknown* cChoreoLocoRequest::FindItemByKey(uint32_t key) {
    for (cKRAutoRef<cIKRUnknown>& item : mItems) {
        cKRAutoRef<cIChoreoItemKey> keyed;
        if (item->QueryInterface(cIChoreoItemKey::kIID, keyed.ReceiveVoid()) && keyed && keyed->GetItemKey() == key)
            return item.Get();
    }
    return nullptr;
}

int32_t cChoreoLocoRequest::FindItem(cIKRUnknown* item) {
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].Get() == item) return int32_t(i);
    return -1;
}
