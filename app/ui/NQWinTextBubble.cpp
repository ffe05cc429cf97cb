/*
 * Shows a framed speech bubble with title, text, icon and progress bar, placed beside an anchor
 * point. The setters store values and mark stages in mDirty; Update then runs measuring, placing
 * and rendering in that order, from Init, from Show or from the next tick. Rendering draws frame
 * and texts into the buffer mRender, and DrawContent stretches that buffer onto the canvas and
 * adds icon and bar at each paint. Measured rectangles are relative to the content and placed ones
 * share the bounds' coordinates, so drawing first moves the latter by the window's corner.
 */
#include "app/ui/NQWinTextBubble.h"

#include "app/ui/KPUTF8Scope.h"
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRGraphic4App.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "buffers2d/canvas/TovControlDrawing.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <cmath>

namespace {

// The lock the bubble takes around drawing into its render buffer.
constexpr uint32_t kRenderLock = kTovLockWrite | 0x10;
// Gap between the stacked title, bar and text, and the title section's extra height.
constexpr int32_t kGap = 4;
constexpr int32_t kTitleExtra = 3;
// Room kept around the root's edge when the bubble has no bounds of its own.
constexpr int32_t kRootInset = 16;
// The frame image's grid of cells.
constexpr int32_t kFrameCells = 5;
// A progress bar never grows wider than this, whatever its repeat.
constexpr int64_t kMaxBarWidth = 1 << 16;

// The key is set on the caller's image itself, in the pixel value that image uses for magenta.
void GiveMagentaKey(cITovBuffer* image) {
    if (image) image->SetColorKey(image->PackRGB(255, 0, 255));
}

cKRRect Moved(const cKRRect& r, int32_t dx, int32_t dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

int32_t Width(const cKRRect& r) { return r.right - r.left; }
int32_t Height(const cKRRect& r) { return r.bottom - r.top; }

}  // namespace

cNQWinTextBubble::cNQWinTextBubble() { SetFlag(kKRWinFlagIgnoreMouse, true); }

// Shutdown does nothing for a bubble that was never initialized and keeps the progress image
// otherwise, so the references still held are released here. Slots that are already null pass
// through unharmed.
cNQWinTextBubble::~cNQWinTextBubble() {
    Shutdown();
    for (cITovBuffer** slot : {&mFrame, &mIcon, &mProgress, &mRender}) Hold(slot, nullptr);
    if (mTitleFont) std::exchange(mTitleFont, nullptr)->Release();
    if (mTextFont) std::exchange(mTextFont, nullptr)->Release();
}

cIKRUnknown* cNQWinTextBubble::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cINQWinTextBubble*>(new cNQWinTextBubble);
}

bool cNQWinTextBubble::QueryInterface(uint32_t iid, void** out) {
    if (iid == cINQWinTextBubble::kIID) {
        if (!out) return false;
        return KRAnswerInterface<cINQWinTextBubble>(this, out);
    }
    return cKRWin::QueryInterface(iid, out);
}

// The new image gains its reference before the old one loses its own, so storing the same image
// again cannot drop it to zero in between. Null on either side is allowed, and passing null
// empties the slot.
void cNQWinTextBubble::Hold(cITovBuffer** slot, cITovBuffer* image) {
    if (image) image->AddRef();
    if (*slot) (*slot)->Release();
    *slot = image;
}

// A new frame changes the cell size that placing works with, hence the placing mark. A negative
// border selects its default, 8 across and 3 down.
bool cNQWinTextBubble::SetFrameImage(cITovBuffer* image, int32_t borderX, int32_t borderY) {
    if (image != mFrame) {
        Hold(&mFrame, image);
        mDirty |= kDirtyMeasure | kDirtyPlace;
        GiveMagentaKey(image);
    }
    mBorderX = borderX < 0 ? 8 : borderX;
    mBorderY = borderY < 0 ? 3 : borderY;
    return true;
}

bool cNQWinTextBubble::SetTitle(const cIKRString& title) {
    if (mTitle.IsEqual(title)) return true;
    mTitle.AssignChars(title.Data(), title.Length());
    mDirty |= kDirtyMeasure;
    return true;
}

