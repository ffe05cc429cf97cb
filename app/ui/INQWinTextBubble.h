#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRWin;
class cITovBuffer;

// A point in window-system coordinates.
struct cNQPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const cNQPoint&, const cNQPoint&) = default;
};

// A speech bubble: a framed box with an optional icon, a title, an optional progress bar
// and a text, whose tail points at an anchor. It chooses the side of the anchor it stands
// on inside its bounds and sets its own area. Setters only mark what changed; measuring,
// placing and drawing happen on the next update tick, when the window is shown or at Init.
class cINQWinTextBubble : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xc9b432cf;

    virtual cIKRWin* GetWindow() = 0;
    // The frame and tail image: a 5 x 5 grid of cells. Negative borders take 8 and 3.
    virtual bool SetFrameImage(cITovBuffer* image, int32_t borderX, int32_t borderY) = 0;
    virtual cITovBuffer* GetFrameImage() = 0;  // no reference added
    virtual bool SetTitle(const cIKRString& title) = 0;
    virtual const cIKRString& GetTitle() = 0;
    virtual bool SetText(const cIKRString& text) = 0;
    virtual const cIKRString& GetText() = 0;
    // Fonts of the control manager, by id.
    virtual bool SetTitleFont(uint32_t fontId) = 0;
    virtual bool SetTextFont(uint32_t fontId) = 0;
    virtual bool SetIcon(cITovBuffer* image) = 0;
    virtual cITovBuffer* GetIcon() = 0;  // no reference added
    // The bar is image width x repeat wide; the top half of the image is the filled bar,
    // the bottom half the empty one. The fraction is clamped to 0..1.
    virtual bool SetProgress(cITovBuffer* image, int32_t repeat, float fraction) = 0;
    virtual bool SetAnchor(const cNQPoint& anchor) = 0;
    virtual const cNQPoint* GetAnchor() = 0;
    // Gap between anchor and box: the box's right edge at anchor x + left when it stands
    // left of the anchor, its bottom at anchor y + top above, its left at anchor x + right
    // when right, its top at anchor y + bottom below.
    virtual bool SetMargins(const cKRRect& margins) = 0;
    virtual const cKRRect* GetMargins() = 0;
    // The area inside which the bubble must lie.
    virtual bool SetBounds(const cKRRect& bounds) = 0;
    virtual const cKRRect* GetBounds() = 0;
    // The first wrapping width tried for a text.
    virtual bool SetMinTextWidth(int32_t width) = 0;
    virtual uint32_t GetTextFontId() = 0;
};
