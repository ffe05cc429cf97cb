#pragma once
#include "framework/com/KRSystemService.h"
#include "framework/text/KRMessage2Queue.h"
#include "framework/threads/BQCriticalSection.h"

#include <map>

// A registry of named thread-safe queues of message objects. Its lock guards only the
// registry; the queues guard themselves, so consumers may block in a queue's
// WaitPopFront while producers push from other threads.
class cIKRMessageQueueService : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x652294bc;

    // A new reference to the queue registered under the id; false and null when none.
    virtual bool GetQueue(uint32_t id, cIKRMessage2Queue** out) = 0;
    // False (the registered queue stays) when the id is taken.
    virtual bool AddQueue(uint32_t id, cIKRMessage2Queue* queue) = 0;
    virtual bool CreateQueue(uint32_t id) = 0;
    virtual bool RemoveQueueObject(cIKRMessage2Queue* queue) = 0;
    virtual bool RemoveQueue(uint32_t id) = 0;
    virtual bool RemoveAll() = 0;
    virtual uint32_t GetQueueCount() = 0;
};

class cKRMessageQueueService final : public cKRSystemService, public cIKRMessageQueueService {
public:
    static constexpr uint32_t kCLSID = 0x452294df;
    static constexpr uint32_t kServiceID = 0x64fa8434;
    static constexpr int32_t kPriority = 5000000;

    cKRMessageQueueService();
    // Class factory: a new registry's system-service part, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool GetQueue(uint32_t id, cIKRMessage2Queue** out) override;
    bool AddQueue(uint32_t id, cIKRMessage2Queue* queue) override;
    bool CreateQueue(uint32_t id) override;
    bool RemoveQueueObject(cIKRMessage2Queue* queue) override;
    bool RemoveQueue(uint32_t id) override;
    bool RemoveAll() override;
    uint32_t GetQueueCount() override;

private:
    ~cKRMessageQueueService() override;

    cBQCriticalSection mLock;
    std::map<uint32_t, cIKRMessage2Queue*> mQueues;  // each holds a reference
};
