/*
 * Runs a drag from the button press on a registered source window to its drop or cancel. The hook
 * on the source stores a pending record at left button down; once the cursor passes the start
 * distance, the drag window appears and takes focus and capture. From then on its mouse moves
 * drive TrackCursor, which moves the picture and picks the target, while its button, key and
 * capture events end the drag through Drop or CancelDrag. Everything works on the one record in
 * mRecord, where a nonzero kind means a drag is running. Notified windows may end the drag from
 * inside a handler, so BeginShownDrag and TrackCursor check IsDragging again before going on.
 */
#include "windows/KRWinDragService.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferFormat.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t kEscapeKey = 27;
constexpr uint32_t kSnapshotLock = kTovLockWrite | 0x2;

// A new buffer of the size and format, made by class id or, without a factory, directly.
cKRAutoRef<cITovBuffer> NewBuffer(int32_t width, int32_t height, const cTovBufferFormat& format) {
    cKRAutoRef<cITovBuffer> buffer;
    // A factory that fails and one that succeeds with a null buffer both lead to the direct
    // construction. The result is empty when Init refuses the size or format, so the caller must
    // test it.
    if (!KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()) || !buffer)
        KRQueryInterface(cTovBuffer::Create(), buffer.Receive());
    if (!buffer || !buffer->Init(width, height, format.format, format.bitsPerPixel)) return {};
    return buffer;
}

}  // namespace

// Kind 0 is what marks the record as idle. The format, grab point, cursor, picture selector and
// pending flag keep their old values, so check IsDragging before trusting them.
void sKRWinDragRecord::Clear() {
    kind = 0;
    data = cKRVariant();
    source.Reset();
    target.Reset();
    image.Reset();
    image2.Reset();
}

cKRWinDragService::cKRWinDragService() : cKRSystemService(kServiceID, kServicePriority), mManager(KRGetWinMgr()) {
    SetServiceTickPriority(kServicePriority);
}

cIKRUnknown* cKRWinDragService::Create() {
    return static_cast<cIKRSystemService*>(new cKRWinDragService);
}

// Shutdown returns at once when the service is already inactive, so an earlier explicit call does
// no harm.
cKRWinDragService::~cKRWinDragService() {
    Shutdown();
}

// The drag window and the hook are members that share the service's count, so a reference to
// either one keeps the whole service alive.
bool cKRWinDragService::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinDragService::kIID) return KRAnswerInterface<cIKRWinDragService>(this, out);
    if (iid == cIKRWin::kIID || iid == cIKRWinMessageReceiver::kIID) return KRAnswerInterface<cIKRWin>(&mWindow, out);
    if (iid == cIKRWinMessageHook::kIID) return KRAnswerInterface<cIKRWinMessageHook>(&mHook, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cKRWinDragService::cDragWindow::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWin::kIID || iid == cIKRWinMessageReceiver::kIID) return KRAnswerInterface<cIKRWin>(this, out);
    return mOwner->QueryInterface(iid, out);
}

bool cKRWinDragService::Init() {
    // From here until Shutdown mRecord is not null, which is why methods that have checked mActive
    // use it without another test.
    if (mActive) return true;
    mActive = true;
    if (!mRecord) mRecord = std::make_unique<sKRWinDragRecord>();
    mWindow.SetFlag(kKRWinFlagBufferErase, true);
    mWindow.SetFlag(kKRWinFlagBufferTransparent, true);
    mWindow.SetFlag(kKRWinFlagAlphaBlend, true);
    mWindow.Init();
    return true;
}

bool cKRWinDragService::Shutdown() {
    if (!mActive) return true;
    // Cleared first, so that a StartDrag, CancelDrag or Drop called back from the steps below
    // returns false instead of touching state that is being torn down.
    mActive = false;
    // A drag in progress ends without a word: the source gets its buffer flag back.
    if (IsDragging()) EndDrag();
    if (cIKRWinMgr* manager = WinMgr(); manager && manager->GetCapture() == &mWindow) manager->ReleaseCapture(&mWindow);
    mRecord.reset();
    // The list is moved out before the walk, so mSources is already empty while the hooks come
    // off, and the moved list keeps each window alive for its call.
    for (cKRAutoRef<cIKRWin>& source : std::exchange(mSources, {})) source->RemoveMessageHook(&mHook);
    mFocusBefore.Reset();
    if (cIKRWin* parent = mWindow.GetParent()) parent->RemoveChild(&mWindow);
    mWindow.Shutdown();
    return true;
}

