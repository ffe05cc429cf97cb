/*
 * Keeps one canvas at a time referenced and in a batch; selecting null closes it, which is how the
 * destructor balances the last BeginCanvas.
 */
#include "windows/KRWinPaintList.h"

#include "buffers2d/canvas/ITovBufferCanvas.h"

cKRWinPaintList::~cKRWinPaintList() {
    Select(nullptr);
}

cITovShapeRenderer* cKRWinPaintList::Select(cITovBufferCanvas* canvas) {
    if (canvas == mCanvas) return mRenderer;
    if (mCanvas) {
        mCanvas->EndCanvas();
        mCanvas->Release();
    }
    mCanvas = canvas;
    mRenderer = nullptr;
    if (mCanvas) {
        mCanvas->AddRef();
        mRenderer = mCanvas->BeginCanvas();
    }
    return mRenderer;
}
