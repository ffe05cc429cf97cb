// The painting side of the base window: targets and rectangles, pixel buffers, fades and
// the paint pass.
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRGraphic4App.h"
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/ITovBufferManager.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRUnknownBase.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"
#include "windows/KRWin.h"
#include "windows/KRWinChildList.h"
#include "windows/KRWinChildWalk.h"
#include "windows/KRWinFadeOut.h"
#include "windows/KRWinPaintList.h"

namespace {

// The key that transparent window buffers get when the control manager has no shared
// transparent colour: magenta, which the interface images use as their key.
constexpr uint8_t kDefaultKeyRed = 255, kDefaultKeyGreen = 0, kDefaultKeyBlue = 255;
constexpr uint32_t kReadLock = 0x800;
constexpr uint32_t kFillLock = kTovLockWrite | 0x1;

// A window property that holds a number (fade state).
class cKRWinNumber final : public cKRUnknownBase {
public:
    static constexpr uint32_t kIID = 0x2ba2f0a3;
    explicit cKRWinNumber(int64_t number) : value(number) {}
    // Answers its own id with the concrete class, so GetIntProperty can tell a number from another
    // kind of object filed as a property. The caller receives a reference and must release it.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kIID) {
            *out = this;
            AddRef();
            return true;
        }
        return cKRUnknownBase::QueryInterface(iid, out);
    }
    int64_t value;
};

// The reference taken by the lookup is dropped on return, so callers get a borrowed pointer and
// must not release it.
cITovBufferManager* LookUpBufferManager() {
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRAutoRef<cITovBufferManager> manager;
    if (!framework ||
        !framework->GetSystemService(cITovBufferManager::kServiceID, cITovBufferManager::kIID, manager.ReceiveVoid()))
        return nullptr;
    return manager.Get();  // the framework keeps it
}

// The answer of the last lookup, while the services stay as they were: every window asks
// at each buffer update, and the framework's lookup takes its lock. Main thread only, as
// windows are.
cITovBufferManager* BufferManager() {
    static uint64_t sGeneration = 0;  // 1 + the generation of the answer; 0: none yet
    static cITovBufferManager* sManager = nullptr;
    const uint64_t generation = KRServiceGeneration();
    // A null answer is kept as well: until the generation changes, CreatePixelBuffer goes on
    // making buffers through the graphics system without asking again.
    if (sGeneration != generation + 1) {
        sManager = LookUpBufferManager();
        sGeneration = generation + 1;
    }
    return sManager;
}

cITovBufferCanvas* CanvasOf(cITovBuffer* buffer) {
    cKRAutoRef<cITovBufferCanvas> canvas;
    if (!buffer || !buffer->QueryInterface(cITovBufferCanvas::kIID, canvas.ReceiveVoid())) return nullptr;
    return canvas.Get();  // the buffer keeps it
}

}  // namespace

// A missing property, or one that holds something other than a number, reads as 0. A caller that
// must tell 0 from absent has to ask mProperties.Contains instead.
int64_t cKRWin::GetIntProperty(uint32_t id) {
    cIKRUnknown* object = mProperties.Find(id);
    cKRAutoRef<cKRWinNumber> number;
    if (!object || !object->QueryInterface(cKRWinNumber::kIID, number.ReceiveVoid())) return 0;
    return number->value;
}

bool cKRWin::SetIntProperty(uint32_t id, int64_t value) {
    return SetProperty(id, new cKRWinNumber(value));
}

// --- dirty marks --------------------------------------------------------------------

bool cKRWin::MarkDirty() {
    mDirty = true;
    return true;
}

// Marks this window and the ancestors whose picture includes it, because Paint does not redraw the
// children of a clean window. The climb ends at a hidden window, which shows in no ancestor's
// picture, and at a delayed-plot window, which is marked itself but is not painted into its
// parent's buffer.
bool cKRWin::Invalidate() {
    MarkDirty();
    if (TestFlag(kKRWinFlagDelayedPlot)) return true;
    for (cKRWin* w = this; w->IsVisible();) {
        cKRWin* parent = w->ParentWin();
        if (!parent) break;
        parent->MarkDirty();
        if (parent->TestFlag(kKRWinFlagDelayedPlot)) break;
        w = parent;
    }
    return true;
}

// Tells CollectDelayedPlot which branches to search for delayed-plot windows below clean buffers.
// The chain has to reach the top without a gap, since the search does not enter a child whose mark
// is off.
void cKRWin::MarkChildrenDirtyChain() {
    for (cKRWin* w = this; w; w = static_cast<cKRWin*>(w->mParent)) w->mChildrenDirty = true;
}

