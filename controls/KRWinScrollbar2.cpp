/*
 * Implements a scroll bar window with an arrow at each end, a track that pages and a thumb sized
 * to the visible share of the range, painted from images or from plain shapes. Setters store their
 * value and raise bits in mDirty; painting, hit testing and the thumb queries then call
 * UpdateLayout, which refreshes the sizes before the thumb that depends on them. Presses, repeats
 * and drags all end in SetValue, which clamps the value and tells the notify target. A held arrow
 * repeats through a timer whose callback reaches a relay object; the relay posts kMessageRepeat,
 * and DoMessage turns that into the next step. Init has to run before a press can repeat, since it
 * creates the relay and sets the callback.
 */
#include "controls/KRWinScrollbar2.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovCanvas.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "buffers2d/canvas/TovControlDrawing.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRUnknownCounted.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <utility>

namespace {

// Colours of the built-in look (0xRRGGBB for bevels, 0xAARRGGBB for fills).
constexpr uint32_t kDisabledArrow = 0x808080;
constexpr uint32_t kNormalFace = 0xc8c8ff;
constexpr uint32_t kHoveredFace = 0xdcdcff;
constexpr uint32_t kPressedFace = 0xb4b4ff;
constexpr uint32_t kDisabledThumb = 0xffbebebe;
constexpr uint32_t kArrowMark = 0xff646482;
constexpr uint32_t kTrackFill = 0xff9696be;

}  // namespace

// Holds the window manager and only the bar's address: the manager drops a post for a
// window that is gone, so a firing that outlives the bar posts nothing harmful.
class cKRWinScrollbar2::cRepeatRelay final : public cKRUnknownOfMT<cIKRUnknown> {
public:
    cRepeatRelay(cIKRWinMgr* manager, cIKRWin* bar) : mManager(manager), mBar(bar) {
        // The relay's own reference keeps the manager usable for a firing that comes after the bar
        // has gone; the destructor gives it back.
        if (mManager) mManager->AddRef();
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID) return false;
        return KRAnswerInterface<cIKRUnknown>(this, out);
    }
    // Runs from the timer's callback, so it touches nothing of the bar beyond passing its address
    // on. The step itself waits until DoMessage receives the message.
    void Post() {
        if (mManager) mManager->PostMessage(mBar, kMessageRepeat, 0, 0, 0);
    }

private:
    ~cRepeatRelay() {
        if (mManager) mManager->Release();
    }
    cIKRWinMgr* mManager;
    cIKRWin* mBar;
};

cKRWinScrollbar2::cKRWinScrollbar2() {
    SetFlag(kKRWinFlagAcceptFocus, false);
    // The qualified call names this class's SetArea, the one a virtual call would reach during
    // construction anyway. The 32 across gives way to the preferred size when that is not zero.
    cKRWinScrollbar2::SetArea(0, 0, 32, 96);
}

cKRWinScrollbar2::~cKRWinScrollbar2() {
    // The timer's callback must not reach a bar being destroyed.
    mRepeatTimer.Stop();
    // The callback's argument is the bare relay pointer, so the timer is stopped and the callback
    // cleared before the relay's reference is given up.
    mRepeatTimer.SetCallback(nullptr, 0);
    if (mRepeatRelay) std::exchange(mRepeatRelay, nullptr)->Release();
    HoldImage(mArrowsImage, nullptr);
    HoldImage(mContainerImage, nullptr);
    HoldImage(mThumbImage, nullptr);
}

cIKRUnknown* cKRWinScrollbar2::Create() {
    if (!KRGetWinMgr()) return nullptr;
    // The cast settles which base supplies the cIKRUnknown pointer that callers receive.
    return static_cast<cIKRWin*>(new cKRWinScrollbar2);
}

bool cKRWinScrollbar2::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinScrollbar2::kIID) return KRAnswerInterface<cIKRWinScrollbar2>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

