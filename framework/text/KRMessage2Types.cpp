/*
 * Adds or removes a listener for a whole set of message types, on the given message server or else
 * on the one found as a service.
 */
#include "framework/com/KRServiceRef.h"
#include "framework/text/KRMessage2.h"
#include "framework/threads/KRMessageServer2.h"

namespace {

template <class Change>
void ForEachType(const std::set<uint32_t>& types, cIKRMessageServer2* server, Change change) {
    if (server) {
        for (uint32_t type : types) change(server, type);
        return;
    }
    // Looked up once and held for the whole loop, so all types go to the same server.
    cKRServiceRef<cIKRMessageServer2> found(cKRMessageServer2::kServiceID);
    // Without a server nothing is registered or removed, and the caller is not told.
    if (!found) return;
    for (uint32_t type : types) change(found.Get(), type);
}

}  // namespace

void KRRegisterMessageTypes(const std::set<uint32_t>& types, cIKRMessageTarget2* listener,
                            cIKRMessageServer2* server) {
    ForEachType(types, server, [listener](cIKRMessageServer2* s, uint32_t type) { s->AddNotification(listener, type); });
}

void KRUnregisterMessageTypes(const std::set<uint32_t>& types, cIKRMessageTarget2* listener,
                              cIKRMessageServer2* server) {
    ForEachType(types, server,
                [listener](cIKRMessageServer2* s, uint32_t type) { s->RemoveNotification(listener, type); });
}
