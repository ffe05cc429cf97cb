/*
 * Turns presses on arrows, track and thumb into value changes for a slider-based control, and
 * paints it plainly or from an image strip. Line and page sizes are held as counts across the
 * range, so a step is worked out from the current minimum and maximum when it is taken.
 * LayoutTrack sets the limits of thumb travel, and hit testing and painting share the resulting
 * thumb position. A press captures the mouse, steps once and records the part; painting then
 * repeats the step while the pointer stays over it, and release ends the press. Direction must be
 * set before an image, which is refused without one.
 */
#include "controls/KRWinScrollbar.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>

cKRWinScrollbar::cKRWinScrollbar()
    : mLineCount(uint32_t(mMax - mMin)), mPageCount(mMax - mMin) {}

cIKRUnknown* cKRWinScrollbar::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWinScrollbar*>(new cKRWinScrollbar);
}

bool cKRWinScrollbar::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinScrollbar::kIID) return KRAnswerInterface<cIKRWinScrollbar>(this, out);
    return cKRWinSlider::QueryInterface(iid, out);
}

// --- range and steps --------------------------------------------------------------------

bool cKRWinScrollbar::SetMinMax(int32_t min, int32_t max) {
    SetMin(min);
    SetMax(max);
    return true;
}

bool cKRWinScrollbar::GetMinMax(int32_t* min, int32_t* max) {
    if (min) *min = mMin;
    if (max) *max = mMax;
    return true;
}

// Any unknown value is stored as 0, which SetImage and GetPreferredSize reject. Nothing is laid
// out here, and the frames picked by an earlier SetImage stay those of the old direction.
bool cKRWinScrollbar::SetDirection(int32_t direction) {
    mDirection = direction == kHorizontal || direction == kVertical ? direction : 0;
    return true;
}

bool cKRWinScrollbar::SetPageSize(int32_t size) {
    if (size == 0) return false;
    // The size is kept as a whole count, so it may read back changed: over 0..100 a size of 30
    // gives 3 pages, and GetPageSize returns 101 / 3 = 33. A size larger than the range gives 0
    // pages, which turns paging off. Widening to 64 bits keeps the subtraction from overflowing on
    // extreme ranges.
    mPageCount = int32_t((int64_t(mMax) - mMin) / size);
    LayoutTrack();
    return true;
}

int32_t cKRWinScrollbar::GetPageSize() {
    // The range is counted with both ends included, hence the + 1, unlike the line size. PageUp
    // and PageDown use the same formula, so this is the distance they ask for.
    return mPageCount == 0 ? 0 : int32_t((int64_t(mMax) - mMin + 1) / mPageCount);
}

bool cKRWinScrollbar::SetLineSize(int32_t size) {
    if (size == 0) return false;
    mLineCount = uint32_t((int64_t(mMax) - mMin) / size);
    LayoutTrack();
    return true;
}

int32_t cKRWinScrollbar::GetLineSize() {
    return mLineCount == 0 ? 0 : int32_t((int64_t(mMax) - mMin) / mLineCount);
}

bool cKRWinScrollbar::SetLinePageCount(uint32_t lines, int32_t pages) {
    // Zero lines means one line per unit of the range, while zero pages means a single page.
    mLineCount = lines == 0 ? uint32_t(mMax - mMin) : lines;
    mPageCount = pages == 0 ? 1 : pages;
    LayoutTrack();
    return true;
}

bool cKRWinScrollbar::GetLinePageCount(uint32_t* lines, int32_t* pages) {
    if (lines) *lines = mLineCount;
    if (pages) *pages = mPageCount;
    return true;
}

void cKRWinScrollbar::LineUp() {
    if (mLineCount == 0) return;
    // Whole division gives a step of 0 when there are more lines than units: 200 lines over 0..100
    // leave the value where it is.
    SetValue(GetValue() - int32_t(uint32_t(mMax - mMin) / mLineCount));
}

void cKRWinScrollbar::LineDown() {
    if (mLineCount == 0) return;
    SetValue(GetValue() + int32_t(uint32_t(mMax - mMin) / mLineCount));
}

void cKRWinScrollbar::PageUp() {
    if (mPageCount == 0) return;
    SetValue(GetValue() - int32_t((int64_t(mMax) - mMin + 1) / mPageCount));
}

