/*
 * Runs a framed window: an optional title bar, side bar and dividers around a client rectangle,
 * with behaviour supplied by one replaceable message handler. Most messages pass the hooks, then
 * the handler, then the default dispatch, while mouse messages go to the base window whatever the
 * handler answers. A size change asks the handler for limits, clamps the client rectangle,
 * converts it back to a window size, lays out the bars and then reports the result. The client
 * rectangle is derived from the edges, the style bits and the title bar's position, so it has to
 * be recomputed after those change.
 */
#include "controls/KRWinGen.h"

#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinFlatRect.h"
#include "controls/KRWinGenTitleBar.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/input/IBQCursor.h"
#include "windows/IKRWinCtrlMgr.h"

#include <algorithm>
#include <utility>

namespace {

// The framed window's style bits of the title-bar buttons and the title bar's own bits.
struct sButtonStyle {
    uint32_t style;
    uint32_t titleBarBit;
};
// SetStyle passes its mask here to be matched whole, one row per style bit. A new button style
// needs a row here and its bit in kTitleBarStyleOrder, otherwise a title bar created later would
// not pick it up.
constexpr sButtonStyle kButtonStyles[] = {
    {cIKRWinGen::kStyleCloseVisible, cKRWinGenTitleBar::kCloseVisible},
    {cIKRWinGen::kStyleGoBackVisible, cKRWinGenTitleBar::kGoBackVisible},
    {cIKRWinGen::kStyleMinMaxVisible, cKRWinGenTitleBar::kMinMaxVisible},
    {cIKRWinGen::kStyleCloseDisabled, cKRWinGenTitleBar::kCloseDisabled},
    {cIKRWinGen::kStyleGoBackDisabled, cKRWinGenTitleBar::kGoBackDisabled},
    {cIKRWinGen::kStyleMinMaxDisabled, cKRWinGenTitleBar::kMinMaxDisabled},
};
// The order in which a new title bar takes the window's button bits.
constexpr uint32_t kTitleBarStyleOrder[] = {0x10, 0x40, 0x20, 0x100, 0x400, 0x200};

// The result stays 0 when no control manager runs.
uint32_t ControlColor(uint32_t id) {
    uint32_t rgb = 0;
    if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr()) controls->GetColor(id, &rgb);
    return rgb;
}

// The bars' edge colour as the screen packs it (0 without a control manager).
uint32_t BarEdgeDeviceColor() {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    return controls ? controls->GetDeviceColor(cKRWinGen::kBarEdgeColorID) : 0;
}

// Replaces a counted reference. The new object is referenced before the old one is released, so
// storing the object already held cannot destroy it. A null object just empties the slot.
template <class T>
void Hold(T*& slot, T* object) {
    if (object) object->AddRef();
    if (slot) slot->Release();
    slot = object;
}

}  // namespace

cKRWinGen::cKRWinGen() = default;

// Shutdown returns at once for a window that was never started, so the releases are repeated here.
// After a real Shutdown they find empty members and do nothing.
cKRWinGen::~cKRWinGen() {
    cKRWinGen::Shutdown();
    for (auto& [id, object] : std::exchange(mObjects, {})) object->Release();
    Hold(mOwnCursor, static_cast<cIBQCursor*>(nullptr));
    Hold(mImage, static_cast<cITovBuffer*>(nullptr));
    if (mTitleBar) std::exchange(mTitleBar, nullptr)->Release();
    // A window that never started (never added to a parent) still holds the handler it was
    // given: Shutdown lets it go only for a started window. It hears nothing more now.
    if (mHandler) std::exchange(mHandler, nullptr)->Release();
}

// The cast picks the cIKRWinGen base as the path to cIKRUnknown.
cIKRUnknown* cKRWinGen::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWinGen*>(new cKRWinGen);
}

bool cKRWinGen::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinGen::kIID) return KRAnswerInterface<cIKRWinGen>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

// --- handler ----------------------------------------------------------------------------------

bool cKRWinGen::Deliver(cKRWinMessage* message) {
    // The handler gets two chances: the whole message first, then its four values separately if it
    // declined. Either acceptance counts as handled.
    if (!mHandler) return false;
    // The handler may replace itself while it works.
    cKRAutoRef<cIKRWinMessageHandler> handler(mHandler);
    if (handler->DoMessage(this, message)) return true;
    return handler->DoMessageParts(this, message->type, message->param1, message->param2, message->param3);
}