// --- values -----------------------------------------------------------------------------------

bool cKRWinScrollbar2::SetOrientation(uint8_t orientation) {
    // An unknown orientation is ignored, yet still reported as success.
    if (orientation != kHorizontal && orientation != kVertical) return true;
    if (orientation != mOrientation) {
        mOrientation = orientation;
        // Turning the bar swaps which image dimension counts as along and which as across, so the
        // sizes have to be measured again and not just the thumb.
        mDirty |= kDirtySizes | kDirtyThumb;
    }
    return true;
}

bool cKRWinScrollbar2::GetOrientation(uint8_t* out) {
    if (out) *out = mOrientation;
    return true;
}

bool cKRWinScrollbar2::SetValue(int32_t value, bool notify) {
    // The minimum wins over the largest value when the visible range exceeds the range.
    const int64_t highest = int64_t(mMax) - mVisibleRange;
    // With a range of 0 to 100 and 30 visible, 120 becomes 70. With 150 visible, highest is -50
    // and the outer max brings the result back to 0. std::clamp would not do here, because it
    // requires the lower bound not to exceed the upper one.
    const int32_t clamped = int32_t(std::max<int64_t>(std::min<int64_t>(value, highest), mMin));
    if (clamped == mValue) return true;
    mDirty |= kDirtyThumb;
    Invalidate();
    mValue = clamped;
    // Sent after mValue is stored, so a receiver that asks for the value gets the new one. Before
    // initialization, changes stay silent.
    if (notify && TestFlag(kKRWinFlagInitialized)) Notify(kMessageValueChanged);
    return true;
}

bool cKRWinScrollbar2::GetValue(int32_t* out) {
    if (out) *out = mValue;
    return true;
}

bool cKRWinScrollbar2::SetMin(int32_t value, bool notify) {
    if (value == mMin) return true;
    mMin = value;
    // Clamps the current value to the new limit, with a notification if it moves. The lines below
    // are still needed when it does not: SetValue then returns early, but the thumb's length and
    // offset depend on the limits too.
    SetValue(mValue, notify);
    mDirty |= kDirtyThumb;
    Invalidate();
    return true;
}

bool cKRWinScrollbar2::GetMin(int32_t* out) {
    if (out) *out = mMin;
    return true;
}

bool cKRWinScrollbar2::SetMax(int32_t value, bool notify) {
    if (value == mMax) return true;
    mMax = value;
    SetValue(mValue, notify);
    mDirty |= kDirtyThumb;
    Invalidate();
    return true;
}

bool cKRWinScrollbar2::GetMax(int32_t* out) {
    if (out) *out = mMax;
    return true;
}

bool cKRWinScrollbar2::SetVisibleRange(int32_t value, bool notify) {
    value = std::max(value, 0);
    if (value == mVisibleRange) return true;
    mVisibleRange = value;
    // A larger visible range can pull the value back: with a maximum of 100 and a value of 80,
    // going from 10 to 40 visible moves the value to 60.
    SetValue(mValue, notify);
    mDirty |= kDirtyThumb;
    Invalidate();
    return true;
}

bool cKRWinScrollbar2::GetVisibleRange(int32_t* out) {
    if (out) *out = mVisibleRange;
    return true;
}

bool cKRWinScrollbar2::SetPageOverlap(int32_t value) {
    // No repaint or layout is needed, since the overlap affects nothing but the length of a page
    // step.
    mPageOverlap = std::max(value, 0);
    return true;
}

bool cKRWinScrollbar2::GetPageOverlap(int32_t* out) {
    if (out) *out = mPageOverlap;
    return true;
}

bool cKRWinScrollbar2::SetIncrement(int32_t value) {
    // An increment of 0 makes the arrows inert: SetValue sees an unchanged value and returns
    // without a message.
    mIncrement = std::max(value, 0);
    return true;
}

bool cKRWinScrollbar2::GetIncrement(int32_t* out) {
    if (out) *out = mIncrement;
    return true;
}

