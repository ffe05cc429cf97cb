/*
 * Registers the framework-level persistence classes and can start the framework's own resource
 * manager. The constructor pairs class ids with creators, some of them static members of the
 * classes and some local functions that construct the object and return it as a cIKRUnknown.
 * OnStart asks com for the manager by one of those ids instead of constructing it itself.
 */
#include "resdb/persist/KRPersistClassRegistrar.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"
#include "framework/files/KRLZ.h"
#include "resdb/segments/KRDBRecordFile.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/persist/KRPersistObjectCollector.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializer.h"

namespace {

constexpr uint32_t kLZCodecCLSID = 0x035990a3;

cIKRUnknown* CreateRecordFile() { return static_cast<cIKRFile*>(new cKRDBRecordFile); }
// The segment part is what a creator asks for.
cIKRUnknown* CreatePackedFile() { return static_cast<cIKRDBSegment*>(new cKRDBSegmentPackedFile); }
cIKRUnknown* CreateLZCodec() { return new cKRLZCodec; }

}  // namespace

cKRPersistClassRegistrar::cKRPersistClassRegistrar() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRDBRecordFile::kCLSID, CreateRecordFile);
    AddClass(cKRDBSegmentPackedFile::kCLSID, CreatePackedFile);
    AddClass(cKRPersistResourceManager::kCLSID, cKRPersistResourceManager::Create);
    AddClass(cKRPersistObjectCollector::kCLSID, cKRPersistObjectCollector::Create);
    AddClass(cKRPersistInputSerializer::kCLSID, cKRPersistInputSerializer::Create);
    AddClass(cKRPersistOutputSerializer::kCLSID, cKRPersistOutputSerializer::Create);
    AddClass(kLZCodecCLSID, CreateLZCodec);
}

bool cKRPersistClassRegistrar::OnStart(cIKRCOM* com) {
    cIKRFrameWork* framework = com ? com->GetFrameWork() : KRGetFrameWork();
    cKRAutoRef<cIKRSystemService> manager;
    // The tests run left to right, so com is used only once it is known to be non-null. A null com
    // stops here even when a global framework was found, since the manager is made through com. A
    // failed creation also adds nothing to the framework.
    if (!framework || !com ||
        !com->CreateInstance(cKRPersistResourceManager::kCLSID, cIKRSystemService::kIID, manager.ReceiveVoid()))
        return true;
    framework->AddSystemService(manager);
    framework->AddToIdleList(manager);
    return true;
}

cKRPersistClassRegistrar* KRGetPersistClassRegistrar() {
    static cKRPersistClassRegistrar registrar;
    return &registrar;
}
