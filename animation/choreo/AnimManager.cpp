/*
 * Drives a set of choreography queues from one clock. AddQueue holds a queue by reference,
 * Activate places it on one of two update lists, and Update walks both lists at the clock's time.
 * Requests to deactivate or remove a queue are only noted when made; ProcessRemovals carries them
 * out, at the end of Update or when called directly. The update lists and the request lists hold
 * bare pointers, so mQueues is what keeps a queue alive for them.
 */
#include "animation/choreo/AnimManager.h"

#include "animation/common/AnimLog.h"
#include "animation/nodes/IChoreoQueue.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/nodes/IObjectGraphNode.h"
#include "scenegraph/nodes/ISceneNode.h"

#include <algorithm>

namespace {

bool AnimManagerContains(const std::vector<cIChoreoQueue*>& list, cIChoreoQueue* queue) {
    return std::find(list.begin(), list.end(), queue) != list.end();
}

// Erasing one entry is enough, because these lists are filled through AnimManagerAppendOnce and
// hold a queue at most once.
void AnimManagerEraseFirst(std::vector<cIChoreoQueue*>& list, cIChoreoQueue* queue) {
    auto found = std::find(list.begin(), list.end(), queue);
    if (found != list.end()) list.erase(found);
}

void AnimManagerAppendOnce(std::vector<cIChoreoQueue*>& list, cIChoreoQueue* queue) {
    if (!AnimManagerContains(list, queue)) list.push_back(queue);
}

int32_t AnimManagerIndexOf(const std::vector<cIChoreoQueue*>& list, cIChoreoQueue* queue) {
    auto found = std::find(list.begin(), list.end(), queue);
    return found == list.end() ? -1 : int32_t(found - list.begin());
}

}  // namespace

cIKRUnknown* cAnimManager::Create() { return static_cast<cIAnimManager*>(new cAnimManager); }

cAnimManager::~cAnimManager() {
    // The queues and the clock were given a pointer to this manager; Detach takes it back before
    // the object is gone.
    Detach();
    mClock.Reset();
}

bool cAnimManager::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIAnimManager::kIID) return KRAnswerInterface<cIAnimManager>(this, out);
    return cExtension::QueryInterface(iid, out);
}

bool cAnimManager::IsSupportedInterface(uint32_t iid) {
    return iid == cIAnimManager::kIID || cExtension::IsSupportedInterface(iid);
}

cIExtension* cAnimManager::Clone() {
    auto* clone = new cAnimManager;
    // The clone is handed out with one reference already counted.
    clone->AddRef();
    return clone;
}

void cAnimManager::GetName(cKRString& out) { out = kName; }

bool cAnimManager::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    return ReadHeaders(serializer, &header);
}

void cAnimManager::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cAnimManager::Write(cIKRPersistOutputSerializer* serializer) { return WriteHeaders(serializer); }

void cAnimManager::SetClock(cIAnimClock* clock) {
    // The listener is taken off even when the same clock is set again; the AddListener below would
    // otherwise register this manager twice.
    if (mClock) {
        const int32_t index = mClock->FindListener(this);
        if (index >= 0) mClock->RemoveListener(index);
    }
    if (clock != mClock.Get()) mClock = clock;
    if (mClock) mClock->AddListener(this);
}

void cAnimManager::Update(bool updateOutlets, bool finishNodes) {
    if (mClock) {
        // Read once, so both lists are updated with the same time.
        const int32_t time = mClock->GetTime();
        // Queues activated during this walk are updated in it too.
        for (size_t i = 0; i < mUpdateLists[0].size(); ++i)
            mUpdateLists[0][i]->Update(time, 0, updateOutlets, finishNodes, 0);
        // The count is fixed before the walk: with 3 queues here, one activated meanwhile gets
        // index 3 and waits for the next Update. The second test in the loop covers a list that
        // became shorter.
        const size_t lateCount = mUpdateLists[1].size();
        for (size_t i = 0; i < lateCount && i < mUpdateLists[1].size(); ++i)
            mUpdateLists[1][i]->Update(time, 1, updateOutlets, false, 0);
    }
    // Stands outside the clock test, so noted requests are carried out without a clock too.
    ProcessRemovals();
}

void cAnimManager::OffsetTime(int32_t offset) {
    for (cKRAutoRef<cIChoreoQueue>& queue : mQueues) queue->OffsetTime(offset);
}

cIChoreoQueue* cAnimManager::GetQueue(int32_t index) {
    return index >= 0 && size_t(index) < mQueues.size() ? mQueues[size_t(index)].Get() : nullptr;
}

// Holds the queue but puts it on no update list; it is not updated until Activate is called for
// it.
bool cAnimManager::AddQueue(cIChoreoQueue* queue) {
    if (!queue) return false;
    mQueues.emplace_back(queue);
    queue->SetManager(this);
    return true;
}