// A running drag is cancelled first, even when the new record is null or of kind 0; such a call is
// just a cancel and returns true. With a nonzero pending only the record is stored, and the window
// waits until OnSourceMove sees enough movement. The pending argument replaces the value in the
// record.
bool cKRWinDragService::StartDrag(const sKRWinDragRecord* record, uint8_t pending) {
    if (!mActive) return false;
    if (IsDragging()) CancelDrag();
    if (!record || record->kind == 0) return true;
    *mRecord = *record;
    mRecord->pending = pending;
    if (pending == 0) ShowDragWindow();
    return true;
}

bool cKRWinDragService::CancelDrag() {
    if (!mActive) return false;
    if (IsDragging()) {
        // A pending drag has announced nothing yet, so it ends without a message.
        if (!mRecord->pending) Notify(mRecord->target, mRecord->source, kMessageDragCancel);
        EndDrag();
    }
    // Released after EndDrag, so a capture change arriving at OnCaptureChanged finds no drag and
    // does not cancel a second time. It stands outside the test above so that a capture left over
    // without a drag goes too.
    if (cIKRWinMgr* manager = WinMgr(); manager && manager->GetCapture() == &mWindow) manager->ReleaseCapture(&mWindow);
    return true;
}

// The capture goes as after a cancel: a drag window left holding it would take every later
// click of the program.
bool cKRWinDragService::Drop() {
    if (!mActive) return false;
    if (mRecord) {
        // Must come before EndDrag: the handlers get a pointer to this record, and EndDrag wipes
        // its data, source and target.
        Notify(mRecord->target, mRecord->source, kMessageDrop);
        EndDrag();
    }
    if (cIKRWinMgr* manager = WinMgr(); manager && manager->GetCapture() == &mWindow) manager->ReleaseCapture(&mWindow);
    return true;
}

// Clears the record, puts the source's buffer flag back when no snapshot was taken, gives
// the keyboard focus back when the drag window still holds it, and takes the drag window
// off the screen at once: left there until the next paint it would catch the next click.
void cKRWinDragService::EndDrag() {
    // Held locally because Clear drops the record's reference while the source's flag still has to
    // be restored.
    cKRAutoRef<cIKRWin> source = mRecord->source;
    mRecord->Clear();
    if (mSnapshotPending && source) source->SetFlag(kKRWinFlagPixelBuffer, mSavedPixelBuffer);
    mSnapshotPending = false;
    cIKRWinMgr* manager = WinMgr();
    cKRAutoRef<cIKRWin> previous = std::move(mFocusBefore);
    // The saved window may have been deleted during the drag, since the reference keeps only its
    // object alive; in that case the focus goes to no window.
    if (manager && manager->GetFocus() == &mWindow)
        manager->SetFocus(previous && manager->IsWindowValid(previous) ? previous.Get() : nullptr);
    if (cIKRWin* parent = mWindow.GetParent()) parent->RemoveChild(&mWindow);
}

// Replaces the whole record, kind and pending included, without sending messages or touching the
// drag window.
bool cKRWinDragService::SetDragRecord(const sKRWinDragRecord* record) {
    if (!mRecord || !record) return false;
    *mRecord = *record;
    return true;
}

// Sets every field, so a reused record carries nothing over. The data must not point into the
// record being filled, because Clear empties that first.
bool cKRWinDragService::MakeRecord(sKRWinDragRecord* out, uint32_t kind, const cKRVariant* data, cIKRWin* source,
                                   uint32_t format, int32_t grabX, int32_t grabY, cITovBuffer* image,
                                   cITovBuffer* image2) {
    if (!out) return false;
    out->Clear();
    out->kind = kind;
    if (data) out->data = *data;
    out->source = source;
    out->format = format;
    out->grabX = grabX;
    out->grabY = grabY;
    out->image = image;
    out->image2 = image2;
    out->cursorX = out->cursorY = 0;
    out->imageSelector = 0;
    out->pending = 0;
    return true;
}

