#pragma once
#include "framework/com/KRSTLAllocator.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"
#include "windows/IKRWin.h"
#include "windows/KRWinPropertyTable.h"

#include <map>
#include <vector>

class cKRWinChildList;
class cITovBufferCanvas;

// The base window: a node of the retained window tree that the window manager keeps live
// and paints into the screen buffer, with its own off-screen pixel buffer when it asks for
// one. Every control derives from it and overrides the handlers and DrawContent. Made with
// a reference count of 0; the holder of its first reference (a parent's child list, say)
// destroys it with the last Release.
class cKRWin : public cKRUnknownOf<cIKRWin> {
public:
    static constexpr uint32_t kCLSID = 0xe2ba00ee;
    static constexpr int32_t kDefaultFadeTime = 500;  // milliseconds

    // Takes the manager service and registers with it.
    cKRWin();
    // Registers with the given manager (the manager's own root window).
    cKRWin(cIKRWinMgr* manager, cBQKeyState* keyboard);
    cKRWin(const cKRWin&) = delete;
    cKRWin& operator=(const cKRWin&) = delete;

    // The class factory: a new base window, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    bool DoMessage(cKRMessage* message) override;

    bool Init() override;
    bool Shutdown() override;
    cIKRWinMgr* GetWinMgr() override { return mWinMgr; }
    bool SetWinMgr(cIKRWinMgr* manager) override;
    cBQKeyState* GetKeyboardState() override { return mKeyboard; }
    bool SetKeyboardState(cBQKeyState* state) override;
    cIKRWin* GetRootWindow() override;
    cIKRWin* GetParent() final { return mParent; }
    bool SetParent(cIKRWin* parent) override;
    int32_t GetChildCount() override;
    bool AddChild(cIKRWin* child) override;
    bool RemoveChild(cIKRWin* child) override;
    bool DeleteWindow(cIKRWin* window) override;
    bool DeleteChild(cIKRWin* child) override;
    bool DeleteAllChildren() override;
    bool HasChildWithId(uint32_t id) override { return FindChild(id) != nullptr; }
    bool IsChild(cIKRWin* window) override;
    bool IsDescendantOf(cIKRWin* window) override;
    bool IsAncestorOf(cIKRWin* window) override;
    bool BringToTop() override;
    bool SendToBottom() override;
    bool BringChildToTopById(uint32_t id) override;
    bool BringChildToTop(cIKRWin* child) override;
    bool SendChildToBottom(cIKRWin* child) override;
    bool MoveChildUp(cIKRWin* child) override;
    bool MoveChildDown(cIKRWin* child) override;
    bool PlaceRelativeTo(cIKRWin* sibling, bool above) override;
    bool PlaceChildRelativeTo(cIKRWin* child, cIKRWin* reference, bool above) override;
    bool EnumerateChildren(uint32_t iid, tKRWinChildCallback callback, void* user) override;
    cIKRWin* FindChild(uint32_t id) override;
    cIKRWin* FindDescendant(uint32_t id) override;
    bool FindChildAs(uint32_t id, uint32_t iid, void** out) override;
    bool FindDescendantAs(uint32_t id, uint32_t iid, void** out) override;
    cIKRWin* RootWindowAtPoint(int32_t x, int32_t y) override;
    cIKRWin* WindowAtPoint(int32_t x, int32_t y) override { return WindowAt(x, y, false); }
    cIKRWin* MouseWindowAtPoint(int32_t x, int32_t y) override { return WindowAt(x, y, true); }
    int32_t GetWidth() final { return mArea.right - mArea.left; }
    int32_t GetHeight() final { return mArea.bottom - mArea.top; }
    int32_t GetLeft() final { return mArea.left; }
    int32_t GetTop() final { return mArea.top; }
    int32_t GetRight() override { return mArea.right; }
    int32_t GetBottom() override { return mArea.bottom; }
    bool GetArea(cKRRect* out) override;
    const cKRRect* Area() override { return &mArea; }
    const cKRRect* AnchorRect() override { return &mAnchorRect; }
    bool GetAbsoluteArea(cKRRect* out) override;
    const cKRRect* AbsoluteArea() final { return &mAbsoluteArea; }
    bool SetWidth(int32_t width) override;
    bool SetHeight(int32_t height) override;
    bool SetSize(int32_t width, int32_t height) override;
    bool SetAreaRect(const cKRRect* rect) override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool SetAnchorRect(const cKRRect* rect) override;
    bool MoveTo(int32_t x, int32_t y) override;
    bool MoveBy(int32_t dx, int32_t dy) override;
    bool FitRect(cKRRect* rect, int32_t margin) override;
    bool CaptureAnchors() override;
    bool RootToLocal(int32_t* x, int32_t* y) override;
    bool LocalToRoot(int32_t* x, int32_t* y) override;
    bool ConvertPoint(cIKRWin* to, int32_t* x, int32_t* y) override;
    bool HitTest(int32_t x, int32_t y) override;
    uint32_t GetId() override { return mId; }
    bool SetId(uint32_t id) override;
    uint32_t GetSerial() override { return mSerial; }
    bool SetSerial(uint32_t serial) override;
    bool TestFlag(uint32_t mask) final { return (mFlags & mask) != 0; }
    uint32_t SetFlag(uint32_t mask, bool on) override;
    bool Show() override;
    bool Hide() override;
    bool IsVisible() final { return TestFlag(kKRWinFlagVisible); }
    bool IsEnabled() override { return TestFlag(kKRWinFlagEnabled); }
    const char* GetCaption() override { return mCaption.CStr(); }
    bool SetCaption(const char* caption) override;
    uint32_t GetHotKey() override { return mHotKey; }
    bool SetHotKey(uint32_t hotKey) override;
    bool IsHotKey(uint32_t key, uint32_t modifiers) override { return mHotKey == MakeHotKey(key, modifiers); }
    uint32_t MakeHotKey(uint32_t key, uint32_t modifiers) override { return modifiers << 16 | (key & 0xffff); }
    cIKRWin* FindChildByHotKey(uint32_t key, uint32_t modifiers) override;
    bool RouteMouseMessage(cKRWinMessage* message) override;
    bool ApplyCursor() override;
    bool SetCursor(cIBQCursor* cursor, bool apply) override;
    bool SetNotifyTarget(cIKRWin* target) override;
    cIKRWin* GetNotifyTarget() override { return mNotifyTarget; }
    bool DrawContent() override { return true; }
    bool PaintAll() override;
    bool UpdateAbsoluteArea() override;
    bool MarkDirty() override;
    bool Invalidate() override;
    cITovShapeRenderer* GetTargetCanvas() override;
    cITovBuffer* GetTargetBuffer() override { return mTargetBuffer; }
    bool UpdateTarget() override;
    bool UpdateTargetTree() override;
    bool UpdateDrawRects() override;
    bool UpdateDrawRectsTree() override;
    const cKRRect* LocalRect() override { return &mLocalRect; }
    const cKRRect* DrawRect() override { return &mDrawRect; }
    bool UpdatePixelBuffer(bool want) override;
    cITovBuffer* GetPixelBuffer() final { return mPixelBuffer; }
    bool GetFillColorWord(uint32_t* out) override;
    uint32_t GetFillDeviceColor() override { return MakeDeviceColorRGB(mFillColor); }
    bool GetFillColor(uint8_t* red, uint8_t* green, uint8_t* blue) override;
    bool SetFillColorWord(uint32_t rgb) override;
    bool SetFillDeviceColor(uint32_t color) override;
    bool SetFillColor(uint8_t red, uint8_t green, uint8_t blue) override;
    uint32_t MakeDeviceColor(uint32_t red, uint32_t green, uint32_t blue) override;
    bool SetFadeTimes(int32_t fadeIn, int32_t fadeOut) override;
    bool GetFadeTimes(int32_t* fadeIn, int32_t* fadeOut) override;
    bool SetColorKey(uint32_t key) override;
    bool GetColorKey(uint32_t* out) override;
    bool GetProperty(uint32_t id, cIKRUnknown** out) override;
    bool SetProperty(uint32_t id, cIKRUnknown* object) override;
    bool EnumProperties(tKRWinPropertyCallback callback, void* user) override;
    bool AddMessageHook(cIKRWinMessageHook* hook) override;
    bool RemoveMessageHook(cIKRWinMessageHook* hook) override;
    bool SetSizePoint(const cKRRect* point) override;
    bool CenterIn(const cKRRect* rect) override;
    bool HitTestLocal(int32_t x, int32_t y) override;
    bool HitTestParent(int32_t x, int32_t y) override;
    bool Paint(cKRWinPaintList* list) override;
    bool PaintBufferToParent(cKRWinPaintList* list) override;
    bool PaintTree(cKRWinPaintList* list) override;
    bool IsDirty() override { return mDirty; }
    bool SetColorWord(uint32_t rgb) override { return SetFillColorWord(rgb); }
    uint32_t GetColorWord() override { return mFillColor; }
    uint32_t GetColorWordOpaque() override { return mFillColor | 0xff000000u; }
    uint32_t MakeDeviceColorRGB(uint32_t rgb) override;
    uint32_t DeviceColorToRGB(uint32_t color) override;
    cIKRWinAccelerators* GetAccelerators() override { return mAccelerators; }
    bool SetAccelerators(cIKRWinAccelerators* table) override;
    bool TranslateAccelerator(cKRWinMessage* message) override;
    bool OfferToHooks(cKRWinMessage* message) override;
    bool DispatchMessage(cKRWinMessage* message) override;
    bool OnCharacter(uint32_t) override { return false; }
    bool OnKeyDown(uint32_t, uintptr_t, uintptr_t) override { return false; }
    bool OnKeyUp(uint32_t, uintptr_t, uintptr_t) override { return false; }
    bool OnFocusGained(cIKRWin* previous) override;
    bool OnFocusLost(cIKRWin*) override { return false; }
    bool OnLeftDown(int32_t, int32_t, uint32_t) override { return false; }
    bool OnRightDown(int32_t, int32_t, uint32_t) override { return false; }
    bool OnLeftUp(int32_t, int32_t, uint32_t) override { return false; }
    bool OnRightUp(int32_t, int32_t, uint32_t) override { return false; }
    bool OnMouseMove(int32_t, int32_t, uint32_t) override { return false; }
    bool OnMouseWheel(intptr_t, intptr_t, uint32_t, int32_t) override { return false; }
    bool OnCaptureChanged(cIKRWin*, cIKRWin*) override { return false; }
    bool OnMouseEnter(cIKRWin*) override { return false; }
    bool OnMouseExit(cIKRWin*) override { return false; }
    bool OnTick(uint32_t) override { return false; }
    bool OnCommand(uintptr_t, uintptr_t) override { return false; }
    bool SendMessage(cIKRWin* target, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) override;
    bool SendMessage(cIKRWin* target, cKRWinMessage* message) override;
    bool PostMessage(cIKRWin* target, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) override;
    bool PostMessage(cIKRWin* target, const cKRWinMessage* message) override;
    bool IsTransparentAt(int32_t x, int32_t y) override;
    bool CreatePixelBuffer(int32_t width, int32_t height) override;