// --- targets and rectangles ---------------------------------------------------------

cITovBufferCanvas* cKRWin::TargetBufferCanvas() {
    return CanvasOf(mTargetBuffer);
}

cITovShapeRenderer* cKRWin::GetTargetCanvas() {
    cITovBufferCanvas* canvas = TargetBufferCanvas();
    return canvas ? canvas->GetRenderer() : nullptr;
}

// Chooses where the window draws: its own buffer, else the nearest ancestor's buffer, else the
// screen. Call it through UpdateTargetTree after a buffer comes or goes, because descendants
// without a buffer take their target from this window.
bool cKRWin::UpdateTarget() {
    mTargetBuffer = nullptr;
    mTargetIsWindowBuffer = false;
    if (mPixelBuffer) {
        mTargetBuffer = mPixelBuffer;
        mTargetIsWindowBuffer = true;
    } else if (!TestFlag(kKRWinFlagDelayedPlot)) {
        for (const cKRWin* p = ParentWin(); p; p = p->ParentWin()) {
            if (cITovBuffer* buffer = p->mPixelBuffer) {
                mTargetBuffer = buffer;
                mTargetIsWindowBuffer = true;
                break;
            }
            // An ancestor's buffer is tested before its delayed-plot flag, so a delayed-plot
            // ancestor with a buffer is still the target, while one without a buffer sends its
            // descendants to the screen.
            if (p->mFlags & kKRWinFlagDelayedPlot) break;
        }
    }
    if (!mTargetBuffer) {
        nKRGraphic4::cIApp* app = KRGetGraphicsSystem();
        mTargetBuffer = app ? app->GetScreenBuffer() : nullptr;
    }
    return UpdateDrawRects();
}

bool cKRWin::UpdateTargetTree() {
    UpdateTarget();
    cChildWalk walk(this);
    for (cIKRWin* child : walk.Items()) child->UpdateTargetTree();
    return true;
}

// Computes mTargetRect, the window's place in the surface its parent draws on, and mDrawRect,
// where its content goes. A 100 by 50 window at (10, 20) in an unbuffered panel at (5, 5) of a
// buffered dialog gets the target rectangle (15, 25, 115, 75). With a buffer of its own it draws
// at (0, 0, 100, 50) and keeps the target rectangle for the copy to the parent.
bool cKRWin::UpdateDrawRects() {
    mLocalRect = {0, 0, GetWidth(), GetHeight()};
    int64_t dx = 0, dy = 0;
    for (const cKRWin* w = this; w; w = w->ParentWin()) {
        // The window's own buffer does not end the sum, because mTargetRect must still say where
        // that buffer is copied to.
        if (w != this && w->mPixelBuffer) break;
        // A delayed-plot window draws on the screen: from there on, root coordinates.
        if (w->mFlags & kKRWinFlagDelayedPlot) {
            dx += w->mAbsoluteArea.left, dy += w->mAbsoluteArea.top;
            break;
        }
        dx += w->mArea.left, dy += w->mArea.top;
    }
    // Offsets are summed in 64 bits and limited only here, so deep nesting or extreme positions
    // cannot overflow a 32-bit coordinate.
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    mTargetRect = {clamp(dx), clamp(dy), clamp(dx + GetWidth()), clamp(dy + GetHeight())};
    mDrawRect = mPixelBuffer ? mLocalRect : mTargetRect;
    return true;
}

bool cKRWin::UpdateDrawRectsTree() {
    UpdateDrawRects();
    cChildWalk walk(this);
    for (cIKRWin* child : walk.Items()) child->UpdateDrawRectsTree();
    return true;
}

// --- pixel buffers ------------------------------------------------------------------

void cKRWin::ReleasePixelBuffer() {
    if (mPixelBuffer) std::exchange(mPixelBuffer, nullptr)->Release();
}

void cKRWin::AdoptPixelBuffer(cITovBuffer* buffer) {
    // The new reference is taken before the old one is dropped, so adopting the buffer the window
    // already holds does not destroy it.
    if (buffer) buffer->AddRef();
    ReleasePixelBuffer();
    mPixelBuffer = buffer;
}