int32_t cKRWinScrollbar2::PageStep() const {
    // Showing 20 with an overlap of 5 pages by 15. An overlap as large as the visible range would
    // give 0 or less, so the step is held to at least 1 and paging still advances.
    return int32_t(std::max<int64_t>(1, int64_t(mVisibleRange) - mPageOverlap));
}

void cKRWinScrollbar2::Notify(uint32_t kind) {
    // The value goes through intptr_t so that a negative one is sign-extended, and a receiver that
    // narrows it back to 32 bits gets the same number.
    SendMessage(GetNotifyTarget(), kind, reinterpret_cast<uintptr_t>(static_cast<cIKRWin*>(this)), GetId(),
                uintptr_t(intptr_t(mValue)));
}

// --- images and sizes ---------------------------------------------------------------------------

void cKRWinScrollbar2::HoldImage(cITovBuffer*& slot, cITovBuffer* image) {
    // The new image is referenced before the old one is released, so setting the image already
    // held cannot destroy it in between. Each slot owns one reference, and passing null just
    // empties it.
    if (image) image->AddRef();
    if (slot) slot->Release();
    slot = image;
}

bool cKRWinScrollbar2::SetArrowsImage(cITovBuffer* image) {
    HoldImage(mArrowsImage, image);
    // The arrow length and the preferred size both derive from the images. The window keeps its
    // present area, however; a new size across takes effect at the next SetArea.
    mDirty |= kDirtySizes | kDirtyThumb;
    Invalidate();
    return true;
}

bool cKRWinScrollbar2::SetContainerImage(cITovBuffer* image) {
    HoldImage(mContainerImage, image);
    mDirty |= kDirtySizes | kDirtyThumb;
    Invalidate();
    return true;
}

bool cKRWinScrollbar2::SetThumbImage(cITovBuffer* image) {
    HoldImage(mThumbImage, image);
    mDirty |= kDirtySizes | kDirtyThumb;
    Invalidate();
    return true;
}

void cKRWinScrollbar2::ComputeSizes() {
    mDirty &= uint8_t(~kDirtySizes);
    int32_t along = 0, across = 0;
    if (!mArrowsImage && !mContainerImage && !mThumbImage) {
        mArrowLength = kPlainArrowLength;
        mThumbCap = kPlainThumbCap;
        mContainerCap = mContainerHalf = mThumbHalf = 0;
        along = 3 * kPlainArrowLength;
        across = kPlainArrowLength;
    } else {
        // Along the bar and across it; a missing image contributes 0.
        auto alongOf = [this](cITovBuffer* b) { return b ? (IsVertical() ? b->GetHeight() : b->GetWidth()) : 0; };
        auto acrossOf = [this](cITovBuffer* b) { return b ? (IsVertical() ? b->GetWidth() : b->GetHeight()) : 0; };
        // The arrow and thumb images hold four state rows side by side across the bar, hence the
        // division by 4; the container has a single row. For a vertical bar, an arrows image 64
        // wide and 32 high gives rows 16 across.
        across = std::max({acrossOf(mArrowsImage) / 4, acrossOf(mContainerImage), acrossOf(mThumbImage) / 4});
        // The arrows image holds the start arrow in its first half and the end arrow in its
        // second, so 32 pixels along yield arrows of 16.
        mArrowLength = alongOf(mArrowsImage) / 2;
        mContainerCap = alongOf(mContainerImage) / 4;
        mContainerHalf = alongOf(mContainerImage) / 2;
        mThumbCap = alongOf(mThumbImage) / 4;
        mThumbHalf = alongOf(mThumbImage) / 2;
        // Room for both arrows and the larger pair of caps. Arrows of 16 with caps of 10 and 6
        // give 2 * 10 + 2 * 16 = 52.
        along = 2 * std::max(mContainerCap, mThumbCap) + 2 * mArrowLength;
    }
    mPreferredWidth = IsVertical() ? across : along;
    mPreferredHeight = IsVertical() ? along : across;
}