    // Fades (the state lives in properties): starts one from the alpha over the duration
    // (negative fades down); the window fades while the duration property is not 0.
    bool StartFade(int32_t startAlpha, int32_t duration);
    bool IsFadeActive();
    // One step of a running fade: the buffer's modulation follows the clock.
    void StepFade();
    // The property's integer (0 when absent).
    int64_t GetIntProperty(uint32_t id);
    bool SetIntProperty(uint32_t id, int64_t value);

    // Pixel buffers above this many pixels a side are refused (the ancestor's is used).
    static constexpr int32_t kMaxBufferSide = 16384;

protected:
    // Runs Release's deletion: DeleteAllChildren, Shutdown, then the manager forgets and
    // unregisters the window.
    ~cKRWin() override;

    // Takes a buffer that a hidden window hands over to its fade-out copy.
    void AdoptPixelBuffer(cITovBuffer* buffer);

private:
    // Every window is a cKRWin, and the answers its ancestors' walks read (parent, area,
    // flags, buffer) are final: the walks read them directly.
    cKRWin* ParentWin() const { return static_cast<cKRWin*>(mParent); }
    // Walks the current children: raises the snapshot's use count and holds the window.
    class cChildWalk;
    // Inline (KRWinChildWalk.h): every walk of every window takes one.
    inline cKRWinChildList* AcquireChildList();
    inline static void ReleaseChildList(cKRWinChildList* list);
    // The child list to change: copied first when a walk is in progress.
    cKRWinChildList* WritableChildList();
    bool IsLive(cIKRWin* window);
    // True when an UpdatePixelBuffer just made leaves the targets as a target update would.
    bool TargetsCurrentAfterBufferUpdate() const;
    size_t FindChildIndex(cIKRWin* window) const;
    cIKRWin* WindowAt(int32_t x, int32_t y, bool forMouse);
    bool MoveChildTo(cIKRWin* child, size_t position);
    void SetVisibleSideEffects(bool on);
    void UpdateBufferedDescendants(bool on);
    void MarkChildrenDirtyChain();
    void SetTransparentKey(bool on);
    void EraseBuffer();
    bool AllAncestorsVisible();
    void StartFadeOutCopy();
    void ReleasePixelBuffer();
    void ApplyComposeState(cITovShapeRenderer* canvas, bool alpha, bool withBuffer, bool forBuffer);
    void RemovePendingHooks();
    cITovBufferCanvas* TargetBufferCanvas();
    void CollectDelayedPlot(cKRWinPaintList* list);
    friend class cKRWinFadeOut;

