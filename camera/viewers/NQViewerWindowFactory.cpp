/*
 * Joins a window and a viewer in two steps that the public calls share: MakeWindow gets the window
 * from the control manager, and Attach connects the viewer and answers the requested interface.
 * The short calls fill in the default window class and forward to the OfClass forms. The steps are
 * chained with &&, so the first failure stops the rest.
 */
#include "camera/viewers/NQViewerWindowFactory.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinGen.h"
#include "windows/IKRWinMessageHandler.h"

cNQViewerWindowFactory::cNQViewerWindowFactory() : cKRSystemService(kServiceID, kServicePriority) {}

// The cast settles which base the object is seen through as cIKRUnknown, since both bases lead to
// it.
cIKRUnknown* cNQViewerWindowFactory::Create() {
    return static_cast<cINQViewerWindowFactory*>(new cNQViewerWindowFactory);
}

bool cNQViewerWindowFactory::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cINQViewerWindowFactory::kIID) return KRAnswerInterface<cINQViewerWindowFactory>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cNQViewerWindowFactory::CreateObject(uint32_t classId, uint32_t iid, void** out) {
    cIKRCOM* com = KRGetCOM();
    return com && out && com->CreateInstance(classId, iid, out);
}

bool cNQViewerWindowFactory::CreateViewerWindow(uint32_t viewerClass, uint32_t iid, void** out) {
    return CreateViewerWindowOfClass(viewerClass, kDefaultWindowClass, iid, out);
}

bool cNQViewerWindowFactory::CreateViewerWindowOfClass(uint32_t viewerClass, uint32_t windowClass, uint32_t iid,
                                                       void** out) {
    // The window first: without a control manager no viewer is made for nothing.
    cKRAutoRef<cIKRUnknown> window;
    // Both references are dropped on return, so after a success the caller holds the window
    // through out.
    cKRAutoRef<cIKRUnknown> viewer;
    return out && MakeWindow(windowClass, window) &&
           CreateObject(viewerClass, cIKRUnknown::kIID, viewer.ReceiveVoid()) && viewer &&
           Attach(window.Get(), viewer.Get(), iid, out);
}

bool cNQViewerWindowFactory::WrapViewer(cIKRUnknown* viewer, uint32_t iid, void** out) {
    return WrapViewerInWindowOfClass(viewer, kDefaultWindowClass, iid, out);
}

bool cNQViewerWindowFactory::WrapViewerInWindowOfClass(cIKRUnknown* viewer, uint32_t windowClass, uint32_t iid,
                                                       void** out) {
    cKRAutoRef<cIKRUnknown> window;
    return viewer && out && MakeWindow(windowClass, window) && Attach(window.Get(), viewer, iid, out);
}

bool cNQViewerWindowFactory::MakeWindow(uint32_t windowClass, cKRAutoRef<cIKRUnknown>& window) {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    // The last test turns a reported success that left no window into a failure, so Attach can use
    // the pointer unchecked.
    return controls && controls->CreateWindow(windowClass, cIKRUnknown::kIID, window.ReceiveVoid()) && window;
}

bool cNQViewerWindowFactory::Attach(cIKRUnknown* window, cIKRUnknown* viewer, uint32_t iid, void** out) {
    cKRAutoRef<cIKRWinGen> frame;
    cKRAutoRef<cIKRWinMessageHandler> handler;
    // Both interfaces are fetched before anything is changed: a viewer that cannot handle messages
    // fails here with no handler set.
    if (!window->QueryInterface(cIKRWinGen::kIID, frame.ReceiveVoid()) ||
        !viewer->QueryInterface(cIKRWinMessageHandler::kIID, handler.ReceiveVoid()))
        return false;
    // A refused handler is cleared again, so the window is not left pointing to the viewer.
    if (!frame->SetHandler(handler.Get())) {
        frame->SetHandler(nullptr);
        return false;
    }
    return window->QueryInterface(iid, out);
}
