#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/BQCriticalSection.h"
#include "framework/threads/BQEvent.h"

#include <atomic>
#include <cstdint>
#include <deque>

// The message record of the first message bus, copied by value everywhere. Word 0 is the
// type (0 reaches no listener); the parameters mean what the type defines. The parameters
// are pointer-sized because some senders put an object pointer in them.
struct cKRMessage {
    uint32_t type = 0;
    uintptr_t param1 = 0;
    uintptr_t param2 = 0;
    uintptr_t param3 = 0;

    friend bool operator==(const cKRMessage&, const cKRMessage&) = default;
};

// A thread-safe list of message records with an event that consumers can wait on.
class cIKRMessageQueue : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x298b2f5e;

    virtual void PushBack(const cKRMessage& record) = 0;
    virtual void PushFront(const cKRMessage& record) = 0;
    virtual bool RemoveFirstOfType(uint32_t type) = 0;
    // Removes the first record equal to the given one.
    virtual bool RemoveFirst(const cKRMessage& record) = 0;
    virtual uint32_t RemoveAllOfType(uint32_t type) = 0;
    virtual uint32_t RemoveAll(const cKRMessage& record) = 0;
    virtual uint32_t Clear() = 0;
    // Type of the first or last record, 0 when empty.
    virtual uint32_t FrontType() = 0;
    virtual uint32_t BackType() = 0;
    virtual bool ContainsType(uint32_t type) = 0;
    // Copies of the first or last record; false when empty.
    virtual bool Front(cKRMessage* out) = 0;
    virtual bool Back(cKRMessage* out) = 0;
    virtual bool Contains(const cKRMessage& record) = 0;
    // Remove the first or last record and answer its type, 0 when empty.
    virtual uint32_t PopFrontType() = 0;
    virtual uint32_t PopBackType() = 0;
    virtual bool PopFront(cKRMessage* out) = 0;
    virtual bool PopBack(cKRMessage* out) = 0;
    // Block until a record with a non-zero type (or any record) can be taken; the waits
    // between tries end at a push, or after one second at the latest.
    virtual uint32_t WaitPopFrontType() = 0;
    virtual uint32_t WaitPopBackType() = 0;
    virtual bool WaitPopFront(cKRMessage* out) = 0;
    virtual bool WaitPopBack(cKRMessage* out) = 0;
    virtual uint32_t Count() = 0;
};

// Reference counted from 0; Release destroys at a count below 2. A queue embedded in
// another object is never released.
class cKRMessageQueue : public cKRUnknownOfMT<cIKRMessageQueue> {
public:
    cKRMessageQueue() = default;
    virtual ~cKRMessageQueue() = default;
    cKRMessageQueue(const cKRMessageQueue&) = delete;
    cKRMessageQueue& operator=(const cKRMessageQueue&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    void PushBack(const cKRMessage& record) override;
    void PushFront(const cKRMessage& record) override;
    bool RemoveFirstOfType(uint32_t type) override;
    bool RemoveFirst(const cKRMessage& record) override;
    uint32_t RemoveAllOfType(uint32_t type) override;
    uint32_t RemoveAll(const cKRMessage& record) override;
    uint32_t Clear() override;
    uint32_t FrontType() override;
    uint32_t BackType() override;
    bool ContainsType(uint32_t type) override;
    bool Front(cKRMessage* out) override;
    bool Back(cKRMessage* out) override;
    bool Contains(const cKRMessage& record) override;
    uint32_t PopFrontType() override;
    uint32_t PopBackType() override;
    bool PopFront(cKRMessage* out) override;
    bool PopBack(cKRMessage* out) override;
    uint32_t WaitPopFrontType() override;
    uint32_t WaitPopBackType() override;
    bool WaitPopFront(cKRMessage* out) override;
    bool WaitPopBack(cKRMessage* out) override;
    uint32_t Count() override;

private:
    // After a blocking pop: signals again while entries remain, for the next consumer.
    void PassSignalOn();
    std::deque<cKRMessage> mRecords;
    cBQCriticalSection mLock;
    cBQEvent mPushed{0};

public:
    // Consumers blocked in a wait for a record (for tests and diagnostics).
    int32_t GetWaitingConsumers() const { return mPushed.GetWaiterCount(); }
};