bool cNQWinTextBubble::SetText(const cIKRString& text) {
    if (mText.IsEqual(text)) return true;
    mText.AssignChars(text.Data(), text.Length());
    mDirty |= kDirtyMeasure;
    return true;
}

namespace {

// The slot ends up null when the control manager or the font is missing; measuring and drawing
// both check for that.
void TakeFont(cIKRFont** slot, uint32_t fontId) {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    cIKRFont* font = controls ? controls->GetFont(fontId) : nullptr;
    if (font) font->AddRef();
    if (*slot) (*slot)->Release();
    *slot = font;
}

}  // namespace

bool cNQWinTextBubble::SetTitleFont(uint32_t fontId) {
    TakeFont(&mTitleFont, fontId);
    mDirty |= kDirtyMeasure;
    return true;
}

bool cNQWinTextBubble::SetTextFont(uint32_t fontId) {
    mTextFontId = fontId;
    TakeFont(&mTextFont, fontId);
    mDirty |= kDirtyMeasure;
    return true;
}

bool cNQWinTextBubble::SetIcon(cITovBuffer* image) {
    if (image == mIcon) return true;
    Hold(&mIcon, image);
    mDirty |= kDirtyMeasure;
    GiveMagentaKey(image);
    return true;
}

// The image's width times the repeat gives the bar's width, so a change of either one calls for a
// new measuring.
bool cNQWinTextBubble::SetProgress(cITovBuffer* image, int32_t repeat, float fraction) {
    // NaN counts as empty.
    fraction = fraction >= 0.0f ? std::min(fraction, 1.0f) : 0.0f;
    if (image != mProgress) {
        Hold(&mProgress, image);
        mDirty |= kDirtyMeasure;
        GiveMagentaKey(image);
    }
    if (repeat != mProgressRepeat) {
        mProgressRepeat = repeat;
        mDirty |= kDirtyMeasure;
    }
    // Painting reads the fraction each time: no new render.
    mProgressFraction = fraction;
    return true;
}

// The measured sizes stay valid when only the position changes; Place decides whether the buffer
// has to be drawn again.
bool cNQWinTextBubble::SetAnchor(const cNQPoint& anchor) {
    if (anchor == mAnchor) return true;
    mAnchor = anchor;
    mDirty |= kDirtyPlace;
    return true;
}

bool cNQWinTextBubble::SetMargins(const cKRRect& margins) {
    if (margins == mMargins) return true;
    mMargins = margins;
    mDirty |= kDirtyPlace;
    return true;
}

bool cNQWinTextBubble::SetBounds(const cKRRect& bounds) {
    if (bounds == mBounds) return true;
    mBounds = bounds;
    mDirty |= kDirtyPlace;
    return true;
}

bool cNQWinTextBubble::SetMinTextWidth(int32_t width) {
    mMinTextWidth = width;
    return true;
}

// Ticks must be on, because later changes are applied from the tick message. Fonts and bounds are
// filled in before Update, which needs both, and those the caller has already set are kept.
bool cNQWinTextBubble::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    SetId(kWindowID);
    SetFlag(kKRWinFlagPixelBuffer, false);
    SetFlag(kKRWinFlagAlphaBlend, true);
    SetFlag(kKRWinFlagTicks, true);
    if (!cKRWin::Init()) return false;
    if (!mTextFont) SetTextFont(kDefaultFontId);
    if (!mTitleFont) SetTitleFont(kDefaultFontId);
    // Equal left and right edges count as bounds not set. A root area of 0, 0, 800, 600 then gives
    // 16, 16, 784, 584.
    if (mBounds.left == mBounds.right) {
        cIKRWinMgr* manager = GetWinMgr();
        if (cIKRWin* root = manager ? manager->GetRootWindow() : nullptr) {
            const cKRRect* area = root->Area();
            mBounds = {area->left + kRootInset, area->top + kRootInset, area->right - kRootInset,
                       area->bottom - kRootInset};
        }
    }
    if (mDirty) Update();
    return true;
}