void cKRWinScrollbar::PageDown() {
    if (mPageCount == 0) return;
    SetValue(GetValue() + int32_t((int64_t(mMax) - mMin + 1) / mPageCount));
}

// Steps n of count across the range; an empty range or a single step has only min.
static int32_t StepToValue(int32_t min, int32_t max, int64_t step, int64_t count) {
    if (count <= 1) return min;
    // Dividing by count - 1 puts the first step on min and the last on max: with 5 steps over
    // 0..100, step 2 gives 100 * 2 / 4 = 50. The product is formed in 64 bits.
    return int32_t(min + (int64_t(max) - min) * step / (count - 1));
}

// Inverse of StepToValue, cut down to a whole step: with 5 steps over 0..100, value 74 gives 74 *
// 4 / 100 = 2. The check on max == min prevents a division by zero.
static int32_t ValueToStep(int32_t value, int32_t min, int32_t max, int64_t count) {
    if (count <= 1 || max == min) return 0;
    return int32_t((int64_t(value) - min) * (count - 1) / (int64_t(max) - min));
}

int32_t cKRWinScrollbar::ValueToLine() { return ValueToStep(GetValue(), mMin, mMax, mLineCount); }
int32_t cKRWinScrollbar::LineToValue(int32_t line) { return StepToValue(mMin, mMax, line, mLineCount); }
int32_t cKRWinScrollbar::ValueToPage() { return ValueToStep(GetValue(), mMin, mMax, mPageCount); }
int32_t cKRWinScrollbar::PageToValue(int32_t page) { return StepToValue(mMin, mMax, page, mPageCount); }

// --- layout ---------------------------------------------------------------------------------

void cKRWinScrollbar::LayoutTrack() {
    // The track ends are positions of the thumb's leading edge, so the far end also leaves room
    // for the thumb itself. A width of 200 with arrow and thumb of 16 gives travel from 16 to 168.
    // Both ends are stored before UpdateThumb is called.
    const int32_t arrow = ArrowLength();
    mTrackStart = arrow;
    // Both directions grow away from the start arrow.
    mTrackEnd = IsHorizontal() ? GetWidth() - arrow - GetThumbWidth() : GetHeight() - arrow - GetThumbHeight();
    UpdateThumb();
}

// Returns whether the point is inside the control, and writes kPartNone for a point outside.
bool cKRWinScrollbar::HitTestPart(int32_t* part, int32_t x, int32_t y) {
    int32_t found = kPartNone;
    const bool inside = x >= 0 && y >= 0 && x < GetWidth() && y < GetHeight();
    if (inside) {
        const int32_t along = IsHorizontal() ? x : y;
        const int32_t length = IsHorizontal() ? GetWidth() : GetHeight();
        const int32_t arrow = ArrowLength();
        const int32_t thumb = IsHorizontal() ? GetThumbWidth() : GetThumbHeight();
        // The tests run from the near end to the far end, so each one relies on those before it
        // having failed. With length 200, arrow 16 and a thumb of 16 at 80, 50 is the track
        // before, 90 the thumb, 120 the track after and 190 the end arrow.
        if (along < arrow)
            found = kPartStartArrow;
        else if (along < mThumbPosition)
            found = kPartTrackBefore;
        else if (along < mThumbPosition + thumb)
            found = kPartThumb;
        else if (along < length - arrow)
            found = kPartTrackAfter;
        else
            found = kPartEndArrow;
    }
    if (part) *part = found;
    return inside;
}

// --- image ----------------------------------------------------------------------------------

bool cKRWinScrollbar::SetImage(cITovBuffer* image, const cKRRect* rect) {
    if (!image) {
        HoldImage(nullptr, mFrameRect);
        LayoutTrack();
        return true;
    }
    cKRRect strip;
    if (rect)
        strip = *rect;
    else
        image->GetRect(&strip);
    // The strip holds twelve frames of equal width, six for each direction. A strip 192 wide has
    // frames of 16, and the vertical set starts 96 from its left edge. The frame held is the first
    // of its set.
    const int32_t fw = int32_t(strip.Width() / 12);
    cKRRect frame{strip.left, strip.top, strip.left + fw, strip.bottom};
    if (IsHorizontal()) {
        HoldImage(image, frame);
        // The bar takes its thickness from the image; its length is left alone.
        cKRWin::SetHeight(int32_t(strip.Height()));
    } else if (mDirection == kVertical) {
        // The vertical frames follow the six horizontal ones.
        frame.left += 6 * fw;
        frame.right += 6 * fw;
        HoldImage(image, frame);
        cKRWin::SetWidth(fw);
    } else {
        // With no direction the call fails before HoldImage, so the image held earlier stays.
        return false;
    }
    LayoutTrack();
    return true;
}

