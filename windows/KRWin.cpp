/*
 * Implements the base window of the window library: a tree node with area, flags, message hooks,
 * fill colour and keyed properties. Requests go down the tree: mouse messages enter in root
 * coordinates, pass to the front-most child that accepts them and end in DoMessage, which asks the
 * hooks first and the On... handlers second. The child list is copy-on-write, so a walk keeps its
 * snapshot while handlers add, remove or delete windows. Geometry is kept relative to the parent,
 * and the cached absolute area must be refreshed after a move before points are converted. The
 * window manager decides which pointers are still live windows and carries out deletion, focus,
 * capture and ticks.
 */
#include "windows/KRWin.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRGraphic4App.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceLookups.h"
#include "graphics/input/BQCursorSet.h"
#include "windows/IKRWinMgr.h"
#include "windows/KRWinChildList.h"
#include "windows/KRWinChildWalk.h"

#include <algorithm>

cKRWin::cKRWin() : cKRWin(KRGetWinMgr(), nullptr) {}

// A new window shares the one empty child list, which is recognised by its address and must never
// be edited or deleted; WritableChildList swaps in a private list for the first child. Without an
// explicit keyboard state the manager's is taken, and without a manager it stays null.
cKRWin::cKRWin(cIKRWinMgr* manager, cBQKeyState* keyboard) : mWinMgr(manager), mChildren(cKRWinChildList::Empty()) {
    mKeyboard = keyboard ? keyboard : (manager ? manager->GetKeyboardState() : nullptr);
    if (mWinMgr) mWinMgr->RegisterWindow(this);
}

cIKRUnknown* cKRWin::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWin);
}

// The order matters: children and Shutdown need the manager, so unregistering comes late. The loop
// over the list can call SetParent(nullptr) because a null parent never leads back to RemoveChild,
// so the list does not change under the loop.
cKRWin::~cKRWin() {
    DeleteAllChildren();
    cKRWin::Shutdown();
    if (mWinMgr) mWinMgr->ForgetWindow(this);
    // Children still here (their deletion was deferred, or someone else holds them) must
    // not point at a parent that is gone.
    for (cIKRWin* child : mChildren->items)
        if (child->GetParent() == this) child->SetParent(nullptr);
    if (mWinMgr) mWinMgr->UnregisterWindow(this);
    if (mChildren != cKRWinChildList::Empty()) {
        if (mChildren->uses > 0)
            mChildren->current = false;  // a walk of this window is still running
        else
            delete mChildren;
    }
    ReleasePixelBuffer();
    // Shutdown has emptied these already for an initialized window, but it returns at once for one
    // that never was. References taken before Init are therefore given back here.
    for (cIKRWinMessageHook* hook : mHooks) hook->Release();
    for (cIKRWinMessageHook* hook : mPendingHookRemovals) hook->Release();
    for (auto& [id, object] : mProperties.Entries()) object->Release();
    if (mAccelerators) mAccelerators->Release();
}

// The caller owns the reference added on success. For another interface id the out pointer is left
// untouched.
bool cKRWin::QueryInterface(uint32_t iid, void** out) {
    if (iid == 1 || iid == cIKRWin::kIID || iid == cIKRWinMessageReceiver::kIID) {
        *out = static_cast<cIKRWin*>(this);
        AddRef();
        return true;
    }
    return false;
}

// Asks the manager about the address without dereferencing it here, so a pointer to a window that
// is gone can be tested. A window without a manager takes no window for live, which makes
// SendMessage, AddChild and the z-order calls answer false.
bool cKRWin::IsLive(cIKRWin* window) {
    return window && mWinMgr && mWinMgr->IsWindowValid(window);
}

// --- messages -----------------------------------------------------------------------

bool cKRWin::DoMessage(cKRMessage* message) {
    if (!message) return false;
    // A hook that answers true swallows the message: neither the later hooks nor the handlers see
    // it.
    if (OfferToHooks(message)) return true;
    return DispatchMessage(message);
}

// A hook may send this window another message, so passes can nest. Each pass restores the flag it
// found, and only the outermost, which found false, carries out the pending removals. A hook added
// during a pass goes into mHooks and not into the copy, so it first sees a later message.
bool cKRWin::OfferToHooks(cKRWinMessage* message) {
    if (mHooks.empty()) return false;
    const bool wasInCall = std::exchange(mInHookCall, true);
    // The list does not change during the loop: removals wait until it ends.
    const std::vector<cIKRWinMessageHook*> hooks = mHooks;
    bool handled = false;
    for (cIKRWinMessageHook* hook : hooks)
        if (hook->OnWinMessage(this, message)) {
            handled = true;
            break;
        }
    mInHookCall = wasInCall;
    if (!mInHookCall) RemovePendingHooks();
    return handled;
}

// Two references are in play: the one from AddMessageHook, dropped when the hook is found in the
// list, and the one the pending entry took. If a hook added once was removed twice in one pass,
// the second entry no longer finds it and drops only its own reference.
void cKRWin::RemovePendingHooks() {
    for (cIKRWinMessageHook* hook : std::exchange(mPendingHookRemovals, {})) {
        auto it = std::find(mHooks.begin(), mHooks.end(), hook);
        if (it != mHooks.end()) {
            mHooks.erase(it);
            hook->Release();
        }
        hook->Release();
    }
}

bool cKRWin::AddMessageHook(cIKRWinMessageHook* hook) {
    if (!hook) return false;
    hook->AddRef();
    mHooks.push_back(hook);
    return true;
}

bool cKRWin::RemoveMessageHook(cIKRWinMessageHook* hook) {
    auto it = std::find(mHooks.begin(), mHooks.end(), hook);
    if (it == mHooks.end()) return false;
    // During a pass the hook stays in mHooks with an extra reference, since the running loop still
    // holds its bare pointer. It may still be called for the current message.
    if (mInHookCall) {
        hook->AddRef();
        mPendingHookRemovals.push_back(hook);
        return true;
    }
    mHooks.erase(it);
    hook->Release();
    return true;
}

