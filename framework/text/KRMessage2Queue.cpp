/*
 * Keeps messages in a deque that producers fill and consumers empty from either end, with one lock
 * around each access to it. Each queued pointer owns one reference: a push adds it, a pop hands it
 * to the caller, and a removal releases it once the lock is free. Blocking pops are ordinary pops
 * retried around waits on mPushed, so the event is only a hint and the deque itself decides
 * whether there is something to take.
 */
#include "framework/text/KRMessage2Queue.h"

#include <algorithm>
#include <vector>

#include "framework/com/KRUnknownBase.h"
#include "framework/threads/KRAutoLock.h"

namespace {

// Upper limit of a single wait, after which a consumer looks at the queue again even without a
// signal.
constexpr uint32_t kRetryMicros = 1000000;

uint32_t TypeOf(cIKRMessage2* message) { return message ? message->GetType() : 0; }

}  // namespace

cKRMessage2Queue::~cKRMessage2Queue() { Clear(); }

bool cKRMessage2Queue::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRMessage2Queue::kIID) return KRAnswerInterface<cIKRMessage2Queue>(this, out);
    return false;
}

// A push onto an empty queue signals (the event latches); a consumer that takes one of
// several passes the signal on, so no waiting consumer sleeps past a waiting entry.
void cKRMessage2Queue::PushBack(cIKRMessage2* message) {
    if (!message) return;
    // Taken before the message becomes visible, since another thread may pop and release it as
    // soon as the lock is free.
    message->AddRef();
    cKRAutoLock lock(mLock);
    // Tested before the insertion, so three pushes onto an empty queue signal once. A consumer
    // woken this early still has to wait for the lock and then finds the message.
    if (mMessages.empty()) mPushed.Set();
    mMessages.push_back(message);
}

void cKRMessage2Queue::PushFront(cIKRMessage2* message) {
    if (!message) return;
    message->AddRef();
    cKRAutoLock lock(mLock);
    if (mMessages.empty()) mPushed.Set();
    mMessages.push_front(message);
}

bool cKRMessage2Queue::RemoveOneOfType(uint32_t type, bool last) {
    cIKRMessage2* removed = nullptr;
    {
        cKRAutoLock lock(mLock);
        auto matches = [type](cIKRMessage2* m) { return m->GetType() == type; };
        if (last) {
            auto found = std::find_if(mMessages.rbegin(), mMessages.rend(), matches);
            if (found == mMessages.rend()) return false;
            removed = *found;
            // A reverse iterator's base lies one element further on, hence the step. With types 5,
            // 7, 5, 9 and a search for the last 5, found stands on index 2 and its base on index
            // 3; the base of the next one is index 2, the element to erase.
            mMessages.erase(std::next(found).base());
        } else {
            auto found = std::find_if(mMessages.begin(), mMessages.end(), matches);
            if (found == mMessages.end()) return false;
            removed = *found;
            mMessages.erase(found);
        }
    }
    removed->Release();  // outside the lock: a message's end may run arbitrary code
    return true;
}

bool cKRMessage2Queue::RemoveFirstOfType(uint32_t type) { return RemoveOneOfType(type, false); }
// The argument only supplies a type; the message removed may be a different object, and the
// argument need not be queued.
bool cKRMessage2Queue::RemoveFirstSameType(cIKRMessage2* message) {
    return message && RemoveOneOfType(message->GetType(), false);
}
bool cKRMessage2Queue::RemoveLastOfType(uint32_t type) { return RemoveOneOfType(type, true); }
bool cKRMessage2Queue::RemoveLastSameType(cIKRMessage2* message) {
    return message && RemoveOneOfType(message->GetType(), true);
}

uint32_t cKRMessage2Queue::RemoveAllOfType(uint32_t type) {
    std::vector<cIKRMessage2*> removed;
    {
        cKRAutoLock lock(mLock);
        // The predicate also collects the pointers, which works because std::erase_if applies it
        // exactly once to each element.
        std::erase_if(mMessages, [&](cIKRMessage2* m) {
            if (m->GetType() != type) return false;
            removed.push_back(m);
            return true;
        });
    }
    for (cIKRMessage2* m : removed) m->Release();
    return uint32_t(removed.size());
}