bool cKRWinScrollbar::SetImage(const cKRRect* rect, cITovBuffer* image, uintptr_t) {
    return SetImage(image, rect);
}

bool cKRWinScrollbar::GetImage(cKRRect* frame, cITovBuffer** image, uintptr_t* unused) {
    cKRWinSlider::GetImage(image, frame);
    if (unused) *unused = 0;
    return mImage != nullptr;
}

bool cKRWinScrollbar::GetPreferredSize(int32_t* minWidth, int32_t* minHeight, int32_t* maxWidth,
                                       int32_t* maxHeight) {
    // The shortest bar is three thumb lengths and its thickness is fixed to the thumb's. A
    // horizontal bar with a 16 by 16 thumb reports 48 by 16 up to 65535 by 16. Without a direction
    // the outputs are not written.
    constexpr int32_t kUnbounded = 65535;
    const int32_t tw = GetThumbWidth(), th = GetThumbHeight();
    int32_t values[4];
    if (IsHorizontal())
        values[0] = 3 * tw, values[1] = th, values[2] = kUnbounded, values[3] = th;
    else if (mDirection == kVertical)
        values[0] = tw, values[1] = 3 * th, values[2] = tw, values[3] = kUnbounded;
    else
        return false;
    if (minWidth) *minWidth = values[0];
    if (minHeight) *minHeight = values[1];
    if (maxWidth) *maxWidth = values[2];
    if (maxHeight) *maxHeight = values[3];
    return true;
}

// --- mouse --------------------------------------------------------------------------------------

uint32_t cKRWinScrollbar::RepeatElapsed() {
    // Without a window manager this reports 0, which is not above the repeat interval, so no
    // repeat happens.
    return GetWinMgr() ? GetWinMgr()->GetMilliseconds() - mRepeatStart : 0;
}

void cKRWinScrollbar::RestartRepeat() {
    mRepeatStart = GetWinMgr() ? GetWinMgr()->GetMilliseconds() : 0;
}

void cKRWinScrollbar::StepPart(int32_t part) {
    switch (part) {
        case kPartStartArrow: LineUp(); break;
        case kPartEndArrow: LineDown(); break;
        case kPartTrackBefore: PageUp(); break;
        case kPartTrackAfter: PageDown(); break;
        default: break;
    }
}

bool cKRWinScrollbar::OnLeftDown(int32_t x, int32_t y, uint32_t) {
    int32_t part = kPartNone;
    if (!HitTestPart(&part, x, y) || part == kPartNone) return false;
    mPressedPart = part;
    mOverPressedPart = true;
    // If capture is not obtained the press is still consumed, but no step is taken.
    if (!GetWinMgr() || !GetWinMgr()->SetCapture(this)) return true;
    // The clock starts at the press, so the first repeat comes a full interval after the immediate
    // step below.
    RestartRepeat();
    Invalidate();
    // The thumb waits for the pointer to move.
    StepPart(part);
    return true;
}

bool cKRWinScrollbar::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    if (!HasCapture()) return false;
    if (mPressedPart == kPartThumb) {
        float fraction = 0;
        PointToFraction(&fraction, x, y);
        SetFraction(fraction);
        return true;
    }
    int32_t part = kPartNone;
    // Sliding off the pressed part pauses the repeat, and returning to it resumes, because
    // DrawContent checks this flag. The press itself lasts until release.
    const bool over = HitTestPart(&part, x, y) && part == mPressedPart;
    if (over != mOverPressedPart) {
        mOverPressedPart = over;
        Invalidate();
    }
    return true;
}

bool cKRWinScrollbar::OnLeftUp(int32_t x, int32_t y, uint32_t) {
    if (!HasCapture()) return false;
    GetWinMgr()->ReleaseCapture(this);
    // The release point sets the final thumb position, even if no move event reported it. The
    // pressed part must still be set here, so it is cleared afterwards.
    if (mPressedPart == kPartThumb) {
        float fraction = 0;
        PointToFraction(&fraction, x, y);
        SetFraction(fraction);
    }
    mPressedPart = kPartNone;
    Invalidate();
    return true;
}

