/*
 * Repackages events from connected objects as messages for one target. HandleMessage and
 * HandleQuery look the event id up in mEvents and give listed ones to Forward, which builds the
 * message and delivers it. Subscribe lists an event and connects to its source, SetTarget has to
 * supply a receiver before anything is delivered, and Detach clears both.
 */
#include "framework/com/KRMessageDispatcher.h"

#include "framework/com/KRConnectionTable.h"
#include "framework/com/KRTypedValue.h"
#include "framework/text/KRMessage2.h"
#include "framework/threads/KRMessageServer2.h"

void* KRGetDispatchedEventData(cIKRMessage2* message) {
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. Data 4 of 0x1234
    // and data 3 of 0x9abcdef0 give 0x12349abcdef0.
    uint64_t bits = (uint64_t(message->GetData4()) << 32) | message->GetData3();
    return reinterpret_cast<void*>(static_cast<uintptr_t>(bits));
}

cIKRUnknown* cKRMessageDispatcher::Create() {
    return static_cast<cIKRConnectable*>(new cKRMessageDispatcher);
}

bool cKRMessageDispatcher::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRMessageDispatcher::kIID) return KRAnswerInterface<cIKRMessageDispatcher>(this, out);
    return cKRConnectable::QueryInterface(iid, out);
}

bool cKRMessageDispatcher::Forward(uint32_t eventId, uintptr_t word, void* data) {
    if (!mTarget) return false;
    cKRAutoRef<cIKRMessage2> message;
    if (!cKRMessage2::Create()->QueryInterface(cIKRMessage2::kIID, message.ReceiveVoid())) return false;
    // Only the address travels, so the data must still be alive when the receiver reads it.
    uint64_t bits = reinterpret_cast<uintptr_t>(data);
    message->SetType(kKRMsgDispatchedEvent);
    message->SetData1(eventId);
    message->SetData2(static_cast<uint32_t>(word));
    message->SetData3(static_cast<uint32_t>(bits));
    message->SetData4(static_cast<uint32_t>(bits >> 32));
    cKRAutoRef<cIKRMessageTarget2> listener;
    // The listener interface is tried first; a target offering both gets the message through
    // DoMessage only.
    if (mTarget->QueryInterface(cIKRMessageTarget2::kIID, listener.ReceiveVoid())) return listener->DoMessage(message);
    cKRAutoRef<cIKRMessageServer2> server;
    if (mTarget->QueryInterface(cIKRMessageServer2::kIID, server.ReceiveVoid())) return server->SendMessage(message);
    return false;
}

void cKRMessageDispatcher::HandleMessage(uint32_t eventId, uintptr_t word, void* data, cIKRConnectable* source) {
    if (mEvents.count(eventId)) Forward(eventId, word, data);
    cKRConnectable::HandleMessage(eventId, word, data, source);
}

bool cKRMessageDispatcher::HandleQuery(uint32_t eventId, uintptr_t word, void* data) {
    // A query handled by the target ends here, whereas HandleMessage passes the event to the base
    // class in either case.
    if (mEvents.count(eventId) && Forward(eventId, word, data)) return true;
    return cKRConnectable::HandleQuery(eventId, word, data);
}

void cKRMessageDispatcher::AddAllEventTypes() {
    for (const auto& [id, description] : GetEventTypeTable()) KRAddEventType(mEvents, description);
}

void cKRMessageDispatcher::Detach() {
    if (cIKRConnectionTable* table = GetConnectionTable()) table->RemoveObject(Identity());
    mEvents.clear();
    mTarget = nullptr;
}

void cKRMessageDispatcher::SetTarget(cIKRUnknown* target) { mTarget = target; }

void cKRMessageDispatcher::Subscribe(cIKRConnectable* source, uint32_t eventId) {
    if (!source) return;
    sKREventType description;
    source->FindAttributeInfo(&description, eventId);
    // An event the source does not describe is still connected below, but it is forwarded only if
    // its id is listed some other way, such as by AddAllEventTypes.
    if (description.id != 0 && !mEvents.count(description.id)) {
        KRAddEventType(mEvents, description);
        cKRTypedValueOf<0> empty{{kKRTypedNone}};
        BroadcastMessage(kKRMsgAttributeInfosUpdated, 0, &empty);
    }
    source->Connect(eventId, this, eventId);
}
