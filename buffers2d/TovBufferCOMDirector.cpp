/*
 * Ties six class ids to the factories that build their objects and brings the buffer manager up as
 * a framework service. The constructor passes each row of the constant table to AddClass; OnStart
 * then asks COM for the manager by the same class id, so registration has to come before the
 * start.
 */
#include "buffers2d/TovBufferCOMDirector.h"

#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovHeapBuffer.h"
#include "buffers2d/TovHeapBufferFactory.h"
#include "buffers2d/canvas/TovBufferManager.h"
#include "buffers2d/canvas/TovCanvasBuffer.h"
#include "buffers2d/canvas/TovShapeRenderer.h"
#include "buffers2d/canvas/TovTextDrawer.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"

namespace {

struct ClassEntry {
    uint32_t classId;
    tKRClassFactory factory;
};

// The library's classes in registration order; a class joins the library with a row here.
constexpr ClassEntry kClasses[] = {
    {cTovShapeRenderer::kCLSID, &cTovShapeRenderer::Create},
    {cTovBufferManager::kCLSID, &cTovBufferManager::Create},
    {cTovCanvasBuffer::kCLSID, &cTovCanvasBuffer::Create},
    {cTovBuffer::kCLSID, &cTovBuffer::Create},
    {cTovHeapBuffer::kCLSID, &cTovHeapBufferFactory::Create},
    {cTovTextDrawer::kCLSID, &cTovTextDrawer::Create},
};

}  // namespace

cTovBufferCOMDirector::cTovBufferCOMDirector() : cKRCOMDirector(kDirectorID) {
    for (const ClassEntry& entry : kClasses) AddClass(entry.classId, entry.factory);
}

// A null com, a failed creation and an absent framework all end in true, so the result does not
// tell whether the service was added.
bool cTovBufferCOMDirector::OnStart(cIKRCOM* com) {
    if (!com) return true;
    cKRAutoRef<cIKRSystemService> manager;
    if (!com->CreateInstance(cTovBufferManager::kCLSID, cIKRSystemService::kIID, manager.ReceiveVoid())) return true;
    if (cIKRFrameWork* framework = com->GetFrameWork()) framework->AddSystemService(manager);
    return true;
}

cTovBufferCOMDirector* GetTovBufferCOMDirector() {
    // C++ runs this initialiser once, even when threads race to the first call.
    static cTovBufferCOMDirector* const sDirector = new cTovBufferCOMDirector;
    return sDirector;
}