// Leaves the window with a fresh buffer of the given size and returns true, or returns false. The
// buffer manager is preferred; without one, the graphics system makes an image, and an existing
// buffer object is shut down and initialised again.
bool cKRWin::CreatePixelBuffer(int32_t width, int32_t height) {
    if (width <= 0 && height <= 0) {
        ReleasePixelBuffer();
        return false;
    }
    // Sizes may come from scripts: a buffer the library cannot hold is refused, and the
    // window draws into its ancestor's buffer instead.
    if (width <= 0 || height <= 0 || width > kMaxBufferSide || height > kMaxBufferSide) {
        ReleasePixelBuffer();
        return false;
    }
    if (cITovBufferManager* manager = BufferManager()) {
        if (mPixelBuffer) mPixelBuffer->Shutdown();
        ReleasePixelBuffer();
        return manager->CreateCanvasBuffer(&mPixelBuffer, width, height, kTovFormatAuto) && mPixelBuffer;
    }
    nKRGraphic4::cIApp* app = KRGetGraphicsSystem();
    if (!mPixelBuffer && (!app || !app->CreateImage(&mPixelBuffer))) return false;
    if (mPixelBuffer->IsInitialized()) mPixelBuffer->Shutdown();
    if (mPixelBuffer->Init(width, height, kTovFormatAuto, 32)) return true;
    ReleasePixelBuffer();
    return false;
}

bool cKRWin::AllAncestorsVisible() {
    for (const cKRWin* p = ParentWin(); p; p = p->ParentWin())
        if (!(p->mFlags & kKRWinFlagVisible)) return false;
    return true;
}

// Brings the buffer into line with the wish, the window's size and the visibility of its
// ancestors. It returns false only when a wanted buffer could not be made; dropping a buffer
// counts as success.
bool cKRWin::UpdatePixelBuffer(bool want) {
    bool result = true;
    want = want && AllAncestorsVisible();
    if (want) {
        // The flag records that a buffer is wanted. It is set before creation is tried and stays
        // set when the buffer is dropped below, so test mPixelBuffer to learn whether one exists.
        mFlags |= kKRWinFlagPixelBuffer;
        const bool sized = mPixelBuffer && mPixelBuffer->IsInitialized() && mPixelBuffer->GetWidth() == GetWidth() &&
                           mPixelBuffer->GetHeight() == GetHeight();
        if (!sized) {
            if (CreatePixelBuffer(GetWidth(), GetHeight())) {
                // The key is set before the erase because EraseBuffer fills with the key colour;
                // in the other order the new buffer would be filled with 0.
                if (TestFlag(kKRWinFlagBufferTransparent)) SetTransparentKey(true);
                if (TestFlag(kKRWinFlagBufferErase)) EraseBuffer();
                mDirty = true;
                UpdateDrawRectsTree();
            } else {
                result = false;
            }
        }
    } else if (mPixelBuffer) {
        // A fade-out needs a picture worth showing and visible ancestors to show it in. The copy's
        // own buffer is excluded by its marker property, or dropping it would start another copy.
        const bool takeOver = mPixelBuffer->IsInitialized() && TestFlag(kKRWinFlagFadeEffects) &&
                              TestFlag(kKRWinFlagBufferPainted) && !mProperties.Contains(kKRWinPropFadeOutCopy) &&
                              AllAncestorsVisible();
        // After a successful takeover the fading copy shares this buffer, so it must not be shut
        // down; the release below gives up only this window's reference.
        if (!(takeOver && cKRWinFadeOut::TakeOver(this, mPixelBuffer, mFadeOutTime))) mPixelBuffer->Shutdown();
        mFlags &= ~kKRWinFlagBufferPainted;
        ReleasePixelBuffer();
    }
    // Descendants may have been drawing into the buffer that was just replaced or dropped, so the
    // whole subtree chooses its targets again before anything is painted.
    UpdateTargetTree();
    UpdateBufferedDescendants(IsVisible());
    Invalidate();
    return result;
}

void cKRWin::SetTransparentKey(bool on) {
    if (!mPixelBuffer) return;
    if (!on) {
        mPixelBuffer->ClearColorKey();
        return;
    }
    // Packed by the buffer itself, so the key matches the buffer's format whatever the screen's.
    uint32_t rgb = 0;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    // The shared colour is read as red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
    // 0xFF8000 gives 255, 128, 0.
    if (controls && controls->GetColor(cIKRWinCtrlMgr::kTransparentColorID, &rgb))
        mPixelBuffer->SetColorKey(mPixelBuffer->PackRGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)));
    else
        mPixelBuffer->SetColorKey(mPixelBuffer->PackRGB(kDefaultKeyRed, kDefaultKeyGreen, kDefaultKeyBlue));
}