bool cKRWin::DispatchMessage(cKRWinMessage* m) {
    // The mouse fields are decoded for every message, though only the mouse cases use them. A type
    // without a case answers false.
    const int32_t x = KRWinMouseX(*m), y = KRWinMouseY(*m);
    const uint32_t modifiers = KRWinMouseModifiers(*m);
    switch (m->type) {
        case kKRWinDeleteWindow: return DeleteWindow(reinterpret_cast<cIKRWin*>(m->param1));
        case kKRWinCommand: return OnCommand(m->param1, m->param2);
        case kKRWinCharacter: return OnCharacter(uint32_t(m->param1 & 0xff));
        case kKRWinKeyDown:
        case kKRWinKeyUp: {
            const bool handled = m->type == kKRWinKeyDown ? OnKeyDown(uint32_t(m->param1), m->param2, m->param3)
                                                          : OnKeyUp(uint32_t(m->param1), m->param2, m->param3);
            // Accelerators get a key only after the window's own handler has refused it, so a
            // control that handles a key hides the shortcut on it.
            if (!handled && mAccelerators) return TranslateAccelerator(m);
            return handled;
        }
        case kKRWinLeftDown: return OnLeftDown(x, y, modifiers);
        case kKRWinRightDown: return OnRightDown(x, y, modifiers);
        case kKRWinLeftUp: return OnLeftUp(x, y, modifiers);
        case kKRWinRightUp: return OnRightUp(x, y, modifiers);
        case kKRWinMouseMove: return OnMouseMove(x, y, modifiers);
        case kKRWinMouseWheel:
            return OnMouseWheel(intptr_t(m->param1), intptr_t(m->param2), modifiers, KRWinMouseWheel(*m));
        case kKRWinFocusLost: return OnFocusLost(reinterpret_cast<cIKRWin*>(m->param1));
        case kKRWinFocusGained: return OnFocusGained(reinterpret_cast<cIKRWin*>(m->param1));
        case kKRWinCaptureChanged:
            return OnCaptureChanged(reinterpret_cast<cIKRWin*>(m->param1), reinterpret_cast<cIKRWin*>(m->param2));
        case kKRWinMouseEnter: return OnMouseEnter(reinterpret_cast<cIKRWin*>(m->param1));
        case kKRWinMouseExit: return OnMouseExit(reinterpret_cast<cIKRWin*>(m->param1));
        case kKRWinTick: return OnTick(uint32_t(m->param1));
        default: return false;
    }
}

bool cKRWin::OnFocusGained(cIKRWin*) {
    // A hidden window cannot hold the focus: it goes on to the notify target.
    if (!IsVisible() && mWinMgr && IsLive(mNotifyTarget)) mWinMgr->SetFocus(mNotifyTarget);
    return false;
}

bool cKRWin::SetAccelerators(cIKRWinAccelerators* table) {
    // The new table is referenced before the old one is released, so setting the same table again
    // cannot drop its last reference. Null just removes the table, as Shutdown does.
    if (table) table->AddRef();
    if (mAccelerators) mAccelerators->Release();
    mAccelerators = table;
    return true;
}

bool cKRWin::TranslateAccelerator(cKRWinMessage* message) {
    return mAccelerators && mAccelerators->TranslateAccelerator(this, message);
}

bool cKRWin::SendMessage(cIKRWin* target, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
    cKRWinMessage message{kind, p1, p2, p3};
    return SendMessage(target, &message);
}

bool cKRWin::SendMessage(cIKRWin* target, cKRWinMessage* message) {
    // The target handles the message before this returns, and its answer is the result. A target
    // that is no longer live gives false.
    return IsLive(target) && target->DoMessage(message);
}

bool cKRWin::PostMessage(cIKRWin* target, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
    // The message is a local that ends with this call, so the manager cannot keep the pointer for
    // later delivery.
    const cKRWinMessage message{kind, p1, p2, p3};
    return PostMessage(target, &message);
}

bool cKRWin::PostMessage(cIKRWin* target, const cKRWinMessage* message) {
    return mWinMgr && mWinMgr->PostMessage(target, message);
}

// --- life ---------------------------------------------------------------------------

bool cKRWin::Init() {
    if (!TestFlag(kKRWinFlagInitialized)) mFlags |= kKRWinFlagInitialized;
    // A hidden window with the buffer flag gets no buffer here; SetVisibleSideEffects asks for it
    // when the window is shown.
    if (TestFlag(kKRWinFlagPixelBuffer) && IsVisible()) {
        UpdatePixelBuffer(true);
        if (TargetsCurrentAfterBufferUpdate()) return true;
    }
    UpdateTargetTree();
    return true;
}

// UpdatePixelBuffer ends by updating the targets of the whole subtree, then moves the
// children and marks the window dirty: with no children, nothing that the targets are made
// from has changed since, and updating them again would give the same answers.
bool cKRWin::TargetsCurrentAfterBufferUpdate() const {
    return mChildren->items.empty();
}

bool cKRWin::Shutdown() {
    // The flag is cleared before anything else, so a nested or second call returns at once.
    if (!TestFlag(kKRWinFlagInitialized)) return true;
    mFlags &= ~kKRWinFlagInitialized;
    if (TestFlag(kKRWinFlagTicks)) {
        if (mWinMgr) mWinMgr->StopTicks(this);
        mFlags &= ~kKRWinFlagTicks;
    }
    SetAccelerators(nullptr);
    // The lists are emptied before the releases, so a hook whose release calls back into this
    // window finds no hooks left.
    for (cIKRWinMessageHook* hook : std::exchange(mHooks, {})) hook->Release();
    for (cIKRWinMessageHook* hook : std::exchange(mPendingHookRemovals, {})) hook->Release();
    // Hiding comes before the children are deleted: its test for the mouse being over a descendant
    // climbs their parent pointers. It does nothing for a window already hidden, so the buffer is
    // given up explicitly below.
    Hide();
    DeleteAllChildren();
    UpdatePixelBuffer(false);
    for (auto& [id, object] : mProperties.TakeAll()) object->Release();
    return true;
}