bool cKRWinDragService::SetDragSourceById(uint32_t id, cIKRWin* window, bool on) {
    if (!mActive) return false;
    cIKRWinMgr* manager = WinMgr();
    // Without a start window the search begins at the root; with no manager either there is
    // nothing to search and the call fails.
    cIKRWin* from = window ? window : (manager ? manager->GetRootWindow() : nullptr);
    if (!from || (manager && !manager->IsWindowValid(from))) return false;
    cIKRWin* found = from->FindDescendant(id);
    return found && SetDragSource(found, on);
}

bool cKRWinDragService::SetDragSource(cIKRWin* window, bool on) {
    if (!mActive || !window) return false;
    cIKRWinMgr* manager = WinMgr();
    if (manager && !manager->IsWindowValid(window)) return false;
    // Sources are matched by pointer, so registering a window twice does not hook it twice.
    auto it = std::find_if(mSources.begin(), mSources.end(), [&](const auto& s) { return s.Get() == window; });
    if (on && it == mSources.end()) {
        window->AddMessageHook(&mHook);
        mSources.emplace_back(window);
        return false;
    }
    if (!on && it != mSources.end()) {
        // The hook comes off before the erase, which drops the list's reference to the window.
        window->RemoveMessageHook(&mHook);
        mSources.erase(it);
    }
    return true;
}

// --- the hook on source windows -------------------------------------------------------

bool cKRWinDragService::OnSourceMessage(cIKRWin* window, cKRWinMessage* message) {
    if (!mActive || !window || !message) return false;
    switch (message->type) {
        case kKRWinLeftDown: {
            // The press only stores a pending record, so a plain click never shows a drag window.
            // The grab point stays in the source's own coordinates, and the data is the source
            // window itself.
            sKRWinDragRecord record;
            cKRVariant data(static_cast<cIKRUnknown*>(window));
            MakeRecord(&record, kDragKindWindow, &data, window, kDragFormatLeftButton, KRWinMouseX(*message),
                       KRWinMouseY(*message), nullptr, nullptr);
            StartDrag(&record, 1);
            return false;
        }
        case kKRWinLeftUp: CancelDrag(); return false;
        // Here any key cancels, whereas the drag window reacts to Escape alone.
        case kKRWinKeyDown:
            if (IsDragging()) CancelDrag();
            return false;
        case kKRWinMouseMove: return IsDragging() && mRecord->pending && OnSourceMove(window, message);
        default: return false;
    }
}

bool cKRWinDragService::OnSourceMove(cIKRWin* window, cKRWinMessage* message) {
    cIKRWin* source = mRecord->source;
    if (!source || window != source) {
        mRecord->pending = 0;
        return false;
    }
    int32_t x = KRWinMouseX(*message), y = KRWinMouseY(*message);
    int32_t grabX = mRecord->grabX, grabY = mRecord->grabY;
    // Both points are converted with the source's present position, so they can be compared even
    // if the source has moved since the press.
    source->LocalToRoot(&x, &y);
    source->LocalToRoot(&grabX, &grabY);
    // Widened to 64 bits because a difference of two 32-bit values can overflow: 2147483647 minus
    // -1 is 2147483648.
    const int64_t dx = std::llabs(int64_t(x) - grabX), dy = std::llabs(int64_t(y) - grabY);
    // Going past the limit on one axis is enough; a move of exactly kStartDistance does not start
    // the drag.
    if (dx <= kStartDistance && dy <= kStartDistance) return false;
    // Cleared before the start is announced, so a handler that cancels gets the cancel messages of
    // a real drag. The cursor is set first as well, because Notify sends it along.
    mRecord->pending = 0;
    mRecord->cursorX = x;
    mRecord->cursorY = y;
    BeginShownDrag();
    return true;
}

