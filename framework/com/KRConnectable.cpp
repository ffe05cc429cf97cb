/*
 * Gives reference-counted objects the means to send messages and queries to connected peers. The
 * connections live in one shared table, found through the registry service; the object itself
 * holds only a flag saying whether it has outgoing ones. A connection-changed message refreshes
 * that flag from the table, and both broadcasts test it before they touch the table. The last
 * Release takes the object out of the table before deleting it.
 */
#include "framework/com/KRConnectable.h"

#include "framework/com/KRConnectionRegistry.h"
#include "framework/com/KRConnectionTable.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"

#include <atomic>

cIKRConnectionTable* cKRConnectable::GetConnectionTable() {
    // The table outlives every framework, so once found it is kept; until then every call
    // asks the framework again (the registry may start later than the first object).
    static std::atomic<cIKRConnectionTable*> sTable{nullptr};
    if (cIKRConnectionTable* table = sTable.load(std::memory_order_acquire)) return table;
    cKRServiceRef<cIKRConnectionRegistry> registry(cKRConnectionRegistry::kServiceID);
    // Callers treat null as having no connections, so objects work before the registry has
    // started.
    if (!registry) return nullptr;
    cIKRConnectionTable* table = registry->GetConnectionTable();
    sTable.store(table, std::memory_order_release);
    return table;
}

bool cKRConnectable::QueryInterface(uint32_t iid, void** out) {
    // The identity pointer is handed out without a reference, so the caller must not release it;
    // the interfaces below do add one.
    if (iid == kIdentityIID) {
        *out = Identity();
        return true;
    }
    if (iid == cIKRUnknown::kIID || iid == cIKRConnectable::kIID) {
        *out = static_cast<cIKRConnectable*>(this);
        AddRef();
        return true;
    }
    return false;
}

uint32_t cKRConnectable::AddRef() {
    // fetch_add returns the old word, hence the added 1; the mask strips the connected flag from
    // the result.
    return (mWord.fetch_add(1, std::memory_order_relaxed) + 1) & kCountMask;
}

// Counted by hand: the count shares one atomic word with the connected flag.
uint32_t cKRConnectable::Release() {
    const uint32_t before = mWord.fetch_sub(1, std::memory_order_acq_rel);
    const uint32_t count = before & kCountMask;
    // The old count decides: 2 returns 1 and the object lives on, while 1 or 0 goes on to
    // destruction.
    if (count > 1) return count - 1;
    // The last reference (a count never raised counts as one, and its borrow from the
    // flag is undone): the count reads 0 while the peers are told.
    mWord.store(before & kConnectedBit, std::memory_order_relaxed);
    // This must precede the delete, while the identity pointer still refers to a whole object.
    if (cIKRConnectionTable* table = GetConnectionTable()) table->RemoveObject(Identity());
    delete this;
    return 0;
}

void cKRConnectable::SetConnectedBit(bool connected) {
    if (connected)
        mWord.fetch_or(kConnectedBit, std::memory_order_acq_rel);
    else
        mWord.fetch_and(kCountMask, std::memory_order_acq_rel);
}

// The flag is recomputed from the table, so repeated messages do no harm. An override must pass
// this message on to the base unless it keeps the flag up to date itself.
void cKRConnectable::HandleMessage(uint32_t messageId, uintptr_t, void*, cIKRConnectable*) {
    if (messageId != kKRMsgConnectionChanged) return;
    cIKRConnectionTable* table = GetConnectionTable();
    SetConnectedBit(table && table->HasOutgoing(Identity()));
}

// By default a query is passed on to this object's own targets under the same id, so it can travel
// along a chain; an object without connections answers false.
bool cKRConnectable::HandleQuery(uint32_t messageId, uintptr_t word, void* data) {
    return BroadcastQuery(messageId, word, data);
}

void cKRConnectable::BroadcastMessage(uint32_t messageId, uintptr_t word, void* data) {
    if (!HasConnections()) return;
    cIKRConnectionTable* table = GetConnectionTable();
    if (!table) return;
    cKRConnectionList records;
    // The loop walks a list filled beforehand, so handlers may connect or disconnect while it
    // runs.
    table->EnumOutgoing(&records, Identity(), messageId);
    for (const sKRConnection& record : records) {
        // A target disconnected (or gone) while earlier targets were called is skipped.
        if (!table->IsConnected(Identity(), messageId, record.other, record.otherPort)) continue;
        // The target sees its own port number as the message id, not the id broadcast here.
        record.other->HandleMessage(record.otherPort, word, data, Identity());
    }
}

bool cKRConnectable::BroadcastQuery(uint32_t messageId, uintptr_t word, void* data) {
    if (!HasConnections()) return false;
    cIKRConnectionTable* table = GetConnectionTable();
    if (!table) return false;
    cKRConnectionList records;
    table->EnumOutgoing(&records, Identity(), messageId);
    if (records.empty()) return false;
    bool all = true;
    for (const sKRConnection& record : records) {
        if (!table->IsConnected(Identity(), messageId, record.other, record.otherPort)) continue;
        // A refusal does not end the loop: with answers true, false, true all three targets are
        // asked and the result is false.
        if (!record.other->HandleQuery(record.otherPort, word, data)) all = false;
    }
    return all;
}

// Without a table the request is dropped silently. The flag is not set here; it follows with the
// connection-changed message.
void cKRConnectable::Connect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) {
    if (cIKRConnectionTable* table = GetConnectionTable()) table->Connect(Identity(), messageId, target, cookie);
}

void cKRConnectable::Disconnect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) {
    if (cIKRConnectionTable* table = GetConnectionTable()) table->Disconnect(Identity(), messageId, target, cookie);
}

bool cKRConnectable::HasConnections() { return (mWord.load(std::memory_order_acquire) & kConnectedBit) != 0; }

const cKREventTypeTable& cKRConnectable::GetEventTable() { return GetEventTypeTable(); }

uint32_t cKRConnectable::GetAttributeInfoCount() { return static_cast<uint32_t>(GetEventTable().size()); }

cKREventTypeRange cKRConnectable::GetAttributeInfos() { return KRMakeEventTypeRange(GetEventTable()); }

// The result is copied into the caller's storage, which must not be null, and the same pointer is
// returned for direct use.
sKREventType* cKRConnectable::FindAttributeInfo(sKREventType* out, uint32_t messageId) {
    KR_ASSERT(out != nullptr);
    *out = KRFindEventType(GetEventTable(), messageId);
    return out;
}