bool cKRWin::SetWinMgr(cIKRWinMgr* manager) {
    mWinMgr = manager;
    return mWinMgr != nullptr;
}

bool cKRWin::SetKeyboardState(cBQKeyState* state) {
    mKeyboard = state;
    return mKeyboard != nullptr;
}

cIKRWin* cKRWin::GetRootWindow() {
    return mWinMgr ? mWinMgr->GetRootWindow() : nullptr;
}

cIKRWin* cKRWin::RootWindowAtPoint(int32_t x, int32_t y) {
    return mWinMgr ? mWinMgr->RootWindowAtPoint(x, y) : nullptr;
}

// Changes only this window's side of the link: AddChild puts it into the new parent's list, and a
// null parent leaves the old list alone. Moving from parent A to B calls A's RemoveChild, which
// comes back here with null for a live window and gives up A's reference. A notify target that was
// A becomes B, while one set to some other window is kept.
bool cKRWin::SetParent(cIKRWin* parent) {
    if (parent == mParent) return true;
    if (mParent && parent) {
        if (!mParent->RemoveChild(this)) return false;
    }
    if (mNotifyTarget && mNotifyTarget == mParent) mNotifyTarget = nullptr;
    if (!mNotifyTarget) mNotifyTarget = parent;
    mParent = parent;
    return true;
}

bool cKRWin::SetNotifyTarget(cIKRWin* target) {
    mNotifyTarget = target;
    return true;
}

// --- children -----------------------------------------------------------------------

cKRWinChildList* cKRWin::WritableChildList() {
    // Edits of the child list must go through here and use the returned list, as the old one may
    // now belong to a walk. The shared empty list is replaced, a list being walked is copied, and
    // any other is edited in place. The copy has the same order, so an index found just before the
    // call still fits.
    if (mChildren == cKRWinChildList::Empty()) {
        mChildren = new cKRWinChildList;  // the first child
    } else if (mChildren->uses > 0) {
        // The walkers keep the old snapshot; its last walker frees it.
        mChildren->current = false;
        mChildren = mChildren->Copy();
    }
    return mChildren;
}

int32_t cKRWin::GetChildCount() {
    return int32_t(mChildren->items.size());
}

bool cKRWin::IsChild(cIKRWin* window) {
    return window && FindChildIndex(window) < mChildren->items.size();
}

// Children go in at the front and lists of many rows take their oldest out first: the
// search runs from the back, after a look at the front, where the child just added (which
// is brought to the top next, with its ancestors) is. The list's size when the window is
// not in it.
size_t cKRWin::FindChildIndex(cIKRWin* window) const {
    const auto& items = mChildren->items;
    if (!items.empty() && items.front() == window) return 0;
    // The reverse position is turned back into a forward index: with five children and a match at
    // index 3, rend() - found is 4, and 4 - 1 gives 3.
    const auto found = std::find(items.rbegin(), items.rend(), window);
    return found == items.rend() ? items.size() : size_t(items.rend() - found) - 1;
}

bool cKRWin::AddChild(cIKRWin* child) {
    // A window in the list has this window as its parent: any other needs no search.
    if (!IsLive(child) || (child->GetParent() == this && IsChild(child)) || child == this) return false;
    // A window cannot become its own ancestor's child: the tree would become a cycle.
    if (child->IsAncestorOf(this)) return false;
    // The parent is set before Init, so that the child's target update can already see its new
    // ancestors. When Init fails the list has not been touched yet; the child ends without a
    // parent, even if it came from another one.
    if (!child->SetParent(this)) return false;
    if (!child->Init()) {
        child->Shutdown();
        child->SetParent(nullptr);
        return false;
    }
    cKRWinChildList* list = WritableChildList();
    // The list owns one reference, which RemoveChild gives back. The front of the list is the top
    // of the z-order, so a new child appears above its siblings.
    child->AddRef();
    list->items.insert(list->items.begin(), child);
    child->UpdateAbsoluteArea();
    child->UpdatePixelBuffer(child->TestFlag(kKRWinFlagPixelBuffer));
    // The casts here require children and parents to be cKRWin objects, not just implementations
    // of the interface.
    if (!static_cast<cKRWin*>(child)->TargetsCurrentAfterBufferUpdate()) child->UpdateTargetTree();
    if (child->TestFlag(kKRWinFlagDelayedPlot) && mParent) static_cast<cKRWin*>(mParent)->MarkChildrenDirtyChain();
    return true;
}

bool cKRWin::RemoveChild(cIKRWin* child) {
    if (!child) return false;
    const size_t index = FindChildIndex(child);
    if (index >= mChildren->items.size()) return false;
    cKRWinChildList* list = WritableChildList();
    list->items.erase(list->items.begin() + std::ptrdiff_t(index));
    // The manager forgets the child while it is still linked, and the parent is cleared before the
    // release below, which may be the last. A true answer from IsLive also means that mWinMgr is
    // not null.
    if (IsLive(child)) {
        mWinMgr->ForgetWindow(child);
        child->SetParent(nullptr);
    }
    child->Release();
    MarkDirty();
    return true;
}

bool cKRWin::DeleteWindow(cIKRWin* window) {
    return mWinMgr && mWinMgr->DeleteWindow(window);
}

bool cKRWin::DeleteChild(cIKRWin* child) {
    if (!IsLive(child)) return false;
    // RemoveChild drops the list's reference, so this one keeps the child alive until the manager
    // has been told. The result covers the shutdown and the removal only, not the manager's
    // answer.
    cKRAutoRef<cIKRWin> hold(child);
    const bool shut = child->Shutdown();
    const bool removed = RemoveChild(child);
    mWinMgr->DeleteWindow(child);
    return shut && removed;
}