void cKRWinScrollbar2::PlaceThumb() {
    if (mDirty & kDirtySizes) ComputeSizes();
    mDirty &= uint8_t(~kDirtyThumb);
    // Computed in 64 bits, as are the products below, because a track length times a 32-bit value
    // could overflow an int32_t.
    const int64_t track = int64_t(AlongSize()) - 2 * int64_t(mArrowLength);
    const int64_t range = std::max<int64_t>(0, int64_t(mMax) - mMin);
    // Too little room for two caps and a little more: the thumb gets length 0, which the painting
    // code skips and HitTestPart cannot hit.
    if (track <= 2 * int64_t(mThumbCap) + 2) {
        mThumbLength = 0;
        mThumbOffset = 0;
    } else if (mVisibleRange < range && range > 0) {
        // The length is the visible share of the track, but no shorter than its two caps. The test
        // above guarantees that this minimum fits.
        const int64_t length = std::max<int64_t>(track * mVisibleRange / range, 2 * int64_t(mThumbCap));
        const int64_t hidden = range - mVisibleRange;
        mThumbLength = int32_t(length);
        // Adding hidden / 2 rounds to the nearest pixel. With a track of 100, a range of 0 to 200,
        // 50 visible and a value of 75, the length is 25, hidden is 150 and the offset is (75 * 75
        // + 75) / 150 = 38. The largest value, 150, gives 75, so the thumb ends exactly at the
        // track's end. The branch condition keeps hidden above 0.
        mThumbOffset = int32_t(((track - length) * (int64_t(mValue) - mMin) + hidden / 2) / hidden);
    } else {
        // Everything is visible, so the thumb fills the track and has nowhere to travel.
        mThumbLength = int32_t(track);
        mThumbOffset = 0;
    }
}

void cKRWinScrollbar2::UpdateLayout() {
    if (mDirty & kDirtySizes) ComputeSizes();
    // ComputeSizes does not raise kDirtyThumb, so whoever marks the sizes stale must mark the
    // thumb as well, or it would keep a position based on the old arrow length.
    if (mDirty & kDirtyThumb) PlaceThumb();
}

bool cKRWinScrollbar2::GetPreferredSize(int32_t* width, int32_t* height) {
    if (mDirty & kDirtySizes) ComputeSizes();
    if (width) *width = mPreferredWidth;
    if (height) *height = mPreferredHeight;
    return true;
}

// The offset counts from the start of the track, not of the bar; add the arrow length to get a
// window coordinate.
int32_t cKRWinScrollbar2::GetThumbOffset() {
    UpdateLayout();
    return mThumbOffset;
}

int32_t cKRWinScrollbar2::GetThumbLength() {
    UpdateLayout();
    return mThumbLength;
}

int32_t cKRWinScrollbar2::GetArrowLength() {
    UpdateLayout();
    return mArrowLength;
}

bool cKRWinScrollbar2::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The preferred size must be current because it overrides the caller's size across. A vertical
    // bar that prefers 16, placed from left 10 to right 100, ends at right 26.
    if (mDirty & kDirtySizes) ComputeSizes();
    // The bar keeps its preferred size across.
    if (IsVertical() && mPreferredWidth != 0)
        right = left + mPreferredWidth;
    else if (!IsVertical() && mPreferredHeight != 0)
        bottom = top + mPreferredHeight;
    const bool done = cKRWin::SetArea(left, top, right, bottom);
    mDirty |= kDirtyThumb;
    return done;
}

// --- life -----------------------------------------------------------------------------------------

