/*
 * Keeps messages in a deque that can be filled and emptied at both ends. Each operation holds
 * mLock only for its own length, so an answer can be out of date once it returns. The blocking
 * pops are loops over the plain ones: they try, wait on mPushed without holding the lock, and try
 * again, so a wake-up that finds nothing just leads to another wait.
 */
#include "framework/threads/KRMessageQueue.h"

#include <algorithm>

#include "framework/com/KRUnknownBase.h"
#include "framework/threads/KRAutoLock.h"

namespace {

// Longest wait between two tries of a blocking pop.
constexpr uint32_t kRetryMicros = 1000000;

}  // namespace

bool cKRMessageQueue::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRMessageQueue::kIID) return KRAnswerInterface<cIKRMessageQueue>(this, out);
    return false;
}

// A push onto an empty queue signals (the event latches); a consumer that takes one of
// several passes the signal on, so no waiting consumer sleeps past a waiting entry.
void cKRMessageQueue::PushBack(const cKRMessage& record) {
    cKRAutoLock lock(mLock);
    // The event is set before the record is in, but mLock is still held, so a consumer woken now
    // cannot look until the push is complete.
    if (mRecords.empty()) mPushed.Set();
    mRecords.push_back(record);
}

void cKRMessageQueue::PushFront(const cKRMessage& record) {
    cKRAutoLock lock(mLock);
    if (mRecords.empty()) mPushed.Set();
    mRecords.push_front(record);
}

bool cKRMessageQueue::RemoveFirstOfType(uint32_t type) {
    cKRAutoLock lock(mLock);
    auto found = std::find_if(mRecords.begin(), mRecords.end(), [type](const cKRMessage& r) { return r.type == type; });
    if (found == mRecords.end()) return false;
    mRecords.erase(found);
    return true;
}

// Compares all four fields, where RemoveFirstOfType looks at the type alone.
bool cKRMessageQueue::RemoveFirst(const cKRMessage& record) {
    cKRAutoLock lock(mLock);
    auto found = std::find(mRecords.begin(), mRecords.end(), record);
    if (found == mRecords.end()) return false;
    mRecords.erase(found);
    return true;
}

uint32_t cKRMessageQueue::RemoveAllOfType(uint32_t type) {
    cKRAutoLock lock(mLock);
    return uint32_t(std::erase_if(mRecords, [type](const cKRMessage& r) { return r.type == type; }));
}

uint32_t cKRMessageQueue::RemoveAll(const cKRMessage& record) {
    cKRAutoLock lock(mLock);
    return uint32_t(std::erase(mRecords, record));
}

// mPushed may stay set after this; the next consumer to wait then wakes at once, finds nothing and
// waits again.
uint32_t cKRMessageQueue::Clear() {
    cKRAutoLock lock(mLock);
    uint32_t count = uint32_t(mRecords.size());
    mRecords.clear();
    return count;
}

// A result of 0 can also mean that the first record has type 0.
uint32_t cKRMessageQueue::FrontType() {
    cKRAutoLock lock(mLock);
    return mRecords.empty() ? 0 : mRecords.front().type;
}

uint32_t cKRMessageQueue::BackType() {
    cKRAutoLock lock(mLock);
    return mRecords.empty() ? 0 : mRecords.back().type;
}

bool cKRMessageQueue::ContainsType(uint32_t type) {
    cKRAutoLock lock(mLock);
    return std::any_of(mRecords.begin(), mRecords.end(), [type](const cKRMessage& r) { return r.type == type; });
}

bool cKRMessageQueue::Front(cKRMessage* out) {
    cKRAutoLock lock(mLock);
    if (mRecords.empty()) return false;
    *out = mRecords.front();
    return true;
}

bool cKRMessageQueue::Back(cKRMessage* out) {
    cKRAutoLock lock(mLock);
    if (mRecords.empty()) return false;
    *out = mRecords.back();
    return true;
}

bool cKRMessageQueue::Contains(const cKRMessage& record) {
    cKRAutoLock lock(mLock);
    return std::find(mRecords.begin(), mRecords.end(), record) != mRecords.end();
}

uint32_t cKRMessageQueue::PopFrontType() {
    cKRMessage record;
    return PopFront(&record) ? record.type : 0;
}

uint32_t cKRMessageQueue::PopBackType() {
    cKRMessage record;
    return PopBack(&record) ? record.type : 0;
}

// Copying and removing under one lock keeps two consumers from getting the same record. When the
// queue is empty, out is left untouched.
bool cKRMessageQueue::PopFront(cKRMessage* out) {
    cKRAutoLock lock(mLock);
    if (mRecords.empty()) return false;
    *out = mRecords.front();
    mRecords.pop_front();
    return true;
}

bool cKRMessageQueue::PopBack(cKRMessage* out) {
    cKRAutoLock lock(mLock);
    if (mRecords.empty()) return false;
    *out = mRecords.back();
    mRecords.pop_back();
    return true;
}

// PopFrontType answers 0 both for an empty queue and for a record of type 0, so such a record is
// removed and dropped here and the loop goes on.
uint32_t cKRMessageQueue::WaitPopFrontType() {
    for (;;) {
        if (uint32_t type = PopFrontType()) {
            PassSignalOn();
            return type;
        }
        mPushed.Wait(kRetryMicros);
    }
}

uint32_t cKRMessageQueue::WaitPopBackType() {
    for (;;) {
        if (uint32_t type = PopBackType()) {
            PassSignalOn();
            return type;
        }
        mPushed.Wait(kRetryMicros);
    }
}

// Takes a record of any type, 0 included, so only an empty queue makes it wait. It never returns
// false.
bool cKRMessageQueue::WaitPopFront(cKRMessage* out) {
    while (!PopFront(out)) mPushed.Wait(kRetryMicros);
    PassSignalOn();
    return true;
}

bool cKRMessageQueue::WaitPopBack(cKRMessage* out) {
    while (!PopBack(out)) mPushed.Wait(kRetryMicros);
    PassSignalOn();
    return true;
}

// Pushes signal only when the queue was empty, so two quick pushes may wake just one consumer;
// once it has taken the first record, this signal lets another take the second.
void cKRMessageQueue::PassSignalOn() {
    cKRAutoLock lock(mLock);
    if (!mRecords.empty()) mPushed.Set();
}

uint32_t cKRMessageQueue::Count() {
    cKRAutoLock lock(mLock);
    return uint32_t(mRecords.size());
}
