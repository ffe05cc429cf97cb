/*
 * Clips a stretched copy in two passes: the destination is cut first and the cut is scaled back
 * into the source, then the source is cut to its bounds and that cut is scaled forward into the
 * destination.
 */
#include "graphics/resources/KRGraphic4ClipStretchRects.h"

#include <algorithm>
#include <cstdint>

namespace nKRGraphic4 {

bool ClipStretchRects(cKRRect& d, const cKRRect& c, cKRRect& s, const cKRRect& b) {
    cKRRect i;
    if (!i.Intersect(d, c)) return false;
    // An empty overlap or source has nothing to copy (and would divide by zero below).
    if (i.IsEmpty() || s.IsEmpty()) return false;
    const float sw = float(s.right) - float(s.left), sh = float(s.bottom) - float(s.top);
    const float dw = float(d.right) - float(d.left), dh = float(d.bottom) - float(d.top);
    // With d 0 to 100 clipped to 50 to 100, s 0 to 50 and b 0 to 40, l is 25 and r is 50; cr
    // becomes 40, so i.right drops by 20 to 80.
    const float l = float(s.left) + (float(i.left) - float(d.left)) * sw / dw;
    const float t = float(s.top) + (float(i.top) - float(d.top)) * sh / dh;
    const float r = float(s.right) - (float(d.right) - float(i.right)) * sw / dw;
    const float bt = float(s.bottom) - (float(d.bottom) - float(i.bottom)) * sh / dh;
    if (!(l < float(b.right) && r > float(b.left) && t < float(b.bottom) && bt > float(b.top))) return false;
    const float cl = std::max(l, float(b.left)), ct = std::max(t, float(b.top));
    const float cr = std::min(r, float(b.right)), cb = std::min(bt, float(b.bottom));
    i.left += int32_t((cl - l) * dw / sw);
    i.top += int32_t((ct - t) * dh / sh);
    i.right -= int32_t((r - cr) * dw / sw);
    i.bottom -= int32_t((bt - cb) * dh / sh);
    if (i.Width() < 1 || i.Height() < 1 || cr - cl < 1.0f || cb - ct < 1.0f) return false;
    d = i;
    s = {int32_t(cl), int32_t(ct), int32_t(cr), int32_t(cb)};
    return true;
}

}  // namespace nKRGraphic4