bool cKRWinGen::Deliver(uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
    cKRWinMessage message{kind, p1, p2, p3};
    return Deliver(&message);
}

// The old handler hears of its detachment while still installed, and is released after that. The
// new one is referenced and stored before it hears anything. Setting the current handler again
// sends no messages.
bool cKRWinGen::SetHandler(cIKRWinMessageHandler* handler) {
    if (handler == mHandler) return true;
    if (mHandler) {
        Deliver(kMessageDetached, 0, 0, 0);
        std::exchange(mHandler, nullptr)->Release();
    }
    if (!handler) return true;
    handler->AddRef();
    mHandler = handler;
    Deliver(kMessageAttached, 0, 0, 0);
    // This goes straight to the handler and not through DoMessage, so it does not run CheckSize.
    Deliver(kMessageCheckSize, 0, 0, 0);
    return true;
}

bool cKRWinGen::QueryHandler(uint32_t iid, void** out) {
    return mHandler && mHandler->QueryInterface(iid, out);
}

bool cKRWinGen::DoMessage(cKRMessage* message) {
    if (!message) return false;
    // Answered before hooks and handler see it, and only when param1 carries this window's id; a
    // request meant for another window returns false.
    if (message->type == kMessageCheckSize) {
        if (message->param1 != GetId()) return false;
        CheckSize();
        return true;
    }
    // The test relies on the mouse message kinds being numbered without a break from
    // kKRWinLeftDown to kKRWinMouseWheel.
    if (message->type >= kKRWinLeftDown && message->type <= kKRWinMouseWheel) {
        // The handler watches the mouse but cannot keep it from the window.
        if (mHandler) Deliver(message);
        return cKRWin::DoMessage(message);
    }
    if (OfferToHooks(message)) return true;
    if (Deliver(message)) return true;
    return DispatchMessage(message);
}

// --- style ------------------------------------------------------------------------------------

bool cKRWinGen::SetStyle(uint32_t mask, bool on) {
    // The mask is compared whole below, so a bar is created or removed only when its style bit is
    // passed alone. A combined mask changes mStyle and nothing else.
    mStyle = on ? mStyle | mask : mStyle & ~mask;
    if (mTitleBar) ApplyTitleButtonStyle(mask, on);
    if (mask == kStyleNoTitleBar || mask == kStyleSideBar) {
        if (mask == kStyleNoTitleBar) {
            if (on)
                RemoveTitleBar();
            else
                CreateTitleBar();
        } else if (on) {
            CreateSideBar();
        } else {
            DestroySideBar();
        }
        // CheckSize starts from mClientRect, so the rectangle must first reflect the bar that has
        // just come or gone.
        mClientRect = ClientRectFor(GetWidth(), GetHeight());
        CheckSize();
    }
    return true;
}

// Needs an existing title bar; callers check or set mTitleBar first.
void cKRWinGen::ApplyTitleButtonStyle(uint32_t mask, bool on) {
    for (const sButtonStyle& button : kButtonStyles)
        if (mask == button.style) mTitleBar->SetButtonBits(button.titleBarBit, on);
}

// --- title bar and bars -------------------------------------------------------------------------

