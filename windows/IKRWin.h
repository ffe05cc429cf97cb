#pragma once
#include "framework/com/KRWinMessage.h"
#include "framework/threads/KRMessageServer.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRWin;
class cIKRWinMgr;
class cITovBuffer;
class cITovShapeRenderer;
class cIBQCursor;
class cKRWinPaintList;
class cBQKeyState;

// Message kinds of the window system (see KRWinMessage.h for the mouse packing).
enum : uint32_t {
    kKRWinDeleteWindow = 1,   // p1 the window to delete
    kKRWinCommand = 3,        // p1 command id, p2 argument
    kKRWinModalEnd = 15,
    kKRWinFocusLost = 16,     // p1 the window that receives the focus
    kKRWinFocusGained = 17,   // p1 the window that had it
    kKRWinCaptureChanged = 18,  // p1 old, p2 new capture window
    kKRWinMouseEnter = 19,    // p1 the window the mouse comes from
    kKRWinMouseExit = 20,     // p1 the window the mouse goes to
    kKRWinPaint = 22,         // p3 the paint list
    kKRWinKeyPreview = 26,
    kKRWinKeyUnhandled = 27,
    kKRWinTick = 28,          // p1 milliseconds of the manager's clock
    kKRWinAppActivate = 0x4348b111,
};

// Modifier word of mouse messages and of the keyboard state.
enum : uint32_t {
    kKRWinModShift = 0x1,
    kKRWinModControl = 0x2,
    kKRWinModAlt = 0x4,
    kKRWinModLeftButton = 0x10,
    kKRWinModRightButton = 0x20,
    kKRWinModMiddleButton = 0x40,
};

// The window flag word.
enum : uint32_t {
    kKRWinFlagVisible = 0x1,
    kKRWinFlagEnabled = 0x2,
    kKRWinFlagAlphaBlend = 0x4,
    kKRWinFlagColorKey = 0x8,
    kKRWinFlagAnchorRight = 0x10,
    kKRWinFlagFadeEffects = 0x20,
    kKRWinFlagPremulAlpha = 0x40,
    kKRWinFlagContainer = 0x80,
    kKRWinFlagMoveable = 0x100,
    kKRWinFlagSortable = 0x800,
    kKRWinFlagModal = 0x1000,
    kKRWinFlagTicks = 0x2000,
    kKRWinFlagInitialized = 0x4000,
    kKRWinFlagAcceptFocus = 0x8000,
    kKRWinFlagPixelBuffer = 0x10000,
    kKRWinFlagBufferTransparent = 0x20000,
    kKRWinFlagBufferErase = 0x40000,
    kKRWinFlagMouseTransparent = 0x80000,
    kKRWinFlagAlphaTest = 0x100000,
    kKRWinFlagIgnoreMouse = 0x200000,
    kKRWinFlagBufferPainted = 0x400000,
    kKRWinFlagAnchorBottom = 0x800000,
    kKRWinFlagStretchHeight = 0x1000000,
    kKRWinFlagStretchWidth = 0x2000000,
    kKRWinFlagDelayedPlot = 0x8000000,
    kKRWinDefaultFlags = 0x8903,
};

// Properties the window system keeps on windows itself.
enum : uint32_t {
    kKRWinPropFadeStartAlpha = 0xe6e998fb,
    kKRWinPropFadeStartTime = 0xe6e998fc,
    kKRWinPropFadeDuration = 0xe6e998fd,
    kKRWinPropFadeOutCopy = 0xe6e998fe,
};

// A message hook: sees a window's messages (and its paint pass) before the window does;
// true consumes the message. Global hooks of the manager are called with a null window.
class cIKRWinMessageHook : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2ba2f0a1;
    virtual bool OnWinMessage(cIKRWin* window, cKRWinMessage* message) = 0;
};

