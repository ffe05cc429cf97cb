/*
 * Runs the application's side of the 2D graphics: it ties the current device's render target to a
 * window surface and a canvas, and answers questions about screen, window and colours. Init
 * connects to the device events, attaches a device that is already current and, if a window size
 * is set, picks a device itself. From then on HandleMessage attaches or detaches the surface as
 * devices come and go. Colour and format calls go through GetScreenBuffer, and window calls look
 * up the device window service anew.
 */
#include "graphics/draw2d/KRGraphic4App.h"

#include "buffers2d/IKRFontRenderer.h"
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "fonts/IKRFontSystem.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRConnectionTable.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/device/KRGraphic4FormatChoosers.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "graphics/input/KRGraphic4InputService.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/device/KRGraphic4System.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <cstring>

namespace nKRGraphic4 {
namespace {

constexpr const char* kLogGroup = "GraphicsApp";
constexpr uint32_t kFontSystemServiceID = 0x20673960;
constexpr uint32_t kTextDrawerCLSID = 0x8b3255f9;
constexpr uint32_t kCanvasBufferCLSID = 0xab300b20;
constexpr uint32_t kShapeRendererCLSID = 0x0ae6320e;
constexpr uint32_t kBufferCLSID = 0xc470d325;
constexpr int32_t kWindowStyle = 15;  // sizable frame, system menu, maximize box, caption
constexpr int32_t kBackBufferKind = 0;
constexpr int32_t kMinModeBits = 16, kMaxModeBits = 32;
constexpr uint32_t kMinRefresh = 0, kMaxRefresh = 1000;

// Reads the event's kind, a 32-bit integer at byte 4 of its data; memcpy avoids any alignment
// demand. Null data gives -1, which HandleMessage ignores.
int32_t EventKind(const void* data) {
    int32_t kind = -1;
    if (data) std::memcpy(&kind, static_cast<const uint8_t*>(data) + 4, sizeof kind);
    return kind;
}

}  // namespace

cIKRUnknown* cApp::Create() { return static_cast<cIKRConnectable*>(new cApp); }

cApp::cApp() : mWindowSurface(new cWindowSurface) {}

// The canvas goes first because it is attached to the window surface.
cApp::~cApp() {
    mCanvas.Reset();
    mWindowSurface.Reset();
}

bool cApp::QueryInterface(uint32_t iid, void** out) {
    switch (iid) {
        case cIApp::kIID: return KRAnswerInterface<cIApp>(this, out);
        // The service interface is answered by the member mService, not by this object's own
        // bases.
        case cIKRSystemService::kIID: return KRAnswerInterface<cIKRSystemService>(&mService, out);
        default: return cObjectBase::QueryInterface(iid, out);
    }
}

const cKREventTypeTable& cApp::GetEventTable() { return RegisterAppEventType(0, {}); }

// ---- Start and end ----

void cApp::InstallTextDrawer(bool install) {
    cKRServiceRef<cIKRFontSystem> fonts(kFontSystemServiceID);
    if (!fonts) return;
    cKRAutoRef<cIKRFontRenderer> drawer;
    // With install false nothing is created and SetRenderer receives a null pointer; the same
    // happens, after a log line, when the drawer cannot be created.
    if (install && !KRCreateInstance(kTextDrawerCLSID, drawer.Receive()))
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "no text drawer: fonts draw nothing on the screen\n");
    fonts->SetRenderer(drawer.Get());
}

bool cApp::Init() {
    InstallTextDrawer(true);
    cKRServiceRef<cIKRConnectable> system(kSystemServiceID, cISystem::kIID);
    // Connecting comes before the check for a current device, so a device arriving during the
    // start is caught by one or the other.
    if (system) system->Connect(kMsgCurrentDeviceEvent, static_cast<cIKRConnectable*>(this), kMsgCurrentDeviceEvent);
    mService.SetServiceRunning(true);
    // A device made current before this service started is attached at once.
    if (GetCurrentDevice()) AttachRenderTarget();
    // The width alone decides: at 0 the start ends here successfully, and the choice of a device
    // is left to others.
    if (mSettings.windowWidth == 0) return true;
    SetUpWindow();
    try {
        // A Direct3D exception while choosing the device is logged and makes the start fail
        // instead of leaving Init.
        return ChooseDevice();
    } catch (const nBQGraphic4::cD3DException& error) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 1, "making a device current failed: %s\n",
                                                   error.GetMessage());
        return false;
    }
}

void cApp::SetUpWindow() {
    cIDeviceWindow* window = DeviceWindow();
    if (!window) return;
    window->SetCaption(kCaption);
    window->SetClientSize(int32_t(mSettings.windowWidth), int32_t(mSettings.windowHeight));
    // Centring needs the current device's display; without one the window stays put.
    if (cIDevice* device = GetCurrentDevice()) window->CenterOnMonitor(device->GetDisplayDeviceInfo());
    window->SetStyleFlags(kWindowStyle);
}

