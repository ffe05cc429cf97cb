/*
 * Turns the pointer, key and command events of a framed window into moves, resizes, cursor changes
 * and closing, and paints its background. FrameHitTest names the part under the pointer, and both
 * a press and plain hovering build on it. A press keeps that part in mDragMode with the press
 * point, OnMouseMove works out the new area from them, and OnLeftUp ends the drag. Keys and button
 * commands that close the window meet in Close. The handler is asked first about the point test
 * and the background; the built-in versions run only when it declines.
 */
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "buffers2d/canvas/TovControlDrawing.h"
#include "controls/KRWinGen.h"
#include "controls/KRWinGenTitleBar.h"
#include "framework/input/IBQCursor.h"
#include "graphics/input/BQCursorSet.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>

namespace {

// Standard cursors by number: the arrow, the sizing cursors and the fall-back for a set
// without sizing cursors.
constexpr uint32_t kCursorArrow = 1;
constexpr uint32_t kCursorDiagonalRising = 7;
constexpr uint32_t kCursorVertical = 8;
constexpr uint32_t kCursorDiagonalFalling = 9;
constexpr uint32_t kCursorHorizontal = 10;
constexpr uint32_t kCursorFallback = 17;

// Opposite corners share a cursor because they are dragged along the same diagonal.
uint32_t CursorOfPart(int32_t part) {
    switch (part) {
        case cIKRWinGen::kPartLeft:
        case cIKRWinGen::kPartRight: return kCursorHorizontal;
        case cIKRWinGen::kPartTop:
        case cIKRWinGen::kPartBottom: return kCursorVertical;
        case cIKRWinGen::kPartTopRight:
        case cIKRWinGen::kPartBottomLeft: return kCursorDiagonalRising;
        case cIKRWinGen::kPartTopLeft:
        case cIKRWinGen::kPartBottomRight: return kCursorDiagonalFalling;
        default: return kCursorArrow;
    }
}

// The right and bottom edges are exclusive: a rectangle from 0 to 10 holds 0 and 9 but not 10, and
// an empty one holds no point.
bool Inside(const cKRRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

// --- frame parts and dragging -------------------------------------------------------------

int32_t cKRWinGen::FrameHitTest(int32_t x, int32_t y) {
    // The client area wins over everything below, so a press there starts no drag even where it
    // overlaps an edge strip.
    if (Inside(mClientRect, x, y)) return kPartNone;
    int32_t part = kPartNone;
    if (IsStyle(kStyleSizeable)) {
        const int32_t w = GetWidth(), h = GetHeight(), ex = mEdgeX, ey = mEdgeY;
        // Picks a part by height within the column chosen below. With a height of 100 and ey of 4,
        // y 0 to 3 is the top and y 97 to 99 the bottom.
        auto vertical = [&](int32_t top, int32_t bottom, int32_t middle) {
            return y < ey ? top : y > h - ey ? bottom : middle;
        };
        if (x < ex)
            part = vertical(kPartTopLeft, kPartBottomLeft, kPartLeft);
        else if (x > w - ex)
            part = vertical(kPartTopRight, kPartBottomRight, kPartRight);
        else
            part = vertical(kPartTop, kPartBottom, kPartNone);
    }
    // A moveable window moves by its title bar, or anywhere outside the client area without one.
    if (IsStyle(kStyleMoveable) && (!mTitleBar || Inside(*mTitleBar->Area(), x, y))) return kPartMove;
    // The move test comes last and overrides the sizing part found above, so a point on the title
    // bar of a moveable window moves it.
    return part;
}

bool cKRWinGen::OnLeftDown(int32_t x, int32_t y, uint32_t) {
    mDragMode = FrameHitTest(x, y);
    if (mDragMode != kPartNone) {
        // A drag needs the mouse capture. If it is refused, mDragMode goes back to kPartNone, or
        // later moves would drag the window without a held button.
        if (GetWinMgr() && GetWinMgr()->SetCapture(this)) {
            mPressX = x;
            mPressY = y;
        } else {
            mDragMode = kPartNone;
        }
    }
    return true;
}

bool cKRWinGen::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    if (mDragMode == kPartNone) {
        const int32_t part = FrameHitTest(x, y);
        // Comparing with mHoverPart limits cursor changes to the moments when the pointer crosses
        // into another part.
        if (IsVisible() && IsEnabled() && part != mHoverPart) ChooseCursor(part);
        return false;
    }
    // For the right edge, a press at x 98 and a move to 103 give dx 5; the press point then
    // becomes 103, so a next move to 105 adds only 2. For the left edge, the shifted origin brings
    // the pointer back to the press point by itself.
    const int32_t dx = x - mPressX, dy = y - mPressY;
    cKRRect area = *Area();
    // Mouse points are in window coordinates: moving the left or top edge moves the origin
    // with the pointer, so only the right and bottom edges move the press point.
    switch (mDragMode) {
        case kPartMove: area = {area.left + dx, area.top + dy, area.right + dx, area.bottom + dy}; break;
        case kPartLeft: area.left += dx; break;
        case kPartRight: area.right += dx, mPressX += dx; break;
        case kPartTop: area.top += dy; break;
        case kPartBottom: area.bottom += dy, mPressY += dy; break;
        case kPartTopLeft: area.left += dx, area.top += dy; break;
        case kPartTopRight: area.top += dy, area.right += dx, mPressX += dx; break;
        case kPartBottomLeft: area.left += dx, area.bottom += dy, mPressY += dy; break;
        case kPartBottomRight: area.right += dx, area.bottom += dy, mPressX += dx, mPressY += dy; break;
        default: break;
    }
    SetArea(area.left, area.top, area.right, area.bottom);
    // A moved window uncovers pixels outside itself, which only the parent can repaint.
    if (mDragMode == kPartMove && GetParent())
        GetParent()->Invalidate();
    else
        Invalidate();
    return true;
}

bool cKRWinGen::OnLeftUp(int32_t, int32_t, uint32_t) {
    if (mDragMode == kPartNone) return false;
    // Cleared before the capture is released, so code that runs during the release sees no drag in
    // progress.
    mDragMode = kPartNone;
    if (GetWinMgr()) GetWinMgr()->ReleaseCapture(this);
    return true;
}

void cKRWinGen::ChooseCursor(int32_t part) {
    cIBQCursorSet* set = GetWinMgr() ? GetWinMgr()->GetCursorSet() : nullptr;
    if (!set) return;
    // Recorded only once a cursor set is there; without one, the next move over the same part
    // tries again.
    mHoverPart = part;
    cIBQCursor* cursor = nullptr;
    if (part == kPartNone && mOwnCursor) {
        cursor = mOwnCursor;
    } else {
        const uint32_t number = CursorOfPart(part);
        cursor = set->Find(number);
        // A sizing cursor missing from the set gives way to the fall-back, but a missing arrow
        // leaves the cursor null.
        if (!cursor && number != kCursorArrow) cursor = set->Find(kCursorFallback);
    }
    // Calls the base class directly, because this class's own SetCursor would store the frame
    // cursor as mOwnCursor.
    cKRWin::SetCursor(cursor, true);
}

bool cKRWinGen::SetCursor(cIBQCursor* cursor, bool apply) {
    // The new reference is taken before the old one is dropped, so setting the same cursor again
    // cannot destroy it in between.
    if (cursor) cursor->AddRef();
    if (mOwnCursor) mOwnCursor->Release();
    mOwnCursor = cursor;
    // Over a frame part the cursor is only stored; ChooseCursor shows it when the pointer returns
    // to kPartNone.
    return mHoverPart != kPartNone || cKRWin::SetCursor(cursor, apply);
}

bool cKRWinGen::HitTestLocal(int32_t x, int32_t y) {
    if (mHandler) {
        uint8_t inside = 0;
        // x goes into the upper 16 bits and y into the lower 16: x 3 and y 5 give 0x00030005.
        // Masking y keeps a negative one from overwriting x. The handler answers through the
        // address of the byte, which starts at 0, so an answer that leaves it alone means outside.
        const uintptr_t point = uintptr_t(uint32_t(x) << 16 | (uint32_t(y) & 0xffff));
        if (Deliver(kMessageHitTest, point, reinterpret_cast<uintptr_t>(&inside), 0)) return inside != 0;
    }
    return cKRWin::HitTestLocal(x, y);
}

// --- keys, commands, closing ----------------------------------------------------------------

bool cKRWinGen::OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t) {
    const bool closeKey = key == kEscapeKey || (key == kF4Key && (modifiers & kKRWinModAlt));
    if (IsStyle(kStyleDefaultKeys) && closeKey) {
        Close(kCloseButtonID);
        return true;
    }
    // A modal window keeps its keys to itself; otherwise they go on to the notify target.
    if (TestFlag(kKRWinFlagModal)) return false;
    return SendMessage(GetNotifyTarget(), kKRWinKeyDown, key, modifiers, 0);
}

