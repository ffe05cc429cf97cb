/*
 * Shows the picture of dragged tree rows: Init captures the mouse and places the window, each move
 * shifts it and reports its corner to the tree, and releasing the button ends the modal loop.
 */
#include "controls/KRWinTreeDragImage.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/KRWinTreeView.h"
#include "windows/IKRWinMgr.h"

// The tree and the list of dragged ids are kept as bare pointers, so both must outlive this
// window.
cKRWinTreeDragImage::cKRWinTreeDragImage(cKRWinTreeView* tree, const std::vector<uint32_t>* dragged,
                                         cITovBuffer* image, int32_t offsetX, int32_t offsetY)
    : mTree(tree), mDragged(dragged), mImage(image), mOffsetX(offsetX), mOffsetY(offsetY) {
    if (mImage) mImage->AddRef();
}

cKRWinTreeDragImage::~cKRWinTreeDragImage() {
    cKRWinTreeDragImage::Shutdown();
    if (mImage) mImage->Release();
}

bool cKRWinTreeDragImage::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    cKRWin::Init();
    cKRRect area{0, 0, 0, 0};
    if (mImage) mImage->GetRect(&area);
    int32_t x = 0, y = 0;
    if (cIKRWinMgr* manager = GetWinMgr()) {
        manager->GetMousePosIn(GetParent(), &x, &y);
        manager->SetCapture(this);
    }
    // The offsets are the pointer's place inside the picture: pointer (50, 40) with offsets (10,
    // 5) puts the corner at (40, 35).
    x -= mOffsetX, y -= mOffsetY;
    SetArea(x, y, x + area.Width(), y + area.Height());
    return true;
}

bool cKRWinTreeDragImage::Shutdown() {
    if (!TestFlag(kKRWinFlagInitialized)) return true;
    // Released only while held here, so another window's capture is left alone.
    if (cIKRWinMgr* manager = GetWinMgr(); manager && manager->GetCapture() == this) manager->ReleaseCapture(this);
    return cKRWin::Shutdown();
}

bool cKRWinTreeDragImage::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas || !mImage) return true;
    cKRRect whole;
    mImage->GetRect(&whole);
    canvas->StretchBlit(mImage, &whole, LocalRect());
    return true;
}

bool cKRWinTreeDragImage::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    if (cIKRWin* parent = GetParent()) ConvertPoint(parent, &x, &y);
    MoveTo(x - mOffsetX, y - mOffsetY);
    Show();
    // Converted after the move, so the tree gets the picture's new corner, not the pointer's
    // position.
    int32_t cornerX = 0, cornerY = 0;
    ConvertPoint(mTree, &cornerX, &cornerY);
    mTree->DragOver(*mDragged, cornerX, cornerY);
    return true;
}

bool cKRWinTreeDragImage::OnLeftUp(int32_t, int32_t, uint32_t) {
    if (cIKRWinMgr* manager = GetWinMgr()) manager->EndModal(this, 0);
    return true;
}