bool cKRWin::DeleteAllChildren() {
    // One pass over a snapshot: while deletions are deferred the children stay in the
    // list until the manager flushes, so looping until the list is empty would not end.
    if (!mWinMgr) return mChildren->items.empty();
    cChildWalk walk(this);
    bool all = true;
    for (cIKRWin* child : walk.Items())
        if (!mWinMgr->DeleteWindow(child)) all = false;
    return all;
}

// Climbs the parent links, so the cost is the depth and not the size of the tree. A window is not
// its own descendant.
bool cKRWin::IsDescendantOf(cIKRWin* window) {
    if (!window) return false;
    for (const cKRWin* p = ParentWin(); p; p = p->ParentWin())
        if (p == window) return true;
    return false;
}

bool cKRWin::IsAncestorOf(cIKRWin* window) {
    return window && window != this && window->IsDescendantOf(this);
}

cIKRWin* cKRWin::FindChild(uint32_t id) {
    for (cIKRWin* child : mChildren->items)
        if (child->GetId() == id) return child;
    return nullptr;
}

// Searches depth first from the front and looks at this window last: if a window and its child
// both have id 5, the child is returned. Unlike FindChild, it can return this window itself.
cIKRWin* cKRWin::FindDescendant(uint32_t id) {
    cChildWalk walk(this);
    for (cIKRWin* child : walk.Items())
        if (cIKRWin* found = child->FindDescendant(id)) return found;
    return mId == id ? this : nullptr;
}

bool cKRWin::FindChildAs(uint32_t id, uint32_t iid, void** out) {
    cIKRWin* found = FindChild(id);
    return found && found->QueryInterface(iid, out);
}

bool cKRWin::FindDescendantAs(uint32_t id, uint32_t iid, void** out) {
    cIKRWin* found = FindDescendant(id);
    return found && found->QueryInterface(iid, out);
}

cIKRWin* cKRWin::FindChildByHotKey(uint32_t key, uint32_t modifiers) {
    for (cIKRWin* child : mChildren->items)
        if (child->IsHotKey(key, modifiers)) return child;
    return nullptr;
}

bool cKRWin::EnumerateChildren(uint32_t iid, tKRWinChildCallback callback, void* user) {
    if (!callback) return false;
    // A window with no references is not held, because dropping a temporary reference would bring
    // the count back to zero and could destroy it.
    cKRAutoRef<cIKRWin> hold(GetRefCount() > 0 ? this : nullptr);  // callbacks may delete it
    cChildWalk walk(this);
    bool all = true;
    for (cIKRWin* child : walk.Items()) {
        // A callback that answers false makes the result false but does not stop the walk.
        // Children without the requested interface are skipped and do not affect the result; the
        // reference to a queried interface lasts only for its callback.
        if (iid == cIKRWin::kIID) {
            if (!callback(this, child->GetId(), child, user)) all = false;
            continue;
        }
        cKRAutoRef<cIKRUnknown> face;
        if (child->QueryInterface(iid, face.ReceiveVoid()) && !callback(this, child->GetId(), face, user))
            all = false;
    }
    return all;
}

// --- z-order ------------------------------------------------------------------------

bool cKRWin::MoveChildTo(cIKRWin* child, size_t position) {
    // The position counts in the list without the child. Moving A to 1 in A, B, C leaves B, C and
    // then gives B, A, C. A position past the end is cut to the end, which lets SendChildToBottom
    // pass the full count.
    cKRWinChildList* list = WritableChildList();
    auto it = std::find(list->items.begin(), list->items.end(), child);
    if (it == list->items.end()) return false;
    list->items.erase(it);
    position = std::min(position, list->items.size());
    list->items.insert(list->items.begin() + ptrdiff_t(position), child);
    Invalidate();
    return true;
}

static size_t IndexOf(const tKRWinChildItems& items, cIKRWin* window) {
    return size_t(std::find(items.begin(), items.end(), window) - items.begin());
}

bool cKRWin::BringChildToTop(cIKRWin* child) {
    if (!IsLive(child) || !IsChild(child)) return false;
    // The ancestors are raised first, whatever the child's own flags: a child that is not sortable
    // keeps its place and gives false, but the windows around it may still have come forward.
    if (mParent) mParent->BringChildToTop(this);
    if (!child->TestFlag(kKRWinFlagSortable)) return false;
    if (mChildren->items.front() == child) return true;
    return MoveChildTo(child, 0);
}

bool cKRWin::BringChildToTopById(uint32_t id) {
    return BringChildToTop(FindChild(id));
}

bool cKRWin::BringToTop() {
    return mParent && mParent->BringChildToTop(this);
}

bool cKRWin::SendChildToBottom(cIKRWin* child) {
    if (!IsLive(child) || !IsChild(child) || !child->TestFlag(kKRWinFlagSortable)) return false;
    return MoveChildTo(child, mChildren->items.size());
}

bool cKRWin::SendToBottom() {
    return mParent && mParent->SendChildToBottom(this);
}

// Does not ask for the sortable flag, unlike moving to the top or bottom. A child already at the
// top counts as success and causes no repaint.
bool cKRWin::MoveChildUp(cIKRWin* child) {
    if (!IsLive(child) || !IsChild(child)) return false;
    const size_t index = IndexOf(mChildren->items, child);
    return index == 0 || MoveChildTo(child, index - 1);
}

bool cKRWin::MoveChildDown(cIKRWin* child) {
    if (!IsLive(child) || !IsChild(child)) return false;
    const size_t index = IndexOf(mChildren->items, child);
    return index + 1 >= mChildren->items.size() || MoveChildTo(child, index + 1);
}

bool cKRWin::PlaceChildRelativeTo(cIKRWin* child, cIKRWin* reference, bool above) {
    if (!IsChild(child) || !IsChild(reference) || child == reference) return false;
    cKRWinChildList* list = WritableChildList();
    list->items.erase(list->items.begin() + ptrdiff_t(IndexOf(list->items, child)));
    // The reference is looked up after the erase, which may have shifted it. In A, B, C, placing A
    // below C leaves B, C, finds C at 1 and inserts at 2, giving B, C, A; placing it above inserts
    // at 1, giving B, A, C.
    const size_t at = IndexOf(list->items, reference) + (above ? 0 : 1);
    list->items.insert(list->items.begin() + ptrdiff_t(at), child);
    Invalidate();
    return true;
}