// An accelerator table decides whether a key message is an accelerator.
class cIKRWinAccelerators : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2ba2f0a2;
    virtual bool TranslateAccelerator(cIKRWin* window, cKRWinMessage* message) = 0;
};

using tKRWinChildCallback = bool (*)(cIKRWin* parent, uint32_t childId, cIKRUnknown* child, void* user);
using tKRWinPropertyCallback = bool (*)(cIKRWin* window, uint32_t id, cIKRUnknown* object, void* user);

// The base window's interface: every window of the system is reached through it. The
// message receiver (cIKRWinMessageReceiver, the same id as the bus listener) is its first
// operation, so that one DoMessage serves windows and other receivers alike. Operations
// answer bool; a window given to another window's operation is checked with the manager's
// IsWindowValid first. Coordinates: the area is in the parent's coordinates, right and
// bottom exclusive; "root" coordinates are the root window's.
class cIKRWin : public cIKRWinMessageReceiver {
public:
    static constexpr uint32_t kIID = 0x22ba0121;

    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual cIKRWinMgr* GetWinMgr() = 0;
    virtual bool SetWinMgr(cIKRWinMgr* manager) = 0;
    virtual cBQKeyState* GetKeyboardState() = 0;
    virtual bool SetKeyboardState(cBQKeyState* state) = 0;
    virtual cIKRWin* GetRootWindow() = 0;
    virtual cIKRWin* GetParent() = 0;
    virtual bool SetParent(cIKRWin* parent) = 0;
    virtual int32_t GetChildCount() = 0;
    virtual bool AddChild(cIKRWin* child) = 0;
    virtual bool RemoveChild(cIKRWin* child) = 0;
    virtual bool DeleteWindow(cIKRWin* window) = 0;
    virtual bool DeleteChild(cIKRWin* child) = 0;
    virtual bool DeleteAllChildren() = 0;
    virtual bool HasChildWithId(uint32_t id) = 0;
    virtual bool IsChild(cIKRWin* window) = 0;
    virtual bool IsDescendantOf(cIKRWin* window) = 0;
    virtual bool IsAncestorOf(cIKRWin* window) = 0;
    virtual bool BringToTop() = 0;
    virtual bool SendToBottom() = 0;
    virtual bool BringChildToTopById(uint32_t id) = 0;
    virtual bool BringChildToTop(cIKRWin* child) = 0;
    virtual bool SendChildToBottom(cIKRWin* child) = 0;
    virtual bool MoveChildUp(cIKRWin* child) = 0;
    virtual bool MoveChildDown(cIKRWin* child) = 0;
    virtual bool PlaceRelativeTo(cIKRWin* sibling, bool above) = 0;
    virtual bool PlaceChildRelativeTo(cIKRWin* child, cIKRWin* reference, bool above) = 0;
    virtual bool EnumerateChildren(uint32_t iid, tKRWinChildCallback callback, void* user) = 0;
    virtual cIKRWin* FindChild(uint32_t id) = 0;
    virtual cIKRWin* FindDescendant(uint32_t id) = 0;
    virtual bool FindChildAs(uint32_t id, uint32_t iid, void** out) = 0;
    virtual bool FindDescendantAs(uint32_t id, uint32_t iid, void** out) = 0;
    virtual cIKRWin* RootWindowAtPoint(int32_t x, int32_t y) = 0;
    virtual cIKRWin* WindowAtPoint(int32_t x, int32_t y) = 0;
    virtual cIKRWin* MouseWindowAtPoint(int32_t x, int32_t y) = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual int32_t GetLeft() = 0;
    virtual int32_t GetTop() = 0;
    virtual int32_t GetRight() = 0;
    virtual int32_t GetBottom() = 0;
    virtual bool GetArea(cKRRect* out) = 0;
    virtual const cKRRect* Area() = 0;
    virtual const cKRRect* AnchorRect() = 0;
    virtual bool GetAbsoluteArea(cKRRect* out) = 0;
    virtual const cKRRect* AbsoluteArea() = 0;
    virtual bool SetWidth(int32_t width) = 0;
    virtual bool SetHeight(int32_t height) = 0;
    virtual bool SetSize(int32_t width, int32_t height) = 0;
    virtual bool SetAreaRect(const cKRRect* rect) = 0;
    virtual bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual bool SetAnchorRect(const cKRRect* rect) = 0;
    virtual bool MoveTo(int32_t x, int32_t y) = 0;
    virtual bool MoveBy(int32_t dx, int32_t dy) = 0;
    virtual bool FitRect(cKRRect* rect, int32_t margin) = 0;
    virtual bool CaptureAnchors() = 0;
    virtual bool RootToLocal(int32_t* x, int32_t* y) = 0;
    virtual bool LocalToRoot(int32_t* x, int32_t* y) = 0;
    virtual bool ConvertPoint(cIKRWin* to, int32_t* x, int32_t* y) = 0;
    virtual bool HitTest(int32_t x, int32_t y) = 0;
    virtual uint32_t GetId() = 0;
    virtual bool SetId(uint32_t id) = 0;
    virtual uint32_t GetSerial() = 0;
    virtual bool SetSerial(uint32_t serial) = 0;
    virtual bool TestFlag(uint32_t mask) = 0;
    virtual uint32_t SetFlag(uint32_t mask, bool on) = 0;
    virtual bool Show() = 0;
    virtual bool Hide() = 0;
    virtual bool IsVisible() = 0;
    virtual bool IsEnabled() = 0;
    virtual const char* GetCaption() = 0;
    virtual bool SetCaption(const char* caption) = 0;
    virtual uint32_t GetHotKey() = 0;
    virtual bool SetHotKey(uint32_t hotKey) = 0;
    virtual bool IsHotKey(uint32_t key, uint32_t modifiers) = 0;
    virtual uint32_t MakeHotKey(uint32_t key, uint32_t modifiers) = 0;
    virtual cIKRWin* FindChildByHotKey(uint32_t key, uint32_t modifiers) = 0;
    virtual bool RouteMouseMessage(cKRWinMessage* message) = 0;
    virtual bool ApplyCursor() = 0;
    virtual bool SetCursor(cIBQCursor* cursor, bool apply) = 0;
    virtual bool SetNotifyTarget(cIKRWin* target) = 0;
    virtual cIKRWin* GetNotifyTarget() = 0;
    // Draws the window's own content on its target canvas; the base draws nothing.
    virtual bool DrawContent() = 0;
    virtual bool PaintAll() = 0;
    virtual bool UpdateAbsoluteArea() = 0;
    virtual bool MarkDirty() = 0;
    virtual bool Invalidate() = 0;
    virtual cITovShapeRenderer* GetTargetCanvas() = 0;
    virtual cITovBuffer* GetTargetBuffer() = 0;
    virtual bool UpdateTarget() = 0;
    virtual bool UpdateTargetTree() = 0;
    virtual bool UpdateDrawRects() = 0;
    virtual bool UpdateDrawRectsTree() = 0;
    virtual const cKRRect* LocalRect() = 0;
    // Where the window draws inside its target buffer.
    virtual const cKRRect* DrawRect() = 0;
    virtual bool UpdatePixelBuffer(bool want) = 0;
    virtual cITovBuffer* GetPixelBuffer() = 0;
    virtual bool GetFillColorWord(uint32_t* out) = 0;
    virtual uint32_t GetFillDeviceColor() = 0;
    virtual bool GetFillColor(uint8_t* red, uint8_t* green, uint8_t* blue) = 0;
    virtual bool SetFillColorWord(uint32_t rgb) = 0;
    virtual bool SetFillDeviceColor(uint32_t color) = 0;
    virtual bool SetFillColor(uint8_t red, uint8_t green, uint8_t blue) = 0;
    virtual uint32_t MakeDeviceColor(uint32_t red, uint32_t green, uint32_t blue) = 0;
    virtual bool SetFadeTimes(int32_t fadeIn, int32_t fadeOut) = 0;
    virtual bool GetFadeTimes(int32_t* fadeIn, int32_t* fadeOut) = 0;
    virtual bool SetColorKey(uint32_t key) = 0;
    virtual bool GetColorKey(uint32_t* out) = 0;
    virtual bool GetProperty(uint32_t id, cIKRUnknown** out) = 0;
    virtual bool SetProperty(uint32_t id, cIKRUnknown* object) = 0;
    virtual bool EnumProperties(tKRWinPropertyCallback callback, void* user) = 0;
    virtual bool AddMessageHook(cIKRWinMessageHook* hook) = 0;
    virtual bool RemoveMessageHook(cIKRWinMessageHook* hook) = 0;
    virtual bool SetSizePoint(const cKRRect* point) = 0;  // right and bottom are the size
    virtual bool CenterIn(const cKRRect* rect) = 0;  // null: nothing
    virtual bool HitTestLocal(int32_t x, int32_t y) = 0;
    virtual bool HitTestParent(int32_t x, int32_t y) = 0;
    virtual bool Paint(cKRWinPaintList* list) = 0;
    virtual bool PaintBufferToParent(cKRWinPaintList* list) = 0;
    virtual bool PaintTree(cKRWinPaintList* list) = 0;
    virtual bool IsDirty() = 0;
    virtual bool SetColorWord(uint32_t rgb) = 0;
    virtual uint32_t GetColorWord() = 0;
    virtual uint32_t GetColorWordOpaque() = 0;
    virtual uint32_t MakeDeviceColorRGB(uint32_t rgb) = 0;
    virtual uint32_t DeviceColorToRGB(uint32_t color) = 0;
    virtual cIKRWinAccelerators* GetAccelerators() = 0;
    virtual bool SetAccelerators(cIKRWinAccelerators* table) = 0;
    virtual bool TranslateAccelerator(cKRWinMessage* message) = 0;
    virtual bool OfferToHooks(cKRWinMessage* message) = 0;
    virtual bool DispatchMessage(cKRWinMessage* message) = 0;
    virtual bool OnCharacter(uint32_t character) = 0;
    virtual bool OnKeyDown(uint32_t key, uintptr_t a, uintptr_t b) = 0;
    virtual bool OnKeyUp(uint32_t key, uintptr_t a, uintptr_t b) = 0;
    virtual bool OnFocusGained(cIKRWin* previous) = 0;
    virtual bool OnFocusLost(cIKRWin* next) = 0;
    virtual bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) = 0;
    virtual bool OnRightDown(int32_t x, int32_t y, uint32_t modifiers) = 0;
    virtual bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) = 0;
    virtual bool OnRightUp(int32_t x, int32_t y, uint32_t modifiers) = 0;
    virtual bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) = 0;
    virtual bool OnMouseWheel(intptr_t x, intptr_t y, uint32_t modifiers, int32_t delta) = 0;
    virtual bool OnCaptureChanged(cIKRWin* previous, cIKRWin* next) = 0;
    virtual bool OnMouseEnter(cIKRWin* from) = 0;
    virtual bool OnMouseExit(cIKRWin* to) = 0;
    virtual bool OnTick(uint32_t milliseconds) = 0;
    virtual bool OnCommand(uintptr_t command, uintptr_t argument) = 0;
    virtual bool SendMessage(cIKRWin* target, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) = 0;
    virtual bool SendMessage(cIKRWin* target, cKRWinMessage* message) = 0;
    virtual bool PostMessage(cIKRWin* target, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) = 0;
    virtual bool PostMessage(cIKRWin* target, const cKRWinMessage* message) = 0;
    virtual bool IsTransparentAt(int32_t x, int32_t y) = 0;
    virtual bool CreatePixelBuffer(int32_t width, int32_t height) = 0;
};