// Tries a windowed device first when asked to, and falls through to a full display mode when no
// format fits or the device is refused. The return value says whether a device became current.
bool cApp::ChooseDevice() {
    cIDeviceCaps* adapter = GetCurrentAdapter();
    if (!adapter) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 1, "no adapter to make a device current on\n");
        return false;
    }
    const int32_t bits = int32_t(mSettings.colorBits);
    if (mWindowed) {
        const std::vector<cIPixelFormat*> formats =
            adapter->EnumFormats(kBackBufferKind, GetPixelFormatRegistry()->GetUnknownPixelFormat(), 0);
        cIPixelFormat* format = FindBestPixelFormat(formats, bits, 0);
        if (format && SetCurrentDeviceDefaultMode(-1, format, nullptr, 1, 0, 0, 0)) return true;
    }
    // The display mode path narrows step by step: a display format near the wanted colour depth,
    // then back buffer formats that go with it, then a mode in that format. A step that finds
    // nothing ends the attempt with false.
    const std::vector<cIPixelFormat*> displayFormats = adapter->EnumDisplayFormats();
    cIPixelFormat* adapterFormat = FindBestPixelFormat(displayFormats, bits, 0);
    if (!adapterFormat) return false;
    const std::vector<cIPixelFormat*> formats = adapter->EnumFormats(kBackBufferKind, adapterFormat, 0);
    cIPixelFormat* backBuffer = FindBestPixelFormat(formats, bits, 0);
    const std::vector<sDisplayMode> modes = adapter->EnumDisplayModes(adapterFormat);
    sDisplayMode mode;
    if (!backBuffer || !FindBestDisplayMode(&mode, modes, mSettings.windowWidth, mSettings.windowHeight, kMinModeBits,
                                            kMaxModeBits, kMinRefresh, kMaxRefresh))
        return false;
    // The mode must carry the display format for which the back buffer was chosen, so it is set
    // explicitly after the search.
    mode.format = adapterFormat;
    return SetCurrentDevice(-1, mode, backBuffer, nullptr, 1, 0, 0, 0);
}

// Undoes Init: the surface lets go of its target before the canvas is dropped, the font system
// loses its drawer, and this object leaves the connection table so that it gets no further device
// events.
bool cApp::Shutdown() {
    mService.SetServiceRunning(false);
    mWindowSurface->Detach();
    mCanvas.Reset();
    InstallTextDrawer(false);
    if (cIKRConnectionTable* table = GetConnectionTable()) table->RemoveObject(Identity());
    return true;
}

// ---- Device changes ----

void cApp::HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) {
    cObjectBase::HandleMessage(messageId, word, data, source);
    if (messageId != kMsgCurrentDeviceEvent) return;
    switch (EventKind(data)) {
        case 0:
        case 3: mWindowSurface->Detach(); break;
        case 1: AttachRenderTarget(); break;
        default: break;
    }
}

// Points the window surface at the current device's first render target. Without a target it
// returns early and leaves the surface as it was.
void cApp::AttachRenderTarget() {
    cIDevice* device = GetCurrentDevice();
    cISurface* target = device ? device->GetRenderTarget(0) : nullptr;
    if (!target) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "the current device has no render target\n");
        return;
    }
    mWindowSurface->Attach(target);
    // The canvas wraps the same surface object for its whole life, so a new device needs only a
    // refresh, not a new canvas.
    if (mCanvas) {
        mCanvas->Refresh();
        return;
    }
    cKRAutoRef<cITovBufferCanvas> canvas;
    cKRAutoRef<cITovShapeRenderer> renderer;
    // mCanvas is set only once both objects exist. After a failure it stays empty, GetScreenBuffer
    // answers with the bare window surface, and the next attach tries again.
    if (!KRCreateInstance(kCanvasBufferCLSID, canvas.Receive()) ||
        !KRCreateInstance(kShapeRendererCLSID, renderer.Receive())) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "the 2D library's canvas buffer or shape renderer is not registered\n");
        return;
    }
    renderer->SetTarget(static_cast<cITovBuffer*>(mWindowSurface.Get()));
    canvas->Attach(renderer, mWindowSurface.Get());
    mCanvas = canvas;
}

// ---- Buffers and colours ----

bool cApp::CreateImage(cITovBuffer** out) { return KRCreateInstance(kBufferCLSID, out); }

// The result pointer is cleared first, so a caller finds null there when the COM layer is not
// available.
bool cApp::CreateBufferAs(uint32_t iid, void** out) {
    *out = nullptr;
    cIKRCOM* com = KRGetCOM();
    return com && com->CreateInstance(kBufferCLSID, iid, out);
}

