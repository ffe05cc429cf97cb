/*
 * Turns one script element into a live window. HandleElement makes the window, records its ids,
 * applies class and base properties, calls Init, hangs the window under its parent and applies the
 * rest. SetParentHolder and SetFramedWindowHandler have to come before it, because it uses what
 * they stored. The destructor takes the window out of the tree again unless
 * SetRemoveOnDestroy(false) was called. The handlers share one keyword dictionary, counted by
 * sHandlerCount.
 */
#include "windows/layout/KRWinLegacyHandler.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinGen.h"
#include "windows/IKRWinMessageHandler.h"
#include "windows/IKRWinMgr.h"
#include "windows/layout/KRWinCustom.h"
#include "windows/layout/KRWinKeywords.h"
#include "windows/layout/KRWinScriptResources.h"
#include "windows/layout/KRWinScriptValues.h"
#include "windows/layout/KRWinScriptWriter.h"

namespace {

// The process's keyword dictionary and the number of handlers sharing it.
cIKRMarkupDictionary* sKeywords = nullptr;
uint32_t sHandlerCount = 0;

cKRAutoRef<cIKRVariant> NumberValue(uint32_t number) { return cKRAutoRef<cIKRVariant>(new cKRVariant(number)); }

}  // namespace

// Only the handler that raises the count from 0 to 1 builds the dictionary; if that fails, later
// ones do not try again until the count has been back to 0.
cKRWinLegacyHandler::cKRWinLegacyHandler() {
    if (sHandlerCount++ > 0) return;
    if (KRCreateInstance(cKRMarkupDictionary::kCLSID, &sKeywords)) KRWinScriptFillKeywords(sKeywords);
}

cKRWinLegacyHandler::~cKRWinLegacyHandler() {
    // mWindow keeps its reference across RemoveChild, so the window still exists when Shutdown is
    // called.
    if (mWindow && mRemoveOnDestroy) {
        if (cIKRWin* parent = mWindow->GetParent()) parent->RemoveChild(mWindow.Get());
        mWindow->Shutdown();
    }
    mWindow.Reset();
    mParent.Reset();
    mFramedWindowHandler.Reset();
    if (--sHandlerCount == 0 && sKeywords) {
        sKeywords->Release();
        sKeywords = nullptr;
    }
}

cIKRUnknown* cKRWinLegacyHandler::Create() { return static_cast<cIKRWinScriptElement*>(new cKRWinLegacyHandler); }

// An unknown id returns false and leaves *out untouched. The casts matter because the interfaces
// of this class sit at different addresses.
bool cKRWinLegacyHandler::QueryInterface(uint32_t iid, void** out) {
    switch (iid) {
        case 1:
        case cIKRWinScriptElement::kIID: *out = static_cast<cIKRWinScriptElement*>(this); break;
        case cIKRWinScriptHolder::kIID: *out = static_cast<cIKRWinScriptHolder*>(this); break;
        case cIKRWinScriptPlacement::kIID: *out = static_cast<cIKRWinScriptPlacement*>(this); break;
        default: return false;
    }
    AddRef();
    return true;
}

cIKRMarkupDictionary* cKRWinLegacyHandler::GetKeywords() { return sKeywords; }

uint32_t cKRWinLegacyHandler::GetWindowId() { return mWindow ? mWindow->GetId() : 0; }

bool cKRWinLegacyHandler::SetWindowId(uint32_t id) { return mWindow && mWindow->SetId(id); }

bool cKRWinLegacyHandler::SetRemoveOnDestroy(bool remove) {
    mRemoveOnDestroy = remove;
    return true;
}

bool cKRWinLegacyHandler::SetFlags(uint8_t flags) { return SetRemoveOnDestroy(flags != 0); }

// Takes the holder's window as it is now, so the enclosing element must already have made its own.
// Null, or an object without the holder interface, clears the parent, and HandleElement then uses
// the root window.
bool cKRWinLegacyHandler::SetParentHolder(cIKRUnknown* holder) {
    mParent.Reset();
    cKRAutoRef<cIKRWinScriptHolder> parentHolder;
    if (holder && holder->QueryInterface(cIKRWinScriptHolder::kIID, parentHolder.ReceiveVoid()))
        mParent = parentHolder->GetWindow();
    return true;
}