    cIKRWinMgr* mWinMgr = nullptr;
    cBQKeyState* mKeyboard = nullptr;
    uint32_t mId = 0;
    cKRRect mAnchorRect;
    cKRRect mAbsoluteArea;
    cKRRect mLocalRect;
    cKRRect mDrawRect;
    cKRWinChildList* mChildren = nullptr;
    cIKRWin* mParent = nullptr;
    cIKRWin* mNotifyTarget = nullptr;
    cKRString mCaption = cKRString::WithoutBuffer();  // most windows are captioned once or never
    cITovBuffer* mPixelBuffer = nullptr;  // referenced
    cITovBuffer* mTargetBuffer = nullptr;
    bool mDirty = true;
    bool mTargetIsWindowBuffer = false;
    bool mChildrenDirty = true;
    cIBQCursor* mCursor = nullptr;
    cIKRWinAccelerators* mAccelerators = nullptr;  // referenced
    cKRWinPropertyTable mProperties;  // referenced objects
    std::vector<cIKRWinMessageHook*> mHooks;        // referenced
    std::vector<cIKRWinMessageHook*> mPendingHookRemovals;  // referenced
    bool mInHookCall = false;
    int32_t mFadeInTime = kDefaultFadeTime;
    int32_t mFadeOutTime = kDefaultFadeTime;
    uint32_t mHotKey = 0;
    cKRRect mArea;
    cKRRect mTargetRect;
    uint32_t mFlags = kKRWinDefaultFlags;
    uint32_t mSerial = 0;
    uint32_t mColorKey = 0xffffffff;
    uint32_t mFillColor = 0;
};
