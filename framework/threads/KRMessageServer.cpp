#include "framework/threads/KRMessageServer.h"

#include <algorithm>

#include "framework/com/KRFrameWork.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/threads/KRMessageServerListeners.h"

cKRMessageServer::cKRMessageServer() : cKRSystemService(kServiceID, kPriority) {}

cIKRUnknown* cKRMessageServer::Create() { return static_cast<cIKRSystemService*>(new cKRMessageServer); }

cKRMessageServer::~cKRMessageServer() {
    cKRAutoLock lock(mListenerLock);
    for (auto& [type, list] : mListeners) {
        for (cIKRMessageTarget* listener : list) {
            try {
                listener->Release();
            } catch (...) {
                // A listener's failure must not stop the teardown of the others.
            }
        }
    }
    mListeners.clear();
    for (PendingChange& change : mPending)
        if (change.add) change.listener->Release();
    mPending.clear();
}

bool cKRMessageServer::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRMessageServer::kIID) return KRAnswerInterface<cIKRMessageServer>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cKRMessageServer::Init() {
    cIKRFrameWork* framework = KRGetFrameWork();
    return framework && framework->AddToTickList(this);
}

bool cKRMessageServer::Shutdown() {
    cIKRFrameWork* framework = KRGetFrameWork();
    if (framework) framework->RemoveFromTickList(this);
    return true;
}

bool cKRMessageServer::OnTick(uint32_t) { return DispatchPostedMessages(); }

void cKRMessageServer::AddToList(cIKRMessageTarget* listener, uint32_t type, bool takeReference) {
    std::vector<cIKRMessageTarget*>& list = mListeners[type];
    if (std::find(list.begin(), list.end(), listener) != list.end()) {
        if (!takeReference) listener->Release();  // the queued reference is not needed
        return;
    }
    list.push_back(listener);
    if (takeReference) listener->AddRef();
}

void cKRMessageServer::RemoveFromList(cIKRMessageTarget* listener, uint32_t type) {
    auto found = mListeners.find(type);
    if (found == mListeners.end()) return;
    std::vector<cIKRMessageTarget*>& list = found->second;
    auto at = std::find(list.begin(), list.end(), listener);
    if (at == list.end()) return;
    list.erase(at);
    if (list.empty()) mListeners.erase(found);
    listener->Release();
}

bool cKRMessageServer::AddListener(cIKRMessageTarget* listener, uint32_t type) {
    if (!listener) return true;
    cKRAutoLock lock(mListenerLock);
    if (mBusy != 0) {
        listener->AddRef();
        mPending.push_back({true, listener, type});
        return true;
    }
    mBusy = 1;
    AddToList(listener, type, true);
    mBusy = 0;
    ReplayPendingThroughCalls();
    return true;
}

bool cKRMessageServer::RemoveListener(cIKRMessageTarget* listener, uint32_t type) {
    if (!listener) return true;
    cKRAutoLock lock(mListenerLock);
    if (mBusy != 0) {
        mPending.push_back({false, listener, type});
        return true;
    }
    mBusy = 1;
    RemoveFromList(listener, type);
    mBusy = 0;
    ReplayPendingThroughCalls();
    return true;
}

void cKRMessageServer::ReplayPendingThroughCalls() {
    if (mReplaying) return;
    mReplaying = true;
    while (mBusy == 0 && !mPending.empty()) {
        PendingChange change = mPending.front();
        mPending.erase(mPending.begin());
        if (change.add) {
            AddListener(change.listener, change.type);
            change.listener->Release();
        } else {
            RemoveListener(change.listener, change.type);
        }
    }
    mReplaying = false;
}

void cKRMessageServer::ReplayPendingDirectly() {
    std::vector<PendingChange> pending;
    pending.swap(mPending);
    for (const PendingChange& change : pending) {
        if (change.add)
            AddToList(change.listener, change.type, false);
        else
            RemoveFromList(change.listener, change.type);
    }
}

bool cKRMessageServer::SendMessage(cKRMessage* record) {
    if (!record) return true;
    // A growable list: a type may have any number of listeners.
    cKRCollectedListeners<cIKRMessageTarget> collected;
    {
        cKRAutoLock lock(mListenerLock);
        ReplayPendingDirectly();
        ++mBusy;
        if (record->type != 0) {
            auto found = mListeners.find(record->type);
            if (found != mListeners.end()) {
                for (cIKRMessageTarget* listener : found->second) {
                    listener->AddRef();
                    collected.Add(listener);
                }
            }
        }
        --mBusy;
    }
    for (size_t i = 0; i < collected.Count(); ++i) {
        collected.At(i)->DoMessage(record);
        collected.At(i)->Release();
    }
    return true;
}