// The font slots are nulled as well as released, so that a later Init sees them empty and fetches
// the default fonts. Frame and icon have to be set again by the caller.
void cNQWinTextBubble::ReleaseDrawingResources() {
    Hold(&mFrame, nullptr);
    Hold(&mIcon, nullptr);
    Hold(&mRender, nullptr);
    if (mTextFont) std::exchange(mTextFont, nullptr)->Release();
    if (mTitleFont) std::exchange(mTitleFont, nullptr)->Release();
}

bool cNQWinTextBubble::Shutdown() {
    if (!TestFlag(kKRWinFlagInitialized)) return true;
    // The progress image is kept for a later Init.
    ReleaseDrawingResources();
    return cKRWin::Shutdown();
}

// A hidden bubble is brought up to date before it appears, so it does not come up with its former
// size or text. A visible one waits for its tick.
bool cNQWinTextBubble::Show() {
    if (mDirty && !IsVisible()) Update();
    return cKRWin::Show();
}

// Several setter calls between two ticks end in one update. Invalidate follows it because the
// window's picture has changed.
bool cNQWinTextBubble::DispatchMessage(cKRWinMessage* message) {
    // The bubble answers only its update tick; it takes no input of any kind.
    if (message->type != kKRWinTick || !mDirty) return false;
    Update();
    Invalidate();
    return true;
}

// The order matters: Measure marks placing and rendering, and Place may mark rendering, so each
// mark is set before its own test. A new title therefore runs all three stages, while a new anchor
// skips measuring. The marks are cleared only at the end.
void cNQWinTextBubble::Update() {
    if (mDirty & kDirtyMeasure) Measure();
    if (mDirty & kDirtyPlace) Place();
    if (mDirty & kDirtyRender) Render();
    mDirty = 0;
}

// With at least five pixels each way a cell is never zero pixels in size. A smaller or missing
// image means plain cells for placing and no frame drawn.
bool cNQWinTextBubble::HasUsableFrame() {
    return mFrame && mFrame->GetWidth() >= kFrameCells && mFrame->GetHeight() >= kFrameCells;
}

int32_t cNQWinTextBubble::CellWidth() { return HasUsableFrame() ? mFrame->GetWidth() / kFrameCells : kPlainCell; }

int32_t cNQWinTextBubble::CellHeight() { return HasUsableFrame() ? mFrame->GetHeight() / kFrameCells : kPlainCell; }

int32_t cNQWinTextBubble::IconAllowance() const { return mIcon ? mIcon->GetWidth() + kGap : 0; }

// Finds the narrowest of the tried widths at which the text fits the height limit. With a least
// width of 100, a step of 50 and bounds 220 wide it tries 100, 150, 200 and 250, then settles for
// 220 by the height limit.
cKRRect cNQWinTextBubble::FitText(cIKRFont* font, const cIKRString& text) {
    cKRRect rect;
    if (!font) return rect;
    const cKPUTF8Scope utf8(font);
    // Widening stops at the bounds' width (or the first width, when that is wider): a text
    // that fits nowhere is measured there and clipped when drawn.
    const int32_t last = std::max(mMinTextWidth, Width(mBounds));
    for (int32_t width = mMinTextWidth;; width += kWidthStep) {
        rect = {};
        if (font->LayoutText(text.Data(), text.Length(), &rect, 0, width, kMaxTextHeight)) return rect;
        if (width >= last) return {0, 0, last, kMaxTextHeight};
    }
}

