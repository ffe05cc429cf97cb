#pragma once
#include "framework/com/KRSystemService.h"
#include "framework/text/KRMessage2.h"
#include "framework/text/KRMessage2Queue.h"
#include "framework/threads/BQCriticalSection.h"
#include "framework/threads/KRMessageServerListeners.h"
#include "framework/threads/KRPostedMessages.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

// Receives message objects of the types it is registered for.
class cIKRMessageTarget2 : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x452294aa;
    // The caller keeps its own reference to the message during the call. The result
    // (handled) is not used by the server.
    virtual bool DoMessage(cIKRMessage2* message) = 0;
};

// The bus of reference-counted message objects. Listeners of type 0 receive every message.
// A sent message is handled at once on the sender's thread; a posted one, from any thread,
// on the main thread during the server's tick.
class cIKRMessageServer2 : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x652294c7;

    // The listeners of the message's type, then those of type 0 (a message of type 0
    // reaches the type-0 listeners once).
    virtual bool SendMessage(cIKRMessage2* message) = 0;
    // The queue keeps a reference; urgent messages go before every one already waiting.
    virtual bool PostMessage(cIKRMessage2* message, bool urgent) = 0;
    // A listener registered twice for one type is registered once; changes made while a
    // send collects listeners take effect for later sends.
    virtual bool AddNotification(cIKRMessageTarget2* listener, uint32_t type) = 0;
    virtual bool RemoveNotification(cIKRMessageTarget2* listener, uint32_t type) = 0;
    // Delivered to that target alone in the tick; target and message are kept alive until
    // then.
    virtual void PostMessageTo(cIKRMessage2* message, cIKRMessageTarget2* target) = 0;
    virtual void RemovePostedMessagesTo(cIKRMessageTarget2* target) = 0;
    virtual bool DispatchPostedMessages() = 0;
    virtual uint32_t GetPostedMessageCount() = 0;
    virtual void SetDeliverAllPosted(bool deliverAll) = 0;
    virtual uint32_t GetRefCount() = 0;
    // Only the message class (cKRMessage2::kCLSID) can be made; any other id answers false.
    virtual bool CreateMessage(uint32_t classId, uint32_t iid, void** out) = 0;
};

class cKRMessageServer2 final : public cKRSystemService, public cIKRMessageServer2 {
public:
    static constexpr uint32_t kCLSID = 0x252294e9;
    static constexpr uint32_t kServiceID = 0x04fa845b;
    static constexpr int32_t kPriority = 5000000;

    cKRMessageServer2();
    // Class factory: a new server's system-service part, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tick) override;

    bool SendMessage(cIKRMessage2* message) override;
    bool PostMessage(cIKRMessage2* message, bool urgent) override;
    bool AddNotification(cIKRMessageTarget2* listener, uint32_t type) override;
    bool RemoveNotification(cIKRMessageTarget2* listener, uint32_t type) override;
    void PostMessageTo(cIKRMessage2* message, cIKRMessageTarget2* target) override;
    void RemovePostedMessagesTo(cIKRMessageTarget2* target) override;
    bool DispatchPostedMessages() override;
    uint32_t GetPostedMessageCount() override;
    void SetDeliverAllPosted(bool deliverAll) override;
    uint32_t GetRefCount() override { return cKRSystemService::GetRefCount(); }
    bool CreateMessage(uint32_t classId, uint32_t iid, void** out) override;

private:
    ~cKRMessageServer2() override;

    struct TargetedPost {
        cIKRMessageTarget2* target;  // both referenced
        cIKRMessage2* message;
    };

    // Lets go of a targeted post's two references.
    static void Drop(TargetedPost& post);

    cBQCriticalSection mListenerLock;
    cKRListenerRegistry<cIKRMessageTarget2> mListeners{true};
    cKRPostedMessages<cIKRMessage2*, cKRMessage2Queue, TargetedPost> mQueues;
};
