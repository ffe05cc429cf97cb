/*
 * Supplies the two steps of finding a window with the mouse: a modal run that ends at the button
 * release, and a recursive search down the window tree for a point.
 */
#include "inspector/KRSpyPicker.h"

#include "windows/IKRWinMgr.h"
#include "inspector/KRSpyMarker.h"

#include <vector>

cKRSpyPicker::cKRSpyPicker() {
    KRSpyMark(this);
    SetFlag(kKRWinFlagPixelBuffer, false);
}

bool cKRSpyPicker::OnLeftDown(int32_t, int32_t, uint32_t) { return true; }

bool cKRSpyPicker::OnLeftUp(int32_t x, int32_t y, uint32_t) {
    // Converts x and y in place. The point is stored before EndModal, so it is complete when the
    // run ends.
    LocalToRoot(&x, &y);
    mX = x;
    mY = y;
    if (cIKRWinMgr* manager = GetWinMgr()) manager->EndModal(static_cast<cIKRWin*>(this), kPicked);
    return true;
}

cIKRWin* KRSpyWindowAt(cIKRWin* window, int32_t x, int32_t y) {
    // Failing any test drops the whole subtree, so children of a hidden or marked window are not
    // searched either.
    if (!window || !window->IsVisible() || KRSpyIsMarked(window) || !window->HitTest(x, y)) return nullptr;
    std::vector<cIKRWin*> children;
    window->EnumerateChildren(
        cIKRWin::kIID,
        [](cIKRWin*, uint32_t, cIKRUnknown* child, void* user) {
            static_cast<std::vector<cIKRWin*>*>(user)->push_back(static_cast<cIKRWin*>(child));
            return true;
        },
        &children);
    // The first child in enumeration order that yields a window wins; later siblings are not
    // asked.
    for (cIKRWin* child : children)
        if (cIKRWin* found = KRSpyWindowAt(child, x, y)) return found;
    return window;
}
