/*
 * Carries reference-counted messages to listeners chosen by type, either at once or from queues
 * emptied in the tick. Init joins the framework's tick list; OnTick then runs
 * DispatchPostedMessages, which feeds queued messages through SendMessage and hands targeted ones
 * to their single receiver. References held for a post are given back after its delivery, or
 * through Drop when a targeted post is removed.
 */
#include "framework/threads/KRMessageServer2.h"

#include <algorithm>

#include "framework/com/KRFrameWork.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/threads/KRMessageServerListeners.h"

cKRMessageServer2::cKRMessageServer2() : cKRSystemService(kServiceID, kPriority) {}

cIKRUnknown* cKRMessageServer2::Create() { return static_cast<cIKRSystemService*>(new cKRMessageServer2); }

cKRMessageServer2::~cKRMessageServer2() {
    // Targeted posts hold plain pointers, so those still waiting are dropped by hand; otherwise
    // their messages and targets would leak.
    for (TargetedPost& post : mQueues.RemoveTargeted([](const TargetedPost&) { return true; })) Drop(post);
}

bool cKRMessageServer2::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRMessageServer2::kIID) return KRAnswerInterface<cIKRMessageServer2>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cKRMessageServer2::Init() {
    cIKRFrameWork* framework = KRGetFrameWork();
    return framework && framework->AddToTickList(this);
}

bool cKRMessageServer2::Shutdown() {
    cIKRFrameWork* framework = KRGetFrameWork();
    if (framework) framework->RemoveFromTickList(this);
    return true;
}

bool cKRMessageServer2::OnTick(uint32_t) { return DispatchPostedMessages(); }

bool cKRMessageServer2::CreateMessage(uint32_t classId, uint32_t iid, void** out) {
    if (classId != cKRMessage2::kCLSID || !out) return false;
    cIKRUnknown* message = cKRMessage2::Create();
    if (message->QueryInterface(iid, out)) return true;
    message->Release();
    return false;
}

bool cKRMessageServer2::AddNotification(cIKRMessageTarget2* listener, uint32_t type) {
    cKRAutoLock lock(mListenerLock);
    mListeners.Add(listener, type);
    return true;
}

bool cKRMessageServer2::RemoveNotification(cIKRMessageTarget2* listener, uint32_t type) {
    cKRAutoLock lock(mListenerLock);
    mListeners.Remove(listener, type);
    return true;
}

bool cKRMessageServer2::SendMessage(cIKRMessage2* message) {
    if (!message) return true;
    cKRCollectedListeners<cIKRMessageTarget2> collected;
    {
        cKRAutoLock lock(mListenerLock);
        // Listeners of type 0 receive every message.
        const uint32_t type = message->GetType();
        // Type 5 collects list 5 and then list 0, so a listener registered under both is called
        // twice. Type 0 has its own branch because {0, 0} would call its listeners twice.
        if (type != 0)
            mListeners.Collect({type, 0}, collected);
        else
            mListeners.Collect({0}, collected);
    }
    // Runs with the lock let go. Each collected listener carries a reference, so one removed
    // meanwhile stays alive and still gets this message.
    for (size_t i = 0; i < collected.Count(); ++i) {
        collected.At(i)->DoMessage(message);
        collected.At(i)->Release();
    }
    return true;
}

bool cKRMessageServer2::PostMessage(cIKRMessage2* message, bool urgent) {
    if (message) mQueues.Post(message, urgent);
    return true;
}

void cKRMessageServer2::PostMessageTo(cIKRMessage2* message, cIKRMessageTarget2* target) {
    if (!message || !target) return;
    // Both references come before the post is queued, because a tick on another thread may deliver
    // and drop it at once.
    message->AddRef();
    target->AddRef();
    mQueues.PostTo({target, message});
}

void cKRMessageServer2::RemovePostedMessagesTo(cIKRMessageTarget2* target) {
    // The posts come back as copies after the list lock is let go, so a destructor set off by Drop
    // does not run under it.
    for (TargetedPost& post : mQueues.RemoveTargeted([target](const TargetedPost& post) { return post.target == target; }))
        Drop(post);
}

void cKRMessageServer2::Drop(TargetedPost& post) {
    post.message->Release();
    post.target->Release();
}

bool cKRMessageServer2::DispatchPostedMessages() {
    // Targets hold their own references, so nothing has to outlive a delivery.
    struct NoScope {};
    mQueues.Dispatch(
        [this](cIKRMessage2*& message) {
            SendMessage(message);
            // Gives back the reference the queue held.
            message->Release();
        },
        [](const TargetedPost&) { return NoScope{}; },
        [](TargetedPost& post) {
            post.target->DoMessage(post.message);
            Drop(post);
        });
    return true;
}

uint32_t cKRMessageServer2::GetPostedMessageCount() { return mQueues.Count(); }

// When false, a tick that starts with 3 queued messages sends 3, and one posted by their handlers
// waits for the next tick.
void cKRMessageServer2::SetDeliverAllPosted(bool deliverAll) { mQueues.SetDeliverAll(deliverAll); }