void cKRWinDragService::BeginShownDrag() {
    cKRAutoRef<cIKRWin> source = mRecord->source;
    // Sent before anything is shown, so a handler can still put its own pictures into the record
    // or cancel the drag.
    Notify(nullptr, source, kMessageDragStarted);
    if (!IsDragging()) return;  // a handler ended it
    if (!mRecord->image && !mRecord->image2 && source) {
        // With no picture supplied, the source is switched to a pixel buffer for TakeSnapshot to
        // copy. The old flag is kept until TakeSnapshot or EndDrag puts it back.
        mSavedPixelBuffer = source->TestFlag(kKRWinFlagPixelBuffer);
        mSnapshotPending = true;
        source->SetFlag(kKRWinFlagPixelBuffer, true);
    }
    ShowDragWindow();
    if (cIKRWinMgr* manager = WinMgr()) {
        cIKRWin* focus = manager->GetFocus();
        // The drag window itself is never saved, or EndDrag would hand the focus back to the
        // window it is removing.
        if (focus != &mWindow) mFocusBefore = focus;
        manager->SetFocus(&mWindow);
        manager->SetCapture(&mWindow);
    }
}

void cKRWinDragService::ShowDragWindow() {
    cIKRWinMgr* manager = WinMgr();
    cIKRWin* root = manager ? manager->GetRootWindow() : nullptr;
    // Already on the screen: a second call must not move it back to the grab point.
    if (!root || mWindow.GetParent() == root) return;
    int32_t x = mRecord->grabX, y = mRecord->grabY;
    if (mRecord->source) mRecord->source->LocalToRoot(&x, &y);
    // The top left corner starts at the grab point; the first TrackCursor shifts it so that the
    // grabbed spot lies under the cursor.
    mWindow.MoveTo(x, y);
    // The selector decides alone: if the chosen picture is missing the other is not used, and the
    // window gets the size for no picture.
    cITovBuffer* image = mRecord->imageSelector ? mRecord->image2.Get() : mRecord->image.Get();
    if (image)
        mWindow.SetSize(image->GetWidth(), image->GetHeight());
    else
        mWindow.SetSize(kNoImageSide, kNoImageSide);
    root->AddChild(&mWindow);
    mWindow.Show();
}

// A copy of the source's pixel buffer becomes both pictures; the source's buffer flag is
// put back as it was.
void cKRWinDragService::TakeSnapshot() {
    cKRAutoRef<cIKRWin> source = mRecord->source;
    if (!source) return;
    cITovBuffer* from = source->GetPixelBuffer();
    if (from && from->IsInitialized() && from->GetWidth() > 0 && from->GetHeight() > 0) {
        cTovBufferFormat format;
        from->GetFormat(&format);
        cKRAutoRef<cITovBuffer> copy = NewBuffer(from->GetWidth(), from->GetHeight(), format);
        if (copy && copy->Lock(kSnapshotLock)) {
            const cKRRect whole{0, 0, from->GetWidth(), from->GetHeight()};
            const cKRRect origin{0, 0, 0, 0};
            copy->Blit(from, &whole, &origin, nullptr);
            copy->Unlock(kSnapshotLock);
            if (!mRecord->image) mRecord->image = copy;
            if (!mRecord->image2) mRecord->image2 = copy;
        }
    }
    // Done whether or not the copy succeeded. Clearing mSnapshotPending keeps EndDrag from
    // restoring the flag again over a later change.
    if (mSnapshotPending) source->SetFlag(kKRWinFlagPixelBuffer, mSavedPixelBuffer);
    mSnapshotPending = false;
}