bool cKRMessageServer::PostMessage(const cKRMessage* record, bool urgent) {
    if (!record) return true;
    cKRAutoLock lock(mPostedLock);
    if (urgent)
        mPosted.PushFront(*record);
    else
        mPosted.PushBack(*record);
    return true;
}

void cKRMessageServer::PostMessageTo(const cKRMessage* record, cIKRMessageTarget* target) {
    if (!record || !target) return;
    cKRAutoLock lock(mTargetedLock);
    mTargeted.push_back({target, *record});
}

// Marks a post as being delivered from before the queue lock is let go (so a remover that
// finds it gone from the queue also finds it here) until its target has returned.
class cKRMessageServer::DeliveryScope {
public:
    // Called with mTargetedLock held.
    DeliveryScope(cKRMessageServer& server, cIKRMessageTarget* target)
        : mServer(server), mDelivery{target, std::this_thread::get_id()} {
        std::lock_guard guard(mServer.mDeliveryLock);
        mServer.mDeliveries.push_back(mDelivery);
    }
    ~DeliveryScope() {
        {
            std::lock_guard guard(mServer.mDeliveryLock);
            std::vector<Delivery>& list = mServer.mDeliveries;
            auto at = std::find_if(list.rbegin(), list.rend(), [this](const Delivery& delivery) {
                return delivery.target == mDelivery.target && delivery.thread == mDelivery.thread;
            });
            if (at != list.rend()) list.erase(std::next(at).base());
        }
        mServer.mDeliveryEnded.notify_all();
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    cKRMessageServer& mServer;
    const Delivery mDelivery;
};

void cKRMessageServer::RemovePostedMessagesTo(cIKRMessageTarget* target) {
    {
        cKRAutoLock lock(mTargetedLock);
        std::erase_if(mTargeted, [target](const TargetedPost& post) { return post.target == target; });
    }
    // No reference is held on targets, so one going away must not be freed under a
    // delivery running on another thread. Its own thread (the target removing itself from
    // its handler) cannot wait for itself.
    std::thread::id self = std::this_thread::get_id();
    std::unique_lock held(mDeliveryLock);
    mDeliveryEnded.wait(held, [&] {
        return std::none_of(mDeliveries.begin(), mDeliveries.end(), [&](const Delivery& delivery) {
            return delivery.target == target && delivery.thread != self;
        });
    });
}

void cKRMessageServer::DeliverPosted() {
    uint64_t goal;
    {
        cKRAutoLock lock(mPostedLock);
        goal = mPosted.Count() + mDelivered;
    }
    for (;;) {
        cKRMessage record;
        uint64_t delivered;
        {
            cKRAutoLock lock(mPostedLock);
            if (!mPosted.PopFront(&record)) return;
            delivered = ++mDelivered;
        }
        SendMessage(&record);
        if (!mDeliverAll && delivered >= goal) return;
    }
}

void cKRMessageServer::DeliverTargetedBatch() {
    cKRAutoLock lock(mTargetedLock);
    // A batch re-entered from a target's handler continues the same count, so posts made
    // during the batch wait for the next tick.
    if (mBatchCount <= 0) mBatchCount = int32_t(mTargeted.size());
    while (mBatchCount > 0) {
        --mBatchCount;
        if (mTargeted.empty()) continue;
        TargetedPost post = mTargeted.front();
        mTargeted.pop_front();
        {
            DeliveryScope delivering(*this, post.target);
            mTargetedLock.Unlock();
            post.target->DoMessage(&post.record);
        }
        mTargetedLock.Lock();
    }
    --mBatchCount;
}

bool cKRMessageServer::DispatchPostedMessages() {
    DeliverPosted();
    bool targeted;
    {
        cKRAutoLock lock(mTargetedLock);
        targeted = !mTargeted.empty();
    }
    if (targeted) DeliverTargetedBatch();
    return true;
}

uint32_t cKRMessageServer::GetPostedMessageCount() { return mPosted.Count(); }

void cKRMessageServer::SetDeliverAllPosted(bool deliverAll) { mDeliverAll = deliverAll; }
