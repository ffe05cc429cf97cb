/*
 * Decides on which side of an anchor point a bubble's box goes and computes the rectangles of box,
 * tail and window. Neither function keeps state: the side that NQChooseBubbleSide returns goes,
 * with the same input, to NQPlaceBubble. Margins are signed offsets from the anchor to the facing
 * box edge, and both functions rely on that sign.
 */
#include "app/ui/NQTextBubbleLayout.h"

#include <algorithm>

namespace {

// lo when v is below it, else hi when v is above that, else v: lo wins when hi < lo, so a
// box larger than its bounds keeps to their left or top edge.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

}  // namespace

uint8_t NQChooseBubbleSide(const cNQBubbleInput& in) {
    const int32_t a = in.cellWidth;
    const int32_t roomLeft = in.anchor.x - in.bounds.left, roomRight = in.bounds.right - in.anchor.x;
    const int32_t roomAbove = in.anchor.y - in.bounds.top, roomBelow = in.bounds.bottom - in.anchor.y;
    const bool roomOverAndUnder = roomAbove > a && roomBelow > a;
    if (roomLeft < a && roomOverAndUnder) return kNQBubbleRight;
    if (roomRight < a && roomOverAndUnder) return kNQBubbleLeft;
    // The margin counts towards the need: height 60 with a top margin of -10 needs 70, and as the
    // test is strict, a room of exactly 70 moves on to the next side.
    if (in.height - in.margins.top < roomAbove) return kNQBubbleAbove;
    if (in.margins.bottom + in.height < roomBelow) return kNQBubbleBelow;
    if (in.width - in.margins.left < roomLeft) return kNQBubbleLeft;
    if (in.margins.right + in.width < roomRight) return kNQBubbleRight;
    return kNQBubbleAbove;
}

cNQBubblePlacement NQPlaceBubble(const cNQBubbleInput& in, uint8_t side) {
    const int32_t a = in.cellWidth, b = in.cellHeight;
    const int32_t x = in.anchor.x, y = in.anchor.y;
    const cKRRect& bounds = in.bounds;
    cNQBubblePlacement out;
    cKRRect& box = out.box;
    cKRRect& tail = out.tail;
    if (side == kNQBubbleLeft || side == kNQBubbleRight) {
        const int32_t height = std::max(in.height, 2 * a);
        if (side == kNQBubbleLeft) {
            box.right = x + in.margins.left;
            box.left = box.right - in.width;
        } else {
            box.left = x + in.margins.right;
            box.right = box.left + in.width;
        }
        box.top = Clamp(y - height / 2, bounds.top, bounds.bottom - height);
        box.bottom = box.top + height;
        const int32_t ty = Clamp(y, box.top + b, box.bottom - b);
        out.window = box;
        if (side == kNQBubbleLeft) {
            // The window grows by the part of the tail outside the box: with a at 16 the tail runs
            // from 8 inside the box's edge to 24 beyond it.
            out.window.right += 3 * a / 2;
            tail.left = box.right + a / 2 - a;
            tail.right = tail.left + 2 * a;
        } else {
            out.window.left -= 3 * a / 2;
            tail.right = box.left + a / 2;
            tail.left = tail.right - 2 * a;
        }
        tail.top = ty - a / 2;
        tail.bottom = tail.top + b;
        return out;
    }
    const int32_t width = std::max(in.width, 3 * a), height = std::max(in.height, 3 * a / 2);
    box.left = Clamp(x - width / 2, bounds.left, bounds.right - width);
    box.right = box.left + width;
    if (side == kNQBubbleBelow) {
        box.top = y + in.margins.bottom;
        box.bottom = box.top + height;
    } else {
        // A side that is not left, right or below is placed as above. Only the horizontal position
        // is held to the bounds here, so the box may reach past their top.
        box.bottom = y + in.margins.top;
        box.top = box.bottom - height;
    }
    // At the least width of three cells both limits meet: with a at 16 and a box from 0 to 48 both
    // are 24, and the tail takes the middle cell, 16 to 32.
    const int32_t tx = Clamp(x, box.left + a + a / 2, box.right - a - a / 2);
    out.window = box;
    tail.left = tx - a / 2;
    tail.right = tail.left + a;
    if (side == kNQBubbleBelow) {
        out.window.top -= 3 * b / 2;
        tail.bottom = box.top + b / 2;
        tail.top = tail.bottom - 2 * b;
    } else {
        out.window.bottom += 3 * b / 2;
        tail.top = box.bottom + b / 2 - b;
        tail.bottom = tail.top + 2 * b;
    }
    return out;
}