// Leaves mRemoveOnDestroy alone, so on a handler that made no window itself the destructor does
// not remove one handed in here.
bool cKRWinLegacyHandler::SetWindow(cIKRWin* window) {
    if (window != mWindow.Get()) mWindow = window;
    return true;
}

bool cKRWinLegacyHandler::SetFramedWindowHandler(cIKRUnknown* handler) {
    if (handler != mFramedWindowHandler.Get()) mFramedWindowHandler = handler;
    return true;
}

bool cKRWinLegacyHandler::WriteElement(cIKRString** out) {
    if (!mWindow || !out) return false;
    auto* text = new cKRString;
    // This reference goes to the caller, who must release it.
    text->AddRef();
    KRWinScriptWriteElement(mWindow.Get(), *text);
    *out = text;
    return true;
}

bool cKRWinLegacyHandler::SetArea(const cKRRect* area) { return mWindow && mWindow->SetAreaRect(area); }

bool cKRWinLegacyHandler::GetArea(cKRRect* out) { return mWindow && mWindow->GetArea(out); }

cKRAutoRef<cIKRWin> cKRWinLegacyHandler::CreateWindow(uint32_t clsid, uint32_t iid) {
    cKRAutoRef<cIKRWin> window;
    if (KRCreateInstance(clsid, window.Receive())) return window;
    uint32_t registered = 0;
    if (KRWinScriptFindClass(iid, registered) && KRCreateInstance(registered, window.Receive())) return window;
    KRCreateInstance(cKRWinCustom::kCLSID, window.Receive());
    return window;
}

// The framed-window object the reader gives every element becomes the element's window's
// message handler when that window is a framed window; the element keeps no reference.
void cKRWinLegacyHandler::HandOverToFramedWindow() {
    if (!mFramedWindowHandler) return;
    cKRAutoRef<cIKRWinGen> framed;
    // A window that is not framed leaves the reference in place until this handler is destroyed.
    if (!mWindow->QueryInterface(cIKRWinGen::kIID, framed.ReceiveVoid())) return;
    cKRAutoRef<cIKRWinMessageHandler> handler;
    if (mFramedWindowHandler->QueryInterface(cIKRWinMessageHandler::kIID, handler.ReceiveVoid()))
        framed->SetHandler(handler.Get());
    mFramedWindowHandler.Reset();
}

bool cKRWinLegacyHandler::HandleElement(const tKRMarkupAttributeList& attributes) {
    uint32_t clsid = 0;
    if (!KRWinScriptReadNumber(attributes, kKRWinKeyClsid, clsid) || clsid == 0) return false;
    // The script's own interface id wins over the registered one; with neither, iid is 0 and is
    // not recorded on the window.
    uint32_t iid = 0;
    if (!KRWinScriptReadNumber(attributes, kKRWinKeyIid, iid) && !KRWinScriptFindInterface(clsid, iid)) iid = 0;

    mWindow = CreateWindow(clsid, iid);
    if (!mWindow) return false;
    // The class asked for, also when a fallback class was made: the writer writes it back.
    mWindow->SetProperty(kKRWinScriptPropClassId, NumberValue(clsid).Get());
    if (iid != 0) mWindow->SetProperty(kKRWinScriptPropInterfaceId, NumberValue(iid).Get());
    mRemoveOnDestroy = true;

    // In both passes the class's applier runs before the base, so where both set the same flag the
    // base's value stays, including its defaults in pass 1.
    const tKRWinScriptApplier applier = KRWinScriptFindApplier(iid);
    if (applier) applier(mWindow.Get(), attributes, 1);
    KRWinScriptApplyBase(mWindow.Get(), attributes, 1);
    HandOverToFramedWindow();
    mWindow->Init();

    cIKRWin* parent = mParent.Get();
    if (!parent) {
        cIKRWinMgr* manager = KRGetWinMgr();
        parent = manager ? manager->GetRootWindow() : nullptr;
    }
    if (parent) parent->AddChild(mWindow.Get());
    mParent.Reset();
    mWindow->BringToTop();

    if (applier) applier(mWindow.Get(), attributes, 0);
    KRWinScriptApplyBase(mWindow.Get(), attributes, 0);
    return false;  // callers take the window through the holder
}
