#include "framework/threads/KRMessageServer.h"

#include <algorithm>

#include "framework/com/KRFrameWork.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/threads/KRMessageServerListeners.h"

cKRMessageServer::cKRMessageServer() : cKRSystemService(kServiceID, kPriority) {}

cIKRUnknown* cKRMessageServer::Create() { return static_cast<cIKRSystemService*>(new cKRMessageServer); }

cKRMessageServer::~cKRMessageServer() = default;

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

bool cKRMessageServer::AddListener(cIKRWinMessageReceiver* listener, uint32_t type) {
    cKRAutoLock lock(mListenerLock);
    mListeners.Add(listener, type);
    return true;
}

bool cKRMessageServer::RemoveListener(cIKRWinMessageReceiver* listener, uint32_t type) {
    cKRAutoLock lock(mListenerLock);
    mListeners.Remove(listener, type);
    return true;
}

bool cKRMessageServer::SendMessage(cKRMessage* record) {
    if (!record) return true;
    // A growable list: a type may have any number of listeners.
    cKRCollectedListeners<cIKRWinMessageReceiver> collected;
    {
        cKRAutoLock lock(mListenerLock);
        // Type 0 reaches nobody on this server.
        if (record->type != 0)
            mListeners.Collect({record->type}, collected);
        else
            mListeners.Collect({}, collected);
    }
    for (size_t i = 0; i < collected.Count(); ++i) {
        collected.At(i)->DoMessage(record);
        collected.At(i)->Release();
    }
    return true;
}

bool cKRMessageServer::PostMessage(const cKRMessage* record, bool urgent) {
    if (record) mQueues.Post(*record, urgent);
    return true;
}

void cKRMessageServer::PostMessageTo(const cKRMessage* record, cIKRWinMessageReceiver* target) {
    if (record && target) mQueues.PostTo({target, *record});
}

// Marks a post as being delivered from before the queue lock is let go (so a remover that
// finds it gone from the queue also finds it here) until its target has returned.
class cKRMessageServer::DeliveryScope {
public:
    // Called with the targeted list's lock held.
    DeliveryScope(cKRMessageServer& server, cIKRWinMessageReceiver* target)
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

void cKRMessageServer::RemovePostedMessagesTo(cIKRWinMessageReceiver* target) {
    mQueues.RemoveTargeted([target](const TargetedPost& post) { return post.target == target; });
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

bool cKRMessageServer::DispatchPostedMessages() {
    mQueues.Dispatch([this](cKRMessage& record) { SendMessage(&record); },
                     [this](const TargetedPost& post) { return DeliveryScope(*this, post.target); },
                     [](TargetedPost& post) { post.target->DoMessage(&post.record); });
    return true;
}

uint32_t cKRMessageServer::GetPostedMessageCount() { return mQueues.Count(); }

void cKRMessageServer::SetDeliverAllPosted(bool deliverAll) { mQueues.SetDeliverAll(deliverAll); }