// Only notes the request. Until ProcessRemovals runs, the queue can still be found and is still
// updated if active.
void cAnimManager::RemoveQueue(cIChoreoQueue* queue) {
    if (queue) AnimManagerAppendOnce(mRemovals, queue);
}

cIChoreoQueue* cAnimManager::GetUpdateItem(int32_t index, int32_t list) {
    if (!ValidList(list) || index < 0 || size_t(index) >= mUpdateLists[list].size()) return nullptr;
    return mUpdateLists[list][size_t(index)];
}

// Guards the array index in the methods that take a list number; on false they do nothing or
// answer null, 0 or -1.
bool cAnimManager::ValidList(int32_t list) {
    if (list >= 0 && list < kLists) return true;
    cBQDebugMessage(kAnimMessageLevel, __FILE__, __LINE__)
        .Log(kAnimLogGroup, kAnimLogLevelError, "anim manager: update list %d is neither 0 nor 1\n", list);
    return false;
}

void cAnimManager::Activate(cIChoreoQueue* queue, int32_t list) {
    if (!queue || !ValidList(list)) return;
    // Withdraws a deactivation still waiting for this list, so a queue stopped and started again
    // before ProcessRemovals stays active.
    AnimManagerEraseFirst(mPendingDeactivations[list], queue);
    AnimManagerAppendOnce(mUpdateLists[list], queue);
}

void cAnimManager::Deactivate(cIChoreoQueue* queue, int32_t list) {
    if (queue && ValidList(list)) AnimManagerAppendOnce(mPendingDeactivations[list], queue);
}

void cAnimManager::RemoveNow(cIChoreoQueue* queue) {
    // The update lists hold no reference, so the queue leaves them before it can be destroyed.
    AnimManagerEraseFirst(mUpdateLists[0], queue);
    AnimManagerEraseFirst(mUpdateLists[1], queue);
    // Held until the end: the queue list may hold its last reference.
    cKRAutoRef<cIChoreoQueue> keep(queue);
    queue->Clear(true);
    cKRAutoRef<cIExtension> extension;
    if (queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid()) && extension)
        if (cIObjectGraphNode* node = extension->GetOwner()) node->RemoveExtension(extension);
    queue->SetManager(nullptr);
    // Searched for only now, so no iterator is held across the calls above, which may change
    // mQueues.
    auto found = std::find_if(mQueues.begin(), mQueues.end(),
                              [queue](const cKRAutoRef<cIChoreoQueue>& held) { return held.Get() == queue; });
    if (found != mQueues.end()) mQueues.erase(found);
}

void cAnimManager::ProcessRemovals() {
    for (cIChoreoQueue* queue : mPendingDeactivations[1]) AnimManagerEraseFirst(mUpdateLists[1], queue);
    mPendingDeactivations[1].clear();
    // Leaving list 0 also ends the queue's place in list 1, while leaving list 1 keeps its place
    // in list 0.
    for (cIChoreoQueue* queue : mPendingDeactivations[0]) {
        AnimManagerEraseFirst(mUpdateLists[1], queue);
        AnimManagerEraseFirst(mUpdateLists[0], queue);
    }
    mPendingDeactivations[0].clear();
    // A queue's Clear may ask for more removals: the list is taken first.
    cQueueList removals = std::move(mRemovals);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly. Requests
    // arriving during the loop below collect here for the next ProcessRemovals.
    mRemovals.clear();
    for (cIChoreoQueue* queue : removals) RemoveNow(queue);
}

void cAnimManager::Detach() {
    // Carries out the requests already waiting, then asks for the removal of every queue left. The
    // loop only notes them, so mQueues does not change while it is walked.
    ProcessRemovals();
    for (cKRAutoRef<cIChoreoQueue>& queue : mQueues) RemoveQueue(queue);
    ProcessRemovals();
    SetClock(nullptr);
    if (cIObjectGraphNode* node = GetOwner()) node->RemoveExtension(this);
}

cISceneNode* cAnimManager::GetSceneNode() {
    cIObjectGraphNode* owner = GetOwner();
    cISceneNode* scene = nullptr;
    if (!owner || !owner->QueryInterface(cISceneNode::kIID, reinterpret_cast<void**>(&scene)) || !scene) return nullptr;
    // Gives back the reference QueryInterface took, so the caller gets a borrowed pointer and must
    // not release it.
    scene->Release();
    return scene;
}

int32_t cAnimManager::FindQueue(cIChoreoQueue* queue) {
    for (size_t i = 0; i < mQueues.size(); ++i)
        if (mQueues[i].Get() == queue) return int32_t(i);
    return -1;
}

// Answers -1 both for a queue that is not on the list and for an invalid list number.
int32_t cAnimManager::FindUpdateItem(cIChoreoQueue* queue, int32_t list) {
    return ValidList(list) ? AnimManagerIndexOf(mUpdateLists[list], queue) : -1;
}

int32_t cAnimManager::GetUpdateItemCount(int32_t list) {
    return ValidList(list) ? int32_t(mUpdateLists[list].size()) : 0;
}