bool cKRWin::PlaceRelativeTo(cIKRWin* sibling, bool above) {
    return mParent && mParent->PlaceChildRelativeTo(this, sibling, above);
}

// --- geometry -----------------------------------------------------------------------

// Geometry may come from scripts: sums are made in 64 bits and clamped to 32.
static int32_t Clamp32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool cKRWin::GetArea(cKRRect* out) {
    if (!out) return false;
    *out = mArea;
    return true;
}

bool cKRWin::GetAbsoluteArea(cKRRect* out) {
    if (!out) return false;
    *out = mAbsoluteArea;
    return true;
}

// The other setters of size and position end here. A reversed pair of edges gives an empty area,
// not a negative size: left 10 with right 4 is stored as 10 to 10.
bool cKRWin::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Width and height must fit 32 bits as well as the edges.
    const int64_t width = std::clamp<int64_t>(int64_t(right) - left, 0, INT32_MAX);
    const int64_t height = std::clamp<int64_t>(int64_t(bottom) - top, 0, INT32_MAX);
    const cKRRect area{left, top, Clamp32(left + width), Clamp32(top + height)};
    const bool resized = area.right - area.left != GetWidth() || area.bottom - area.top != GetHeight();
    mArea = area;
    // Handlers of the children may drop the last other reference of this window.
    cKRAutoRef<cIKRWin> hold(GetRefCount() > 0 ? this : nullptr);
    // The children compute their places from this window's width and height, so mArea must already
    // hold the new area. A plain move skips this step. A child that changes size runs its own
    // SetArea, which carries the layout further down.
    if (resized) {
        constexpr uint32_t kAnchored =
            kKRWinFlagAnchorRight | kKRWinFlagAnchorBottom | kKRWinFlagStretchWidth | kKRWinFlagStretchHeight;
        cChildWalk walk(this);
        for (cIKRWin* child : walk.Items())
            if (child->TestFlag(kAnchored)) {
                const cKRRect anchor = *child->AnchorRect();
                child->SetAnchorRect(&anchor);
            }
        if (TestFlag(kKRWinFlagPixelBuffer)) UpdatePixelBuffer(true);
    }
    UpdateAbsoluteArea();
    UpdateDrawRectsTree();
    return true;
}

bool cKRWin::SetAreaRect(const cKRRect* rect) {
    return rect && SetArea(rect->left, rect->top, rect->right, rect->bottom);
}

bool cKRWin::SetWidth(int32_t width) {
    return SetArea(mArea.left, mArea.top, Clamp32(int64_t(mArea.left) + width), mArea.bottom);
}

bool cKRWin::SetHeight(int32_t height) {
    return SetArea(mArea.left, mArea.top, mArea.right, Clamp32(int64_t(mArea.top) + height));
}

bool cKRWin::SetSize(int32_t width, int32_t height) {
    return SetArea(mArea.left, mArea.top, Clamp32(int64_t(mArea.left) + width), Clamp32(int64_t(mArea.top) + height));
}

// Only right and bottom are read, as width and height; left and top are ignored.
bool cKRWin::SetSizePoint(const cKRRect* point) {
    return point && SetSize(point->right, point->bottom);
}

bool cKRWin::MoveTo(int32_t x, int32_t y) {
    return SetArea(x, y, Clamp32(int64_t(x) + GetWidth()), Clamp32(int64_t(y) + GetHeight()));
}

bool cKRWin::MoveBy(int32_t dx, int32_t dy) {
    return MoveTo(Clamp32(int64_t(mArea.left) + dx), Clamp32(int64_t(mArea.top) + dy));
}

// Stores the followed edges as distances from the parent's right or bottom edge. In a parent 200
// wide, an area from 150 to 190 anchored right becomes -50 to -10, while a stretched one becomes
// 150 to -10. Stretching wins when both flags are set. The area and the parent's size must belong
// together at the time of the call, so capture before the parent is resized.
bool cKRWin::CaptureAnchors() {
    mAnchorRect = mArea;
    if (!mParent) return true;
    const int32_t w = mParent->GetWidth(), h = mParent->GetHeight();
    if (TestFlag(kKRWinFlagStretchWidth)) {
        mAnchorRect.right = Clamp32(int64_t(mAnchorRect.right) - w);
    } else if (TestFlag(kKRWinFlagAnchorRight)) {
        mAnchorRect.left = Clamp32(int64_t(mAnchorRect.left) - w);
        mAnchorRect.right = Clamp32(int64_t(mAnchorRect.right) - w);
    }
    if (TestFlag(kKRWinFlagStretchHeight)) {
        mAnchorRect.bottom = Clamp32(int64_t(mAnchorRect.bottom) - h);
    } else if (TestFlag(kKRWinFlagAnchorBottom)) {
        mAnchorRect.top = Clamp32(int64_t(mAnchorRect.top) - h);
        mAnchorRect.bottom = Clamp32(int64_t(mAnchorRect.bottom) - h);
    }
    return true;
}

bool cKRWin::SetAnchorRect(const cKRRect* rect) {
    if (!rect) return false;
    // Undoes the arithmetic of CaptureAnchors with the parent's present size: at width 300, -50 to
    // -10 becomes 250 to 290, and a stretched 150 to -10 becomes 150 to 290. The stored rectangle
    // keeps its relative form, so repeated resizes do not add up errors.
    mAnchorRect = *rect;
    cKRRect area = *rect;
    if (mParent) {
        const int64_t w = mParent->GetWidth(), h = mParent->GetHeight();
        if (TestFlag(kKRWinFlagStretchWidth)) {
            area.right = Clamp32(area.right + w);
        } else if (TestFlag(kKRWinFlagAnchorRight)) {
            area.left = Clamp32(area.left + w);
            area.right = Clamp32(area.right + w);
        }
        if (TestFlag(kKRWinFlagStretchHeight)) {
            area.bottom = Clamp32(area.bottom + h);
        } else if (TestFlag(kKRWinFlagAnchorBottom)) {
            area.top = Clamp32(area.top + h);
            area.bottom = Clamp32(area.bottom + h);
        }
    }
    // An unchanged area is not set again, which spares the walk through the subtree and its
    // updates.
    if (area.left != mArea.left || area.top != mArea.top || area.right != mArea.right || area.bottom != mArea.bottom)
        return SetAreaRect(&area);
    return true;
}