// Moves the picture with the cursor (x, y in the drag window's coordinates), then finds the
// target under the cursor and tells the old and new targets and the source.
void cKRWinDragService::TrackCursor(int32_t x, int32_t y) {
    if (!mRecord->image && !mRecord->image2) TakeSnapshot();
    if (!IsDragging()) return;
    cITovBuffer* image = mRecord->imageSelector ? mRecord->image2.Get() : mRecord->image.Get();
    // The picture can change during the drag, by a snapshot or the selector. The size must be
    // right before the grab point is scaled by it below.
    if (image && (image->GetWidth() != mWindow.GetWidth() || image->GetHeight() != mWindow.GetHeight()))
        mWindow.SetSize(image->GetWidth(), image->GetHeight());
    int32_t rootX = x, rootY = y;
    // Converted before MoveBy, since moving the window would change what its local coordinates
    // mean.
    mWindow.LocalToRoot(&rootX, &rootY);
    // The grab point is scaled from the source's size to the drag window's, in 64 bits so the
    // product cannot overflow. With a source 200 wide, a grab at 50 and a window 16 wide, sx is 50
    // * 16 / 200 = 4; a cursor at x 10 then moves the window by 6, which puts its column 4 under
    // the cursor.
    int64_t sx = mRecord->grabX, sy = mRecord->grabY;
    if (cIKRWin* source = mRecord->source) {
        if (source->GetWidth() > 0) sx = sx * mWindow.GetWidth() / source->GetWidth();
        if (source->GetHeight() > 0) sy = sy * mWindow.GetHeight() / source->GetHeight();
    }
    mWindow.MoveBy(int32_t(std::clamp<int64_t>(x - sx, INT32_MIN, INT32_MAX)),
                   int32_t(std::clamp<int64_t>(y - sy, INT32_MIN, INT32_MAX)));
    mRecord->cursorX = rootX;
    mRecord->cursorY = rootY;

    cKRAutoRef<cIKRWin> old = std::move(mRecord->target);
    cKRAutoRef<cIKRWin> found = FindTarget(rootX, rootY);
    // Stored before the messages go out, so the handler of the leave message already sees the new
    // target in the record.
    mRecord->target = found;
    cKRAutoRef<cIKRWin> source = mRecord->source;
    if (old && old != found) Notify(old, source, kMessageDragLeave);
    // The leave handler may have ended the drag, and no enter or over message may follow that.
    if (!IsDragging()) return;
    if (found && found != old) Notify(found, source, kMessageDragEnter);
    if (!IsDragging()) return;
    // Sent on each tracked move, even with no target; the source alone hears it then.
    if (source) Notify(found, source, kMessageDragOver);
}

namespace {

// One search's state, shared by all levels of the recursion, so a later or deeper match overwrites
// found. The point stays in root coordinates at every level.
struct sTargetSearch {
    cIKRWin* source;
    cIKRWin* dragWindow;
    int32_t x, y;
    cIKRWin* found = nullptr;
};

// Fit only for an enumeration by cIKRWin::kIID, because the cast relies on each child being a
// window.
bool CollectChild(cIKRWin*, uint32_t, cIKRUnknown* child, void* user) {
    static_cast<std::vector<cKRAutoRef<cIKRWin>>*>(user)->emplace_back(static_cast<cIKRWin*>(child));
    return true;
}

// Walks the children in paint order (the list holds the topmost first), keeping the last
// window that passes and looking into every window that passes: the topmost, deepest
// window under the cursor wins.
void SearchChildren(cIKRWin* parent, sTargetSearch* search) {
    std::vector<cKRAutoRef<cIKRWin>> children;
    parent->EnumerateChildren(cIKRWin::kIID, &CollectChild, &children);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        cIKRWin* window = it->Get();
        // A window skipped here takes its whole subtree with it, so children of the source or of a
        // hidden window are never targets. The drag window must be left out because it lies under
        // the cursor itself.
        if (window == search->source || window == search->dragWindow || !window->IsVisible() ||
            window->TestFlag(kKRWinFlagIgnoreMouse) || !window->HitTest(search->x, search->y))
            continue;
        search->found = window;
        SearchChildren(window, search);
    }
}

}  // namespace

// Climbs from the source's parent outwards and stops at the first ancestor with a match, so a near
// relative wins over a window further out. An ancestor can itself be found one step later, as a
// child of its own parent.
cIKRWin* cKRWinDragService::FindTarget(int32_t rootX, int32_t rootY) {
    cIKRWin* source = mRecord->source;
    if (!source) return nullptr;
    sTargetSearch search{source, &mWindow, rootX, rootY};
    for (cIKRWin* ancestor = source->GetParent(); ancestor && !search.found; ancestor = ancestor->GetParent())
        SearchChildren(ancestor, &search);
    return search.found;
}

