/*
 * Looks up the running resource manager by the base manager's service id, but asks for the game's
 * own interface to it.
 */
#include "framework/com/KRFrameWork.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "resdb/managers/KRPersistResourceManager.h"

bool NQGetPersistSystem(cINQPersistSystem** out) {
    cIKRFrameWork* framework = KRGetFrameWork();
    // With no framework the result is false and out stays unwritten.
    return framework &&
           framework->GetSystemService(cKRPersistResourceManager::kServiceID, cINQPersistSystem::kIID,
                                       reinterpret_cast<void**>(out));
}
