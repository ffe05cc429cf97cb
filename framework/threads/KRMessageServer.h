#pragma once
#include "framework/com/KRSystemService.h"
#include "framework/threads/BQCriticalSection.h"
#include "framework/threads/KRMessageServerListeners.h"
#include "framework/threads/KRMessageQueue.h"
#include "framework/threads/KRPostedMessages.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// Receives message records of the types it listens to.
class cIKRWinMessageReceiver : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xe98b2f57;
    // May write answers back into the record (a sent query reads them afterwards).
    // The result (handled) is not used by the server.
    virtual bool DoMessage(cKRMessage* record) = 0;
};

// The message bus of fixed records. A sent record reaches every listener of its type at
// once on the sender's thread; a posted one, from any thread, reaches them on the main
// thread during the server's tick.
class cIKRMessageServer : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xc1085722;

    virtual bool SendMessage(cKRMessage* record) = 0;
    // Urgent records go before every record already waiting (latest urgent first).
    virtual bool PostMessage(const cKRMessage* record, bool urgent) = 0;
    // A listener added twice for one type is registered once. Changes made while a send
    // collects listeners take effect for later sends.
    virtual bool AddListener(cIKRWinMessageReceiver* listener, uint32_t type) = 0;
    virtual bool RemoveListener(cIKRWinMessageReceiver* listener, uint32_t type) = 0;
    // Delivered to that target alone, in the tick. No reference is held: a target that
    // goes away first must call RemovePostedMessagesTo.
    virtual void PostMessageTo(const cKRMessage* record, cIKRWinMessageReceiver* target) = 0;
    // Drops the target's waiting posts. Called on another thread while a post is being
    // delivered to that target, it waits for that delivery to end, so the target may be
    // destroyed once it returns. (Called from the delivering thread it does not wait.)
    virtual void RemovePostedMessagesTo(cIKRWinMessageReceiver* target) = 0;
    // The tick's work: posted records, then one batch of targeted posts.
    virtual bool DispatchPostedMessages() = 0;
    virtual uint32_t GetPostedMessageCount() = 0;
    // True (the default): records posted during a tick's delivery are delivered in the
    // same tick; false: in the next one.
    virtual void SetDeliverAllPosted(bool deliverAll) = 0;
};

class cKRMessageServer final : public cKRSystemService, public cIKRMessageServer {
public:
    static constexpr uint32_t kCLSID = 0x04063236;
    static constexpr uint32_t kServiceID = 0x64063387;
    static constexpr int32_t kPriority = 5000000;

    cKRMessageServer();
    // Class factory: a new server's system-service part, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // Joins the framework's tick list (false without a framework) and leaves it.
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tick) override;

    bool SendMessage(cKRMessage* record) override;
    bool PostMessage(const cKRMessage* record, bool urgent) override;
    bool AddListener(cIKRWinMessageReceiver* listener, uint32_t type) override;
    bool RemoveListener(cIKRWinMessageReceiver* listener, uint32_t type) override;
    void PostMessageTo(const cKRMessage* record, cIKRWinMessageReceiver* target) override;
    void RemovePostedMessagesTo(cIKRWinMessageReceiver* target) override;
    bool DispatchPostedMessages() override;
    uint32_t GetPostedMessageCount() override;
    void SetDeliverAllPosted(bool deliverAll) override;

private:
    ~cKRMessageServer() override;

    struct TargetedPost {
        cIKRWinMessageReceiver* target;
        cKRMessage record;
    };
    // A targeted post handed to its target and not yet returned from it.
    struct Delivery {
        cIKRWinMessageReceiver* target;
        std::thread::id thread;
    };
    class DeliveryScope;

    cBQCriticalSection mListenerLock;
    cKRListenerRegistry<cIKRWinMessageReceiver> mListeners{false};
    cKRPostedMessages<cKRMessage, cKRMessageQueue, TargetedPost> mQueues;
    // Nested when a handler dispatches again. Taken after the targeted list's lock, never
    // before.
    std::mutex mDeliveryLock;
    std::condition_variable mDeliveryEnded;
    std::vector<Delivery> mDeliveries;
};