bool cKRWinScrollbar2::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    // Shutdown leaves the relay in place, so a later Init reuses it and has just the callback to
    // set again.
    if (!mRepeatRelay) {
        mRepeatRelay = new cRepeatRelay(GetWinMgr(), this);
        // This is the bar's own reference, given back in the destructor.
        mRepeatRelay->AddRef();
    }
    mRepeatTimer.SetCallback(RepeatCallback, reinterpret_cast<uintptr_t>(mRepeatRelay));
    // Runs whatever the dirty bits say, since Shutdown drops the images without raising
    // kDirtySizes.
    ComputeSizes();
    return cKRWin::Init();
}

bool cKRWinScrollbar2::Shutdown() {
    StopRepeat();
    mRepeatTimer.SetCallback(nullptr, 0);
    HoldImage(mArrowsImage, nullptr);
    HoldImage(mContainerImage, nullptr);
    HoldImage(mThumbImage, nullptr);
    return cKRWin::Shutdown();
}

// --- repeat ---------------------------------------------------------------------------------------

void cKRWinScrollbar2::RepeatCallback(uintptr_t relay) {
    reinterpret_cast<cRepeatRelay*>(relay)->Post();
}

void cKRWinScrollbar2::OnRepeatTimer() {
    // Only a post: the timer itself is started, stopped and re-timed on the main thread, so
    // a release cannot race with a restart from the timer thread.
    if (mRepeatRelay) mRepeatRelay->Post();
}

void cKRWinScrollbar2::StartRepeat(uint32_t milliseconds) {
    mRepeatTimer.Stop();
    // The relay, not the bar, stays alive while a firing is under way.
    mRepeatTimer.Start(milliseconds, mRepeatRelay);
}

void cKRWinScrollbar2::StopRepeat() {
    mRepeatTimer.Stop();
}

void cKRWinScrollbar2::SetRepeatInterval(uint32_t milliseconds) {
    uint32_t period = 0;
    mRepeatTimer.GetPeriod(&period);
    // OnRepeat asks for the same interval at each repeat, so the timer is touched only when the
    // period really differs.
    if (period != milliseconds) mRepeatTimer.SetPeriod(milliseconds);
}

bool cKRWinScrollbar2::DoMessage(cKRMessage* message) {
    // Handles the relay's post and keeps it from the base class; other messages, and a null one,
    // go on to cKRWin.
    if (message && message->type == kMessageRepeat) {
        OnRepeat();
        return true;
    }
    return cKRWin::DoMessage(message);
}

void cKRWinScrollbar2::OnRepeat() {
    // A repeat posted before the release finds no press.
    if (mPressedPart < kPartStartArrow || mPressedPart > kPartEndArrow) return;
    // After the first repeat the steps come every 70 ms.
    SetRepeatInterval(kRepeatMilliseconds);
    // With the pointer on another part the step is skipped but the timer runs on, so returning to
    // the pressed part resumes the steps unless OnMouseExit has stopped it.
    if (mHoverPart != mPressedPart) return;
    // The hover part reads 0 while the step's message is out.
    const uint8_t hover = std::exchange(mHoverPart, kPartNone);
    StepPart(mPressedPart);
    mHoverPart = hover;
}

// Steps may aim past either end, since SetValue clamps them: from 68 with an increment of 5 and a
// highest value of 70 the bar lands on 70, and further steps there send no message.
void cKRWinScrollbar2::StepPart(uint8_t part) {
    switch (part) {
        case kPartStartArrow: SetValue(int32_t(int64_t(mValue) - mIncrement), true); break;
        case kPartEndArrow: SetValue(int32_t(int64_t(mValue) + mIncrement), true); break;
        case kPartTrackBefore: SetValue(int32_t(int64_t(mValue) - PageStep()), true); break;
        case kPartTrackAfter: SetValue(int32_t(int64_t(mValue) + PageStep()), true); break;
        default: break;
    }
}

// --- mouse ------------------------------------------------------------------------------------------