bool cKRWinGen::CreateTitleBar() {
    if (mTitleBar) return true;
    cKRWinGenTitleBar* bar = new cKRWinGenTitleBar;
    // This is the window's own reference behind mTitleBar. RemoveTitleBar, the destructor or the
    // refusal path below gives it back.
    bar->AddRef();
    bar->MoveTo(mEdgeX, mEdgeY);
    bar->SetFlag(kKRWinFlagSortable, false);
    // Stored before the loop because ApplyTitleButtonStyle works through mTitleBar.
    mTitleBar = bar;
    for (uint32_t style : kTitleBarStyleOrder) ApplyTitleButtonStyle(style, (mStyle & style) != 0);
    bar->SetFillColorWord(ControlColor(kBarFillColorID));
    bar->GetFlatRectInterface()->SetEdgeDeviceColor(BarEdgeDeviceColor());
    if (!AddChild(bar)) {
        mTitleBar = nullptr;
        bar->Release();
        return false;
    }
    bar->SetCaption(GetCaption());
    bar->Layout(InnerRect());
    int32_t width = 0, height = 0;
    bar->GetPreferredSize(&width, &height);
    // The minimum is the bar's preferred size plus an edge on both sides: a preferred 100 by 20
    // with edges of 4 gives 108 by 28. A smaller window is grown to it, a larger one keeps its
    // size.
    mMinWidth = width + 2 * mEdgeX;
    mMinHeight = height + 2 * mEdgeY;
    if (GetWidth() < mMinWidth || GetHeight() < mMinHeight)
        SetSize(std::max(GetWidth(), mMinWidth), std::max(GetHeight(), mMinHeight));
    // The side bar hangs from the title bar's bottom, so an existing one is placed again. Its
    // sortable flag is switched on just for the reordering and then put back.
    if (cIKRWin* side = FindChild(kSideBarID)) {
        const bool sortable = side->TestFlag(kKRWinFlagSortable);
        side->SetFlag(kKRWinFlagSortable, true);
        BringChildToTop(side);
        side->SetFlag(kKRWinFlagSortable, sortable);
        const cKRRect area = SideBarRect();
        side->SetAreaRect(&area);
    }
    return true;
}

// The member is cleared before the child is removed, so code running meanwhile sees no title bar,
// and SideBarRect then moves the side bar up to the top edge. The minimum falls back to the edges
// alone; the window is not resized here.
void cKRWinGen::RemoveTitleBar() {
    if (!mTitleBar) return;
    cKRWinGenTitleBar* bar = std::exchange(mTitleBar, nullptr);
    RemoveChild(bar);
    bar->Shutdown();
    bar->Release();
    mMinWidth = 2 * mEdgeX;
    mMinHeight = 2 * mEdgeY;
    if (cIKRWin* side = FindChild(kSideBarID)) {
        const cKRRect area = SideBarRect();
        side->SetAreaRect(&area);
    }
}

// With a title bar whose bottom is 24 the side bar starts at 23, overlapping it by one pixel.
// Without one it starts at the top edge.
cKRRect cKRWinGen::SideBarRect() {
    const int32_t top = mTitleBar ? mTitleBar->GetBottom() - 1 : mEdgeY;
    return {mEdgeX, top, mEdgeX + kSideBarWidth, GetHeight() - mEdgeY};
}

// Bars are normally not sortable, so the flag is raised for the move and restored afterwards. Null
// is accepted because the title bar may be absent.
void cKRWinGen::SendBarToBottom(cIKRWin* bar) {
    if (!bar) return;
    const bool sortable = bar->TestFlag(kKRWinFlagSortable);
    bar->SetFlag(kKRWinFlagSortable, true);
    SendChildToBottom(bar);
    bar->SetFlag(kKRWinFlagSortable, sortable);
}

void cKRWinGen::CreateSideBar() {
    if (FindChild(kSideBarID)) return;
    const cKRRect area = SideBarRect();
    if (!AddBar(kSideBarID, kLayoutBottom, 13, &area)) return;
    // The title bar is sent down second, so it ends up below the side bar.
    SendBarToBottom(FindChild(kSideBarID));
    SendBarToBottom(mTitleBar);
}

void cKRWinGen::DestroySideBar() {
    RemoveChildById(kSideBarID);
}

// Refuses a null rectangle or an id already used by a child, which keeps ids in mBars unique.
bool cKRWinGen::AddBar(uint32_t id, int32_t layoutMode, uint32_t style, const cKRRect* rect) {
    if (!rect || FindChild(id)) return false;
    // The flat rectangle comes from the control library's class table; the bar's style and
    // edge colours are the flat rectangle's own settings.
    cKRAutoRef<cIKRWinFlatRect> flat;
    if (!KRCreateInstance(kFlatRectCLSID, flat.Receive()) || !flat) return false;
    cIKRWin* bar = flat->GetWin();
    bar->SetId(id);
    bar->SetAreaRect(rect);
    bar->SetFillColorWord(ControlColor(kBarFillColorID));
    flat->SetEdgeDeviceColor(BarEdgeDeviceColor());
    bar->SetFlag(kKRWinFlagSortable, false);
    flat->SetFollowMode(uint8_t(layoutMode));
    flat->SetStyle(uint8_t(style));
    // A bar the parent refuses goes with the last reference.
    if (!AddChild(bar)) return false;
    // Recorded only once the window has accepted the bar; LayoutBars finds the bars through this
    // set.
    mBars.insert(id);
    return true;
}

