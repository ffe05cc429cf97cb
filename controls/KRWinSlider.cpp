/*
 * Keeps the position as a fraction from 0 to 1 and derives both the integer value and the thumb's
 * pixel position from it. Mouse points become fractions in PointToFraction and enter through
 * SetFraction, while program values enter through SetValue; both move the thumb, notify the target
 * and ask for a repaint. LayoutTrack turns window size, direction and thumb size into the two
 * track ends, so the track has to be laid out again after one of these changes. Painting uses a
 * strip of four frames when an image is held and plain shapes otherwise.
 */
#include "controls/KRWinSlider.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <cmath>
#include <utility>

float KRWinSliderFractionOf(int32_t value, int32_t min, int32_t max) {
    // An empty range has one value: its fraction is 0 rather than a division by zero.
    if (max == min) return 0.0f;
    // Both differences are taken in 64 bits, because a range such as INT32_MIN to INT32_MAX does
    // not fit in an int32. With 0 to 32, the value 8 gives 0.25.
    return float(double(int64_t(value) - min) / double(int64_t(max) - min));
}

cKRWinSlider::cKRWinSlider() {
    SetFlag(kKRWinFlagAcceptFocus, false);
    // The base version is named outright, so no track is laid out here; both track ends stay 0
    // until Init or another layout.
    cKRWin::SetArea(0, 0, 32, 96);
}

cKRWinSlider::~cKRWinSlider() {
    if (mImage) std::exchange(mImage, nullptr)->Release();
}

cIKRUnknown* cKRWinSlider::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinSlider);
}

bool cKRWinSlider::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinSlider::kIID) return KRAnswerInterface<cIKRWinSlider>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

// --- value ------------------------------------------------------------------------------

int32_t cKRWinSlider::GetValue() {
    // Adding 0.5 before the truncation rounds to the nearest value. In the range 0 to 32 a
    // fraction of 0.27 gives 8.64 + 0.5 = 9.14, hence 9, while 0.26 gives 8.82, hence 8.
    const double scaled = double(int64_t(mMax) - mMin) * mFraction + 0.5;
    return int32_t(int64_t(mMin) + int64_t(std::trunc(scaled)));
}

bool cKRWinSlider::SetValue(int32_t value) {
    // A listener that sets the value again from inside the notification is turned away here, which
    // keeps Notify from recursing. False therefore means either busy or unchanged.
    if (mBusy || value == GetValue()) return false;
    value = std::max(std::min(value, mMax), mMin);
    mBusy = true;
    // Fraction and thumb are brought up to date before Notify, so a listener that asks for the
    // value gets the new one.
    mFraction = KRWinSliderFractionOf(value, mMin, mMax);
    UpdateThumb();
    Notify(kMessageValueChanged);
    mBusy = false;
    Invalidate();
    return true;
}

bool cKRWinSlider::SetFraction(float fraction) {
    // A NaN differs from whatever is stored, so it passes this test and reaches the check below.
    if (mBusy || fraction == mFraction) return false;
    // A NaN counts as the start of the track.
    mFraction = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    mBusy = true;
    UpdateThumb();
    Notify(kMessageValueChanged);
    mBusy = false;
    Invalidate();
    return true;
}

bool cKRWinSlider::SetMin(int32_t value) {
    mMin = value;
    LayoutTrack();
    Invalidate();
    return true;
}

bool cKRWinSlider::SetMax(int32_t value) {
    mMax = value;
    LayoutTrack();
    Invalidate();
    return true;
}

// Stores the direction without laying out the track; a following SetImage, SetMin, SetMax or
// SetArea does that.
bool cKRWinSlider::SetDirection(int32_t direction) {
    mDirection = direction;
    return true;
}

bool cKRWinSlider::GetDirection(int32_t* out) {
    if (out) *out = mDirection;
    return true;
}

void cKRWinSlider::Notify(uint32_t messageId) {
    SendMessage(GetNotifyTarget(), kKRWinCommand, messageId, GetId(), 0);
}

// --- track --------------------------------------------------------------------------------

int32_t cKRWinSlider::GetThumbWidth() {
    // Without an image the thumb is a square whose side is the window's size across the track.
    return mImage ? int32_t(mFrameRect.Width()) : CrossSize();
}

int32_t cKRWinSlider::GetThumbHeight() {
    return mImage ? int32_t(mFrameRect.Height()) : CrossSize();
}

// The ends are positions of the thumb's left or top edge, which is why the thumb's size is
// subtracted. A vertical window of 32 by 96 without an image has a thumb of 32, so the start is 64
// and the end 0.
void cKRWinSlider::LayoutTrack() {
    if (IsHorizontal()) {
        mTrackStart = 0;
        mTrackEnd = GetWidth() - GetThumbWidth();
    } else {
        // The value grows upward.
        mTrackStart = GetHeight() - GetThumbHeight();
        mTrackEnd = 0;
    }
    UpdateThumb();
    Invalidate();
}