uint8_t cKRWinScrollbar2::HitTestPart(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return kPartNone;
    UpdateLayout();
    const int64_t along = IsVertical() ? y : x;
    // With a bar of 100, arrows of 16, offset 10 and a thumb of 20, the start arrow covers 0 to
    // 15, the track before it 16 to 25, the thumb 26 to 45, the track after 46 to 83 and the end
    // arrow 84 to 99. When the thumb is hidden, start equals end and the whole track counts as
    // kPartTrackAfter.
    const int64_t a = mArrowLength, start = a + mThumbOffset, end = start + mThumbLength;
    if (along < a) return kPartStartArrow;
    if (along < start) return kPartTrackBefore;
    if (along < end) return kPartThumb;
    if (along < int64_t(AlongSize()) - a) return kPartTrackAfter;
    return kPartEndArrow;
}

bool cKRWinScrollbar2::HasCapture() {
    return GetWinMgr() && GetWinMgr()->GetCapture() == this;
}

void cKRWinScrollbar2::SetHover(uint8_t part) {
    if (part == mHoverPart) return;
    mHoverPart = part;
    Invalidate();
}

bool cKRWinScrollbar2::OnLeftDown(int32_t x, int32_t y, uint32_t) {
    // The part is settled before any step, because StepPart can move the thumb under the pointer.
    const uint8_t part = HitTestPart(x, y);
    StopRepeat();
    // Without the capture the press is dropped: no step, no repeat and no pressed part.
    if (!GetWinMgr() || !GetWinMgr()->SetCapture(this)) return false;
    if (part == kPartThumb) {
        // Holds the pointer's distance from the thumb offset, arrow length included. With offset
        // 10 and a press at 30 it is 20, so a move to 35 asks for offset 15.
        mGrabOffset = (IsVertical() ? y : x) - mThumbOffset;
    } else if (part != kPartNone) {
        StepPart(part);
        // The timer starts after the immediate step, with its own first delay; OnRepeat then
        // switches to the regular interval.
        StartRepeat(kFirstRepeatMilliseconds);
    }
    mPressedPart = part;
    Invalidate();
    return false;
}

bool cKRWinScrollbar2::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    if (!HasCapture()) {
        SetHover(HitTestPart(x, y));
        return false;
    }
    if (mPressedPart == kPartThumb) {
        UpdateLayout();
        if (mThumbLength <= 0) return false;
        const int64_t track = int64_t(AlongSize()) - 2 * int64_t(mArrowLength);
        const int64_t travel = track - mThumbLength;
        const int64_t hidden = std::max<int64_t>(0, int64_t(mMax) - mMin - mVisibleRange);
        const int64_t along = IsVertical() ? y : x;
        // Reverses PlaceThumb's mapping from value to offset. With 75 pixels of travel and 150
        // hidden, offset 38 gives 76, so one pixel spans two values. A thumb that fills the track
        // has no travel and yields the minimum, which also avoids dividing by zero.
        const int64_t value = travel <= 0 ? mMin : mMin + (along - mGrabOffset) * hidden / travel;
        // Clamped before narrowing so that a far drag cannot wrap around; SetValue then applies
        // the bar's own limits.
        SetValue(int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)), true);
    } else if (mPressedPart != kPartNone) {
        // Keeps the hover part current during a press, because OnRepeat compares it with the
        // pressed part and an arrow looks pressed only while hovered.
        SetHover(HitTestPart(x, y));
    }
    return false;
}

bool cKRWinScrollbar2::OnLeftUp(int32_t x, int32_t y, uint32_t) {
    StopRepeat();
    if (!HasCapture()) return false;
    GetWinMgr()->ReleaseCapture(this);
    mPressedPart = kPartNone;
    // Tested afresh because a thumb drag does not update the hover part.
    mHoverPart = HitTestPart(x, y);
    Invalidate();
    // Sent for each captured press that ends here, whether or not the value changed, and after the
    // press state has been cleared.
    Notify(kMessageReleased);
    return true;
}

