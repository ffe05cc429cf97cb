#pragma once
#include "framework/com/KRAutoRef.h"
#include "windows/IKRWin.h"

#include <cstdint>
#include <vector>

class cIKRWin;
class cITovBufferCanvas;
class cITovShapeRenderer;

// The record of one paint pass: the canvas drawn on now (held in a drawing batch) and the
// delayed-plot windows waiting to be painted after their siblings' subtrees.
class cKRWinPaintList {
public:
    cKRWinPaintList() = default;
    cKRWinPaintList(const cKRWinPaintList&) = delete;
    cKRWinPaintList& operator=(const cKRWinPaintList&) = delete;
    // Ends the batch on the selected canvas.
    ~cKRWinPaintList();

    // Ends the batch on the previous canvas and begins one on this (nothing when it is
    // already selected); the renderer to draw with, or null.
    cITovShapeRenderer* Select(cITovBufferCanvas* canvas);
    cITovBufferCanvas* Selected() const { return mCanvas; }

    // Held: a paint hook may delete windows while the pass runs.
    std::vector<cKRAutoRef<cIKRWin>> deferred;

private:
    cITovBufferCanvas* mCanvas = nullptr;  // referenced while selected
    cITovShapeRenderer* mRenderer = nullptr;
};
