/*
 * Keeps the channels, event keys and sub-controllers of an animation controller and takes them
 * down again. A channel added here is told its owner, through which it can ask for the host,
 * weights, the angle solver or the root reference. Flush disconnects channels from their outlets
 * one at a time and then gives up the sub-controllers, flushing those whose last user is gone. The
 * queries find look-at or head IK support through the virtual QueryInterface, so derived
 * controllers supply it by answering those interfaces.
 */
#include "animation/controllers/AnimControllerBase.h"

#include "animation/channels/ChannelBase.h"
#include "animation/channels/EventKeyList.h"
#include "animation/channels/IAnimNode.h"
#include "animation/channels/IChannel.h"
#include "animation/channels/IChannelUberOutlet.h"
#include "animation/channels/IEventKey.h"
#include "animation/channels/IEventKeyList.h"
#include "animation/ik/IAnimHeadIKController.h"
#include "animation/nodes/IAnimLookAtController.h"
#include "animation/nodes/IChoreoQueue.h"
#include "animation/resources/IAnimResource.h"
#include "resdb/persist/KRSerializable.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/IObjectGraphNode.h"

cAnimControllerBase::cAnimControllerBase() {
    cIKRUnknown* list = cEventKeyList::Create();
    list->QueryInterface(cIEventKeyList::kIID, mEventKeys.ReceiveVoid());
}

cAnimControllerBase::~cAnimControllerBase() {
    // A non-final flush: channels leave their outlets, but outlets left empty stay on their bones
    // and in the queue.
    Flush(false);
    mHost = nullptr;
    mUseCount = 0;
    if (mEventKeys) mEventKeys->ClearEventKeys();
    mEventKeys.Reset();
    mSubControllers.clear();
    mChannels.clear();
}

bool cAnimControllerBase::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // An id that is not known clears the caller's pointer and fails; a null out fails without
    // being written.
    if (iid == cIKRUnknown::kIID || iid == cIAnimController::kIID) return KRAnswerInterface<cIAnimController>(this, out);
    *out = nullptr;
    return false;
}

cIChannel* cAnimControllerBase::GetChannel(uint32_t index) {
    return index < mChannels.size() ? mChannels[index].Get() : nullptr;
}

void cAnimControllerBase::AddChannel(cIChannel* channel) {
    if (!channel) return;
    mChannels.emplace_back(channel);
    channel->GetBase()->SetOwner(this);
}

void cAnimControllerBase::InsertChannel(cIChannel* channel) {
    if (!channel) return;
    // Goes to the front, so the index of each existing channel rises by one and a flush
    // disconnects this one first.
    mChannels.emplace(mChannels.begin(), channel);
    channel->GetBase()->SetOwner(this);
}

void cAnimControllerBase::RemoveChannel(uint32_t index) {
    if (index >= mChannels.size()) return;
    // Moved out before the erase so the channel is still alive while its owner is cleared. Whoever
    // else holds the channel is then not left with a pointer to this controller.
    cKRAutoRef<cIChannel> channel = std::move(mChannels[index]);
    channel->GetBase()->SetOwner(nullptr);
    mChannels.erase(mChannels.begin() + index);
}

int32_t cAnimControllerBase::FindChannel(cIChannel* channel) {
    for (size_t i = 0; i < mChannels.size(); ++i)
        if (mChannels[i].Get() == channel) return int32_t(i);
    return -1;
}

// Needs at least one channel, which Flush checks before each call. The channel stays in the list;
// the caller removes it.
void cAnimControllerBase::DisconnectFirstChannel(bool final) {
    cChannelBase* channel = mChannels.front()->GetBase();
    // Held here: removing the channel releases the channel's own reference.
    cKRAutoRef<cIChannelUberOutlet> outlet = channel->outlet;
    // A channel that was never put on an outlet has nothing to undo.
    if (!outlet) return;
    cIChannel* self = mChannels.front().Get();
    // The outlet keeps absolute and additive channels apart, so the index is only valid in the
    // list it was found in.
    if (channel->absolute) {
        const int32_t index = outlet->FindChannel(self);
        if (index >= 0) outlet->RemoveChannel(uint32_t(index));
    } else {
        const int32_t index = outlet->FindAdditiveChannel(self);
        if (index >= 0) outlet->RemoveAdditiveChannel(uint32_t(index));
    }
    cIChoreoQueue* queue = outlet->GetTag();
    // Channels in this mode also leave their band bases on the outlet and the outlet in the
    // queue's late list, so both are undone here.
    if (channel->mode == cChannelBase::kModeAngles) {
        outlet->SetBandBaseA(nullptr);
        outlet->SetBandBaseB(nullptr);
        if (queue) queue->RemoveLateOutlet(outlet);
    }
    // With two channels on an outlet, removing the first leaves one and stops here; removing the
    // second empties both lists and lets a final flush take the outlet away.
    if (!final || outlet->GetChannelCount() != 0 || outlet->GetAdditiveChannelCount() != 0) return;
    if (queue) {
        const int32_t index = queue->FindOutlet(outlet);
        if (index >= 0) queue->RemoveOutlet(uint32_t(index));
        // The queue no longer applies the outlet.
        outlet->SetTag(nullptr);
    }
    cIExtension* extension = outlet->GetExtension();
    // Taking the extension off its node comes last; the reference held above keeps the outlet
    // valid until then.
    if (cIObjectGraphNode* node = extension ? extension->GetOwner() : nullptr) node->RemoveExtension(extension);
}