bool cKRWinScrollbar2::OnMouseExit(cIKRWin*) {
    // Leaving the window ends the repeat even while the button is held; the next OnLeftDown starts
    // it again. The hover part is kept as long as the bar has the capture.
    StopRepeat();
    if (!HasCapture() && mHoverPart != kPartNone) {
        mHoverPart = kPartNone;
        Invalidate();
    }
    return false;
}

// --- painting ---------------------------------------------------------------------------------------

bool cKRWinScrollbar2::DrawContent() {
    UpdateLayout();
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return true;
    // A single image is enough to select the image look; parts without an image are then left
    // unpainted.
    if (mArrowsImage || mContainerImage || mThumbImage)
        DrawImages(canvas);
    else
        DrawPlain(canvas);
    return true;
}

namespace {

// Rectangles given along and across the bar, turned into x and y.
struct sBarAxes {
    bool vertical;
    cKRRect Rect(int32_t along0, int32_t across0, int32_t along1, int32_t across1) const {
        return vertical ? cKRRect{across0, along0, across1, along1} : cKRRect{along0, across0, along1, across1};
    }
};

// The image's pixels from along0 to along1 of a row of the given height, copied (or tiled)
// onto the destination.
void DrawPiece(cITovShapeRenderer* canvas, const sBarAxes& axes, cITovBuffer* image, int32_t along0, int32_t along1,
               int32_t row, int32_t rowHeight, const cKRRect& dest, bool tiled) {
    const cKRRect source = axes.Rect(along0, row * rowHeight, along1, (row + 1) * rowHeight);
    // Skips pieces with no extent, such as caps of length 0 or the middle of a thumb that is
    // exactly two caps long.
    if (source.IsEmpty() || dest.IsEmpty()) return;
    if (tiled)
        canvas->TileBlit(image, &source, &dest, 0, 0);
    else
        canvas->StretchBlit(image, &source, &dest);
}

}  // namespace

void cKRWinScrollbar2::DrawImages(cITovShapeRenderer* canvas) {
    const sBarAxes axes{IsVertical()};
    const int32_t along = AlongSize(), a = mArrowLength;
    auto imageAlong = [&](cITovBuffer* b) { return IsVertical() ? b->GetHeight() : b->GetWidth(); };
    auto imageAcross = [&](cITovBuffer* b) { return IsVertical() ? b->GetWidth() : b->GetHeight(); };
    const bool enabled = IsEnabled();
    if (mArrowsImage) {
        const int32_t h = imageAcross(mArrowsImage) / 4;
        // Rows run 0 disabled, 1 normal, 2 hovered, 3 pressed. An arrow pressed but no longer
        // hovered falls back to row 1.
        auto row = [&](uint8_t part) {
            if (!enabled) return 0;
            if (mHoverPart == part) return mPressedPart == part ? 3 : 2;
            return 1;
        };
        DrawPiece(canvas, axes, mArrowsImage, 0, a, row(kPartStartArrow), h, axes.Rect(0, 0, a, h), false);
        DrawPiece(canvas, axes, mArrowsImage, a, 2 * a, row(kPartEndArrow), h, axes.Rect(along - a, 0, along, h),
                  false);
    }
    if (mContainerImage) {
        const int32_t c = mContainerCap, cw = imageAlong(mContainerImage), ch = imageAcross(mContainerImage);
        DrawPiece(canvas, axes, mContainerImage, 0, c, 0, ch, axes.Rect(a, 0, a + c, ch), false);
        DrawPiece(canvas, axes, mContainerImage, cw - c, cw, 0, ch, axes.Rect(along - a - c, 0, along - a, ch), false);
        // The end caps are copied once and the stretch between them is tiled, so the pattern keeps
        // its scale at any bar length.
        DrawPiece(canvas, axes, mContainerImage, c, cw - c, 0, ch, axes.Rect(a + c, 0, along - a - c, ch), true);
    }
    if (mThumbImage && mThumbLength > 0) {
        const int32_t h = imageAcross(mThumbImage) / 4, tw = imageAlong(mThumbImage), t = mThumbCap;
        // Unlike the arrows, a pressed thumb shows row 3 without being hovered, since the pointer
        // may stray from it during a drag.
        const int32_t row = !enabled ? 0 : mPressedPart == kPartThumb ? 3 : mHoverPart == kPartThumb ? 2 : 1;
        const int32_t o = a + mThumbOffset, l = mThumbLength;
        DrawPiece(canvas, axes, mThumbImage, 0, t, row, h, axes.Rect(o, 0, o + t, h), false);
        DrawPiece(canvas, axes, mThumbImage, tw - t, tw, row, h, axes.Rect(o + l - t, 0, o + l, h), false);
        // PlaceThumb keeps the length at two caps or more, so the caps do not overlap. A thumb at
        // 26 of length 40 with caps of 6 has them at 26 to 32 and 60 to 66, with the tiles
        // between.
        DrawPiece(canvas, axes, mThumbImage, t, tw - t, row, h, axes.Rect(o + t, 0, o + l - t, h), true);
    }
}