bool cKRWin::UpdateAbsoluteArea() {
    // Sums the offsets of the ancestors and does not read their cached absolute areas, so the
    // result is right even while a parent's cache is out of date. A window at left 5 in a parent
    // at 20 under a root at 0 gets 25.
    int64_t dx = mArea.left, dy = mArea.top;
    for (const cKRWin* p = ParentWin(); p; p = p->ParentWin()) dx += p->mArea.left, dy += p->mArea.top;
    mAbsoluteArea = {Clamp32(dx), Clamp32(dy), Clamp32(dx + GetWidth()), Clamp32(dy + GetHeight())};
    cChildWalk walk(this);
    for (cIKRWin* child : walk.Items()) child->UpdateAbsoluteArea();
    return true;
}

bool cKRWin::LocalToRoot(int32_t* x, int32_t* y) {
    if (!x || !y) return false;
    *x = Clamp32(int64_t(*x) + mAbsoluteArea.left);
    *y = Clamp32(int64_t(*y) + mAbsoluteArea.top);
    return true;
}

bool cKRWin::RootToLocal(int32_t* x, int32_t* y) {
    if (!x || !y) return false;
    *x = Clamp32(int64_t(*x) - mAbsoluteArea.left);
    *y = Clamp32(int64_t(*y) - mAbsoluteArea.top);
    return true;
}

bool cKRWin::ConvertPoint(cIKRWin* to, int32_t* x, int32_t* y) {
    // Root coordinates are the common ground, so both absolute areas must be current. From a
    // window at 30, 40 to one at 10, 10, the point 5, 5 becomes 35, 45 and then 25, 35.
    return to && LocalToRoot(x, y) && to->RootToLocal(x, y);
}

bool cKRWin::CenterIn(const cKRRect* rect) {
    if (!rect) return false;
    // The rectangle is in the parent's coordinates, like the area. A window larger than it sticks
    // out on both sides: width 100 in a rectangle 50 wide starts 25 to the left of it.
    const int64_t left = rect->left + (rect->Width() - GetWidth()) / 2;
    const int64_t top = rect->top + (rect->Height() - GetHeight()) / 2;
    return MoveTo(Clamp32(left), Clamp32(top));
}

bool cKRWin::FitRect(cKRRect* rect, int32_t margin) {
    if (!rect) return false;
    const int64_t width = GetWidth(), height = GetHeight();
    if (rect->left < 0) rect->left = margin;
    if (rect->top < 0) rect->top = margin;
    // The size is measured before the right and bottom corrections, which shift the rectangle and
    // keep that size. In a window 100 wide with margin 4, 80 to 120 becomes 56 to 96. A rectangle
    // 120 wide also ends at 96 but starts at -24, and the false answer tells the caller that it
    // did not fit.
    const int64_t rw = rect->Width(), rh = rect->Height();
    if (rect->right > width) {
        rect->right = Clamp32(width - margin);
        rect->left = Clamp32(rect->right - rw);
    }
    if (rect->bottom > height) {
        rect->bottom = Clamp32(height - margin);
        rect->top = Clamp32(rect->bottom - rh);
    }
    return rw + margin <= width && rh + margin <= height;
}

// --- hit tests ----------------------------------------------------------------------

bool cKRWin::HitTestLocal(int32_t x, int32_t y) {
    // The unsigned comparison rejects negative values too: -1 becomes 4294967295. The right and
    // bottom edges are outside, so a window 10 wide is hit at 0 to 9.
    if (uint32_t(x) >= uint32_t(GetWidth()) || uint32_t(y) >= uint32_t(GetHeight())) return false;
    // A container has no surface of its own: it is hit only where a visible child finds a window.
    // The children expect root coordinates, hence the conversion.
    if (TestFlag(kKRWinFlagContainer)) {
        int32_t rx = x, ry = y;
        LocalToRoot(&rx, &ry);
        cChildWalk walk(this);
        for (cIKRWin* child : walk.Items())
            if (child->IsVisible() && child->WindowAtPoint(rx, ry)) return true;
        return false;
    }
    if (TestFlag(kKRWinFlagMouseTransparent) && IsTransparentAt(x, y)) return false;
    return true;
}

bool cKRWin::HitTest(int32_t x, int32_t y) {
    RootToLocal(&x, &y);
    return HitTestLocal(x, y);
}

bool cKRWin::HitTestParent(int32_t x, int32_t y) {
    return HitTestLocal(Clamp32(int64_t(x) - mArea.left), Clamp32(int64_t(y) - mArea.top));
}

// The first match from the front wins, and children are asked before this window's own bounds are
// tested, so a child reaching outside its parent can still be found. Hidden children are skipped
// with their whole subtree.
cIKRWin* cKRWin::WindowAt(int32_t x, int32_t y, bool forMouse) {
    cChildWalk walk(this);
    for (cIKRWin* child : walk.Items()) {
        if (!child->IsVisible() || (forMouse && child->TestFlag(kKRWinFlagIgnoreMouse))) continue;
        if (cIKRWin* found = forMouse ? child->MouseWindowAtPoint(x, y) : child->WindowAtPoint(x, y)) return found;
    }
    return HitTest(x, y) ? this : nullptr;
}

// --- mouse routing ------------------------------------------------------------------

