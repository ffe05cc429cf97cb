#pragma once
#include "framework/threads/BQCriticalSection.h"
#include "framework/threads/KRAutoLock.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

// What both message servers keep between a post and its delivery: the queue of posted
// messages (sent to listeners on a later tick) and the list of messages posted to one
// target. Record is what the queue holds, Queue the queue class, Targeted a targeted post.
template <class Record, class Queue, class Targeted>
class cKRPostedMessages {
public:
    template <class R>
    void Post(R&& record, bool urgent) {
        cKRAutoLock lock(mPostedLock);
        if (urgent)
            mPosted.PushFront(std::forward<R>(record));
        else
            mPosted.PushBack(std::forward<R>(record));
        mPostedCount.fetch_add(1, std::memory_order_release);
    }

    void PostTo(const Targeted& post) {
        cKRAutoLock lock(mTargetedLock);
        mTargeted.push_back(post);
        mTargetedCount.fetch_add(1, std::memory_order_release);
    }

    // Removes the targeted posts the predicate picks and hands them back.
    template <class Pick>
    std::vector<Targeted> RemoveTargeted(Pick pick) {
        std::vector<Targeted> removed;
        cKRAutoLock lock(mTargetedLock);
        std::erase_if(mTargeted, [&](const Targeted& post) {
            if (!pick(post)) return false;
            removed.push_back(post);
            return true;
        });
        mTargetedCount.fetch_sub(uint32_t(removed.size()), std::memory_order_relaxed);
        return removed;
    }

    // Sends the posted messages, then the targeted ones. A tick with nothing posted takes
    // no lock, so a consumer that polls does not slow the threads posting to it: the
    // counts below are kept under the locks and read here without them, and a post they
    // do not show yet goes out on the next call, as one made a moment later would.
    template <class Send, class Begin, class Deliver>
    void Dispatch(Send send, Begin begin, Deliver deliver) {
        if (mPostedCount.load(std::memory_order_acquire) != 0) DeliverPosted(send);
        if (mTargetedCount.load(std::memory_order_acquire) != 0) DeliverTargetedBatch(begin, deliver);
    }

    uint32_t Count() { return mPosted.Count(); }
    void SetDeliverAll(bool deliverAll) { mDeliverAll = deliverAll; }

private:
    // Without deliver-all, only what was queued when the call began goes out, so a
    // handler that posts again cannot keep one tick busy forever.
    template <class Send>
    void DeliverPosted(Send send) {
        uint64_t goal;
        {
            cKRAutoLock lock(mPostedLock);
            goal = mPosted.Count() + mDelivered;
        }
        for (;;) {
            Record record{};
            uint64_t delivered;
            {
                cKRAutoLock lock(mPostedLock);
                if (!mPosted.PopFront(&record)) return;
                mPostedCount.fetch_sub(1, std::memory_order_relaxed);
                delivered = ++mDelivered;
            }
            send(record);
            if (!mDeliverAll && delivered >= goal) return;
        }
    }

    // begin(post) runs under the list's lock and its result lives until the target has
    // returned; deliver(post) runs with the lock let go, so a handler may post again.
    // A batch re-entered from a target's handler continues the same count, so posts made
    // during the batch wait for the next tick.
    template <class Begin, class Deliver>
    void DeliverTargetedBatch(Begin begin, Deliver deliver) {
        cKRAutoLock lock(mTargetedLock);
        if (mBatchCount <= 0) mBatchCount = int32_t(mTargeted.size());
        while (mBatchCount > 0) {
            --mBatchCount;
            if (mTargeted.empty()) continue;
            Targeted post = mTargeted.front();
            mTargeted.pop_front();
            mTargetedCount.fetch_sub(1, std::memory_order_relaxed);
            {
                [[maybe_unused]] auto delivering = begin(post);
                mTargetedLock.Unlock();
                deliver(post);
            }
            mTargetedLock.Lock();
        }
        --mBatchCount;
    }

    cBQCriticalSection mPostedLock;
    cBQCriticalSection mTargetedLock;
    Queue mPosted;
    uint64_t mDelivered = 0;
    std::atomic<bool> mDeliverAll{true};
    int32_t mBatchCount = 0;
    std::deque<Targeted> mTargeted;
    // Entries in mPosted and mTargeted, changed under their locks.
    std::atomic<uint32_t> mPostedCount{0};
    std::atomic<uint32_t> mTargetedCount{0};
};