// Sizes the box from its contents. A title of 60 by 14 and a text of 100 by 30, with borders 8 and
// 3 and neither icon nor bar, give content of 100 by 48 and a box of 116 by 54.
void cNQWinTextBubble::Measure() {
    mTitleRect = {};
    mTextRect = {};
    mContentWidth = 0;
    mContentHeight = 0;
    const int32_t iconHeight = mIcon ? mIcon->GetHeight() : 0;
    if (mTitle.Length() > 0) {
        mTitleRect = FitText(mTitleFont, mTitle);
        mContentWidth = Width(mTitleRect) + kGap;
        mContentHeight = Height(mTitleRect);
    }
    // Taken before the text is added, while the content height is still the title's alone.
    // DrawFrame splits the frame's two sections at this height: a title 14 high with a border of 3
    // gives 20.
    mTitleHeight = mContentHeight + mBorderY + kTitleExtra;
    if (mText.Length() > 0) {
        mTextRect = FitText(mTextFont, mText);
        mContentWidth = std::max(mContentWidth, Width(mTextRect));
        if (mContentHeight > 0) mContentHeight += kGap;
        mContentHeight += Height(mTextRect);
    }
    mProgressRect = {};
    if (mProgress) {
        // The product is formed in 64 bits so that a large repeat cannot overflow before it is
        // capped. A negative repeat gives a width of 0; an image 16 wide repeated 10 times gives
        // 160.
        const int32_t bar = int32_t(std::clamp(int64_t(mProgress->GetWidth()) * mProgressRepeat, int64_t(0), kMaxBarWidth));
        // The image holds two bars, the full one above the empty one, so the bar is half as high
        // as the image.
        const int32_t half = mProgress->GetHeight() / 2;
        mContentWidth = std::max(mContentWidth, bar);
        mProgressRect.left = (mContentWidth - bar) / 2;
        mProgressRect.right = mProgressRect.left + bar;
        mProgressRect.top = Height(mTitleRect) + kGap;
        mProgressRect.bottom = mProgressRect.top + half;
        mContentHeight += half + 2 * kGap;
    }
    mBoxWidth = IconAllowance() + 2 * mBorderX + mContentWidth;
    mBoxHeight = 2 * mBorderY + std::max(iconHeight, mContentHeight);
    // Added after the box height is fixed, so it affects only the centring in DrawTexts, where the
    // 1 added to y0 balances it: a box 54 high with content 48 + 2 starts its text at 2 + 1 = 3,
    // the border.
    mContentHeight += 2;
    mDirty |= kDirtyPlace | kDirtyRender;
}

// Turns the measured size into the box, tail and window rectangles and moves the window there. The
// buffer is marked for rendering only when the side, the tail or the box's size differs from the
// last placing.
void cNQWinTextBubble::Place() {
    cNQBubbleInput in;
    in.bounds = mBounds;
    in.anchor = mAnchor;
    in.margins = mMargins;
    in.width = mBoxWidth;
    in.height = mBoxHeight;
    in.cellWidth = CellWidth();
    in.cellHeight = CellHeight();
    const uint8_t side = NQChooseBubbleSide(in);
    if (side != mSide) {
        mSide = side;
        mDirty |= kDirtyRender;
    }
    const cNQBubblePlacement placed = NQPlaceBubble(in, side);
    if (!(placed.tail == mTail)) mDirty |= kDirtyRender;
    // A box that moved with the same tail still needs drawing afresh when its size changed.
    if (Width(placed.box) != Width(mBox) || Height(placed.box) != Height(mBox)) mDirty |= kDirtyRender;
    mTail = placed.tail;
    mBox = placed.box;
    mWindowRect = placed.window;
    SetArea(mWindowRect.left, mWindowRect.top, mWindowRect.right, mWindowRect.bottom);
}

void cNQWinTextBubble::Render() {
    const int32_t width = Width(mWindowRect), height = Height(mWindowRect);
    // The buffer is reused while its size matches the window. Otherwise a new image replaces it,
    // or, when none can be created, the old one is set up again at the new size.
    if (!mRender || mRender->GetWidth() != width || mRender->GetHeight() != height) {
        cITovBuffer* made = nullptr;
        nKRGraphic4::cIApp* graphics = KRGetGraphicsSystem();
        if (graphics && graphics->CreateImage(&made) && made) {
            Hold(&mRender, nullptr);
            // Stored without AddRef: the reference that came with the created image passes to
            // mRender, and Hold releases it later.
            mRender = made;
        }
        // An alpha channel keeps everything outside the frame and tail see-through.
        if (mRender) {
            mRender->Shutdown();
            // Leaving here keeps the buffer shut down, and DrawContent skips a buffer that is not
            // initialized.
            if (width <= 0 || height <= 0 || !mRender->Init(width, height, kTovFormatA8R8G8B8, 32)) return;
        }
    }
    if (!mRender || !mRender->Lock(kRenderLock)) return;
    // Clearing to zero makes every pixel transparent and removes the previous frame and text from
    // a reused buffer.
    mRender->Clear(0, nullptr);
    if (HasUsableFrame()) DrawFrame(mRender);
    DrawTexts(mRender);
    mRender->Unlock(kRenderLock);
}