bool cKRWin::RouteMouseMessage(cKRWinMessage* message) {
    if (!message) return false;
    const int32_t x = int32_t(message->param1), y = int32_t(message->param2);
    const uint32_t kind = message->type;
    cKRAutoRef<cIKRWin> hold(GetRefCount() > 0 ? this : nullptr);
    {
        cChildWalk walk(this);
        // The first child that accepts the point gets the message and its answer is final; no
        // sibling is tried after a refusal. Disabled children accept only moves, so a click on one
        // goes on to what lies behind it or to this window.
        for (cIKRWin* child : walk.Items())
            if (child->IsVisible() && !child->TestFlag(kKRWinFlagIgnoreMouse) && child->HitTest(x, y) &&
                (kind == kKRWinMouseMove || child->IsEnabled()))
                return child->RouteMouseMessage(message);
    }
    if (TestFlag(kKRWinFlagIgnoreMouse) || !IsVisible()) return false;
    if (!IsEnabled() && kind != kKRWinMouseMove) return false;
    // Raising and focusing come before delivery, so the button handler already runs with the focus
    // set if the manager granted it.
    if (IsEnabled() && (kind == kKRWinLeftDown || kind == kKRWinRightDown || kind == kKRWinMiddleDown)) {
        BringToTop();
        if (mWinMgr) mWinMgr->SetFocus(this);
    }
    int32_t lx = x, ly = y;
    RootToLocal(&lx, &ly);
    // Only the final receiver rewrites the message, since the levels above it still test in root
    // coordinates. The caller's message is changed in place and comes back with local ones.
    message->param1 = uintptr_t(uint32_t(lx));
    message->param2 = uintptr_t(uint32_t(ly));
    if (kind == kKRWinMouseMove && IsEnabled()) ApplyCursor();
    if (mWinMgr) mWinMgr->SetMouseOver(this);
    return DoMessage(message);
}

bool cKRWin::ApplyCursor() {
    cIBQCursorSet* set = mWinMgr ? mWinMgr->GetCursorSet() : nullptr;
    if (!set) return false;
    // The fallback cursor is looked up on first use and then kept, so a cursor set with SetCursor
    // takes precedence.
    if (!mCursor) mCursor = set->Find(1);
    if (!mCursor) return false;
    set->Select(mCursor);
    return true;
}

bool cKRWin::SetCursor(cIBQCursor* cursor, bool apply) {
    mCursor = cursor;
    return !apply || ApplyCursor();
}

// --- flags --------------------------------------------------------------------------

bool cKRWin::Show() {
    SetFlag(kKRWinFlagVisible, true);
    return true;
}

bool cKRWin::Hide() {
    SetFlag(kKRWinFlagVisible, false);
    return true;
}

// Returns the whole flag word, not success. Side effects run only when a bit really changed and
// the mask is exactly one of the flags below: a combined mask, such as visible with enabled,
// changes the bits but ends in the default case. Set such flags one at a time.
uint32_t cKRWin::SetFlag(uint32_t mask, bool on) {
    const uint32_t old = mFlags;
    mFlags = on ? (mFlags | mask) : (mFlags & ~mask);
    if (mFlags == old) return mFlags;
    cKRAutoRef<cIKRWin> hold(GetRefCount() > 0 ? this : nullptr);
    switch (mask) {
        case kKRWinFlagVisible: SetVisibleSideEffects(on); break;
        case kKRWinFlagEnabled:
            // A disabled window gives up capture and focus. The focus moves only to a live notify
            // target; without one it stays where it is.
            if (!on && mWinMgr) {
                if (mWinMgr->GetCapture() == this) mWinMgr->ReleaseCapture(this);
                if (mWinMgr->GetFocus() == this && IsLive(mNotifyTarget)) mWinMgr->SetFocus(mNotifyTarget);
            }
            break;
        case kKRWinFlagFadeEffects:
            if (on)
                StartFade(IsVisible() ? 255 : 0, mFadeInTime);
            else
                StartFade(255, 0);
            break;
        case kKRWinFlagTicks:
            if (mWinMgr) on ? mWinMgr->StartTicks(this) : mWinMgr->StopTicks(this);
            break;
        // The buffer is wanted only while the window is visible, so setting the flag on a hidden
        // window changes the flag alone and defers the buffer.
        case kKRWinFlagPixelBuffer: UpdatePixelBuffer(on && IsVisible()); break;
        case kKRWinFlagBufferTransparent:
            if (TestFlag(kKRWinFlagPixelBuffer)) {
                SetTransparentKey(on);
                Invalidate();
            }
            break;
        case kKRWinFlagDelayedPlot:
            UpdateTargetTree();
            UpdateDrawRectsTree();
            if (mParent) {
                mParent->Invalidate();
                if (on) static_cast<cKRWin*>(mParent)->MarkChildrenDirtyChain();
            }
            break;
        default: break;
    }
    return mFlags;
}

void cKRWin::SetVisibleSideEffects(bool on) {
    // Descendants keep their own visible flags when this window is hidden or shown, so those with
    // buffers must be told separately if this window has none.
    if (TestFlag(kKRWinFlagPixelBuffer))
        UpdatePixelBuffer(on);
    else
        UpdateBufferedDescendants(on);
    if (!on && mWinMgr) {
        if (mWinMgr->GetFocus() == this && IsLive(mNotifyTarget)) mWinMgr->SetFocus(mNotifyTarget);
        cIKRWin* over = mWinMgr->GetMouseOver();
        if (over && (over == this || over->IsDescendantOf(this))) mWinMgr->SetMouseOver(nullptr);
    }
    if (mParent) {
        // The parent repaints the area the window covered (or now covers).
        const uint32_t flags = mFlags;
        // On a hide the visible bit is already clear, so it is raised just for the parent's
        // Invalidate. The whole saved word is then put back, which also undoes other flag changes
        // made to this window during that call.
        mFlags |= kKRWinFlagVisible;
        mParent->Invalidate();
        mFlags = flags;
        if (TestFlag(kKRWinFlagDelayedPlot)) static_cast<cKRWin*>(mParent)->MarkChildrenDirtyChain();
    }
    mFlags &= ~kKRWinFlagBufferPainted;
    if (TestFlag(kKRWinFlagFadeEffects)) on ? StartFade(0, mFadeInTime) : StartFade(255, 0);
}