void cKRWin::EraseBuffer() {
    if (!mPixelBuffer || !mPixelBuffer->Lock(kFillLock)) return;
    uint32_t key = 0;
    mPixelBuffer->Clear(mPixelBuffer->GetColorKey(&key) ? key : 0, &mLocalRect);
    mPixelBuffer->Unlock(kFillLock);
}

// Reports whether the buffer's pixel at a window position shows nothing. A window without a
// readable buffer, or a point outside it, counts as opaque. A colour key decides alone when there
// is one; alpha is consulted only without a key.
bool cKRWin::IsTransparentAt(int32_t x, int32_t y) {
    if (!mPixelBuffer || !mPixelBuffer->IsInitialized()) return false;
    // The unsigned casts reject negative coordinates in the same test: -1 becomes 4294967295,
    // which is beyond any width.
    if (uint32_t(x) >= uint32_t(mPixelBuffer->GetWidth()) || uint32_t(y) >= uint32_t(mPixelBuffer->GetHeight()))
        return false;
    if (!mPixelBuffer->Lock(kReadLock)) return false;
    bool transparent = false;
    if (mPixelBuffer->HasColorKey()) {
        transparent = mPixelBuffer->IsColorKeyPixel(x, y);
    } else if (TestFlag(kKRWinFlagPremulAlpha)) {
        const uint32_t pixel = mPixelBuffer->GetPixel(x, y);
        cTovBufferFormat format;
        mPixelBuffer->GetFormat(&format);
        switch (format.format) {
            case kTovFormat8: transparent = pixel == 0; break;
            // Only the alpha bits count in these formats. Here 0x7fff is transparent although its
            // colour bits are all set, and 0x8000 is opaque black.
            case kTovFormatA1R5G5B5: transparent = (pixel & 0x8000) == 0; break;
            case kTovFormatA4R4G4B4: transparent = (pixel & 0xf000) == 0; break;
            case kTovFormatA8R8G8B8: transparent = (pixel & 0xff000000u) == 0; break;
            default: break;
        }
    }
    mPixelBuffer->Unlock(kReadLock);
    return transparent;
}

// --- fades --------------------------------------------------------------------------

bool cKRWin::StartFade(int32_t startAlpha, int32_t duration) {
    if (TestFlag(kKRWinFlagFadeEffects)) {
        SetIntProperty(kKRWinPropFadeStartAlpha, startAlpha);
        SetIntProperty(kKRWinPropFadeStartTime, mWinMgr ? mWinMgr->GetMilliseconds() : 0);
        SetIntProperty(kKRWinPropFadeDuration, duration);
    }
    cKRAutoRef<cITovBufferColorKey> modulation;
    if (mPixelBuffer && KRQueryInterface(mPixelBuffer, modulation.Receive()))
        modulation->SetKeyColor(255, 255, 255, uint8_t(std::clamp(startAlpha, 0, 255)));
    return true;
}

bool cKRWin::IsFadeActive() {
    return TestFlag(kKRWinFlagFadeEffects) && TestFlag(kKRWinFlagPixelBuffer) &&
           GetIntProperty(kKRWinPropFadeDuration) != 0;
}

// Works out the alpha from the elapsed time, so skipped frames do not slow the fade. Starting at 0
// with a duration of 500, 100 ms gives 51; starting at 255 with -500, it gives 204. The fade ends
// once the value leaves the range 0 to 255, which happens just after the full duration.
void cKRWin::StepFade() {
    const int64_t duration = GetIntProperty(kKRWinPropFadeDuration);
    if (duration == 0) return;
    const uint32_t now = mWinMgr ? mWinMgr->GetMilliseconds() : 0;
    // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps around
    // between start and now.
    const uint32_t elapsed = now - uint32_t(GetIntProperty(kKRWinPropFadeStartTime));
    const double x = double(GetIntProperty(kKRWinPropFadeStartAlpha)) + 255.0 * double(elapsed) / double(duration);
    uint8_t alpha;
    if (x >= 0.0 && x < 256.0) {
        alpha = uint8_t(x);
    } else {
        SetIntProperty(kKRWinPropFadeDuration, 0);
        alpha = x >= 256.0 ? 255 : 0;
    }
    cKRAutoRef<cITovBufferColorKey> modulation;
    if (mPixelBuffer && KRQueryInterface(mPixelBuffer, modulation.Receive()))
        modulation->SetKeyColor(255, 255, 255, alpha);
    Invalidate();
}