// Builds the frame from the image's grid of five by five cells: columns 0 and 3 are the sides,
// rows 0 and 3 the top and bottom edges, row 1 fills the title section and row 2 the section below
// it. Column 4 and row 4 hold the tail pieces. Corners and tail are copied at their own size, the
// rest is tiled.
void cNQWinTextBubble::DrawFrame(cITovBuffer* target) {
    const int32_t a = CellWidth(), b = CellHeight();
    const cKRRect box = Moved(mBox, -mWindowRect.left, -mWindowRect.top);
    const auto cell = [&](int32_t column, int32_t row, int32_t columns = 1, int32_t rows = 1) {
        return cKRRect{column * a, row * b, (column + columns) * a, (row + rows) * b};
    };
    const auto tile = [&](const cKRRect& from, const cKRRect& to) {
        if (!to.IsEmpty()) TovTileBuffer(target, mFrame, &from, &to, 0, 0, nullptr);
    };
    const auto copy = [&](const cKRRect& from, int32_t x, int32_t y) {
        const cKRRect to{x, y, x + Width(from), y + Height(from)};
        target->Blit(mFrame, &from, &to, nullptr);
    };
    // Section heights from the placed box, which may be taller than the measured one.
    int32_t upper = mTitleHeight - b;
    int32_t lower = Height(box) - mTitleHeight - b;
    // The two sections together fill the box between its edge rows: height 54, title height 20 and
    // cells 16 high give 4 and 18. At height 34 the lower one would be -2, so it is dropped and
    // the upper one takes the remaining 2.
    if (lower < 0) {
        lower = 0;
        upper = Height(box) - 2 * b;
    }
    const auto section = [&](int32_t row, int32_t top, int32_t bottom) {
        tile(cell(0, row), {box.left, top, box.left + a, bottom});
        tile(cell(3, row), {box.right - a, top, box.right, bottom});
        tile(cell(1, row), {box.left + a, top, box.right - a, bottom});
    };
    if (upper > 0) section(1, box.top + b, box.top + b + upper);
    if (lower > 0) section(2, box.bottom - b - lower, box.bottom - b);
    // The corners and edges come after the sections because a title height below one cell lets the
    // lower section start inside the top row, which is then drawn over it.
    copy(cell(0, 0), box.left, box.top);
    copy(cell(3, 0), box.right - a, box.top);
    copy(cell(0, 3), box.left, box.bottom - b);
    copy(cell(3, 3), box.right - a, box.bottom - b);
    tile(cell(1, 0), {box.left + a, box.top, box.right - a, box.top + b});
    tile(cell(1, 3), {box.left + a, box.bottom - b, box.right - a, box.bottom});
    const cKRRect tail = Moved(mTail, -mWindowRect.left, -mWindowRect.top);
    // Drawn last, since the tail overlaps the box's edge by half a cell. The pieces are two cells
    // long and one across, matching the tail rectangles of NQPlaceBubble.
    switch (mSide) {
        case kNQBubbleLeft: copy(cell(2, 4, 2, 1), tail.left, tail.top); break;
        case kNQBubbleAbove: copy(cell(4, 2, 1, 2), tail.left, tail.top); break;
        case kNQBubbleRight: copy(cell(0, 4, 2, 1), tail.left, tail.top); break;
        case kNQBubbleBelow: copy(cell(4, 0, 1, 2), tail.left, tail.top); break;
        default: break;
    }
}