bool cKRWinGen::OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t) {
    if (TestFlag(kKRWinFlagModal)) return false;
    return SendMessage(GetNotifyTarget(), kKRWinKeyUp, key, modifiers, 0);
}

bool cKRWinGen::OnCommand(uintptr_t command, uintptr_t argument) {
    // Other commands are declined. An accepted argument becomes the closing id, which a modal run
    // ends with.
    if (command != kButtonActivated || (argument != kCloseButtonID && argument != kCloseCommandID)) return false;
    Close(uint32_t(argument));
    return true;
}

void cKRWinGen::Close(uint32_t id) {
    // The modal run ends through the manager with the id. Otherwise the request is posted rather
    // than sent, so the window is not deleted while its own key or command method is still
    // running. The cast to cIKRWin fixes which base address travels in the integer, as the class
    // has more than one base.
    if (TestFlag(kKRWinFlagModal)) {
        if (cIKRWinMgr* manager = GetWinMgr()) manager->EndModal(static_cast<cIKRWin*>(this), int32_t(id));
    } else
        PostMessage(GetParent(), kKRWinDeleteWindow, reinterpret_cast<uintptr_t>(static_cast<cIKRWin*>(this)), 0, 0);
}

// --- painting ---------------------------------------------------------------------------------

bool cKRWinGen::DrawContent() {
    if (IsStyle(kStyleNoPaint)) return true;
    cITovShapeRenderer* canvas = GetTargetCanvas();
    // The handler gets the rectangle it draws in through the window's canvas.
    cKRRect rect = *LocalRect();
    // All three steps share this one local copy, so a change the handler makes to it also reaches
    // the default background and the later steps.
    const uintptr_t address = reinterpret_cast<uintptr_t>(&rect);
    if (!Deliver(kMessagePaintBackground, address, 0, 0) && canvas) DrawBackground(canvas, rect);
    Deliver(kMessagePaintForeground, address, 0, 0);
    Deliver(kMessagePaintDone, address, 0, 0);
    return true;
}

