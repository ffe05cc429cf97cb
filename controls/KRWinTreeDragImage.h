#pragma once
#include "windows/KRWin.h"

#include <cstdint>
#include <vector>

class cKRWinTreeView;

// The small window that shows the dragged rows under the pointer while a tree view runs its
// drag loop. It holds the mouse capture, follows the pointer, tells the tree where it is,
// and ends the loop when the button goes up.
class cKRWinTreeDragImage : public cKRWin {
public:
    // The image may be null (a drag without a picture); it is held with a reference.
    cKRWinTreeDragImage(cKRWinTreeView* tree, const std::vector<uint32_t>* dragged, cITovBuffer* image,
                        int32_t offsetX, int32_t offsetY);

    bool Init() override;
    bool Shutdown() override;
    bool DrawContent() override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;
    // The picture of the dragged rows (no reference added), or null.
    cITovBuffer* Image() const { return mImage; }

protected:
    ~cKRWinTreeDragImage() override;

private:
    cKRWinTreeView* mTree;
    const std::vector<uint32_t>* mDragged;
    cITovBuffer* mImage;  // referenced
    int32_t mOffsetX, mOffsetY;
};
