#include "framework/threads/KRMessageServer2.h"

#include <algorithm>

#include "framework/com/KRFrameWork.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/threads/KRMessageServerListeners.h"

cKRMessageServer2::cKRMessageServer2() : cKRSystemService(kServiceID, kPriority) {}

cIKRUnknown* cKRMessageServer2::Create() { return static_cast<cIKRSystemService*>(new cKRMessageServer2); }

cKRMessageServer2::~cKRMessageServer2() {
    for (TargetedPost& post : mTargeted) {
        post.message->Release();
        post.target->Release();
    }
    mTargeted.clear();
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

bool cKRMessageServer2::AddNotification(cIKRMessage2Listener* listener, uint32_t type) {
    cKRAutoLock lock(mListenerLock);
    mListeners.Add(listener, type);
    return true;
}

bool cKRMessageServer2::RemoveNotification(cIKRMessage2Listener* listener, uint32_t type) {
    cKRAutoLock lock(mListenerLock);
    mListeners.Remove(listener, type);
    return true;
}

bool cKRMessageServer2::SendMessage(cIKRMessage2* message) {
    if (!message) return true;
    cKRCollectedListeners<cIKRMessage2Listener> collected;
    {
        cKRAutoLock lock(mListenerLock);
        // Listeners of type 0 receive every message.
        const uint32_t type = message->GetType();
        if (type != 0)
            mListeners.Collect({type, 0}, collected);
        else
            mListeners.Collect({0}, collected);
    }
    for (size_t i = 0; i < collected.Count(); ++i) {
        collected.At(i)->DoMessage(message);
        collected.At(i)->Release();
    }
    return true;
}

bool cKRMessageServer2::PostMessage(cIKRMessage2* message, bool urgent) {
    if (!message) return true;
    cKRAutoLock lock(mPostedLock);
    if (urgent)
        mPosted.PushFront(message);
    else
        mPosted.PushBack(message);
    return true;
}

void cKRMessageServer2::PostMessageTo(cIKRMessage2* message, cIKRMessage2Listener* target) {
    if (!message || !target) return;
    message->AddRef();
    target->AddRef();
    cKRAutoLock lock(mTargetedLock);
    mTargeted.push_back({target, message});
}

void cKRMessageServer2::RemovePostedMessagesTo(cIKRMessage2Listener* target) {
    std::vector<TargetedPost> removed;
    {
        cKRAutoLock lock(mTargetedLock);
        std::erase_if(mTargeted, [&](const TargetedPost& post) {
            if (post.target != target) return false;
            removed.push_back(post);
            return true;
        });
    }
    for (TargetedPost& post : removed) {
        post.message->Release();
        post.target->Release();
    }
}

void cKRMessageServer2::DeliverPosted() {
    uint64_t goal;
    {
        cKRAutoLock lock(mPostedLock);
        goal = mPosted.Count() + mDelivered;
    }
    for (;;) {
        cIKRMessage2* message = nullptr;
        uint64_t delivered;
        {
            cKRAutoLock lock(mPostedLock);
            if (!mPosted.PopFront(&message)) return;
            delivered = ++mDelivered;
        }
        SendMessage(message);
        message->Release();
        if (!mDeliverAll && delivered >= goal) return;
    }
}

void cKRMessageServer2::DeliverTargetedBatch() {
    cKRAutoLock lock(mTargetedLock);
    if (mBatchCount <= 0) mBatchCount = int32_t(mTargeted.size());
    while (mBatchCount > 0) {
        --mBatchCount;
        if (mTargeted.empty()) continue;
        TargetedPost post = mTargeted.front();
        mTargeted.pop_front();
        mTargetedLock.Unlock();
        post.target->DoMessage(post.message);
        post.message->Release();
        post.target->Release();
        mTargetedLock.Lock();
    }
    --mBatchCount;
}

bool cKRMessageServer2::DispatchPostedMessages() {
    DeliverPosted();
    bool targeted;
    {
        cKRAutoLock lock(mTargetedLock);
        targeted = !mTargeted.empty();
    }
    if (targeted) DeliverTargetedBatch();
    return true;
}

uint32_t cKRMessageServer2::GetPostedMessageCount() { return mPosted.Count(); }

void cKRMessageServer2::SetDeliverAllPosted(bool deliverAll) { mDeliverAll = deliverAll; }
