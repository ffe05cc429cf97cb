#pragma once
#include "buffers2d/canvas/ITovShapeRenderer.h"

// For the span of a text drawing in the target buffer's coordinates (a window's drawing
// rectangle plus its own coordinates): the canvas's view origin, which the text drawer adds
// to glyph positions, is cleared and given back afterwards. A window without a pixel buffer
// of its own paints with that origin at its place in an ancestor's buffer; left in place, its
// text would move by that place twice. Buttons draw their caption this way: the option
// buttons a layout adds to an option group without sizing or placing them lie outside the
// group, and in own coordinates their captions showed over the group's caption.
class cKRTargetTextScope {
public:
    explicit cKRTargetTextScope(cITovShapeRenderer* canvas) : mCanvas(canvas) {
        if (!mCanvas) return;
        mCanvas->SaveView();
        mCanvas->SetOrigin(0, 0);
    }
    ~cKRTargetTextScope() {
        if (mCanvas) mCanvas->RestoreView();
    }
    cKRTargetTextScope(const cKRTargetTextScope&) = delete;
    cKRTargetTextScope& operator=(const cKRTargetTextScope&) = delete;

private:
    cITovShapeRenderer* mCanvas;
};
