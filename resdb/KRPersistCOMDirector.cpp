#include "resdb/KRPersistCOMDirector.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "resdb/BQWinKeyAcceleratorRes.h"
#include "resdb/KRBlobResource.h"
#include "resdb/KRDBMemoryRecord.h"
#include "resdb/KRDBSegmentDirectoryFiles.h"
#include "resdb/KRDBSegmentPackedFile.h"
#include "resdb/KRDBSegmentPackedFileSet.h"
#include "resdb/KRGenericResourceFactory.h"
#include "resdb/KRPersistDirectoryWatcher.h"
#include "resdb/KRStringResourceFactory2.h"
#include "resdb/NQPersistSystem.h"

cKRPersistCOMDirector::cKRPersistCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRDBMemoryRecord::kCLSID, cKRDBMemoryRecord::Create);
    AddClass(cKRGenericResourceFactory::kCLSID, cKRGenericResourceFactory::Create);
    AddClass(cKRStringResourceFactory2::kCLSID, cKRStringResourceFactory2::Create);
    AddClass(cBQWinKeyAcceleratorResFactory::kCLSID, cBQWinKeyAcceleratorResFactory::Create);
    AddClass(cKRBlobResourceFactory::kCLSID, cKRBlobResourceFactory::Create);
    AddClass(cKRBlobResource::kCLSID, cKRBlobResource::Create);
    AddClass(cKRDBSegmentDirectoryFiles::kCLSID, cKRDBSegmentDirectoryFiles::Create);
    AddClass(cKRDBSegmentPackedFileSet::kCLSID, cKRDBSegmentPackedFileSet::Create);
    AddClass(cKRDBSegmentPackedFile::kCLSID,
             []() -> cIKRUnknown* { return static_cast<cIKRDBSegment*>(new cKRDBSegmentPackedFile); });
    AddClass(cKRPersistDirectoryWatcher::kCLSID, cKRPersistDirectoryWatcher::Create);
}

bool cKRPersistCOMDirector::OnStart(cIKRCOM* com) {
    cIKRFrameWork* framework = com ? com->GetFrameWork() : KRGetFrameWork();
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
