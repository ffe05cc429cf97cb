/*
 * Turns colours into raw pixel values and passes lines and runs to the buffer or to a
 * cKRPolygonFiller. The bevel and the ellipse take and return a write lock themselves, the frame
 * relies on its caller's lock, and the triangle on the one DrawSpans takes. Rectangles exclude
 * their right and bottom edges but DrawLine includes both end points, hence the steps back by one.
 */
#include "buffers2d/KRDrawRoutines.h"

#include "buffers2d/KRPolygonFiller.h"
#include "framework/log/BQDebugMessage.h"

#include <algorithm>

namespace {

// Each routine names itself with a lock bit of its own.
constexpr uint32_t kFillLock = kTovLockWrite | 0x0001;
constexpr uint32_t kOutlineLock = kTovLockWrite | 0x0004;
// How far a bevel's shades lie from its colour.
constexpr int32_t kBevelShade = 56;

}  // namespace

uint32_t KRShadeColor(cITovBuffer* buffer, int32_t red, int32_t green, int32_t blue, int32_t delta) {
    if (delta != 0) {
        // Adding in 64 bits keeps a large delta from overflowing: 220 + 56 = 276 becomes 255, and
        // 20 - 56 = -36 becomes 0.
        auto shade = [delta](int32_t channel) { return std::clamp<int64_t>(int64_t(channel) + delta, 0, 255); };
        red = int32_t(shade(red)), green = int32_t(shade(green)), blue = int32_t(shade(blue));
    }
    return buffer->PackRGB(uint32_t(red), uint32_t(green), uint32_t(blue));
}

bool KRDrawBevel(cITovBuffer* buffer, const cKRRect& r, int32_t red, int32_t green, int32_t blue, bool raised,
                 bool fill) {
    const uint32_t base = KRShadeColor(buffer, red, green, blue, 0);
    const int32_t d = raised ? kBevelShade : -kBevelShade;
    const uint32_t light = KRShadeColor(buffer, red, green, blue, d);
    const uint32_t dark = KRShadeColor(buffer, red, green, blue, -d);

    bool ok = true;
    if (fill && buffer->Lock(kFillLock)) {
        ok = buffer->FillRect(base, &r, nullptr);
        buffer->Unlock(kFillLock);
    }
    if (!buffer->Lock(kOutlineLock)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log("Tov", 3, "bevel: the buffer cannot be locked for its outline\n");
        return false;
    }
    const int32_t right = r.right - 1, bottom = r.bottom - 1;
    // Adjoining lines share a corner pixel and the later line wins, so the top right and bottom
    // left corners take the second shade.
    bool lines = buffer->DrawLine(r.left, r.top, right, r.top, light, 1);
    lines &= buffer->DrawLine(r.left, r.top, r.left, bottom, light, 1);
    lines &= buffer->DrawLine(right, r.top, right, bottom, dark, 1);
    lines &= buffer->DrawLine(r.left, bottom, right, bottom, dark, 1);
    buffer->Unlock(kOutlineLock);
    return ok && lines;
}

bool KRDrawRectFrame(cITovBuffer* buffer, const cKRRect& r, uint32_t value, int32_t t) {
    const int32_t right = r.right - 1, bottom = r.bottom - 1;
    // A straight line's pen grows right and down from its points: with bottom 20 and t = 2 the
    // lower line starts at row 18 and covers 18 and 19.
    return buffer->DrawLine(r.left, r.top, right, r.top, value, t) &&
           buffer->DrawLine(r.left, r.bottom - t, right, r.bottom - t, value, t) &&
           buffer->DrawLine(r.right - t, r.top, r.right - t, bottom, value, t) &&
           buffer->DrawLine(r.left, r.top, r.left, bottom, value, t);
}

void KRFillEllipse(cITovBuffer* buffer, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t value) {
    if (!buffer->Lock(kFillLock)) return;
    cKRPolygonFiller filler;
    // Adding one turns the last pixel into an outer edge: pixels 2 to 5 span 2.0 to 6.0.
    filler.SetEllipse(float(left), float(top), float(right) + 1.0f, float(bottom) + 1.0f);
    filler.DrawSpans(buffer, value);
    buffer->Unlock(kFillLock);
}

bool KRFillTriangle(cITovBuffer* buffer, float x0, float y0, float x1, float y1, float x2, float y2, uint32_t value) {
    const float points[6] = {x0, y0, x1, y1, x2, y2};
    // The run list is reused: triangles are drawn in large numbers, and each would
    // otherwise allocate its own.
    thread_local cKRPolygonFiller filler;
    filler.SetPolygon(points, 3);
    return filler.DrawSpans(buffer, value);
}
