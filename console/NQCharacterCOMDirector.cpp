/*
 * Starts the listed service classes in table order and reports success however the single starts
 * went; one static director serves all callers.
 */
#include "console/NQCharacterCOMDirector.h"

#include "console/NQCommonCOMDirector.h"

bool cNQCharacterCOMDirector::OnStart(cIKRCOM* com) {
    for (const sNQCharacterService& service : kNQCharacterServices)
        NQStartServiceClass(com, service.classId, service.iid);
    return true;
}

cNQCharacterCOMDirector* GetNQCharacterCOMDirector() {
    static cNQCharacterCOMDirector director;
    return &director;
}