// With edges of 4 and a width of 200 the divider runs from 3 to 196, or from 11 to 196 when the
// side bar style is set. The style bit decides, not the presence of the bar.
bool cKRWinGen::AddDivider(uint32_t id, int32_t y) {
    const int32_t left = IsStyle(kStyleSideBar) ? mEdgeX + 7 : mEdgeX - 1;
    const cKRRect rect{left, y, GetWidth() - mEdgeX, y + kDividerHeight};
    return AddBar(id, kLayoutRight, 14, &rect);
}

// Works for other children too; the id is dropped from mBars first so that LayoutBars stops
// looking for it.
bool cKRWinGen::RemoveChildById(uint32_t id) {
    cIKRWin* child = FindChild(id);
    if (!child) return false;
    mBars.erase(id);
    DeleteChild(child);
    return true;
}

cKRRect cKRWinGen::InnerRect() {
    return {mEdgeX, mEdgeY, GetWidth() - mEdgeX, GetHeight() - mEdgeY};
}

// Ids whose child is gone or is not a flat rectangle are skipped.
void cKRWinGen::LayoutBars() {
    const cKRRect inner = InnerRect();
    if (mTitleBar) mTitleBar->Layout(inner);
    for (uint32_t id : mBars) {
        cKRAutoRef<cIKRWinFlatRect> bar;
        if (cIKRWin* child = FindChild(id); child && child->QueryInterface(cIKRWinFlatRect::kIID, bar.ReceiveVoid()))
            bar->FollowRect(&inner);
    }
}

// --- client rectangle and size ----------------------------------------------------------------

cKRRect cKRWinGen::ClientRectFor(int32_t width, int32_t height) {
    // For a 200 by 100 window with edges of 4, a title bar ending at 24 and no side bar, the
    // result is 4, 28, 196, 96. In a window too small for its frame, right and bottom stop at left
    // and top, so the size is never negative.
    cKRRect client;
    client.left = IsStyle(kStyleSideBar) ? 2 * mEdgeX + kSideBarWidth : mEdgeX;
    client.top = mTitleBar ? mTitleBar->GetBottom() + mEdgeY : mEdgeY;
    client.right = std::max(width - mEdgeX, client.left);
    client.bottom = std::max(height - mEdgeY, client.top);
    return client;
}

void cKRWinGen::WindowSizeFor(const cKRRect& client, int32_t* width, int32_t* height) {
    // The inverse of ClientRectFor: 4, 28, 196, 96 with a title bar 20 high gives 200 by 100
    // again. Only the client's width and height matter, since its position cancels out. The sums
    // are 64-bit so that extreme coordinates are clamped instead of overflowing.
    int64_t left = int64_t(client.left) - mEdgeX;
    if (IsStyle(kStyleSideBar)) left -= mEdgeX + kSideBarWidth;
    const int64_t top = mTitleBar ? int64_t(client.top) - (mTitleBar->GetHeight() + 2 * mEdgeY)
                                  : int64_t(client.top) - mEdgeY;
    const int64_t right = int64_t(client.right) + mEdgeX, bottom = int64_t(client.bottom) + mEdgeY;
    *width = int32_t(std::clamp<int64_t>(right - left, 0, INT32_MAX));
    *height = int32_t(std::clamp<int64_t>(bottom - top, 0, INT32_MAX));
}

void cKRWinGen::ClampClient(cKRRect* client, const sKRWinGenLimits& limits) {
    // Left and top stay put while right and bottom move. A client 50 wide at left 4 with a minimum
    // of 80 gets right 84.
    const int64_t width = client->Width(), height = client->Height();
    if (width < limits.minWidth)
        client->right = int32_t(int64_t(client->left) + limits.minWidth);
    else if (width > limits.maxWidth)
        client->right = int32_t(int64_t(client->left) + limits.maxWidth);
    if (height < limits.minHeight)
        client->bottom = int32_t(int64_t(client->top) + limits.minHeight);
    else if (height > limits.maxHeight)
        client->bottom = int32_t(int64_t(client->top) + limits.maxHeight);
}

bool cKRWinGen::GetClientRect(cKRRect* out) {
    if (!out) return false;
    *out = mClientRect;
    return true;
}