cKRWinFadeOut::cKRWinFadeOut() {
    // Only the presence of this property matters, not its value: UpdatePixelBuffer tests it with
    // Contains.
    SetIntProperty(kKRWinPropFadeOutCopy, 0);
    SetFlag(kKRWinFlagTicks, true);
}

bool cKRWinFadeOut::TakeOver(cKRWin* hidden, cITovBuffer* buffer, int32_t fadeOutTime) {
    cIKRWinMgr* manager = hidden->GetWinMgr();
    cIKRWin* parent = hidden->GetParent();
    cIKRWin* host = parent ? parent : (manager ? manager->GetRootWindow() : nullptr);
    if (!host || host == hidden) return false;
    auto* copy = new cKRWinFadeOut;
    cKRAutoRef<cIKRWin> hold(copy);
    copy->mFlags |= kKRWinFlagAlphaBlend | kKRWinFlagVisible | kKRWinFlagFadeEffects | kKRWinFlagPixelBuffer |
                    kKRWinFlagBufferTransparent | kKRWinFlagIgnoreMouse;
    // Erasing before a paint would wipe the picture that was taken over.
    copy->mFlags &= ~kKRWinFlagBufferErase;
    copy->AdoptPixelBuffer(buffer);
    // Under the parent the hidden window's relative area fits; under the root window the copy
    // needs its absolute area.
    copy->SetAreaRect(parent ? hidden->Area() : hidden->AbsoluteArea());
    if (!host->AddChild(copy)) return false;
    if (parent) parent->PlaceChildRelativeTo(copy, hidden, false);
    copy->UpdateTargetTree();
    // The negative duration makes StepFade count down from 255. With a fade-out time of 0 no fade
    // is active, and the first tick deletes the copy.
    copy->StartFade(255, -fadeOutTime);
    return true;
}

bool cKRWinFadeOut::OnTick(uint32_t) {
    if (!IsFadeActive() && GetWinMgr()) GetWinMgr()->DeleteWindow(this);
    return true;
}

// --- painting -----------------------------------------------------------------------

bool cKRWin::PaintAll() {
    cKRWinPaintList list;
    return PaintTree(&list);
}

// Paints the window, copies its buffer to the parent, and then paints the delayed-plot windows
// found below it if the result has reached the screen. Otherwise they stay in the list for an
// outer call, so that a later copy of an enclosing buffer cannot cover them.
bool cKRWin::PaintTree(cKRWinPaintList* list) {
    // Entries below n belong to outer calls. If the list held 2 and this subtree adds 2, only
    // entries 2 and 3 are painted here, and the list shrinks back to 2.
    const size_t n = list->deferred.size();
    bool result = Paint(list);
    result = PaintBufferToParent(list) && result;
    cITovBufferCanvas* parentTarget = mParent ? CanvasOf(mParent->GetTargetBuffer()) : nullptr;
    nKRGraphic4::cIApp* app = KRGetGraphicsSystem();
    const bool parentOnScreen = mParent && app && mParent->GetTargetBuffer() == app->GetScreenBuffer();
    if (TestFlag(kKRWinFlagDelayedPlot) || !mParent || parentOnScreen || !parentTarget) {
        // Entries are appended while earlier ones paint; walk by index.
        for (size_t i = n; i < list->deferred.size(); ++i) {
            // A counted copy, not a reference into the vector: painting may append entries and
            // move the storage.
            cKRAutoRef<cIKRWin> window = list->deferred[i];
            window->PaintTree(list);
        }
        list->deferred.resize(n);
    }
    return result;
}

// Resets the renderer first, because windows that share a canvas also share its state. The alpha
// test flag overrides blending, so alpha and premultiplication are then ignored.
void cKRWin::ApplyComposeState(cITovShapeRenderer* canvas, bool alpha, bool withBuffer, bool forBuffer) {
    canvas->ResetState();
    canvas->ResetClip();
    if (TestFlag(kKRWinFlagAlphaTest)) {
        canvas->SetBlendMode(forBuffer ? 2 : (withBuffer ? 0 : 2));
        return;
    }
    canvas->SetBlendMode(alpha ? 1 : 0);
    canvas->SetPremultiplied(alpha && TestFlag(kKRWinFlagPremulAlpha));
}