// The result is not null: the constructor creates the window surface and only the destructor
// resets it. The colour and format methods below rely on this and do not check.
cITovBuffer* cApp::GetScreenBuffer() {
    if (mCanvas) return mCanvas->GetBuffer();
    return mWindowSurface.Get();
}

cTovBufferFormat* cApp::GetScreenFormat(cTovBufferFormat* out) { return GetScreenBuffer()->GetFormat(out); }

uint32_t cApp::PackScreenColor(uint32_t red, uint32_t green, uint32_t blue) {
    return GetScreenBuffer()->PackRGB(red, green, blue);
}

bool cApp::PackColor(uint32_t* out, uint32_t red, uint32_t green, uint32_t blue) {
    *out = PackScreenColor(red, green, blue);
    return true;
}

// The inverse direction of PackScreenColor; both use the format of the current screen buffer, so a
// packed value is meaningful only while that format stays the same.
void cApp::SplitColor(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) {
    GetScreenBuffer()->UnpackRGB(value, red, green, blue);
}

float* cApp::GetFrameRate(float* out) {
    *out = kFrameRate;
    return out;
}

// ---- Screen and window ----

void cApp::GetScreenInfo(sAppScreenInfo* out) {
    *out = sAppScreenInfo{};
    cKRServiceRef<cISystem> system(kSystemServiceID);
    // Without graphics devices the adapter is not asked, and the figures come from the desktop
    // instead.
    cIDeviceCaps* adapter = system && system->GetDeviceCount() != 0 ? GetCurrentAdapter() : nullptr;
    if (adapter) {
        sDisplayMode mode;
        adapter->GetDisplayMode(&mode);
        *out = sAppScreenInfo{int32_t(mode.width), int32_t(mode.height), mode.format ? mode.format->GetBitsPerPixel() : 0};
        return;
    }
    platform::ScreenMetrics metrics;
    // If the metrics fail, the zeros set at the start remain.
    if (platform::GetScreenMetrics(&metrics)) *out = sAppScreenInfo{metrics.width, metrics.height, metrics.bitsPerPixel};
    // The display that holds the device window, when it has one.
    cIDeviceWindow* window = DeviceWindow();
    platform::MonitorInfo monitor;
    // Only the size is replaced by the window's own monitor; the bit depth stays the desktop's. A
    // monitor from 1920 to 3840 gives a width of 1920.
    if (window && platform::GetMonitorInfo(platform::MonitorFromWindow(window->GetWindowHandle()), &monitor)) {
        out->width = monitor.monitor.right - monitor.monitor.left;
        out->height = monitor.monitor.bottom - monitor.monitor.top;
    }
}

bool cApp::IsFullScreen() {
    cIDevice* device = GetCurrentDevice();
    return device && device->IsUsable() && device->IsFullScreen();
}

bool cApp::GetInputService(void** out) {
    *out = nullptr;
    cKRServiceRef<cIInputWindowControl> input(kInputServiceID);
    if (!input) return false;
    *out = input.Detach();
    return true;
}

cIDeviceWindow* cApp::DeviceWindow() {
    // The device window lives as long as the framework's service list keeps it.
    cKRServiceRef<cIDeviceWindow> window(kDeviceWindowServiceID);
    return window.Get();
}

int32_t cApp::LockUpdates() {
    // Without a device window nothing is locked, yet the answer is still 1.
    if (cIDeviceWindow* window = DeviceWindow()) window->LockUpdates();
    return 1;
}

bool cApp::UnlockUpdates() {
    cIDeviceWindow* window = DeviceWindow();
    if (!window) return false;
    window->UnlockUpdates();
    // True means the window is still locked after this unlock, as when another lock is
    // outstanding; false also covers a missing window.
    return !window->IsUnlocked();
}

bool cApp::IsUpdateLocked() {
    cIDeviceWindow* window = DeviceWindow();
    return window && !window->IsUnlocked();
}

int32_t cApp::MessageBox(const cKRString& text, const cKRString& caption) {
    // Updates stay locked while the box is open, and the unlock below balances this lock. Without
    // a device window the box has owner 0.
    LockUpdates();
    cIDeviceWindow* window = DeviceWindow();
    const int32_t answer =
        platform::ShowMessageBox(caption.CStr(), text.CStr(), platform::MB_TOPMOST, window ? window->GetWindowHandle() : 0);
    UnlockUpdates();
    return answer;
}

bool cApp::GetCursorPos(int32_t* x, int32_t* y) {
    platform::Point point;
    platform::GetCursorPos(&point);
    // With a device window the position is relative to its client area; without one it stays in
    // screen coordinates.
    if (cIDeviceWindow* window = DeviceWindow()) platform::ScreenToClient(window->GetWindowHandle(), &point);
    *x = point.x, *y = point.y;
    return true;
}

}  // namespace nKRGraphic4
