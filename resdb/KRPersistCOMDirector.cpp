/*
 * Supplies the resource database classes to the COM layer and brings up the persist system. The
 * constructor registers creation functions by class id, so objects can be made without naming
 * their types. OnStart then registers the system as a service, puts it on the idle list and starts
 * it.
 */
#include "resdb/KRPersistCOMDirector.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "resdb/KRDBMemoryRecord.h"
#include "resdb/KRGenericResourceFactory.h"
#include "resdb/NQPersistDBSegmentPackedFile.h"
#include "resdb/NQPersistSystem.h"

cKRPersistCOMDirector::cKRPersistCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRDBMemoryRecord::kCLSID, cKRDBMemoryRecord::Create);
    AddClass(cKRGenericResourceFactory::kCLSID, cKRGenericResourceFactory::Create);
    AddClassCreator(cNQPersistDBSegmentPackedFile::kCLSID, cNQPersistDBSegmentPackedFile::Create);
}

bool cKRPersistCOMDirector::OnStart(cIKRCOM* com) {
    cIKRFrameWork* framework = com ? com->GetFrameWork() : KRGetFrameWork();
    // A missing framework is no failure: the classes stay registered and only the persist system
    // is left out.
    if (!framework) return true;
    cKRAutoRef<cNQPersistSystem> manager;
    manager.Adopt(cNQPersistSystem::Make());
    framework->AddSystemService(manager);
    framework->AddToIdleList(manager);
    manager->Start();
    return true;
}

cKRPersistCOMDirector* GetKRPersistCOMDirector() {
    static cKRPersistCOMDirector director;
    return &director;
}