bool cKRWin::Paint(cKRWinPaintList* list) {
    if (TestFlag(kKRWinFlagFadeEffects)) {
        // A hidden window is still painted while its fade runs.
        if (!IsVisible() && !IsFadeActive()) return false;
        StepFade();
    } else if (!IsVisible()) {
        return false;
    }
    cKRAutoRef<cIKRWin> hold(GetRefCount() > 0 ? this : nullptr);
    cKRWinMessage paint{kKRWinPaint, 0, 0, reinterpret_cast<uintptr_t>(list)};
    // A hook that returns true replaces the painting, and the dirty mark stays set.
    if (OfferToHooks(&paint)) return true;
    if (mDirty) {
        if (mPixelBuffer) {
            // Cleared before drawing, so an Invalidate made while the content or children paint is
            // kept for the next pass. A window without its own buffer stays dirty and is redrawn
            // whenever a pass reaches it.
            if (mParent) mDirty = false;
            if (TestFlag(kKRWinFlagBufferErase)) EraseBuffer();
        }
        if (!TestFlag(kKRWinFlagContainer)) {
            if (cITovBufferCanvas* canvas = TargetBufferCanvas()) {
                if (cITovShapeRenderer* renderer = list->Select(canvas)) {
                    // With its own buffer the window draws unblended here; blending happens once,
                    // when PaintBufferToParent copies the buffer.
                    ApplyComposeState(renderer, TestFlag(kKRWinFlagAlphaBlend) && !mPixelBuffer, mPixelBuffer, false);
                    renderer->SetOrigin(float(mDrawRect.left), float(mDrawRect.top));
                }
            }
            DrawContent();
            if (mPixelBuffer) mFlags |= kKRWinFlagBufferPainted;
        }
        cChildWalk walk(this);
        // Children are painted from last to first, so the first one ends up on top.
        for (auto it = walk.Items().rbegin(); it != walk.Items().rend(); ++it) {
            cIKRWin* child = *it;
            if (!child->IsVisible()) continue;
            if (child->TestFlag(kKRWinFlagDelayedPlot))
                list->deferred.push_back(child);
            else
                child->PaintTree(list);
        }
    } else if (mChildrenDirty) {
        // The clean buffer already contains the ordinary children, but delayed-plot descendants
        // are not in it and must be painted again.
        CollectDelayedPlot(list);
    }
    return true;
}

void cKRWin::CollectDelayedPlot(cKRWinPaintList* list) {
    bool found = false;
    cChildWalk walk(this);
    for (cIKRWin* child : walk.Items()) {
        if (!child->IsVisible()) continue;
        if (child->TestFlag(kKRWinFlagDelayedPlot)) {
            list->deferred.push_back(child);
            found = true;
        } else {
            auto* inner = static_cast<cKRWin*>(child);
            const size_t before = list->deferred.size();
            if (inner->mChildrenDirty) inner->CollectDelayedPlot(list);
            found = found || list->deferred.size() != before;
        }
    }
    // With no visible delayed-plot window found, later passes skip this subtree until
    // MarkChildrenDirtyChain marks it again.
    if (!found) mChildrenDirty = false;
}

bool cKRWin::PaintBufferToParent(cKRWinPaintList* list) {
    if (!mPixelBuffer || !mParent || TestFlag(kKRWinFlagDelayedPlot) || !mPixelBuffer->IsInitialized()) return true;
    cITovBufferCanvas* canvas = CanvasOf(mParent->GetTargetBuffer());
    cITovShapeRenderer* renderer = canvas ? list->Select(canvas) : nullptr;
    if (!renderer) return true;
    ApplyComposeState(renderer, TestFlag(kKRWinFlagAlphaBlend), true, true);
    // mTargetRect is already in the coordinates of the parent's target, so an origin offset would
    // be counted twice.
    renderer->SetOrigin(0, 0);
    if (TestFlag(kKRWinFlagColorKey)) mPixelBuffer->SetColorKey(mColorKey);
    // The buffer's modulation colour (fades) tints the copy; without one it is opaque white.
    // Blending goes through the modulation so that the buffer's own alpha counts.
    cKRAutoRef<cITovBufferColorKey> modulation;
    uint8_t r, g, b, a;
    const bool tinted = KRQueryInterface(mPixelBuffer, modulation.Receive()) && modulation->GetKeyColor(&r, &g, &b, &a);
    canvas->SetColorFromKey(mPixelBuffer);
    if (tinted || TestFlag(kKRWinFlagAlphaBlend)) renderer->SetModulate(true);
    renderer->StretchBlit(mPixelBuffer, &mLocalRect, &mTargetRect);
    return true;
}