// Maps the fraction onto the track, truncating to a whole pixel. On a vertical track from 64 to 0
// a fraction of 0.25 gives 64 - 16 = 48. An empty range parks the thumb at the start.
void cKRWinSlider::UpdateThumb() {
    if (mMax == mMin)
        mThumbPosition = mTrackStart;
    else if (IsHorizontal())
        mThumbPosition = mTrackStart + int32_t(std::trunc(double(mTrackEnd - mTrackStart) * mFraction));
    else
        mThumbPosition = mTrackStart - int32_t(std::trunc(double(mTrackStart - mTrackEnd) * mFraction));
    PlaceThumbRect();
}

void cKRWinSlider::PlaceThumbRect() {
    const int32_t tw = GetThumbWidth(), th = GetThumbHeight();
    if (IsHorizontal()) {
        const int32_t top = GetHeight() / 2 - th / 2;
        mThumbRect = {mThumbPosition, top, mThumbPosition + tw, top + th};
    } else {
        const int32_t left = GetWidth() / 2 - tw / 2;
        mThumbRect = {left, mThumbPosition, left + tw, mThumbPosition + th};
    }
}

// The inverse of UpdateThumb. Half the thumb is taken off so that the thumb centres under the
// pointer. On the vertical track from 64 to 0 with a thumb of 32, y = 40 gives 24, then (24 - 64)
// / (0 - 64) = 0.625.
bool cKRWinSlider::PointToFraction(float* out, int32_t x, int32_t y) {
    const int32_t p = IsHorizontal() ? x - GetThumbWidth() / 2 : y - GetThumbHeight() / 2;
    // A vertical track starts at the larger coordinate, and std::clamp needs its bounds in
    // ascending order.
    const int32_t low = std::min(mTrackStart, mTrackEnd), high = std::max(mTrackStart, mTrackEnd);
    const int32_t clamped = std::clamp(p, low, high);
    // A track without length has only its start.
    const float fraction =
        mTrackEnd == mTrackStart ? 0.0f : float(double(clamped - mTrackStart) / double(mTrackEnd - mTrackStart));
    if (out) *out = fraction;
    return true;
}

// --- image --------------------------------------------------------------------------------

void cKRWinSlider::HoldImage(cITovBuffer* image, const cKRRect& frame) {
    // The new reference is taken before the old one is dropped, so passing the image already held
    // cannot destroy it in between.
    if (image) image->AddRef();
    if (mImage) mImage->Release();
    mImage = image;
    mFrameRect = frame;
}

bool cKRWinSlider::SetImage(cITovBuffer* image, const cKRRect* rect) {
    if (!image) {
        HoldImage(nullptr, {0, 0, kDefaultFrameSide, kDefaultFrameSide});
        LayoutTrack();
        return true;
    }
    cKRRect strip;
    if (rect)
        strip = *rect;
    else
        image->GetRect(&strip);
    if (IsHorizontal()) {
        // Only the first of the four frames is stored; DrawImage finds the others by offset. A
        // horizontal strip of 64 by 16 gives a frame of 16 by 16 and a window height of 16.
        HoldImage(image, {strip.left, strip.top, strip.left + int32_t(strip.Width() / 4), strip.bottom});
        cKRWin::SetHeight(int32_t(mFrameRect.Height()));
    } else if (mDirection == kVertical) {
        HoldImage(image, {strip.left, strip.top, strip.right, strip.top + int32_t(strip.Height() / 4)});
        cKRWin::SetWidth(int32_t(mFrameRect.Width()));
    } else {
        // With a direction that is neither horizontal nor vertical the strip cannot be cut, and
        // the image held before stays.
        return false;
    }
    LayoutTrack();
    return true;
}

bool cKRWinSlider::GetImage(cITovBuffer** image, cKRRect* frame) {
    if (image) {
        *image = mImage;
        // The caller receives a reference of its own and has to release it.
        if (mImage) mImage->AddRef();
    }
    if (frame) *frame = mFrameRect;
    return true;
}

bool cKRWinSlider::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // With an image the cross size is the frame's; without a known direction the area
    // stays as it is.
    bool done = true;
    if (!mImage)
        done = cKRWin::SetArea(left, top, right, bottom);
    else if (IsHorizontal())
        done = cKRWin::SetArea(left, top, right, top + int32_t(mFrameRect.Height()));
    else if (mDirection == kVertical)
        done = cKRWin::SetArea(left, top, left + int32_t(mFrameRect.Width()), bottom);
    LayoutTrack();
    return done;
}

// --- life -----------------------------------------------------------------------------------

// The control manager's defaults (for the scroll bar too, whose slider part takes them):
// direction, image, then min, max and value, in the order the creation gave them.
bool cKRWinSlider::DoMessage(cKRMessage* message) {
    if (!message || message->type != kKRWinHouseSettings) return cKRWin::DoMessage(message);
    const auto* settings = reinterpret_cast<const sKRWinHouseSettings*>(message->param1);
    if (settings && (settings->control == eKRWinHouseControl::Slider ||
                     settings->control == eKRWinHouseControl::Scrollbar)) {
        // The order matters: SetImage cuts the strip along the direction, and SetValue clamps to
        // the range set just before it.
        SetDirection(settings->direction);
        SetImage(settings->image, nullptr);
        SetMin(settings->values[0]);
        SetMax(settings->values[1]);
        SetValue(settings->values[2]);
    }
    return true;
}

