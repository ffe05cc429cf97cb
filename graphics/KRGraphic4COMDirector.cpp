/*
 * Gathers the graphics layer's classes under one director and, at start, creates its system
 * services and hands them to the framework. The constructor registers the input service class and
 * the TovBuffer and font directors; OnStart then adds three services in a fixed order and starts
 * the child directors last. A null COM object starts nothing, yet counts as success.
 */
#include "graphics/KRGraphic4COMDirector.h"

#include "buffers2d/TovBufferCOMDirector.h"
#include "fonts/KRFontCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "graphics/KRGraphic4InputService.h"

namespace {

constexpr uint32_t kAppCLSID = 0x20732180;
constexpr uint32_t kDraw2DCLSID = 0x4c9282f8;
constexpr uint32_t kDraw2DServiceIID = 0x4c9282f2;

void AddService(cIKRCOM* com, uint32_t classId, uint32_t iid) {
    cKRAutoRef<cIKRUnknown> created;
    // A class that cannot be created, or an object without the service interface, is skipped
    // silently, so OnStart still succeeds.
    if (!com->CreateInstance(classId, iid, created.ReceiveVoid())) return;
    cKRAutoRef<cIKRSystemService> service;
    cIKRFrameWork* framework = com->GetFrameWork();
    if (framework && created->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()))
        framework->AddSystemService(service);
}

}  // namespace

cKRGraphic4COMDirector::cKRGraphic4COMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(nKRGraphic4::cInputService::kCLSID, &nKRGraphic4::cInputService::Create);
    AddDirector(GetTovBufferCOMDirector());
    AddDirector(GetKRFontCOMDirector());
}

bool cKRGraphic4COMDirector::OnStart(cIKRCOM* com) {
    if (!com) return true;
    AddService(com, kAppCLSID, cIKRSystemService::kIID);
    AddService(com, nKRGraphic4::cInputService::kCLSID, cIKRSystemService::kIID);
    AddService(com, kDraw2DCLSID, kDraw2DServiceIID);
    for (cKRCOMDirector* child : Children()) child->OnStart(com);
    return true;
}

cKRGraphic4COMDirector* GetKRGraphic4COMDirector() {
    // Created on the first call and never deleted, so the pointer stays valid until the process
    // ends.
    static cKRGraphic4COMDirector* const sDirector = new cKRGraphic4COMDirector;
    return sDirector;
}