bool cKRWinGen::SetClientRect(const cKRRect* rect) {
    if (!rect) return false;
    int32_t width = 0, height = 0;
    WindowSizeFor(*rect, &width, &height);
    return SetSize(width, height);
}

void cKRWinGen::GetMinSize(int32_t* width, int32_t* height) const {
    if (width) *width = mMinWidth;
    if (height) *height = mMinHeight;
}

// A rectangle that is too small, or even reversed, is raised to the minimum size, extending right
// and down from its left and top.
bool cKRWinGen::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int32_t width = int32_t(std::clamp<int64_t>(int64_t(right) - left, mMinWidth, INT32_MAX));
    int32_t height = int32_t(std::clamp<int64_t>(int64_t(bottom) - top, mMinHeight, INT32_MAX));
    bool done;
    // A pure move skips the limits and the layout, because bars and client rectangle are relative
    // to the window.
    if (width == GetWidth() && height == GetHeight()) {
        done = cKRWin::SetArea(left, top, left + width, top + height);
    } else {
        if (mHandler) {
            sKRWinGenLimits limits;
            cKRRect client = ClientRectFor(width, height);
            // The handler receives pointers to locals, valid only during this call. Its limits
            // count only if it accepts the message.
            if (Deliver(kMessageSizeLimits, reinterpret_cast<uintptr_t>(&limits), reinterpret_cast<uintptr_t>(&client),
                        0)) {
                ClampClient(&client, limits);
                WindowSizeFor(client, &width, &height);
            }
        }
        done = cKRWin::SetArea(left, top, left + width, top + height);
        // The bars go first, since ClientRectFor reads the title bar's new bottom.
        LayoutBars();
        mClientRect = ClientRectFor(GetWidth(), GetHeight());
    }
    // With a handler, the return value is its answer to the sized message, which is sent after
    // pure moves too. It gets the live client rectangle but only a copy of the area.
    if (!mHandler) return done;
    cKRRect area = *Area();
    return Deliver(kMessageSized, reinterpret_cast<uintptr_t>(&mClientRect), reinterpret_cast<uintptr_t>(&area), 0);
}

// Tests the present size against the handler's limits. If clamping changes it, SetSize does the
// rest; otherwise the handler is simply told the current size. Without a handler there is nothing
// to ask and the result is false.
bool cKRWinGen::CheckSize() {
    if (!mHandler) return false;
    sKRWinGenLimits limits;
    cKRRect client = mClientRect;
    if (Deliver(kMessageSizeLimits, reinterpret_cast<uintptr_t>(&limits), reinterpret_cast<uintptr_t>(&client), 0)) {
        ClampClient(&client, limits);
        int32_t width = 0, height = 0;
        WindowSizeFor(client, &width, &height);
        if (width != GetWidth() || height != GetHeight()) return SetSize(width, height);
    }
    cKRRect area = *Area();
    return Deliver(kMessageSized, reinterpret_cast<uintptr_t>(&mClientRect), reinterpret_cast<uintptr_t>(&area), 0);
}

// --- images, objects, edges -------------------------------------------------------------------------

bool cKRWinGen::SetImage(cITovBuffer* image) {
    Hold(mImage, image);
    Invalidate();
    return true;
}

// The blit type is stored first because SetImage already asks for a redraw.
bool cKRWinGen::SetImageBlt(int32_t bltType, cITovBuffer* image) {
    mBltType = bltType;
    return SetImage(image);
}

// The caller receives its own reference and must release it. Having no image is still a success,
// with null stored.
bool cKRWinGen::GetImage(cITovBuffer** out) {
    if (!out) return false;
    *out = mImage;
    if (mImage) mImage->AddRef();
    return true;
}

bool cKRWinGen::GetImageBlt(int32_t* bltType, cITovBuffer** image) {
    if (bltType) *bltType = mBltType;
    return !image || GetImage(image);
}

bool cKRWinGen::SetBltType(int32_t bltType) {
    mBltType = bltType;
    Invalidate();
    return true;
}

bool cKRWinGen::GetBltType(int32_t* out) {
    if (!out) return false;
    *out = mBltType;
    return true;
}

// The reference is taken before the old entry goes, so setting the same object again under its id
// cannot destroy it. A null object only removes the entry.
bool cKRWinGen::SetObject(uint32_t id, cIKRUnknown* object) {
    if (object) object->AddRef();
    RemoveObject(id);
    if (object) mObjects.emplace(id, object);
    return true;
}

