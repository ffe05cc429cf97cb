/*
 * Makes the graphics front's classes creatable by class id and turns three of them into framework
 * services. The constructor fills the class list and links two child directors; OnStart then
 * creates the services through the COM object and starts the children after them. A service that
 * cannot be created is passed over silently, so OnStart answers true in every case.
 */
#include "graphics/base/KRGraphic4COMDirector.h"

#include "buffers2d/TovBufferCOMDirector.h"
#include "fonts/KRFontCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "graphics/draw2d/KRGraphic4App.h"
#include "graphics/draw2d/KRGraphic4Draw2DService.h"
#include "graphics/input/KRGraphic4InputService.h"
#include "graphics/draw2d/KRGraphic4SolidBrush.h"
#include "graphics/draw2d/KRGraphic4TextureBrush.h"
#include "graphics/draw2d/KRGraphic4VertexColorBrush.h"

namespace {

// Creates the object under iid, then asks it for cIKRSystemService, the interface handed to the
// framework. The two steps let a class be created by an interface of its own, as the 2D drawing
// service is. Nothing is added when creation fails, there is no framework or the object lacks the
// service interface.
void AddService(cIKRCOM* com, uint32_t classId, uint32_t iid) {
    cKRAutoRef<cIKRUnknown> created;
    if (!com->CreateInstance(classId, iid, created.ReceiveVoid())) return;
    cKRAutoRef<cIKRSystemService> service;
    cIKRFrameWork* framework = com->GetFrameWork();
    if (framework && created->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()))
        framework->AddSystemService(service);
}

}  // namespace

cKRGraphic4COMDirector::cKRGraphic4COMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(nKRGraphic4::cApp::kCLSID, &nKRGraphic4::cApp::Create);
    AddClass(nKRGraphic4::cInputService::kCLSID, &nKRGraphic4::cInputService::Create);
    AddClass(nKRGraphic4::cDraw2DService::kCLSID, &nKRGraphic4::cDraw2DService::Create);
    AddClass(nKRGraphic4::cSolidBrush::kCLSID, &nKRGraphic4::cSolidBrush::Create);
    AddClass(nKRGraphic4::cTextureBrush::kCLSID, &nKRGraphic4::cTextureBrush::Create);
    AddClass(nKRGraphic4::cVertexColorBrush::kCLSID, &nKRGraphic4::cVertexColorBrush::Create);
    // Fonts start before the 2D buffers.
    AddDirector(GetKRFontCOMDirector());
    AddDirector(GetTovBufferCOMDirector());
}

bool cKRGraphic4COMDirector::OnStart(cIKRCOM* com) {
    if (!com) return true;
    AddService(com, nKRGraphic4::cApp::kCLSID, cIKRSystemService::kIID);
    AddService(com, nKRGraphic4::cInputService::kCLSID, cIKRSystemService::kIID);
    AddService(com, nKRGraphic4::cDraw2DService::kCLSID, nKRGraphic4::cIDraw2DService::kIID);
    // The children start after the front's own services have been tried, and their results are not
    // looked at. With a null com the method has already returned, so they are not started at all.
    for (cKRCOMDirector* child : Children()) child->OnStart(com);
    return true;
}

cKRGraphic4COMDirector* GetKRGraphic4COMDirector() {
    static cKRGraphic4COMDirector* const sDirector = new cKRGraphic4COMDirector;
    return sDirector;
}