// Goes down only through unbuffered children; a buffered one is handed to its own
// UpdatePixelBuffer. One that is itself hidden gets false even when this window is being shown.
void cKRWin::UpdateBufferedDescendants(bool on) {
    cChildWalk walk(this);
    for (cIKRWin* child : walk.Items()) {
        if (child->TestFlag(kKRWinFlagPixelBuffer))
            child->UpdatePixelBuffer(on && child->IsVisible());
        else
            static_cast<cKRWin*>(child)->UpdateBufferedDescendants(on);
        // Moving a child to where it already stands keeps its size, but SetArea still refreshes
        // its absolute area and draw rectangles.
        if (on) child->MoveTo(child->GetLeft(), child->GetTop());
    }
}

bool cKRWin::SetId(uint32_t id) {
    mId = id;
    return true;
}

bool cKRWin::SetSerial(uint32_t serial) {
    mSerial = serial;
    return true;
}

bool cKRWin::SetCaption(const char* caption) {
    mCaption.AssignCString(caption);  // in the buffer it has when the text fits
    return true;
}

bool cKRWin::SetHotKey(uint32_t hotKey) {
    mHotKey = hotKey;
    return true;
}

// --- colours and properties ---------------------------------------------------------

bool cKRWin::GetFillColorWord(uint32_t* out) {
    if (out) *out = mFillColor;
    return true;
}

bool cKRWin::SetFillColorWord(uint32_t rgb) {
    mFillColor = rgb & 0xffffff;
    return true;
}

bool cKRWin::GetFillColor(uint8_t* red, uint8_t* green, uint8_t* blue) {
    if (!red || !green || !blue) return false;
    *red = uint8_t(mFillColor >> 16), *green = uint8_t(mFillColor >> 8), *blue = uint8_t(mFillColor);
    return true;
}

bool cKRWin::SetFillColor(uint8_t red, uint8_t green, uint8_t blue) {
    mFillColor = uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
    return true;
}

bool cKRWin::SetFillDeviceColor(uint32_t color) {
    // DeviceColorToRGB sets the top byte to 0xff, which the mask removes to keep the fill colour
    // in its 0x00RRGGBB form.
    mFillColor = DeviceColorToRGB(color) & 0xffffff;
    return true;
}

uint32_t cKRWin::MakeDeviceColor(uint32_t red, uint32_t green, uint32_t blue) {
    // The target buffer's pixel format comes first and the screen's is the fallback, so a device
    // colour belongs to the target it was made for and must be made again when the target changes.
    // With neither, the result is 0.
    if (mTargetBuffer) return mTargetBuffer->PackRGB(red & 0xff, green & 0xff, blue & 0xff);
    nKRGraphic4::cIApp* app = KRGetGraphicsSystem();
    return app ? app->PackScreenColor(red & 0xff, green & 0xff, blue & 0xff) : 0;
}

uint32_t cKRWin::MakeDeviceColorRGB(uint32_t rgb) {
    return MakeDeviceColor(rgb >> 16 & 0xff, rgb >> 8 & 0xff, rgb & 0xff);
}

uint32_t cKRWin::DeviceColorToRGB(uint32_t color) {
    uint8_t r = 0, g = 0, b = 0;
    if (mTargetBuffer)
        mTargetBuffer->UnpackRGB(color, &r, &g, &b);
    else if (nKRGraphic4::cIApp* app = KRGetGraphicsSystem())
        app->SplitColor(color, &r, &g, &b);
    // The top byte is always 0xff. Without a target or graphics system the parts stay zero and the
    // answer is 0xff000000.
    return 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

bool cKRWin::SetFadeTimes(int32_t fadeIn, int32_t fadeOut) {
    mFadeInTime = fadeIn, mFadeOutTime = fadeOut;
    return true;
}

bool cKRWin::GetFadeTimes(int32_t* fadeIn, int32_t* fadeOut) {
    if (fadeIn) *fadeIn = mFadeInTime;
    if (fadeOut) *fadeOut = mFadeOutTime;
    return true;
}

bool cKRWin::SetColorKey(uint32_t key) {
    mColorKey = key;
    return true;
}

bool cKRWin::GetColorKey(uint32_t* out) {
    if (!out) return false;
    *out = mColorKey;
    return true;
}

bool cKRWin::GetProperty(uint32_t id, cIKRUnknown** out) {
    cIKRUnknown* object = mProperties.Find(id);
    if (!object || !out) return false;
    *out = object;
    // The caller owns this reference. When the id is not found, the out pointer is left untouched.
    object->AddRef();
    return true;
}

bool cKRWin::SetProperty(uint32_t id, cIKRUnknown* object) {
    // Referencing the new object first keeps it alive when the same object is set again and its
    // old reference is released below. The map then owns this reference; a null object just
    // removes the entry.
    if (object) object->AddRef();
    // The old object goes before the new one is filed: its release may set properties.
    if (cIKRUnknown* old = mProperties.Take(id)) old->Release();
    if (object) mProperties.Put(id, object);
    return true;
}

bool cKRWin::EnumProperties(tKRWinPropertyCallback callback, void* user) {
    if (!callback) return false;
    // A copy: callbacks may change the properties.
    std::vector<std::pair<uint32_t, cKRAutoRef<cIKRUnknown>>> items;
    for (auto& [id, object] : mProperties.Entries()) items.emplace_back(id, object);
    // The first callback that answers false ends the enumeration, unlike EnumerateChildren. The
    // copy holds references, so an object whose property is removed meanwhile is still passed on
    // alive.
    for (auto& [id, object] : items)
        if (!callback(this, id, object, user)) return false;
    return true;
}
