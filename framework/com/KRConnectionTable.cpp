/*
 * Keeps the connections twice, keyed by source and keyed by target, so either end can be looked up
 * directly. Connect and Disconnect change both maps before they tell the two ends, so a handler
 * that asks the table already sees the new state. An object's records are sorted by port alone,
 * and port queries use a probe record of which only the port counts. RemoveObject works through
 * Disconnect, so peers hear of those breaks too. Nothing here takes a lock.
 */
#include "framework/com/KRConnectionTable.h"

#include "framework/log/BQDebugMessage.h"

bool cKRConnectionTable::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != kIID) return false;
    *out = static_cast<cIKRConnectionTable*>(this);
    return true;
}

cIKRConnectable* cKRConnectionTable::IdentityOf(cIKRConnectable* object) {
    KR_ASSERT(object != nullptr);
    if (!object) return nullptr;
    void* identity = nullptr;
    // An object that does not answer the identity request is keyed by the pointer it was passed
    // as.
    if (!object->QueryInterface(cIKRConnectable::kIdentityIID, &identity)) return object;
    return static_cast<cIKRConnectable*>(identity);
}

void cKRConnectionTable::Notify(int32_t kind, cIKRConnectable* source, uint32_t sourcePort,
                                cIKRConnectable* target, uint32_t targetPort) {
    // The record lives in this stack frame, so a handler must copy whatever it wants to keep.
    sKRConnectionChanged record;
    record.kind = kind;
    record.source = source;
    record.target = target;
    record.sourcePort = sourcePort;
    record.targetPort = targetPort;
    source->HandleMessage(kKRMsgConnectionChanged, 0, &record, nullptr);
    target->HandleMessage(kKRMsgConnectionChanged, 0, &record, nullptr);
}

void cKRConnectionTable::Connect(cIKRConnectable* source, uint32_t sourcePort, cIKRConnectable* target,
                                 uint32_t targetPort) {
    source = IdentityOf(source);
    target = IdentityOf(target);
    if (!source || !target) return;
    // Each record is written from its own end's view: connecting A port 5 to B port 9 stores {5,
    // B, 9} under A and {9, A, 5} under B.
    mOutgoing[source].insert({sourcePort, target, targetPort});
    mIncoming[target].insert({targetPort, source, sourcePort});
    Notify(sKRConnectionChanged::kConnected, source, sourcePort, target, targetPort);
}

bool cKRConnectionTable::EraseFirst(cMap& map, cIKRConnectable* owner, uint32_t port, cIKRConnectable* other,
                                    uint32_t otherPort) {
    auto entry = map.find(owner);
    if (entry == map.end()) return false;
    cRecords& records = entry->second;
    auto [first, last] = records.equal_range(sKRConnection{port, nullptr, 0});
    for (auto it = first; it != last; ++it) {
        if (it->other == other && it->otherPort == otherPort) {
            records.erase(it);
            // An object without records has no key in the map; HasOutgoing and HasIncoming test
            // for the key alone.
            if (records.empty()) map.erase(entry);
            return true;
        }
    }
    return false;
}

void cKRConnectionTable::Disconnect(cIKRConnectable* source, uint32_t sourcePort, cIKRConnectable* target,
                                    uint32_t targetPort) {
    source = IdentityOf(source);
    target = IdentityOf(target);
    if (!source || !target) return;
    // With two equal connections recorded, one call removes one of them and the other stays.
    if (!EraseFirst(mOutgoing, source, sourcePort, target, targetPort)) return;
    bool erased = EraseFirst(mIncoming, target, targetPort, source, sourcePort);
    KR_ASSERT(erased);  // both directions are always recorded together
    Notify(sKRConnectionChanged::kDisconnected, source, sourcePort, target, targetPort);
}

void cKRConnectionTable::RemoveObject(cIKRConnectable* object) {
    object = IdentityOf(object);
    if (!object) return;
    // The entry is looked up anew in each round, because Disconnect may erase it and the handlers
    // it calls may change the map. The record is copied first for the same reason.
    for (auto entry = mOutgoing.find(object); entry != mOutgoing.end(); entry = mOutgoing.find(object)) {
        sKRConnection first = *entry->second.begin();
        Disconnect(object, first.port, first.other, first.otherPort);
    }
    for (auto entry = mIncoming.find(object); entry != mIncoming.end(); entry = mIncoming.find(object)) {
        // An incoming record is seen from the target, so its other end is the source and goes
        // first in the call.
        sKRConnection first = *entry->second.begin();
        Disconnect(first.other, first.otherPort, object, first.port);
    }
}

bool cKRConnectionTable::HasOutgoing(cIKRConnectable* object) { return mOutgoing.count(IdentityOf(object)) != 0; }

bool cKRConnectionTable::HasIncoming(cIKRConnectable* object) { return mIncoming.count(IdentityOf(object)) != 0; }

uint32_t cKRConnectionTable::Count(const cMap& map, cIKRConnectable* object, uint32_t port) {
    auto entry = map.find(IdentityOf(object));
    if (entry == map.end()) return 0;
    return static_cast<uint32_t>(entry->second.count(sKRConnection{port, nullptr, 0}));
}

uint32_t cKRConnectionTable::CountOutgoing(cIKRConnectable* object, uint32_t port) {
    return Count(mOutgoing, object, port);
}

uint32_t cKRConnectionTable::CountIncoming(cIKRConnectable* object, uint32_t port) {
    return Count(mIncoming, object, port);
}

void cKRConnectionTable::Enum(const cMap& map, cKRConnectionList* out, cIKRConnectable* object, uint32_t port) {
    // Cleared first, so an unknown object gives an empty list and not the caller's old records.
    out->clear();
    auto entry = map.find(IdentityOf(object));
    if (entry == map.end()) return;
    auto [first, last] = entry->second.equal_range(sKRConnection{port, nullptr, 0});
    out->assign(first, last);
}

void cKRConnectionTable::EnumOutgoing(cKRConnectionList* out, cIKRConnectable* object, uint32_t port) {
    Enum(mOutgoing, out, object, port);
}

void cKRConnectionTable::EnumIncoming(cKRConnectionList* out, cIKRConnectable* object, uint32_t port) {
    Enum(mIncoming, out, object, port);
}

bool cKRConnectionTable::IsConnected(cIKRConnectable* source, uint32_t sourcePort, cIKRConnectable* target,
                                     uint32_t targetPort) {
    target = IdentityOf(target);
    auto entry = mOutgoing.find(IdentityOf(source));
    if (entry == mOutgoing.end()) return false;
    // The range matches the port only, so the target and its port are compared record by record.
    auto [first, last] = entry->second.equal_range(sKRConnection{sourcePort, nullptr, 0});
    for (auto it = first; it != last; ++it)
        if (it->other == target && it->otherPort == targetPort) return true;
    return false;
}

cKRConnectionTable* KRGetConnectionTable() {
    // Never destroyed: objects released by other static destructors still leave it.
    static cKRConnectionTable* const sTable = new cKRConnectionTable;
    return sTable;
}
