/*
 * Makes the process connection table reachable as a framework service. The director registers the
 * creators of its classes; when the component system starts, OnStart creates the registry through
 * it by class id and hands it to the framework, where callers find it by service id. The registry
 * holds no connections itself and only passes on the process-wide table.
 */
#include "framework/com/KRConnectionRegistry.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRConnectionTable.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRInputState.h"
#include "framework/com/KRMessageDispatcher.h"

cKRConnectionRegistry::cKRConnectionRegistry() : cKRSystemService(kServiceID, kPriority) {}

// The class reaches cIKRUnknown through two bases, so a direct conversion would be ambiguous; the
// cast picks the system service side.
cIKRUnknown* cKRConnectionRegistry::Create() { return static_cast<cIKRSystemService*>(new cKRConnectionRegistry); }

bool cKRConnectionRegistry::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRConnectionRegistry::kIID) return KRAnswerInterface<cIKRConnectionRegistry>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

cIKRConnectionTable* cKRConnectionRegistry::GetConnectionTable() { return KRGetConnectionTable(); }

cKRConnectionCOMDirector::cKRConnectionCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRConnectionRegistry::kCLSID, cKRConnectionRegistry::Create);
    AddClass(cKRInputState::kCLSID, cKRInputState::Create);
    AddClass(cKRMessageDispatcher::kCLSID, cKRMessageDispatcher::Create);
}

bool cKRConnectionCOMDirector::OnStart(cIKRCOM* com) {
    if (!com) return true;
    cKRAutoRef<cIKRSystemService> registry;
    if (!com->CreateInstance(cKRConnectionRegistry::kCLSID, cIKRSystemService::kIID, registry.ReceiveVoid()))
        return true;
    if (cIKRFrameWork* framework = com->GetFrameWork()) framework->AddSystemService(registry);
    return true;
}

cKRConnectionCOMDirector* KRGetConnectionCOMDirector() {
    static cKRConnectionCOMDirector* const sDirector = new cKRConnectionCOMDirector;
    return sDirector;
}