void cNQWinTextBubble::DrawTexts(cITovBuffer* target) {
    const cKRRect box = Moved(mBox, -mWindowRect.left, -mWindowRect.top);
    // Placing may widen the box beyond its measured size. With content 20 wide and borders of 8, a
    // box widened from 36 to 48 moves the start from 8 to 14, leaving 14 on both sides.
    int32_t x0 = mBorderX + box.left + IconAllowance();
    const int32_t y0 = (Height(box) - mContentHeight) / 2 + box.top + 1;
    // Content narrower than the room is centred between x0 and the right border.
    if (box.right - x0 - mContentWidth > mBorderX) x0 += (box.right - x0 - mBorderX - mContentWidth) / 2;
    // The title font opens and closes the drawing for both texts, so without it neither is drawn.
    if (!mTitleFont || !mTitleFont->BeginDrawing(target)) return;
    const uint32_t black = target->PackRGB(0, 0, 0);
    const auto draw = [&](cIKRFont* font, const cIKRString& text, cKRRect* rect) {
        if (!font) return;
        const cKPUTF8Scope utf8(font);
        font->DrawTextInRect(target, *rect, text.Data(), text.Length(), 0, black, kKRFontOwnColor, rect, nullptr);
    };
    if (mTitle.Length() > 0) {
        // The shift is taken from the rectangle's present corner, so a second render without a new
        // measuring lands in the same place.
        mTitleRect = Moved(mTitleRect, x0 - mTitleRect.left, y0 - mTitleRect.top);
        draw(mTitleFont, mTitle, &mTitleRect);
    }
    if (mText.Length() > 0) {
        int32_t y = y0;
        if (mTitle.Length() > 0) y += Height(mTitleRect) + kGap;
        // The bar itself is painted in DrawContent; here the text only leaves room for it below
        // the title.
        if (mProgress) y += Height(mProgressRect) + kGap;
        mTextRect = Moved(mTextRect, x0 - mTextRect.left, y - mTextRect.top);
        draw(mTextFont, mText, &mTextRect);
    }
    mTitleFont->EndDrawing(target);
}

// Paints the finished buffer first and the icon and bar over it. The bar is not part of the
// buffer, which lets its fraction change without a new render. Without a canvas there is nothing
// to do and the call still succeeds.
bool cNQWinTextBubble::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return true;
    // Through an opaque white modulation the images' own alpha counts: the render buffer
    // is see-through outside the frame and the tail.
    canvas->SetColor0(0xffffffffu);
    canvas->SetModulate(true);
    if (mRender && mRender->IsInitialized()) {
        const cKRRect whole{0, 0, mRender->GetWidth(), mRender->GetHeight()};
        canvas->StretchBlit(mRender, &whole, LocalRect());
    }
    // The icon and the bar are see-through where their colour key is.
    canvas->SetModulate(false);
    const cKRRect box = Moved(mBox, -mWindowRect.left, -mWindowRect.top);
    if (mIcon) {
        const int32_t left = box.left + mBorderX, top = box.top + (Height(box) - mIcon->GetHeight()) / 2;
        const cKRRect from{0, 0, mIcon->GetWidth(), mIcon->GetHeight()};
        const cKRRect to{left, top, left + mIcon->GetWidth(), top + mIcon->GetHeight()};
        canvas->StretchBlit(mIcon, &from, &to);
    }
    if (mProgress && !mProgressRect.IsEmpty()) {
        const int32_t w = mProgress->GetWidth(), h = mProgress->GetHeight();
        // Both shifts use the horizontal border, as the bar has always been placed.
        const cKRRect bar = Moved(mProgressRect, box.left + mBorderX + IconAllowance(), box.top + mBorderX);
        // The empty bar from the image's lower half covers the whole length first, then the full
        // one from the upper half goes over its left part.
        const cKRRect empty{0, h / 2, w, h / 2 + Height(bar)};
        canvas->StretchBlit(mProgress, &empty, &bar);
        const cKRRect full{0, 0, w, Height(bar)};
        // A bar 160 wide at a fraction of 0.25 is filled for 40 pixels, with the whole full bar
        // squeezed into them. A fraction of 0 gives an empty rectangle, which is skipped.
        const cKRRect filled{bar.left, bar.top, bar.left + int32_t(float(Width(bar)) * mProgressFraction), bar.bottom};
        if (!filled.IsEmpty()) canvas->StretchBlit(mProgress, &full, &filled);
    }
    return true;
}