void cAnimControllerBase::Flush(bool final) {
    // Each round erases index 0, so the loop ends when the list is empty, including channels with
    // no outlet.
    while (!mChannels.empty()) {
        DisconnectFirstChannel(final);
        RemoveChannel(0);
    }
    // Taken out first: a sub-controller's flush may reach back into this one.
    std::vector<cKRAutoRef<cIAnimController>> subControllers = std::move(mSubControllers);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    mSubControllers.clear();
    for (cKRAutoRef<cIAnimController>& sub : subControllers) {
        // The count is lowered before the flush. With two users it drops to 1 and the
        // sub-controller keeps running; with one it drops to 0 and is flushed.
        const int32_t users = sub->GetUseCount();
        sub->SetUseCount(users - 1);
        if (users <= 1) sub->Flush(final);
    }
}

void cAnimControllerBase::AddSubController(cIAnimController* controller) {
    if (!controller) return;
    mSubControllers.emplace_back(controller);
    // Adding the same controller twice stores it twice and raises the count twice, and Flush
    // undoes both entries. A controller based on this class reports 1 while it has a host,
    // whatever count is stored.
    controller->SetUseCount(controller->GetUseCount() + 1);
}

// These forwards rely on the list obtained in the constructor.
void cAnimControllerBase::AddEventKey(cIEventKey* key) { mEventKeys->AddEventKey(key); }
void cAnimControllerBase::RemoveEventKey(uint32_t index) { mEventKeys->RemoveEventKey(index); }
void cAnimControllerBase::TruncateEventKeys(uint32_t index) { mEventKeys->TruncateEventKeys(index); }
void cAnimControllerBase::ClearEventKeys() { mEventKeys->ClearEventKeys(); }
cIEventKeyList* cAnimControllerBase::GetEventKeyList() { return mEventKeys.Get(); }
cIEventKey* cAnimControllerBase::GetEventKey(uint32_t index) { return mEventKeys->GetEventKey(index); }
int32_t cAnimControllerBase::FindEventKey(cIEventKey* key, uint32_t start) { return mEventKeys->FindEventKey(key, start); }
uint32_t cAnimControllerBase::GetEventKeyCount() { return mEventKeys->GetEventKeyCount(); }

float cAnimControllerBase::GetHostlessWeight() {
    cKRAutoRef<cIAnimLookAtController> lookAt;
    // Controllers without look-at support, or with no current request, weigh zero.
    if (!QueryInterface(cIAnimLookAtController::kIID, lookAt.ReceiveVoid()) || !lookAt) return 0.0f;
    cIAnimNode* request = lookAt->GetCurrentRequest();
    return request ? request->GetWeight() : 0.0f;
}

cIChannelAngleSolver* cAnimControllerBase::GetAngleSolver() {
    cIAnimHeadIKController* headIK = nullptr;
    if (!QueryInterface(cIAnimHeadIKController::kIID, reinterpret_cast<void**>(&headIK)) || !headIK) return nullptr;
    // Not counted: the controller outlives its channels' use of it.
    headIK->Release();
    return headIK;
}

float cAnimControllerBase::GetHeadingOffsetOf(cIKRPersistObject* identity) {
    cKRAutoRef<cIAnimResource> animation;
    // A null object, or one that is not an animation, counts as having no heading offset.
    if (!identity || !identity->QueryInterface(cIAnimResource::kIID, animation.ReceiveVoid()) || !animation) return 0.0f;
    return animation->GetHeadingOffset();
}

const cKRRigidTransform* cAnimControllerBase::GetRootLocalReference() {
    cIAnimNode* host = GetHost();
    cIChoreoQueue* queue = host ? host->GetQueue() : nullptr;
    return queue ? queue->GetRootLocalReference() : nullptr;
}
