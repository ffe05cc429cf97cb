/*
 * Builds the class table of the resource database module and, on start, sets its resource manager
 * going. The constructor links the framework-level registrar and then pairs class ids with creator
 * functions, which creates none of the listed objects. OnStart is a separate step that needs a
 * framework to hand the manager to. Both work on the one director that GetKRPersistCOMDirector
 * constructs on demand.
 */
#include "resdb/persist/KRPersistCOMDirector.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "resdb/persist/BQWinKeyAcceleratorRes.h"
#include "resdb/persist/KRBlobResource.h"
#include "resdb/persist/KRCatalogStrings.h"
#include "resdb/segments/KRDBMemoryRecord.h"
#include "resdb/segments/KRDBSegmentDirectoryFiles.h"
#include "resdb/segments/KRDBSegmentPackedFileSet.h"
#include "resdb/persist/KRGenericResourceFactory.h"
#include "resdb/persist/KRGroupResourceFile.h"
#include "resdb/persist/KRPersistClassRegistrar.h"
#include "resdb/managers/KRPersistDirectoryWatcher.h"
#include "resdb/managers/KRResKeyGroupMap.h"
#include "resdb/persist/KRResKeyListResource.h"
#include "resdb/persist/KRStringRefResource.h"
#include "resdb/persist/KRStringResourceFactory2.h"
#include "resdb/persist/KRStringSetResource.h"
#include "resdb/persist/KRStringSetResourceFactory.h"
#include "resdb/packagesets/NQPersistDBSegmentDirectoryFiles.h"
#include "resdb/packagesets/NQPersistDBSegmentPackedFile.h"
#include "resdb/packagesets/NQPersistSpecLoaderThread.h"
#include "resdb/packagesets/NQPersistSystem.h"

namespace {

// The cast names the base through which the new object becomes a cIKRUnknown, so the pointer
// returned is the one reached through cKRPersistResource.
cIKRUnknown* CreateStringSet() { return static_cast<cKRPersistResource*>(new cKRStringSetResource); }

}  // namespace

cKRPersistCOMDirector::cKRPersistCOMDirector() : cKRCOMDirector(kDirectorID) {
    // Classes of the linked registrar are not listed again below. The call also completes the
    // registrar before this constructor ends, so at program exit the registrar is destroyed after
    // the static director that links it.
    AddDirector(KRGetPersistClassRegistrar());
    AddClass(cKRStringSetResource::kCLSID, CreateStringSet);
    AddClass(cKRStringSetResourceFactory::kCLSID, cKRStringSetResourceFactory::Create);
    AddClass(cKRStringResourceFactory::kCLSID, cKRStringResourceFactory::Create);
    AddClass(cKRDefaultStringResourceFactory::kCLSID, cKRDefaultStringResourceFactory::Create);
    AddClass(cKRStringRefResource::kCLSID, cKRStringRefResource::Create);
    AddClass(cKRCatalogStrings::kCLSID, cKRCatalogStrings::Create);
    AddClass(cKRDBMemoryRecord::kCLSID, cKRDBMemoryRecord::Create);
    AddClass(cKRResKeyListResource::kCLSID, cKRResKeyListResource::Create);
    AddClass(cKRGenericResourceFactory::kCLSID, cKRGenericResourceFactory::Create);
    AddClass(cKRStringResourceFactory2::kCLSID, cKRStringResourceFactory2::Create);
    AddClass(cBQWinKeyAcceleratorResFactory::kCLSID, cBQWinKeyAcceleratorResFactory::Create);
    AddClass(cKRBlobResourceFactory::kCLSID, cKRBlobResourceFactory::Create);
    AddClass(cKRBlobResource::kCLSID, cKRBlobResource::Create);
    AddClass(cKRDBSegmentDirectoryFiles::kCLSID, cKRDBSegmentDirectoryFiles::Create);
    AddClass(cKRDBSegmentPackedFileSet::kCLSID, cKRDBSegmentPackedFileSet::Create);
    AddClass(cKRPersistDirectoryWatcher::kCLSID, cKRPersistDirectoryWatcher::Create);
    AddClass(cNQPersistSpecLoaderThread::kCLSID, cNQPersistSpecLoaderThread::Create);
    AddClass(cKRResKeyGroupMap::kCLSID, cKRResKeyGroupMap::Create);
    AddClass(cNQPersistDBSegmentPackedFile::kCLSID, cNQPersistDBSegmentPackedFile::Create);
    AddClass(cNQPersistDBSegmentDirectoryFiles::kCLSID, cNQPersistDBSegmentDirectoryFiles::Create);
    AddClass(cKRGroupResourceFile::kCLSID, cKRGroupResourceFile::Create);
}

// The global framework is used only when com is null. A com that has no framework ends the start
// early, still with true and with no manager made.
bool cKRPersistCOMDirector::OnStart(cIKRCOM* com) {
    cIKRFrameWork* framework = com ? com->GetFrameWork() : KRGetFrameWork();
    if (!framework) return true;
    cKRAutoRef<cNQPersistSystem> manager;
    // Made directly and not by class id, so a null com is enough as long as there is a global
    // framework.
    manager.Adopt(cNQPersistSystem::Make());
    framework->AddSystemService(manager);
    framework->AddToIdleList(manager);
    // Comes last, so the manager has already been handed to the framework when its start code
    // runs.
    manager->Start();
    return true;
}

cKRPersistCOMDirector* GetKRPersistCOMDirector() {
    static cKRPersistCOMDirector director;
    return &director;
}