// The target first, then the source. Windows that are no longer live are skipped: the record
// keeps a deleted window's object alive, so a window that was shut down counts as gone too.
// The record is the service's own, so it stays valid for the whole notification.
void cKRWinDragService::Notify(cIKRWin* target, cIKRWin* source, uint32_t id) {
    cIKRWinMgr* manager = WinMgr();
    if (!manager || !mRecord) return;
    // Both are referenced up front, because the first handler may release either window.
    cKRAutoRef<cIKRWin> first(target), second(source);
    for (cIKRWin* window : {first.Get(), second.Get()}) {
        if (!window || !manager->IsWindowValid(window) || !window->TestFlag(kKRWinFlagInitialized)) continue;
        cKRAutoRef<cIKRWinMessageReceiver> receiver;
        if (!window->QueryInterface(cIKRWinMessageReceiver::kIID, receiver.ReceiveVoid())) continue;
        // The cursor travels as 32 unsigned bits: -5 arrives as 4294967291, so a receiver has to
        // convert it back through int32_t.
        cKRWinMessage message{id, reinterpret_cast<uintptr_t>(mRecord.get()), uintptr_t(uint32_t(mRecord->cursorX)),
                              uintptr_t(uint32_t(mRecord->cursorY))};
        receiver->DoMessage(&message);
    }
}

// --- the drag window ------------------------------------------------------------------

bool cKRWinDragService::cDragWindow::DrawContent() {
    if (!mOwner->IsDragging()) {
        if (cIKRWin* parent = GetParent()) {
            // The parent may hold the last reference, and the count is the service's own, so this
            // one keeps the object alive until the call returns.
            cKRAutoRef<cIKRWin> hold(this);
            parent->RemoveChild(this);
        }
        return true;
    }
    sKRWinDragRecord* record = mOwner->mRecord.get();
    cITovBuffer* image = record->imageSelector ? record->image2.Get() : record->image.Get();
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!image || !canvas) return true;
    const cKRRect source{0, 0, image->GetWidth(), image->GetHeight()};
    const cKRRect* local = LocalRect();
    // Takes its size from the picture and not from the window, so the blit does not scale: a
    // picture of 120 by 40 at local 0, 0 fills 0, 0, 120, 40.
    const cKRRect dest{local->left, local->top, local->left + image->GetWidth(), local->top + image->GetHeight()};
    canvas->StretchBlit(image, &source, &dest);
    return true;
}

bool cKRWinDragService::cDragWindow::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    if (!mOwner->IsDragging() || mOwner->mRecord->pending) return true;
    mOwner->TrackCursor(x, y);
    return true;
}

bool cKRWinDragService::cDragWindow::OnButtonUp(uint32_t format) {
    // Only the button that began the drag can finish it; a release of the other one is reported as
    // not handled.
    if (!mOwner->IsDragging() || mOwner->mRecord->format != format) return false;
    if (mOwner->mRecord->pending)
        mOwner->CancelDrag();
    else
        mOwner->Drop();
    return true;
}

bool cKRWinDragService::cDragWindow::OnLeftUp(int32_t, int32_t, uint32_t) {
    return OnButtonUp(kDragFormatLeftButton);
}

bool cKRWinDragService::cDragWindow::OnRightUp(int32_t, int32_t, uint32_t) {
    return OnButtonUp(kDragFormatRightButton);
}

// A press while a drag runs, with either button, cancels it instead of dropping.
bool cKRWinDragService::cDragWindow::OnLeftDown(int32_t, int32_t, uint32_t) {
    if (mOwner->IsDragging()) mOwner->CancelDrag();
    return true;
}

bool cKRWinDragService::cDragWindow::OnRightDown(int32_t, int32_t, uint32_t) {
    if (mOwner->IsDragging()) mOwner->CancelDrag();
    return true;
}

bool cKRWinDragService::cDragWindow::OnKeyDown(uint32_t key, uintptr_t, uintptr_t) {
    if (key != kEscapeKey || !mOwner->IsDragging()) return false;
    mOwner->CancelDrag();
    return true;
}

bool cKRWinDragService::cDragWindow::OnCaptureChanged(cIKRWin*, cIKRWin* next) {
    // Losing the capture to another window or to none ends the drag, since the release would no
    // longer arrive here. Gaining it, with next being this window, must not.
    if (next != this && mOwner->IsDragging()) mOwner->CancelDrag();
    return false;
}
