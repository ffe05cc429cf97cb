/*
 * Sits between the device window and the message server: events from the window and the system
 * arrive in HandleMessage, and those it cares about go out as pooled messages. Init has to find
 * the server, the window and the system before it connects to anything. The remaining methods pass
 * window requests on to the device window, which is queried afresh from the held event source on
 * each call. Without that source they do nothing or answer false, zero or a default rectangle.
 */
#include "graphics/input/KRGraphic4InputService.h"

#include "framework/com/KRConnectionTable.h"
#include "framework/com/KRServiceRef.h"
#include "framework/text/KRString.h"
#include "framework/text/KRVariant.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/input/KRGraphic4DeviceWindowEvents.h"
#include "graphics/input/KRGraphic4InputMessages.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/device/KRGraphic4System.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"

namespace nKRGraphic4 {
namespace {

constexpr uint16_t kUint32ArrayVariant = kKRVariantArray | kKRVariantUint32;  // 0x8006
constexpr uint16_t kUint64ArrayVariant = kKRVariantArray | kKRVariantUint64;  // 0x8008

// The payload word after a record's header.
int32_t RecordKind(const void* data) { return data ? static_cast<const int32_t*>(data)[1] : -1; }

}  // namespace

cIKRUnknown* cInputService::Create() { return static_cast<cIKRConnectable*>(new cInputService); }

bool cInputService::QueryInterface(uint32_t iid, void** out) {
    switch (iid) {
        case cIInputWindowControl::kIID: return KRAnswerInterface<cIInputWindowControl>(this, out);
        case cIInputWindowAccess::kIID: return KRAnswerInterface<cIInputWindowAccess>(this, out);
        case cIInputMessageServerAccess::kIID: return KRAnswerInterface<cIInputMessageServerAccess>(this, out);
        // This interface is answered by the mService member rather than by a base of this object.
        case cIKRSystemService::kIID: return KRAnswerInterface<cIKRSystemService>(&mService, out);
        default: return cObjectBase::QueryInterface(iid, out);
    }
}

const cKREventTypeTable& cInputService::GetEventTable() { return RegisterInputServiceEventType(0, {}); }

// Fails when one of the three services is missing. Once the server is held, a failure goes through
// Shutdown, so references already taken are dropped again.
bool cInputService::Init() {
    cKRServiceRef<cIKRMessageServer2> server(cKRMessageServer2::kServiceID);
    if (!server) return false;
    mServer.Adopt(server.Detach());
    cKRServiceRef<cIKRConnectable> window(kDeviceWindowServiceID, kDeviceWindowEventsIID);
    if (!window) {
        Shutdown();
        return false;
    }
    mDeviceWindow.Adopt(window.Detach());
    // The system is held only while Init runs, since no later method calls it.
    cKRServiceRef<cIKRConnectable> system(kSystemServiceID, cISystem::kIID);
    if (!system) {
        Shutdown();
        return false;
    }
    mService.SetServiceRunning(true);
    cIKRConnectable* self = static_cast<cIKRConnectable*>(this);
    // Each event is connected under its own id, which is what lets HandleMessage switch on the
    // same constants.
    system->Connect(kMsgCurrentDeviceEvent, self, kMsgCurrentDeviceEvent);
    system->Connect(kMsgCurrentDeviceRenderSceneEvent, self, kMsgCurrentDeviceRenderSceneEvent);
    mDeviceWindow->Connect(kMsgCanvasEvent, self, kMsgCanvasEvent);
    mDeviceWindow->Connect(kMsgMouseEvent, self, kMsgMouseEvent);
    mDeviceWindow->Connect(kMsgKeyEvent, self, kMsgKeyEvent);
    return true;
}

// Also the cleanup of a half-done Init, so it has to work with no device window held and nothing
// connected.
bool cInputService::Shutdown() {
    mService.SetServiceRunning(false);
    // Connections go before the references. An event arriving after the resets would find mServer
    // empty and send nothing.
    if (cIKRConnectionTable* table = GetConnectionTable()) table->RemoveObject(Identity());
    mDeviceWindow.Reset();
    mServer.Reset();
    return true;
}

void cInputService::HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) {
    cObjectBase::HandleMessage(messageId, word, data, source);
    switch (messageId) {
        case kMsgCanvasEvent:
            // Window and application activation are merged: kinds 1 and 5 both send
            // kNotifyActivated, 2 and 6 both kNotifyDeactivated, so listeners may get the same
            // notification twice in a row. Other kinds, such as paint and timer, and a null record
            // (-1) send nothing.
            switch (RecordKind(data)) {
                case kCanvasDestroyed: SendNotification(kNotifyDestroyed); break;
                case kCanvasActivated:
                case kCanvasAppActivated: SendNotification(kNotifyActivated); break;
                case kCanvasDeactivated:
                case kCanvasAppDeactivated: SendNotification(kNotifyDeactivated); break;
                default: break;
            }
            break;
        case kMsgMouseEvent: SendMouse(data); break;
        case kMsgKeyEvent: SendKey(data); break;
        case kMsgCurrentDeviceRenderSceneEvent:
            if (RecordKind(data) == 1) SendNotification(kNotifyRenderScene);
            break;
        case kMsgCurrentDeviceEvent:
            if (RecordKind(data) == 1) SendNotification(kNotifyDeviceCurrent);
            break;
        default: break;
    }
}

// Each message lives for the send: listeners that keep it add their own reference.
void cInputService::SendNotification(int32_t kind) {
    if (!mServer) return;
    // New hands out a message with count 0. This local reference keeps it alive during the send,
    // and letting go of it returns the message to the pool unless a listener holds on.
    cKRAutoRef<cNotificationMessage> message(cNotificationMessage::New());
    if (!message) return;
    message->Set(kind);
    mServer->SendMessage(message.Get());
}