void cKRWinScrollbar2::DrawPlain(cITovShapeRenderer* canvas) {
    const sBarAxes axes{IsVertical()};
    const int32_t along = AlongSize(), across = IsVertical() ? GetWidth() : GetHeight(), a = mArrowLength;
    const bool enabled = IsEnabled();
    canvas->SetColor0(kTrackFill);
    const cKRRect track = axes.Rect(a, 0, along - a, across);
    canvas->FillRect(&track);

    auto drawArrow = [&](uint8_t part, int32_t box0, int32_t outer, int32_t inward) {
        const cKRRect box = axes.Rect(box0, 0, box0 + a, across);
        const bool hovered = mHoverPart == part, pressed = hovered && mPressedPart == part;
        const uint32_t face = !enabled ? kDisabledArrow : pressed ? kPressedFace : hovered ? kHoveredFace : kNormalFace;
        TovFillBevelRectRGB(canvas, &box, face, pressed ? 0 : 1, 0);
        // Pointing outward: the tip a quarter of the box from the outer edge, the base a
        // quarter from the inner edge.
        const float tip = float(outer + inward * a / 4), base = float(outer + inward * (a - a / 4));
        const float mid = float(across) / 2, low = float(across / 4), high = float(across - across / 4);
        float points[6];
        auto put = [&](int i, float alongValue, float acrossValue) {
            // Points are worked out along and across the bar, then swapped into x and y for a
            // vertical one.
            points[2 * i] = IsVertical() ? acrossValue : alongValue;
            points[2 * i + 1] = IsVertical() ? alongValue : acrossValue;
        };
        put(0, tip, mid);
        put(1, base, low);
        put(2, base, high);
        canvas->SetColor0(kArrowMark);
        canvas->DrawPrimitives(kTovPrimitiveTriangles, points, 3);
    };
    drawArrow(kPartStartArrow, 0, 0, 1);
    // The inward sign mirrors the triangle. With boxes of 16 on a bar of 96, the start arrow has
    // its tip at 4 and base at 12, the end arrow its tip at 92 and base at 84.
    drawArrow(kPartEndArrow, along - a, along, -1);

    if (mThumbLength > 0) {
        const cKRRect thumb = axes.Rect(a + mThumbOffset, 0, a + mThumbOffset + mThumbLength, across);
        if (!enabled) {
            canvas->SetColor0(kDisabledThumb);
            canvas->FillRect(&thumb);
        } else {
            const bool dragged = mPressedPart == kPartThumb;
            const uint32_t face = dragged ? kPressedFace : mHoverPart == kPartThumb ? kHoveredFace : kNormalFace;
            TovFillBevelRectRGB(canvas, &thumb, face, dragged ? 0 : 1, 0);
        }
    }
}
