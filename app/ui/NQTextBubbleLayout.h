#pragma once
#include "app/ui/INQWinTextBubble.h"
#include "framework/types/KRRect.h"

#include <cstdint>

// Where a bubble's box stands against its anchor.
enum : uint8_t {
    kNQBubbleLeft = 0,
    kNQBubbleAbove = 1,
    kNQBubbleRight = 2,
    kNQBubbleBelow = 3,
    kNQBubbleUnplaced = 4,
};

// What the placement works from: the bounds, the anchor, the margins, the box's measured
// size and the frame's cell size (a wide, b high).
struct cNQBubbleInput {
    cKRRect bounds;
    cNQPoint anchor;
    cKRRect margins;
    int32_t width = 0;
    int32_t height = 0;
    int32_t cellWidth = 16;
    int32_t cellHeight = 16;
};

// The placed bubble: the window area (box and tail), the box and the tail, all in the
// bounds' coordinates.
struct cNQBubblePlacement {
    cKRRect window;
    cKRRect box;
    cKRRect tail;
};

// The side with room for the box: left or right of an anchor close to a side edge, else
// above, below, left, right in that order, and above when nothing fits.
uint8_t NQChooseBubbleSide(const cNQBubbleInput& in);

// The box on that side of the anchor, slid along the bounds, and the tail between box and
// anchor. A box beside the anchor is at least two cells high, one above or below at least
// three cells wide and one and a half high.
cNQBubblePlacement NQPlaceBubble(const cNQBubbleInput& in, uint8_t side);