void cKRWinGen::DrawBackground(cITovShapeRenderer* canvas, const cKRRect& rect) {
    constexpr uint32_t kLight = 0xffffffff, kDark = 0xff000000;
    if (mImage) {
        if (!IsStyle(kStyleNoFill)) {
            cKRRect whole;
            mImage->GetRect(&whole);
            if (mBltType == kBltTiled) {
                canvas->TileBlit(mImage, &whole, &rect, 0, 0);
            } else if (mBltType == kBltCopied) {
                // The destination has the image's own size, so nothing is scaled, and the clip
                // cuts off what exceeds the window. Saving and restoring the view keeps that clip
                // from affecting later drawing.
                const cKRRect dest{rect.left, rect.top, int32_t(rect.left + whole.Width()),
                                   int32_t(rect.top + whole.Height())};
                canvas->SaveView();
                canvas->SetClip(&rect);
                canvas->StretchBlit(mImage, &whole, &dest);
                canvas->RestoreView();
            } else {
                // A cell is a third of the image each way: a 48 by 48 image gives cells of 16 by
                // 16.
                const cKRRect cell{whole.left, whole.top, int32_t(whole.left + whole.Width() / 3),
                                   int32_t(whole.top + whole.Height() / 3)};
                TovDrawTiledFrame(canvas, mImage, &cell, &rect, 1);
            }
        }
        if (!IsStyle(kStyleNoOutline)) TovDrawBevelEdges(canvas, &rect, kLight, kDark);
        return;
    }
    // Without an image the two styles are independent: fill only, edges only, both in one call, or
    // nothing when both are set.
    if (IsStyle(kStyleNoOutline)) {
        if (!IsStyle(kStyleNoFill)) {
            canvas->SetColor0(GetColorWordOpaque());
            canvas->FillRect(&rect);
        }
    } else if (IsStyle(kStyleNoFill)) {
        TovDrawBevelEdges(canvas, &rect, kLight, kDark);
    } else {
        TovFillBevelRectRGB(canvas, &rect, GetColorWord(), 1, 0);
    }
}