void cInputService::SendMouse(const void* data) {
    if (!data) return;
    const auto* record = static_cast<const sMouseEventRecord*>(data);
    // Stored ahead of the server check, so the last position follows the mouse even when no
    // message can be sent.
    mLastMouseX = record->x;
    mLastMouseY = record->y;
    if (!mServer) return;
    cKRAutoRef<cMouseMessage> message(cMouseMessage::New());
    if (!message) return;
    const sInputPoint position{record->x, record->y};
    // The record's doubleClick and wheelLines have no place in the message and are not passed on.
    message->Set(record->kind, &position, record->modifiers, record->wheelDelta);
    mServer->SendMessage(message.Get());
}

void cInputService::SendKey(const void* data) {
    if (!data || !mServer) return;
    const auto* record = static_cast<const sKeyEventRecord*>(data);
    // Mouse records pass with whatever kind they carry, but key records only with 4, 5 or 6. A
    // character's code is one sign-extended UTF-8 byte, so é takes two messages, with codes -61
    // and -87.
    if (record->kind != kKeyCharacter && record->kind != kKeyDown && record->kind != kKeyUp) return;
    cKRAutoRef<cKeyMessage> message(cKeyMessage::New());
    if (!message) return;
    // The record holds the repeat count before the modifiers, while Set takes the modifiers first.
    // Both are integers, so swapping them would still compile.
    message->Set(record->kind, record->code, record->modifiers, record->repeatCount);
    mServer->SendMessage(message.Get());
}

// The result is borrowed: callers must not release it or keep it past Shutdown. It is null until
// Init has found the window.
cIDeviceWindow* cInputService::DeviceWindow() {
    // The device window is one object: its event source answers the window interface.
    cIDeviceWindow* window = nullptr;
    if (mDeviceWindow && mDeviceWindow->QueryInterface(cIDeviceWindow::kIID, reinterpret_cast<void**>(&window)))
        window->Release();  // the event source's reference keeps it alive
    return window;
}

bool cInputService::SetWindowRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    cIDeviceWindow* window = DeviceWindow();
    if (!window) return false;
    // Corners become a size: left 100 and right 740 give width 640. SWP_NOZORDER makes the 0
    // before the position ignored, and SWP_NOACTIVATE keeps the move from activating the window.
    return platform::SetWindowPos(window->GetWindowHandle(), 0, left, top, right - left, bottom - top,
                                  platform::SWP_NOACTIVATE | platform::SWP_NOZORDER);
}

// Answers the client area in screen coordinates, without the frame.
void cInputService::GetWindowRect(cKRRect* out) {
    if (!out) return;
    cIDeviceWindow* window = DeviceWindow();
    *out = window ? window->GetClientScreenRect() : cKRRect{};
}

void cInputService::UpdateWindowStyle() {
    if (cIDeviceWindow* window = DeviceWindow()) window->SetStyleFlags(-1);
}

void cInputService::SetCaption(const cKRString& caption) {
    if (cIDeviceWindow* window = DeviceWindow()) window->SetCaption(caption.CStr());
}

bool cInputService::PostWindowMessage(const cIKRVariant* message) {
    // The array holds message number, wParam and lParam in that order; further elements are
    // ignored.
    if (!message || message->GetCount() < 3 || !message->GetArrayData()) return false;
    uint32_t number = 0;
    platform::WParam wParam = 0;
    platform::LParam lParam = 0;
    if (message->GetType() == kUint32ArrayVariant) {
        const auto* values = static_cast<const uint32_t*>(message->GetArrayData());
        // lParam is sign-extended and wParam is not: with 64-bit parameters, 0xFFFFFFFF becomes -1
        // as lParam but 4294967295 as wParam.
        number = values[0], wParam = values[1], lParam = platform::LParam(int32_t(values[2]));
    } else if (message->GetType() == kUint64ArrayVariant) {
        const auto* values = static_cast<const uint64_t*>(message->GetArrayData());
        // A message number has 32 bits. Without this check 0x100000010 would be cut to 0x10 and
        // post a different message.
        if (values[0] > UINT32_MAX) return false;
        number = uint32_t(values[0]), wParam = platform::WParam(values[1]), lParam = platform::LParam(values[2]);
    } else {
        return false;
    }
    cIDeviceWindow* window = DeviceWindow();
    if (!window) return false;
    // True means only that the message was queued, not that the window has handled it.
    return platform::PostMessage(window->GetWindowHandle(), number, wParam, lParam);
}

// The pointer stays valid until the process ends, but all callers share one variable, refreshed
// only by calling this again. Writing through it does not affect the window.
uintptr_t* cInputService::GetWindowHandlePointer() {
    static uintptr_t sHandle = 0;
    cIDeviceWindow* window = DeviceWindow();
    sHandle = window ? window->GetWindowHandle() : 0;
    return &sHandle;
}

uintptr_t cInputService::GetWindowHandle() {
    cIDeviceWindow* window = DeviceWindow();
    return window ? window->GetWindowHandle() : 0;
}

uint16_t cInputService::GetClassAtom() {
    cIDeviceWindow* window = DeviceWindow();
    return window ? window->GetClassAtom() : 0;
}

// False means there is no window, the hook to add is already present, or the hook to remove is
// absent.
bool cInputService::SetMessageHook(cIKRMessageHook* hook, bool add) {
    cIDeviceWindow* window = DeviceWindow();
    return window && window->SetMessageHook(hook, add);
}

}  // namespace nKRGraphic4
