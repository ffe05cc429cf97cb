/*
 * Makes the Direct3D side's window, system, device, surface, texture and buffer classes creatable
 * by class id, and puts two of them into the framework as services. The constructor only pairs
 * each class id with its Create function; OnStart then has the COM object create the window and
 * the system. OnStart answers true whether or not that worked.
 */
#include "graphics/base/KRGraphic4DXCOMDirector.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "graphics/device/KRGraphic4DeviceDX.h"
#include "graphics/input/KRGraphic4DeviceWindow.h"
#include "graphics/device/KRGraphic4DisplayDeviceInfo.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/formats/KRGraphic4PixelFormatList.h"
#include "graphics/resources/KRGraphic4Surface.h"
#include "graphics/device/KRGraphic4SystemService.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"

namespace {

// One request both creates the object and gets its service interface, so a class that does not
// answer cIKRSystemService is left out without notice. Without a framework the new object is not
// added anywhere.
void AddService(cIKRCOM* com, uint32_t classId) {
    cKRAutoRef<cIKRSystemService> service;
    if (!com->CreateInstance(classId, cIKRSystemService::kIID, service.ReceiveVoid())) return;
    if (cIKRFrameWork* framework = com->GetFrameWork()) framework->AddSystemService(service);
}

}  // namespace

// A class has to be listed here to be created by class id through this director. Static and
// dynamic buffers, and the four kinds of surface, have separate ids, so the id alone picks the
// kind.
cKRGraphic4DXCOMDirector::cKRGraphic4DXCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(nKRGraphic4::cDeviceWindow::kCLSID, &nKRGraphic4::cDeviceWindow::Create);
    AddClass(nKRGraphic4::cSystem::kCLSID, &nKRGraphic4::cSystem::Create);
    AddClass(nKRGraphic4::cDevice::kCLSID, &nKRGraphic4::cDevice::Create);
    AddClass(nKRGraphic4::cDisplayDeviceInfo::kCLSID, &nKRGraphic4::cDisplayDeviceInfo::Create);
    AddClass(nKRGraphic4::cPixelFormatList::kCLSID, &nKRGraphic4::cPixelFormatList::Create);
    AddClass(nKRGraphic4::cOffscreenSurface::kCLSID, &nKRGraphic4::cOffscreenSurface::Create);
    AddClass(nKRGraphic4::cDepthStencilSurface::kCLSID, &nKRGraphic4::cDepthStencilSurface::Create);
    AddClass(nKRGraphic4::cRenderTargetSurface::kCLSID, &nKRGraphic4::cRenderTargetSurface::Create);
    AddClass(nKRGraphic4::cLockableRenderTargetSurface::kCLSID, &nKRGraphic4::cLockableRenderTargetSurface::Create);
    AddClass(nKRGraphic4::cTexture::kCLSID, &nKRGraphic4::cTexture::Create);
    AddClass(nKRGraphic4::cCubeTexture::kCLSID, &nKRGraphic4::cCubeTexture::Create);
    AddClass(nKRGraphic4::cVertexBuffer::kCLSID, &nKRGraphic4::cVertexBuffer::Create);
    AddClass(nKRGraphic4::cDynamicVertexBuffer::kCLSID, &nKRGraphic4::cDynamicVertexBuffer::Create);
    AddClass(nKRGraphic4::cIndexBuffer::kCLSID, &nKRGraphic4::cIndexBuffer::Create);
    AddClass(nKRGraphic4::cDynamicIndexBuffer::kCLSID, &nKRGraphic4::cDynamicIndexBuffer::Create);
}

// The window is created and added before the system. The constructor links no child directors, so
// there is no loop over children here; one linked later would have to be started in this method,
// as cKRGraphic4COMDirector does with its own.
bool cKRGraphic4DXCOMDirector::OnStart(cIKRCOM* com) {
    if (!com) return true;
    AddService(com, nKRGraphic4::cDeviceWindow::kCLSID);
    AddService(com, nKRGraphic4::cSystem::kCLSID);
    return true;
}

cKRGraphic4DXCOMDirector* GetKRGraphic4DXCOMDirector() {
    static cKRGraphic4DXCOMDirector* const sDirector = new cKRGraphic4DXCOMDirector;
    return sDirector;
}