bool cKRWinSlider::Init() {
    // The first Init lays out the track that the constructor left at zero.
    if (!TestFlag(kKRWinFlagInitialized)) LayoutTrack();
    return cKRWin::Init();
}

bool cKRWinSlider::Shutdown() {
    HoldImage(nullptr, mFrameRect);
    return cKRWin::Shutdown();
}

// --- input ------------------------------------------------------------------------------------

bool cKRWinSlider::OnKeyDown(uint32_t key, uintptr_t a, uintptr_t b) {
    return SendMessage(GetNotifyTarget(), kKRWinKeyDown, key, a, b);
}

bool cKRWinSlider::OnKeyUp(uint32_t key, uintptr_t a, uintptr_t b) {
    return SendMessage(GetNotifyTarget(), kKRWinKeyUp, key, a, b);
}

bool cKRWinSlider::HasCapture() {
    return GetWinMgr() && GetWinMgr()->GetCapture() == this;
}

bool cKRWinSlider::OnLeftDown(int32_t x, int32_t y, uint32_t) {
    // The capture doubles as the drag state, so a press that cannot get it is refused and leaves
    // the value alone.
    if (!GetWinMgr() || !GetWinMgr()->SetCapture(this)) return false;
    float fraction = 0;
    PointToFraction(&fraction, x, y);
    SetFraction(fraction);
    return true;
}

bool cKRWinSlider::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    if (!HasCapture()) return false;
    float fraction = 0;
    PointToFraction(&fraction, x, y);
    SetFraction(fraction);
    return true;
}

bool cKRWinSlider::OnLeftUp(int32_t x, int32_t y, uint32_t) {
    if (!HasCapture()) return false;
    // The capture is given up before the last notifications, so listeners run with the drag
    // already over. A changed value is announced first, then the release.
    GetWinMgr()->ReleaseCapture(this);
    float fraction = 0;
    PointToFraction(&fraction, x, y);
    SetFraction(fraction);
    Notify(kMessageReleased);
    return true;
}

// --- painting -----------------------------------------------------------------------------------

bool cKRWinSlider::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return true;
    if (mImage)
        DrawImage(canvas);
    else
        DrawPlain(canvas);
    return true;
}

void cKRWinSlider::DrawPlain(cITovShapeRenderer* canvas) {
    const cKRRect& r = *LocalRect();
    canvas->SetColor0(GetColorWordOpaque());
    canvas->FillRect(&r);
    // Line and thumb use the inverse of the window colour with alpha forced back to opaque:
    // 0xff204060 becomes 0xffdfbf9f.
    canvas->SetColor0(~GetColorWordOpaque() | 0xff000000u);
    const int32_t w = int32_t(r.Width()), h = int32_t(r.Height());
    if (IsHorizontal())
        canvas->DrawLine(r.left, r.top + h / 2, r.right - 1, r.top + h / 2);
    else
        canvas->DrawLine(r.left + w / 2, r.top, r.left + w / 2, r.bottom - 2);
    canvas->FillRect(&mThumbRect);
}

void cKRWinSlider::DrawImage(cITovShapeRenderer* canvas) {
    const cKRRect& r = *LocalRect();
    const int32_t fw = int32_t(mFrameRect.Width()), fh = int32_t(mFrameRect.Height());
    // The frames lie along the strip: side by side when horizontal, stacked when vertical.
    auto frame = [&](int32_t i) {
        return IsHorizontal() ? cKRRect{mFrameRect.left + i * fw, mFrameRect.top, mFrameRect.right + i * fw,
                                        mFrameRect.bottom}
                              : cKRRect{mFrameRect.left, mFrameRect.top + i * fh, mFrameRect.right,
                                        mFrameRect.bottom + i * fh};
    };
    // The strip holds first cap, track, last cap and thumb, in that order.
    const cKRRect startCap = frame(0), track = frame(1), endCap = frame(2), thumb = frame(3);
    cKRRect first, middle, last;
    if (IsHorizontal()) {
        first = {r.left, r.top, r.left + fw, r.top + fh};
        middle = {r.left + fw, r.top, r.right - fw, r.top + fh};
        last = {r.right - fw, r.top, r.right, r.top + fh};
    } else {
        // Frame 0 goes to the top of a vertical slider, although fraction 0 lies at the bottom.
        first = {r.left, r.top, r.left + fw, r.top + fh};
        middle = {r.left, r.top + fh, r.left + fw, r.bottom - fh};
        last = {r.left, r.bottom - fh, r.left + fw, r.bottom};
    }
    canvas->StretchBlit(mImage, &startCap, &first);
    canvas->TileBlit(mImage, &track, &middle, 0, 0);
    canvas->StretchBlit(mImage, &endCap, &last);
    // The thumb comes last so that it covers the track.
    canvas->StretchBlit(mImage, &thumb, &mThumbRect);
}
