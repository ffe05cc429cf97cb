/*
 * Runs the 2D drawer as a framework service. Init makes the drawer, hands its canvas factory to
 * the 2D buffer manager and joins the tick list; ticks then go to the drawer's Update until
 * Shutdown drops it. The free GetDraw2D finds the service by id, so callers get null when no
 * drawer exists.
 */
#include "graphics/draw2d/KRGraphic4Draw2DService.h"

#include "buffers2d/canvas/ITovBufferManager.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/draw2d/KRGraphic4Draw2D.h"

namespace nKRGraphic4 {

// Both bases lead to cIKRUnknown, so the cast names one path; without it the conversion would be
// ambiguous.
cIKRUnknown* cDraw2DService::Create() { return static_cast<cIKRSystemService*>(new cDraw2DService); }

cDraw2DService::~cDraw2DService() = default;

bool cDraw2DService::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIDraw2DService::kIID) return KRAnswerInterface<cIDraw2DService>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cDraw2DService::Init() {
    // A repeated Init keeps the existing drawer.
    if (!mDraw2D) mDraw2D.Adopt(cDraw2D::New());
    cKRServiceRef<cITovBufferManager> manager(cITovBufferManager::kServiceID);
    cKRAutoRef<cITovCanvasFactory> provider;
    if (manager && KRQueryInterface(mDraw2D.Get(), provider.Receive()))
        manager->RegisterCanvasFactory(provider);
    else
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("Draw2D", 2, "no 2D buffer manager: the device window's surface gets no canvas\n");
    if (cIKRFrameWork* framework = KRGetFrameWork()) framework->AddToTickList(this);
    return true;
}

bool cDraw2DService::Shutdown() {
    mDraw2D.Reset();
    return true;
}

bool cDraw2DService::OnTick(uint32_t) {
    // A tick that comes after Shutdown finds no drawer and does nothing.
    if (mDraw2D) mDraw2D->Update();
    return true;
}

cIDraw2D* cDraw2DService::GetDraw2D() { return mDraw2D.Get(); }

// Looked up on each call rather than cached: the drawer goes with the service's shutdown.
cIDraw2D* GetDraw2D() {
    cKRServiceRef<cIDraw2DService> service(cIDraw2DService::kServiceID);
    return service ? service->GetDraw2D() : nullptr;
}

}  // namespace nKRGraphic4
