#pragma once
#include "windows/KRWin.h"

// The "Find" picker: a transparent window over the inspector's parent that holds the mouse
// capture while it runs modally; the button release ends the run and keeps the point.
class cKRSpyPicker final : public cKRWin {
public:
    static constexpr int32_t kPicked = 1;

    cKRSpyPicker();
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    // The release point in root coordinates.
    int32_t PickX() const { return mX; }
    int32_t PickY() const { return mY; }

private:
    int32_t mX = 0;
    int32_t mY = 0;
};

// The deepest visible window under the point (root coordinates) below the window, leaving
// out the inspector's own windows; the window itself when no child is hit, null when the
// point is outside it.
cIKRWin* KRSpyWindowAt(cIKRWin* window, int32_t x, int32_t y);
