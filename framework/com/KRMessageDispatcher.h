#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRConnectable.h"

class cIKRMessage2;

// Bridges connectable events to the message bus: subscribed to events of other objects,
// it re-sends each one as a message of type kKRMsgDispatchedEvent to its target (a
// message listener, or the message server itself, which sends it on to its listeners).
class cIKRMessageDispatcher : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xad6c43f1;
    // Lists every event of the process-wide event-type table.
    virtual void AddAllEventTypes() = 0;
    // Leaves the connection table, forgets its events and drops its target.
    virtual void Detach() = 0;
    // A message listener (cIKRMessageTarget2) or a message server (cIKRMessageServer2);
    // null drops the target.
    virtual void SetTarget(cIKRUnknown* target) = 0;
    // Lists the source's event (when the source describes it) and connects to the source
    // on that event's port; subscribing twice connects twice.
    virtual void Subscribe(cIKRConnectable* source, uint32_t eventId) = 0;
};

// The type of the forwarded messages: data 1 the event id, data 2 the event's word, and
// the event's data pointer split over data 3 (low 32 bits) and data 4 (high 32 bits),
// since a pointer does not fit one message word on a 64-bit system.
inline constexpr uint32_t kKRMsgDispatchedEvent = 0xed6c1159;
// The event's data pointer of a forwarded message.
void* KRGetDispatchedEventData(cIKRMessage2* message);

class cKRMessageDispatcher final : public cKRConnectable, public cIKRMessageDispatcher {
public:
    static constexpr uint32_t kCLSID = 0xad6c43e8;

    cKRMessageDispatcher() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRConnectable::AddRef(); }
    uint32_t Release() override { return cKRConnectable::Release(); }

    void HandleMessage(uint32_t eventId, uintptr_t word, void* data, cIKRConnectable* source) override;
    bool HandleQuery(uint32_t eventId, uintptr_t word, void* data) override;

    void AddAllEventTypes() override;
    void Detach() override;
    void SetTarget(cIKRUnknown* target) override;
    void Subscribe(cIKRConnectable* source, uint32_t eventId) override;

protected:
    const cKREventTypeTable& GetEventTable() override { return mEvents; }

private:
    ~cKRMessageDispatcher() override = default;
    // Sends the event to the target as a message; false without a target or when the
    // target did not handle it.
    bool Forward(uint32_t eventId, uintptr_t word, void* data);

    cKREventTypeTable mEvents;
    cKRAutoRef<cIKRUnknown> mTarget;
};
