#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRMessage2.h"
#include "framework/threads/BQCriticalSection.h"
#include "framework/threads/BQEvent.h"

#include <atomic>
#include <deque>

// A thread-safe list of message objects. Queued messages hold a reference; messages handed
// out carry a new reference for the caller.
class cIKRMessage2Queue : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa52294cd;

    virtual void PushBack(cIKRMessage2* message) = 0;
    virtual void PushFront(cIKRMessage2* message) = 0;
    virtual bool RemoveFirstOfType(uint32_t type) = 0;
    // The first (last) queued message of the given message's type.
    virtual bool RemoveFirstSameType(cIKRMessage2* message) = 0;
    virtual bool RemoveLastOfType(uint32_t type) = 0;
    virtual bool RemoveLastSameType(cIKRMessage2* message) = 0;
    virtual uint32_t RemoveAllOfType(uint32_t type) = 0;
    virtual uint32_t RemoveAllSameType(cIKRMessage2* message) = 0;
    virtual uint32_t Clear() = 0;
    // 0 when empty.
    virtual uint32_t FrontType() = 0;
    virtual uint32_t BackType() = 0;
    virtual bool ContainsType(uint32_t type) = 0;
    // *out is null when empty.
    virtual bool Front(cIKRMessage2** out) = 0;
    virtual bool Back(cIKRMessage2** out) = 0;
    virtual bool FindSameType(cIKRMessage2* message, cIKRMessage2** out) = 0;
    virtual bool PopFront(cIKRMessage2** out) = 0;
    virtual bool PopBack(cIKRMessage2** out) = 0;
    // Block until a message can be taken; the waits between tries end at a push, or after
    // one second at the latest.
    virtual bool WaitPopFront(cIKRMessage2** out) = 0;
    virtual bool WaitPopBack(cIKRMessage2** out) = 0;
    virtual uint32_t Count() = 0;
    virtual bool PopFirstSameType(cIKRMessage2* message, cIKRMessage2** out) = 0;
};

// Reference counted from 0; Release destroys at a count below 2.
class cKRMessage2Queue : public cKRUnknownOfMT<cIKRMessage2Queue> {
public:
    cKRMessage2Queue() = default;
    virtual ~cKRMessage2Queue();
    cKRMessage2Queue(const cKRMessage2Queue&) = delete;
    cKRMessage2Queue& operator=(const cKRMessage2Queue&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    void PushBack(cIKRMessage2* message) override;
    void PushFront(cIKRMessage2* message) override;
    bool RemoveFirstOfType(uint32_t type) override;
    bool RemoveFirstSameType(cIKRMessage2* message) override;
    bool RemoveLastOfType(uint32_t type) override;
    bool RemoveLastSameType(cIKRMessage2* message) override;
    uint32_t RemoveAllOfType(uint32_t type) override;
    uint32_t RemoveAllSameType(cIKRMessage2* message) override;
    uint32_t Clear() override;
    uint32_t FrontType() override;
    uint32_t BackType() override;
    bool ContainsType(uint32_t type) override;
    bool Front(cIKRMessage2** out) override;
    bool Back(cIKRMessage2** out) override;
    bool FindSameType(cIKRMessage2* message, cIKRMessage2** out) override;
    bool PopFront(cIKRMessage2** out) override;
    bool PopBack(cIKRMessage2** out) override;
    bool WaitPopFront(cIKRMessage2** out) override;
    bool WaitPopBack(cIKRMessage2** out) override;
    uint32_t Count() override;
    bool PopFirstSameType(cIKRMessage2* message, cIKRMessage2** out) override;

private:
    // After a blocking pop: signals again while entries remain, for the next consumer.
    void PassSignalOn();
    // Removes the first (or last) message of the type under the lock; false when none.
    bool RemoveOneOfType(uint32_t type, bool last);
    // Hands out (with a new reference) or takes out a message; *out null when none.
    bool Take(cIKRMessage2** out, bool back, bool remove);

    std::deque<cIKRMessage2*> mMessages;
    cBQCriticalSection mLock;
    cBQEvent mPushed{0};

public:
    // Consumers blocked in a wait for a record (for tests and diagnostics).
    int32_t GetWaitingConsumers() const { return mPushed.GetWaiterCount(); }
};