uint32_t cKRMessage2Queue::RemoveAllSameType(cIKRMessage2* message) {
    return message ? RemoveAllOfType(message->GetType()) : 0;
}

uint32_t cKRMessage2Queue::Clear() {
    std::deque<cIKRMessage2*> removed;
    {
        cKRAutoLock lock(mLock);
        // Swapping keeps the lock short. Messages pushed while the old ones are being released
        // land in the now empty deque, so they stay queued and are not counted.
        removed.swap(mMessages);
    }
    for (cIKRMessage2* m : removed) m->Release();
    return uint32_t(removed.size());
}

// The answer may be outdated once the lock is released, and 0 can also be the type of a queued
// message.
uint32_t cKRMessage2Queue::FrontType() {
    cKRAutoLock lock(mLock);
    return mMessages.empty() ? 0 : TypeOf(mMessages.front());
}

uint32_t cKRMessage2Queue::BackType() {
    cKRAutoLock lock(mLock);
    return mMessages.empty() ? 0 : TypeOf(mMessages.back());
}

bool cKRMessage2Queue::ContainsType(uint32_t type) {
    cKRAutoLock lock(mLock);
    return std::any_of(mMessages.begin(), mMessages.end(), [type](cIKRMessage2* m) { return m->GetType() == type; });
}

bool cKRMessage2Queue::Take(cIKRMessage2** out, bool back, bool remove) {
    cKRAutoLock lock(mLock);
    if (mMessages.empty()) {
        *out = nullptr;
        return false;
    }
    cIKRMessage2* message = back ? mMessages.back() : mMessages.front();
    if (remove) {
        // The queue's reference passes to the caller.
        if (back)
            mMessages.pop_back();
        else
            mMessages.pop_front();
    } else {
        // Added under the lock, as another thread could otherwise pop and release the message
        // first. Either way the caller owes one Release.
        message->AddRef();
    }
    *out = message;
    return true;
}

bool cKRMessage2Queue::Front(cIKRMessage2** out) { return Take(out, false, false); }
bool cKRMessage2Queue::Back(cIKRMessage2** out) { return Take(out, true, false); }
bool cKRMessage2Queue::PopFront(cIKRMessage2** out) { return Take(out, false, true); }
bool cKRMessage2Queue::PopBack(cIKRMessage2** out) { return Take(out, true, true); }

bool cKRMessage2Queue::FindSameType(cIKRMessage2* message, cIKRMessage2** out) {
    *out = nullptr;
    if (!message) return false;
    uint32_t type = message->GetType();
    cKRAutoLock lock(mLock);
    auto found = std::find_if(mMessages.begin(), mMessages.end(), [type](cIKRMessage2* m) { return m->GetType() == type; });
    if (found == mMessages.end()) return false;
    (*found)->AddRef();
    *out = *found;
    return true;
}

bool cKRMessage2Queue::PopFirstSameType(cIKRMessage2* message, cIKRMessage2** out) {
    *out = nullptr;
    if (!message) return false;
    uint32_t type = message->GetType();
    cKRAutoLock lock(mLock);
    auto found = std::find_if(mMessages.begin(), mMessages.end(), [type](cIKRMessage2* m) { return m->GetType() == type; });
    if (found == mMessages.end()) return false;
    *out = *found;
    // No AddRef here, unlike in FindSameType: the queue's own reference goes to the caller.
    mMessages.erase(found);
    return true;
}

// Returns only with a message, so the result is never false. A wake-up that finds the queue empty,
// because another consumer was faster or the wait ran out, just leads to another wait.
bool cKRMessage2Queue::WaitPopFront(cIKRMessage2** out) {
    while (!PopFront(out)) mPushed.Wait(kRetryMicros);
    PassSignalOn();
    return true;
}

bool cKRMessage2Queue::WaitPopBack(cIKRMessage2** out) {
    while (!PopBack(out)) mPushed.Wait(kRetryMicros);
    PassSignalOn();
    return true;
}

void cKRMessage2Queue::PassSignalOn() {
    cKRAutoLock lock(mLock);
    if (!mMessages.empty()) mPushed.Set();
}

uint32_t cKRMessage2Queue::Count() {
    cKRAutoLock lock(mLock);
    return uint32_t(mMessages.size());
}