bool cKRWinGen::RemoveObject(uint32_t id) {
    auto it = mObjects.find(id);
    if (it == mObjects.end()) return false;
    cIKRUnknown* object = it->second;
    // Erased before the release, so an object that calls back while being destroyed no longer
    // finds itself in the map.
    mObjects.erase(it);
    object->Release();
    return true;
}

bool cKRWinGen::GetObject(uint32_t id, uint32_t iid, void** out) {
    auto it = mObjects.find(id);
    return it != mObjects.end() && it->second->QueryInterface(iid, out);
}

bool cKRWinGen::SetUserData(uint32_t value) {
    mUserData = value;
    return true;
}

bool cKRWinGen::SetUserDataAt(uint32_t index, uint32_t value) {
    if (index != 0) return false;
    mUserData = value;
    return true;
}

bool cKRWinGen::GetUserDataAt(uint32_t index, uint32_t* out) {
    if (index != 0 || !out) return false;
    *out = mUserData;
    return true;
}

// The frame is symmetric, so the right and bottom values are ignored.
bool cKRWinGen::SetEdges4(int32_t left, int32_t top, int32_t, int32_t) {
    return SetEdges(left, top);
}

// Each edge is kept in one byte, so 260 becomes 4. Bars, client rectangle and minimum size are not
// recomputed here.
bool cKRWinGen::SetEdges(int32_t x, int32_t y) {
    mEdgeX = uint8_t(x);
    mEdgeY = uint8_t(y);
    return true;
}

bool cKRWinGen::GetEdges4(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    if (left) *left = mEdgeX;
    if (top) *top = mEdgeY;
    if (right) *right = mEdgeX;
    if (bottom) *bottom = mEdgeY;
    return true;
}

bool cKRWinGen::GetEdges(int32_t* x, int32_t* y) {
    if (x) *x = mEdgeX;
    if (y) *y = mEdgeY;
    return true;
}

// --- life ---------------------------------------------------------------------------------------------

bool cKRWinGen::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    cKRWin::Init();
    // An image set before the start is kept; otherwise the shared background is used, tiled.
    if (!mImage)
        if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr())
            if (cITovBuffer* shared = controls->GetImage(kBackgroundImageID)) SetImageBlt(kBltTiled, shared);
    // The title bar must exist before the layout and the client rectangle, which both depend on
    // it.
    if (!IsStyle(kStyleNoTitleBar)) CreateTitleBar();
    LayoutBars();
    mClientRect = ClientRectFor(GetWidth(), GetHeight());
    // A handler that declines the init message makes the start fail, and the size check is
    // skipped.
    if (mHandler && !Deliver(kMessageInit, 0, 0, 0)) return false;
    CheckSize();
    return true;
}

bool cKRWinGen::Shutdown() {
    if (!TestFlag(kKRWinFlagInitialized)) return true;
    Hide();
    RemoveTitleBar();
    Hold(mImage, static_cast<cITovBuffer*>(nullptr));
    // The handler hears the shutdown first and its detachment next. The stored objects are
    // released only after that, so it can still look them up in both messages.
    Deliver(kMessageShutdown, 0, 0, 0);
    SetHandler(nullptr);
    for (auto& [id, object] : std::exchange(mObjects, {})) object->Release();
    return cKRWin::Shutdown();
}

// The base is set first and keeps the text for GetCaption, from which a title bar created later
// takes it.
bool cKRWinGen::SetCaption(const char* caption) {
    cKRWin::SetCaption(caption);
    if (mTitleBar) mTitleBar->SetCaption(caption);
    return true;
}

// --- default handler ----------------------------------------------------------------------------------

bool cKRWinGenDefaultHandler::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinMessageHandler::kIID || iid == cIKRUnknown::kIID)
        return KRAnswerInterface<cIKRWinMessageHandler>(this, out);
    return false;
}

// Accepts only init and shutdown, so a window using it can start. Other messages are declined and
// fall through to the window's default dispatch, and no size limits are applied.
bool cKRWinGenDefaultHandler::DoMessageParts(cIKRWin*, uint32_t kind, uintptr_t, uintptr_t, uintptr_t) {
    return kind == cIKRWinGen::kMessageInit || kind == cIKRWinGen::kMessageShutdown;
}