// --- painting -----------------------------------------------------------------------------------

bool cKRWinScrollbar::DrawContent() {
    // A held arrow or track steps again while the bar is painted.
    if (HasCapture() && mOverPressedPart && mPressedPart >= kPartStartArrow && mPressedPart <= kPartTrackAfter) {
        // No timer is used: painting checks the elapsed time, and the Invalidate below asks for
        // another paint while the part is held. The step comes before drawing, and it is taken
        // even if there is no canvas. The range test above depends on the order of the part
        // constants.
        if (RepeatElapsed() > kRepeatMilliseconds) {
            StepPart(mPressedPart);
            RestartRepeat();
        }
        Invalidate();
    }
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return true;
    if (mImage)
        DrawImageBar(canvas);
    else
        DrawPlainBar(canvas);
    return true;
}

void cKRWinScrollbar::DrawPlainBar(cITovShapeRenderer* canvas) {
    const cKRRect& r = *LocalRect();
    const int32_t arrow = ArrowLength();
    cKRRect start, end, track;
    if (IsHorizontal()) {
        start = {r.left, r.top, r.left + arrow, r.bottom};
        end = {r.right - arrow, r.top, r.right, r.bottom};
        track = {start.right, r.top, end.left, r.bottom};
    } else {
        start = {r.left, r.top, r.right, r.top + arrow};
        end = {r.left, r.bottom - arrow, r.right, r.bottom};
        track = {r.left, start.bottom, r.right, end.top};
    }
    // The track gets the inverse of the bar colour, with the top byte forced to full: 0xff204060
    // becomes 0xffdfbf9f.
    canvas->SetColor0(~GetColorWordOpaque() | 0xff000000u);
    canvas->FillRect(&track);
    canvas->SetColor0(GetColorWordOpaque());
    canvas->FillRect(&start);
    canvas->FillRect(&end);
    // Filled after the track so that the thumb lies on top of it.
    canvas->FillRect(&mThumbRect);
}

void cKRWinScrollbar::DrawImageBar(cITovShapeRenderer* canvas) {
    const cKRRect& r = *LocalRect();
    const int32_t fw = int32_t(mFrameRect.Width()), fh = int32_t(mFrameRect.Height());
    auto frame = [&](int32_t i) {
        // Counts frames from the one SetImage chose, so the same indexes serve both directions.
        // With a held frame from 96 to 112, frame 2 spans 128 to 144.
        return cKRRect{mFrameRect.left + i * fw, mFrameRect.top, mFrameRect.right + i * fw, mFrameRect.bottom};
    };
    const bool startPressed = mPressedPart == kPartStartArrow, endPressed = mPressedPart == kPartEndArrow;
    // Within a set, 0 and 1 are the start arrow at rest and pressed, 2 the thumb, 3 the track, and
    // 4 and 5 the end arrow at rest and pressed. An arrow keeps its pressed frame while the
    // pointer is off it, until release.
    const cKRRect startFrame = frame(startPressed ? 1 : 0), thumbFrame = frame(2), trackFrame = frame(3),
                  endFrame = frame(endPressed ? 5 : 4);
    cKRRect start, end, track, thumb;
    if (IsHorizontal()) {
        start = {r.left, r.top, r.left + fw, r.top + fh};
        end = {r.right - fw, r.top, r.right, r.top + fh};
        track = {start.right, r.top, end.left, r.top + fh};
        thumb = {r.left + mThumbPosition, r.top, r.left + mThumbPosition + fw, r.top + fh};
    } else {
        start = {r.left, r.top, r.left + fw, r.top + fh};
        end = {r.left, r.bottom - fh, r.left + fw, r.bottom};
        track = {r.left, start.bottom, r.left + fw, end.top};
        thumb = {r.left, r.top + mThumbPosition, r.left + fw, r.top + mThumbPosition + fh};
    }
    canvas->StretchBlit(mImage, &startFrame, &start);
    // The track is tiled, so its pattern repeats over any length instead of being stretched. The
    // thumb is drawn last, over it.
    canvas->TileBlit(mImage, &trackFrame, &track, 0, 0);
    canvas->StretchBlit(mImage, &endFrame, &end);
    canvas->StretchBlit(mImage, &thumbFrame, &thumb);
}
